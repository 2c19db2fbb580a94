#pragma once
// A web page that keeps the banner on its own page and sends links out to the system browser,
// but only on the user's word: what reaches the desktop is the address of the link the user
// clicked (or activated by key) in the banner's view, once, shortly after. What the page's
// scripts do on their own or after the user's input (navigating elsewhere, changing the link,
// clicking, opening windows, dialogs) reaches nobody.
#include <QElapsedTimer>
#include <QUrl>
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
    // The page's own watch saw the user click (or activate by key) a link with this address.
    void note_clicked_link(const QUrl &url);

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
    // Whether the user's latest input is recent and not used yet.
    bool user_gesture_pending() const;
    // Hands the address over when it is the link the user clicked; true when it did.
    bool offer(const QUrl &url);
    void forget_input();

    bool gesture_pending = false;
    QElapsedTimer gesture_clock;
    // Marks the page watch's reports of trusted clicks; the page's own scripts cannot read it.
    QString link_token;
    QUrl clicked_link;
    QElapsedTimer clicked_clock;
    // A link navigation that came before the report of its click.
    QUrl waiting_link;
};
