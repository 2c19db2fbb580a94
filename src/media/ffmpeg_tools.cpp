/*
 * Looks up ffmpeg and ffprobe afresh on each call, and turns local paths into FFmpeg file
 * arguments.
 */
#include "media/ffmpeg_tools.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>

QString executable_file_name(const QString &base)
{
#ifdef Q_OS_WIN
    return base + QStringLiteral(".exe");
#else
    return base;
#endif
}

QString ffmpeg_executable()
{
    const QString published = qEnvironmentVariable(FFMPEG_ENV_VAR);
    // A published path that is not executable gives an empty result; the PATH is not tried
    // instead.
    if (!published.isEmpty())
        return QFileInfo(published).isExecutable() ? published : QString();
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

QString ffprobe_executable()
{
    const QString published = qEnvironmentVariable(FFMPEG_ENV_VAR);
    if (!published.isEmpty()) {
        const QString beside
            = QFileInfo(published).dir().filePath(executable_file_name(QStringLiteral("ffprobe")));
        // Unlike in ffmpeg_executable(), a failed check here falls through to the PATH, so the two
        // programs can come from different installs.
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
    return QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
}

// A relative path is resolved against the process's current directory.
QString ffmpeg_file_argument(const QString &path)
{
    // "file:" makes FFmpeg take the rest as a plain path: no option, no protocol, no pipe.
    return QStringLiteral("file:") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}
