// Keyboard shortcuts: the six actions of the action table as window shortcuts.
#include "shell/video_cut_app.h"

void VideoCutApp::apply_shortcuts() {}
