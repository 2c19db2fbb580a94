#pragma once
// The start-up steps before the application object exists: the log and, in packaged mode, the
// stream capture and the published FFmpeg path.
#include <QString>
#include <memory>

class StreamCapture;

// What start-up needs to know before the application object exists.
struct StartupOptions
{
    bool packaged = false; // the installed build: no console, streams into the log
    QString log_file;      // the log file (a relative one lies in the working directory)
    // Packaged mode: the per-user settings file, and the older one in the working folder that is
    // read while it does not exist. Empty: the settings file stays in the working folder.
    QString config_file;
    QString legacy_config_file;
    QString ffmpeg_path; // packaged mode: the FFmpeg executable that ships with the program
};

// Sets up the log with its outputs and writes the first record; in packaged mode also starts
// the stream capture and publishes the FFmpeg path. The capture lasts as long as the session.
class StartupSession final
{
public:
    StartupSession();
    ~StartupSession();
    StartupSession(const StartupSession &) = delete;
    StartupSession &operator=(const StartupSession &) = delete;

    // Returns false with a one-line reason when start-up has to stop, and in *user_message (when
    // given) the same in Korean for the user, with the file and the system's reason.
    bool begin(const StartupOptions &options, QString *reason, QString *user_message = nullptr);
    // Ends the capture, so that every captured line is in the log; the log itself stays open.
    void end();

private:
    bool begin_steps(const StartupOptions &options, QString *reason, QString *user_message);
    // Packaged mode: makes the per-user settings folder and uses it for the rest of the run.
    bool use_settings_folder(const StartupOptions &options, QString *reason, QString *user_message);

    std::unique_ptr<StreamCapture> capture;
};

// Writes the reason start-up stopped as one line on standard error.
void report_startup_failure(const QString &reason);
