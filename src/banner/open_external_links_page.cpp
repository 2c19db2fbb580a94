#include "banner/open_external_links_page.h"

#include "banner/link_handoff.h"

#include <QEvent>
#include <QTimer>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWidget>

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
    if (parent && parent->isWidgetType())
        watch_input_of(static_cast<QWidget *>(parent));
}

void OpenExternalLinksPage::watch_input_of(QWidget *view)
{
    // The engine draws into a child widget that it makes (and remakes) itself, which gets the
    // input; the view passes on what that child leaves.
    view->installEventFilter(this);
    const auto children = view->findChildren<QWidget *>();
    for (QWidget *child : children)
        child->installEventFilter(this);
}

bool OpenExternalLinksPage::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded: {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType()) {
            child->removeEventFilter(this); // never twice
            child->installEventFilter(this);
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        note_user_gesture();
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
    case QEvent::TouchEnd:
        // A link opens on the release: the window counts from the end of the input.
        if (gesture_pending)
            gesture_clock.start();
        break;
    default:
        break;
    }
    return QWebEnginePage::eventFilter(watched, event);
}

void OpenExternalLinksPage::note_user_gesture()
{
    gesture_pending = true;
    gesture_clock.start();
}

bool OpenExternalLinksPage::take_user_gesture()
{
    if (!gesture_pending || gesture_clock.elapsed() > GESTURE_WINDOW_MS)
        return false;
    gesture_pending = false;
    return true;
}

bool OpenExternalLinksPage::acceptNavigationRequest(const QUrl &url,
                                                    NavigationType type,
                                                    bool isMainFrame)
{
    // Scripts' navigations (location, a scripted click, top.location from a frame) come as
    // link clicks too; only the user's input lets one out.
    if (type == NavigationTypeLinkClicked) {
        if (may_hand_off(url) && take_user_gesture())
            hand_off_to_desktop(url);
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QWebEnginePage *OpenExternalLinksPage::createWindow(WebWindowType type)
{
    Q_UNUSED(type)
    // The window takes the input's one hand-off with it.
    if (!take_user_gesture())
        return nullptr;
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
    // A window that never gets a web address does not stay.
    QTimer::singleShot(HELPER_LIFETIME_MS, helper, &QObject::deleteLater);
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

void OpenExternalLinksPage::javaScriptAlert(const QUrl &securityOrigin, const QString &msg)
{
    Q_UNUSED(securityOrigin)
    Q_UNUSED(msg)
}

bool OpenExternalLinksPage::javaScriptConfirm(const QUrl &securityOrigin, const QString &msg)
{
    Q_UNUSED(securityOrigin)
    Q_UNUSED(msg)
    return false;
}

bool OpenExternalLinksPage::javaScriptPrompt(const QUrl &securityOrigin,
                                             const QString &msg,
                                             const QString &defaultValue,
                                             QString *result)
{
    Q_UNUSED(securityOrigin)
    Q_UNUSED(msg)
    Q_UNUSED(defaultValue)
    Q_UNUSED(result)
    return false;
}
