/*
 * Keeps one process-wide log state and writes each record to whichever outputs are on. Opening,
 * closing and writing take the same mutex, so records from several threads do not mix. Until open
 * succeeds, and again after close, write does nothing.
 */
#include "app/log.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <cstdio>
#include <memory>

namespace {

struct LogState
{
    // Guards the two fields below; it is not recursive, so code holding it must not call write.
    QMutex mutex;
    std::unique_ptr<QFile> file;
    bool console = false;
};

LogState &state()
{
    static LogState instance;
    return instance;
}

#ifdef Q_OS_WIN
// The file is opened without QIODevice::Text, so Qt does not translate line ends.
const char LINE_END[] = "\r\n";
#else
const char LINE_END[] = "\n";
#endif

} // namespace

namespace applog {

QString level_name(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return QStringLiteral("DEBUG");
    case LogLevel::Info:
        return QStringLiteral("INFO");
    case LogLevel::Warning:
        return QStringLiteral("WARNING");
    case LogLevel::Error:
        return QStringLiteral("ERROR");
    case LogLevel::Critical:
        return QStringLiteral("CRITICAL");
    }
    return QStringLiteral("INFO");
}

QString format_record(const QDateTime &when, LogLevel level, const QString &message)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz")) + QStringLiteral(" - ")
           + level_name(level) + QStringLiteral(" - ") + message;
}

bool open(const QString &file_path, bool console_output, QString *error)
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    // Opened as a local first: on failure the log already in use stays in place.
    auto file = std::make_unique<QFile>(file_path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = file->errorString();
        return false;
    }
    s.file = std::move(file);
    s.console = console_output;
    return true;
}

void close()
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    s.file.reset();
    s.console = false;
}

void write(LogLevel level, const QString &message)
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    if (s.file) {
        // The time is read under the lock, so waiting threads cannot put an older time after a
        // newer one.
        const QByteArray line = format_record(QDateTime::currentDateTime(), level, message).toUtf8() + LINE_END;
        s.file->write(line);
        // Hands each record to the system at once, so it survives a crash of the program.
        s.file->flush();
    }
    if (s.console) {
        const QByteArray line = message.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    }
}

void error_with_trace(const QString &message, const QString &trace)
{
    // One write call keeps other records from landing between message and trace.
    write(LogLevel::Error, trace.isEmpty() ? message : message + QLatin1Char('\n') + trace);
}

} // namespace applog
