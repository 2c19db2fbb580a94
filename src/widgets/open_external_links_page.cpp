#include "widgets/open_external_links_page.h"

#include "widgets/link_handoff.h"

#include <QEvent>
#include <QPointer>
#include <QRandomGenerator>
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

// Watches clicks on links in every frame, in a world of its own that the page's scripts cannot
// reach. The engine turns a click on a link whose address cannot be parsed into a load of a
// blocked blank page that no navigation check sees, and the banner (or its frame) would go empty:
// such clicks are stopped before they start anything. A click that the user made (or a key that
// activated the link) is reported with the link's address as it was at that moment, marked with
// the token; a script's click is not trusted and not reported.
void watch_link_clicks(QWebEnginePage *page, const QString &token)
{
    QWebEngineScript script;
    script.setName(QStringLiteral("talontrim-link-clicks"));
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(
        QStringLiteral("(function () {\n"
                       "    var token = '%1';\n"
                       "    var log = console.log.bind(console);\n"
                       "    function watch(event) {\n"
                       "        var target = event.target;\n"
                       "        var link = target && target.closest ? "
                       "target.closest('a[href], area[href]') : null;\n"
                       "        if (!link)\n"
                       "            return;\n"
                       "        try {\n"
                       "            new URL(link.getAttribute('href'), document.baseURI);\n"
                       "        } catch (e) {\n"
                       "            event.preventDefault();\n"
                       "            return;\n"
                       "        }\n"
                       "        if (event.isTrusted)\n"
                       "            log(token + link.href);\n"
                       "    }\n"
                       "    window.addEventListener('click', watch, true);\n"
                       "    window.addEventListener('auxclick', watch, true);\n"
                       "})();\n")
            .arg(token));
    page->scripts().insert(script);
}

// Two spellings of one address count as the same link.
bool same_link(const QUrl &a, const QUrl &b)
{
    return a.isValid() && b.isValid()
           && a.adjusted(QUrl::NormalizePathSegments).toString(QUrl::FullyEncoded)
                  == b.adjusted(QUrl::NormalizePathSegments).toString(QUrl::FullyEncoded);
}

QString new_link_token()
{
    QString token = QStringLiteral("talontrim-link:");
    for (int i = 0; i < 4; ++i)
        token += QString::number(QRandomGenerator::system()->generate(), 16);
    return token + QLatin1Char(':');
}

} // namespace

OpenExternalLinksPage::OpenExternalLinksPage(QObject *parent)
    : QWebEnginePage(parent)
{
    keep_unknown_schemes_inside(this);
    link_token = new_link_token();
    watch_link_clicks(this, link_token);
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

bool OpenExternalLinksPage::user_gesture_pending() const
{
    return gesture_pending && gesture_clock.elapsed() <= GESTURE_WINDOW_MS;
}

void OpenExternalLinksPage::forget_input()
{
    gesture_pending = false;
    clicked_link = QUrl();
    waiting_link = QUrl();
}

void OpenExternalLinksPage::note_clicked_link(const QUrl &url)
{
    clicked_link = url;
    clicked_clock.start();
    // The navigation may have come first.
    if (waiting_link.isValid()) {
        const QUrl waiting = waiting_link;
        waiting_link = QUrl();
        offer(waiting);
    }
}

bool OpenExternalLinksPage::offer(const QUrl &url)
{
    if (!may_hand_off(url) || !user_gesture_pending())
        return false;
    if (!clicked_link.isValid() || clicked_clock.elapsed() > GESTURE_WINDOW_MS) {
        // The report of the click may still be on its way: the first link navigation waits.
        if (!waiting_link.isValid())
            waiting_link = url;
        return false;
    }
    if (!same_link(url, clicked_link))
        return false;
    forget_input();
    return hand_off_to_desktop(url);
}

bool OpenExternalLinksPage::acceptNavigationRequest(const QUrl &url,
                                                    NavigationType type,
                                                    bool isMainFrame)
{
    // Scripts' navigations (location, a scripted click, top.location from a frame) come as
    // link clicks too; only the address of the link the user clicked gets out.
    if (type == NavigationTypeLinkClicked) {
        offer(url);
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QWebEnginePage *OpenExternalLinksPage::createWindow(WebWindowType type)
{
    Q_UNUSED(type)
    // Without the user's input, no window at all.
    if (!user_gesture_pending())
        return nullptr;
    auto *helper = new QWebEnginePage(profile(), this);
    keep_unknown_schemes_inside(helper);
    QPointer<OpenExternalLinksPage> owner(this);
    connect(helper, &QWebEnginePage::urlChanged, helper, [helper, owner](const QUrl &url) {
        // Blank and other non-web addresses come first at times; wait for a web address.
        if (!owner || !may_hand_off(url))
            return;
        // The link the user clicked goes out once; any other address (a script's window)
        // nowhere. Either way the helper goes: a redirect must not open a second browser tab.
        QObject::disconnect(helper, &QWebEnginePage::urlChanged, nullptr, nullptr);
        owner->offer(url);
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
    Q_UNUSED(lineNumber)
    Q_UNUSED(sourceID)
    // The click watch's reports; whatever else the page prints is not the program's business.
    if (message.startsWith(link_token))
        note_clicked_link(QUrl(message.mid(link_token.size())));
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
