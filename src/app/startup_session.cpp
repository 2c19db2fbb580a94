#include "app/startup_session.h"

#include "app/log.h"
#include "app/stream_capture.h"
#include "media/ffmpeg_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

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

bool StartupSession::begin(const StartupOptions &options, QString *reason)
{
    // The log's threshold is DEBUG: every record passes. The console output exists in
    // development mode only.
    QString open_error;
    if (!applog::open(options.log_file, !options.packaged, &open_error)) {
        *reason = QStringLiteral("cannot open the log file %1 for appending (%2)")
                      .arg(QDir::toNativeSeparators(options.log_file), open_error);
        return false;
    }
    applog::info(QStringLiteral("Application starting..."));
    if (!options.packaged)
        return true;

    // Qt's own reports go to standard error even where it would otherwise pick the system log,
    // so that they land in the log file as well.
    qputenv("QT_FORCE_STDERR_LOGGING", "1");
    capture = std::make_unique<StreamCapture>();
    QString capture_error;
    if (!capture->start(&capture_error)) {
        capture.reset();
        *reason = QStringLiteral("cannot redirect the standard streams into the log (%1)")
                      .arg(capture_error);
        return false;
    }

    const QFileInfo ffmpeg(options.ffmpeg_path);
    if (options.ffmpeg_path.isEmpty()) {
        *reason = QStringLiteral(
            "the program's folder is unknown, so its FFmpeg executable cannot be found");
        return false;
    }
    if (!ffmpeg.isFile() || !ffmpeg.isExecutable()) {
        *reason = QStringLiteral("the FFmpeg executable that ships with the program is missing or "
                                 "not executable: %1")
                      .arg(QDir::toNativeSeparators(options.ffmpeg_path));
        return false;
    }
    const QString ffmpeg_path = QDir::toNativeSeparators(ffmpeg.absoluteFilePath());
    publish_ffmpeg_path(ffmpeg_path);
    applog::info(QStringLiteral("Frozen environment detected. FFmpeg path: ") + ffmpeg_path);
    return true;
}

void StartupSession::end()
{
    if (capture) {
        capture->stop();
        capture.reset();
    }
}

void report_startup_failure(const QString &reason)
{
    QString one_line = reason;
    one_line.replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray line = "TALONTRIM cannot start: " + one_line.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}
