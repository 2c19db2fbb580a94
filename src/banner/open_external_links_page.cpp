#include "banner/open_external_links_page.h"

#include "banner/link_handoff.h"

#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace {

// The engine itself would pass addresses of schemes it does not know (mailto:, custom app
// schemes...) to the desktop; only the hand-off rule may do that.
void keep_unknown_schemes_inside(QWebEnginePage *page)
{
    page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
}

// The engine turns a click on a link whose address cannot be parsed into a load of a blocked
// blank page that no navigation check sees, and the banner (or its frame) would go empty. Such
// clicks are stopped in the page, in every frame, before they start anything.
void stop_clicks_on_broken_links(QWebEnginePage *page)
{
    QWebEngineScript script;
    script.setName(QStringLiteral("talontrim-broken-links"));
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QStringLiteral(
        "window.addEventListener('click', function (event) {\n"
        "    var target = event.target;\n"
        "    var link = target && target.closest ? target.closest('a[href], area[href]') : null;\n"
        "    if (!link)\n"
        "        return;\n"
        "    try {\n"
        "        new URL(link.getAttribute('href'), document.baseURI);\n"
        "    } catch (e) {\n"
        "        event.preventDefault();\n"
        "    }\n"
        "}, true);\n"));
    page->scripts().insert(script);
}

} // namespace

OpenExternalLinksPage::OpenExternalLinksPage(QObject *parent)
    : QWebEnginePage(parent)
{
    keep_unknown_schemes_inside(this);
    stop_clicks_on_broken_links(this);
}

bool OpenExternalLinksPage::acceptNavigationRequest(const QUrl &url,
                                                    NavigationType type,
                                                    bool isMainFrame)
{
    if (type == NavigationTypeLinkClicked) {
        hand_off_to_desktop(url);
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QWebEnginePage *OpenExternalLinksPage::createWindow(WebWindowType type)
{
    Q_UNUSED(type)
    auto *helper = new QWebEnginePage(profile(), this);
    keep_unknown_schemes_inside(helper);
    connect(helper, &QWebEnginePage::urlChanged, helper, [helper](const QUrl &url) {
        // Blank and other non-web addresses come first at times; wait for the real target.
        if (!hand_off_to_desktop(url))
            return;
        // Hand over once: a redirect before the deletion must not open a second browser tab.
        QObject::disconnect(helper, &QWebEnginePage::urlChanged, nullptr, nullptr);
        helper->deleteLater();
    });
    return helper;
}

void OpenExternalLinksPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                                     const QString &message,
                                                     int lineNumber,
                                                     const QString &sourceID)
{
    Q_UNUSED(level)
    Q_UNUSED(message)
    Q_UNUSED(lineNumber)
    Q_UNUSED(sourceID)
}
