#pragma once
// The header's ad banner: a fixed 680 x 130 container holding the banner web view.
#include <functional>

class QWidget;
class QWebEngineView;

// Builds the container at once; its view, showing the banner page, is built a moment after the
// container is first shown, so the window appears before the web engine starts. *view_out is
// null until then, and set to the view when it exists; built, if given, is called with the view
// right after (for whatever must be attached to the view itself).
QWidget *create_banner_container(QWidget *parent,
                                 QWebEngineView **view_out,
                                 std::function<void(QWebEngineView *)> built = {});
