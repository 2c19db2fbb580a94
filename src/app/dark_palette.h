#pragma once
// The application-wide dark palette, so that dialogs and message boxes opened over the dark
// window (which inherit its light text colour) stay readable.
class QApplication;

void apply_dark_palette(QApplication &app);
