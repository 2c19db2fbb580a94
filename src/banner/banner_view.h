#pragma once
// The header's ad banner: a fixed 680 x 130 container holding the banner web view.
class QWidget;
class QWebEngineView;

// Builds the container with its view showing the banner page; the view is stored in *view_out.
QWidget *create_banner_container(QWidget *parent, QWebEngineView **view_out);
