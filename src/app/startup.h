#pragma once
// Program start-up: the log, packaged mode, the application and the main window.

// Runs the whole program and returns the process exit status.
int run_talontrim(int argc, char **argv);

// Settings WebEngine needs before the QApplication exists (shared OpenGL contexts; no Chromium
// sandbox only when running as root, where Chromium refuses to start with it).
void prepare_web_engine();
