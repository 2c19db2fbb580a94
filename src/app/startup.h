#pragma once
// Program start-up: the log, packaged mode, the application and the main window.
#include <QString>

#include "app/startup_session.h"

// The options of this build: packaged or not as configured. Development mode keeps the log and the
// settings in the working directory; packaged mode keeps them in the per-user folders
// (app/user_files.h) and names the FFmpeg executable found for the program started as argv0.
StartupOptions build_startup_options(const char *argv0);
StartupOptions startup_options(bool packaged, const char *argv0);

// The FFmpeg executable of a packaged program: the build's configured path when it is set
// (a relative one taken against the program's folder), else "ffmpeg" ("ffmpeg.exe" on Windows)
// in the program's folder. Empty when neither is known.
QString packaged_ffmpeg_path(const QString &configured, const QString &program_dir);

// The folder of the running program's executable, found without an application object
// (the system's record of the executable, else argv0). Empty when it cannot be told.
QString program_dir(const char *argv0);

// The steps from the application object on: QApplication with the arguments untouched, the
// main window shown, the event loop, which SIGTERM and SIGINT end as closing the window does.
// With check_tools (packaged mode) the FFmpeg programs are checked first; when one does not run,
// the log says why and a message over the window tells the user.
// Returns the event loop's result.
int run_application(int argc, char **argv);
int run_application(int argc, char **argv, bool check_tools);

// Shows the Korean reason start-up stopped in a message box and returns once it is closed.
void show_startup_failure(int argc, char **argv, const QString &message);

// Runs the whole program and returns the process exit status; in packaged mode a start-up that
// stops also tells the user in a message box.
int run_talontrim(int argc, char **argv);
int run_talontrim(int argc, char **argv, const StartupOptions &options);

// Settings WebEngine needs before the QApplication exists (shared OpenGL contexts, in builds with
// the banner only; no Chromium sandbox only when running as root, where Chromium refuses to start
// with it).
void prepare_web_engine();
