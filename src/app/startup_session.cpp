/*
 * Takes the process from nothing to an open log and usable settings, stopping at the first step
 * that fails. The log opens first so that the later steps can record into it. A packaged run then
 * redirects the standard streams, checks the FFmpeg executable and publishes its path in the
 * environment; the settings folder comes last in both modes. A failing step fills an English
 * reason and a Korean text for the user. The capture is the session's only state, and after a
 * failure in a later step it keeps running until end() or the destructor.
 */
#include "app/startup_session.h"

#include "app/qt_message_log.h"
#include "app/stream_capture.h"
#include "core/log.h"
#include "core/user_files.h"
#include "media/av_log_bridge.h"
#include "media/ffmpeg_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Windows gets the wide-character call, because a narrow one would lose path characters outside
// the local code page. Elsewhere the path is encoded the way Qt encodes file names.
void publish_ffmpeg_path(const QString &path)
{
#ifdef Q_OS_WIN
    const std::wstring name = QString::fromLatin1(FFMPEG_ENV_VAR).toStdWString();
    _wputenv_s(name.c_str(), path.toStdWString().c_str());
#else
    qputenv(FFMPEG_ENV_VAR, QFile::encodeName(path));
#endif
}

} // namespace

StartupSession::StartupSession() = default;

StartupSession::~StartupSession()
{
    end();
}

bool StartupSession::begin(const StartupOptions &options, QString *reason, QString *user_message)
{
    QString korean;
    const bool ok = begin_steps(options, reason, &korean);
    if (user_message)
        *user_message = korean;
    return ok;
}

bool StartupSession::begin_steps(const StartupOptions &options,
                                 QString *reason,
                                 QString *user_message)
{
    const bool per_user = !options.config_file.isEmpty();
    // The log's threshold is DEBUG: every record passes. The console output exists in
    // development mode only.
    QString open_error;
    // The || stops at the first failure, so open_error holds the reason of the step that failed:
    // preparing the folder, tried only with a per-user settings file, or opening the log.
    if ((per_user && !user_files::prepare_folder(options.log_file, &open_error))
        || !applog::open(options.log_file, !options.packaged, &open_error)) {
        const QString shown = QDir::toNativeSeparators(options.log_file);
        *reason = QStringLiteral("cannot open the log file %1 for appending (%2)")
                      .arg(shown, open_error);
        *user_message = QStringLiteral("로그 파일을 열 수 없어 TALONTRIM을 시작할 수 없습니다.\n\n"
                                       "파일: %1\n이유: %2")
                            .arg(shown, open_error);
        return false;
    }
    applog::info(QStringLiteral("Application starting..."));
    // Qt's and FFmpeg's messages in this process are records at their own levels from here on.
    install_qt_message_log();
    install_av_log_bridge();
    // Development mode ends here, with its console streams untouched and no FFmpeg check.
    if (!options.packaged)
        return use_settings_folder(options, reason, user_message);

    // The web engine's helper processes print Qt's reports to standard error even where they
    // would otherwise pick the system log, so that they land in the log file as well.
    qputenv("QT_FORCE_STDERR_LOGGING", "1");
    capture = std::make_unique<StreamCapture>();
    QString capture_error;
    if (!capture->start(&capture_error)) {
        // A capture that did not start is dropped, so end() has nothing to stop.
        capture.reset();
        *reason = QStringLiteral("cannot redirect the standard streams into the log (%1)")
                      .arg(capture_error);
        *user_message = QStringLiteral("TALONTRIM을 시작할 수 없습니다: 출력을 로그로 돌릴 수 "
                                       "없습니다.\n\n로그: %1\n이유: %2")
                            .arg(QDir::toNativeSeparators(options.log_file), capture_error);
        return false;
    }

    const QFileInfo ffmpeg(options.ffmpeg_path);
    // An empty path would also fail the file test below; testing it first gives an unknown program
    // folder its own message.
    if (options.ffmpeg_path.isEmpty()) {
        *reason = QStringLiteral(
            "the program's folder is unknown, so its FFmpeg executable cannot be found");
        *user_message = QStringLiteral("TALONTRIM을 시작할 수 없습니다: 프로그램 폴더를 알 수 없어 "
                                       "함께 설치된 FFmpeg을 찾을 수 없습니다.");
        return false;
    }
    // isFile() is needed beside isExecutable(), since a directory can carry the execute permission
    // too. Whether the program really runs is not tested here.
    if (!ffmpeg.isFile() || !ffmpeg.isExecutable()) {
        *reason = QStringLiteral("the FFmpeg executable that ships with the program is missing or "
                                 "not executable: %1")
                      .arg(QDir::toNativeSeparators(options.ffmpeg_path));
        *user_message = QStringLiteral("TALONTRIM과 함께 설치된 FFmpeg이 없거나 실행할 수 없어 "
                                       "시작할 수 없습니다.\n\n파일: %1\n"
                                       "프로그램을 다시 설치해 주세요.")
                            .arg(QDir::toNativeSeparators(options.ffmpeg_path));
        return false;
    }
    // A relative path is resolved against the working directory now, so the published value holds
    // even for a child process started in another folder.
    const QString ffmpeg_path = QDir::toNativeSeparators(ffmpeg.absoluteFilePath());
    publish_ffmpeg_path(ffmpeg_path);
    applog::info(QStringLiteral("Frozen environment detected. FFmpeg path: ") + ffmpeg_path);
    return use_settings_folder(options, reason, user_message);
}

bool StartupSession::use_settings_folder(const StartupOptions &options,
                                         QString *reason,
                                         QString *user_message)
{
    if (options.config_file.isEmpty())
        return true;
    QString error;
    // The folder is prepared before the locations are put to use, so a failure here leaves them
    // unset.
    if (!user_files::prepare_folder(options.config_file, &error)) {
        const QString folder
            = QDir::toNativeSeparators(QFileInfo(options.config_file).absolutePath());
        *reason = QStringLiteral("cannot write the settings folder %1 (%2)").arg(folder, error);
        *user_message = QStringLiteral("설정 파일을 저장할 폴더에 쓸 수 없어 TALONTRIM을 시작할 수 "
                                       "없습니다.\n\n폴더: %1\n이유: %2")
                            .arg(folder, error);
        return false;
    }
    user_files::use_locations({options.config_file, options.legacy_config_file, options.log_file});
    const QString source = config_load_path();
    // The record names a second path only when the settings are read from somewhere other than
    // config_file.
    applog::info(
        QStringLiteral("Settings file: ") + QDir::toNativeSeparators(options.config_file)
        + (source == options.config_file
               ? QString()
               : QStringLiteral(" (read from %1 this time)")
                     .arg(QDir::toNativeSeparators(QFileInfo(source).absoluteFilePath()))));
    return true;
}

void StartupSession::end()
{
    // The destructor comes here too, so a repeated call finds capture empty and does nothing. The
    // log must still be open, because stopping writes the last captured lines to it.
    if (capture) {
        capture->stop();
        capture.reset();
    }
}

void report_startup_failure(const QString &reason)
{
    // Each line-break character becomes one blank, so "a\r\nb" prints as "a  b". While the capture
    // runs, this also keeps the reason a single log record.
    QString one_line = reason;
    one_line.replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray line = "TALONTRIM cannot start: " + one_line.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}
