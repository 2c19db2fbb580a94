/*
 * The built-in icon is constructed on every call, as the theme lookup's fallback.
 */
#include "app/app_icon.h"

QIcon application_icon()
{
    return QIcon::fromTheme(QString::fromLatin1(APP_ID), QIcon(QString::fromLatin1(BUILT_IN_ICON)));
}
