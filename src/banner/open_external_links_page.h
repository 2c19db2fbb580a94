#pragma once
// A web page that keeps the banner on its own page and sends links out to the system browser,
// but only on the user's word: a link reaches the desktop only shortly after a real mouse click
// or key press in the banner's view, and one link per such input. What the page's scripts do on
// their own (navigating, clicking, opening windows, dialogs) reaches nobody.
#include <QElapsedTimer>
#include <QWebEnginePage>

class QWidget;

class OpenExternalLinksPage final : public QWebEnginePage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OpenExternalLinksPage)

public:
    // Uses the default profile. When parent is the view that shows the page, its input is
    // watched for the user's clicks and key presses.
    explicit OpenExternalLinksPage(QObject *parent = nullptr);

    // How long after the user's input a link may still be handed over.
    static constexpr int GESTURE_WINDOW_MS = 3000;
    // How long a helper page for a new window waits for a web address before it goes.
    static constexpr int HELPER_LIFETIME_MS = 10000;

    // Watches view (and the widgets the engine puts into it) for the user's input.
    void watch_input_of(QWidget *view);
    // The user pressed a mouse button or a key in the banner: one link may follow.
    void note_user_gesture();

protected:
    // Link clicks (any frame) are handed to the desktop when the user's input allows it, and
    // refused in the page either way; everything else is the engine's usual handling.
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    // After the user's input, a hidden helper page that hands its first web address to the
    // desktop and then goes (or goes after HELPER_LIFETIME_MS); without it, no window at all.
    QWebEnginePage *createWindow(WebWindowType type) override;
    // The banner's scripts come from outside; what they print or ask is not the program's
    // business: no console output, no dialogs.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                  const QString &message,
                                  int lineNumber,
                                  const QString &sourceID) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin,
                          const QString &msg,
                          const QString &defaultValue,
                          QString *result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Uses up the user's latest input if it is recent and not used yet.
    bool take_user_gesture();

    bool gesture_pending = false;
    QElapsedTimer gesture_clock;
};
