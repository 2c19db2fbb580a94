#include "widgets/banner_view.h"

#include "widgets/banner_drop_guard.h"
#include "widgets/banner_page.h"
#include "widgets/open_external_links_page.h"

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWidget>
#include <utility>

namespace {

void build_banner_view(QWidget *container, QWebEngineView **view_out)
{
    // The web view draws through Qt Quick. With its default (GPU) renderer it makes the whole
    // window one that is composed through OpenGL at every repaint, each video frame included;
    // without a GPU that composing costs more than the picture itself. Quick's software renderer
    // keeps the window a plain raster one; a banner this size costs it next to nothing. Read when
    // the first view is made; a value the user set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    auto *view = new QWebEngineView(container);
    view->setPage(new OpenExternalLinksPage(view));
    view->setFixedHeight(130);
    view->setAccessibleName(QStringLiteral("광고 배너"));
    view->setAccessibleDescription(
        QStringLiteral("쿠팡 파트너스 상품 광고입니다. 링크는 기본 브라우저에서 열립니다."));
    view->setStyleSheet(QStringLiteral("background-color: transparent;"));
    view->setHtml(banner_page_html());
    // The dark window shows through wherever the page draws nothing.
    view->page()->setBackgroundColor(Qt::transparent);
    container->layout()->addWidget(view);
    *view_out = view;
}

// Builds the view once the window around the container has first been painted, so the window is
// on screen before the web engine starts (it takes longer than everything else in the window).
class BannerStarter final : public QObject
{
public:
    BannerStarter(QWidget *container,
                  QWebEngineView **view_out,
                  std::function<void(QWebEngineView *)> built)
        : QObject(container)
        , container(container)
        , view_out(view_out)
        , built_callback(std::move(built))
    {
        container->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != container)
            return false;
        if (event->type() == QEvent::Paint) {
            // The zero timer lets the paint that is under way reach the screen first.
            start_soon(0);
        } else if (event->type() == QEvent::Show) {
            // A window that is shown but never painted (minimised at once) gets its banner too.
            start_soon(1000);
        }
        return false;
    }

private:
    void start_soon(int delay_ms)
    {
        QTimer::singleShot(delay_ms, this, [this] {
            if (built)
                return;
            built = true;
            container->removeEventFilter(this);
            build_banner_view(container, view_out);
            if (built_callback)
                built_callback(*view_out);
            deleteLater();
        });
    }

    QWidget *container;
    QWebEngineView **view_out;
    std::function<void(QWebEngineView *)> built_callback;
    bool built = false;
};

} // namespace

QWidget *create_banner_container(QWidget *parent,
                                 QWebEngineView **view_out,
                                 std::function<void(QWebEngineView *)> built)
{
    auto *container = new QWidget(parent);
    container->setFixedSize(680, 130);
    container->setAccessibleName(QStringLiteral("광고 배너"));
    // Drops on the banner load the video like drops on the picture; the window connects it.
    new BannerDropGuard(container);
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    *view_out = nullptr;
    new BannerStarter(container, view_out, std::move(built));
    return container;
}
