#include "banner/banner_view.h"

#include "banner/banner_drop_guard.h"
#include "banner/banner_page.h"
#include "banner/open_external_links_page.h"

#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWidget>

QWidget *create_banner_container(QWidget *parent, QWebEngineView **view_out)
{
    auto *container = new QWidget(parent);
    container->setFixedSize(680, 130);
    // Drops on the banner load the video like drops on the picture; the window connects it.
    new BannerDropGuard(container);

    auto *view = new QWebEngineView(container);
    view->setPage(new OpenExternalLinksPage(view));
    view->setFixedHeight(130);
    view->setStyleSheet(QStringLiteral("background-color: transparent;"));
    view->setHtml(banner_page_html());
    // The dark window shows through wherever the page draws nothing.
    view->page()->setBackgroundColor(Qt::transparent);

    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view);
    *view_out = view;
    return container;
}
