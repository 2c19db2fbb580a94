#pragma once
// A web page that keeps the banner on its own page and sends every link out to the system browser.
#include <QWebEnginePage>

class OpenExternalLinksPage final : public QWebEnginePage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OpenExternalLinksPage)

public:
    // Uses the default profile.
    explicit OpenExternalLinksPage(QObject *parent = nullptr);

protected:
    // Link clicks (any frame) are handed to the desktop and refused; everything else is the
    // engine's usual handling.
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    // Returns a hidden helper page that hands its first web address to the desktop and then goes.
    QWebEnginePage *createWindow(WebWindowType type) override;
    // The banner's scripts come from outside; what they print is not the program's business.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                  const QString &message,
                                  int lineNumber,
                                  const QString &sourceID) override;
};
