#include "banner/banner_view.h"

#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWidget>

QWidget *create_banner_container(QWidget *parent, QWebEngineView **view_out)
{
    auto *container = new QWidget(parent);
    container->setFixedSize(680, 130);
    auto *layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *view = new QWebEngineView(container);
    view->setFixedHeight(130);
    layout->addWidget(view);
    *view_out = view;
    return container;
}
