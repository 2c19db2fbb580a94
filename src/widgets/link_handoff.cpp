#include "widgets/link_handoff.h"

#include <QDesktopServices>
#include <QUrl>

bool may_hand_off(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    // An http address without a host names nothing a browser could open.
    return !url.host().isEmpty();
}

bool hand_off_to_desktop(const QUrl &url)
{
    if (!may_hand_off(url))
        return false;
    QDesktopServices::openUrl(url);
    return true;
}
