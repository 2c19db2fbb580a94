#pragma once
// The header's ad banner: a fixed 680 x 130 container holding the banner web view.
class QWidget;
class QWebEngineView;

// Builds the container at once; its view, showing the banner page, is built a moment after the
// container is first shown, so the window appears before the web engine starts. *view_out is
// null until then, and set to the view when it exists.
QWidget *create_banner_container(QWidget *parent, QWebEngineView **view_out);
