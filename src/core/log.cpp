#include "core/log.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <cstdio>
#include <memory>

namespace {

struct LogState
{
    QMutex mutex;
    std::unique_ptr<QFile> file;
    bool console = false;
};

LogState &state()
{
    static LogState instance;
    return instance;
}

// The file's lines end the platform's usual way; line ends inside a message follow suit.
QByteArray file_line(const QString &record)
{
    QByteArray line = record.toUtf8();
#ifdef Q_OS_WIN
    line.replace("\r\n", "\n");
    line.replace('\n', "\r\n");
    line += "\r\n";
#else
    line += '\n';
#endif
    return line;
}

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
    // Format-based toString is locale-independent, so the digits are always ASCII.
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz")) + QStringLiteral(" - ")
           + level_name(level) + QStringLiteral(" - ") + message;
}

bool open(const QString &file_path, bool console_output, QString *error)
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    s.file.reset();
    auto file = std::make_unique<QFile>(file_path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = file->errorString();
        s.console = false;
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

void set_console_output(bool on)
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    s.console = on;
}

bool console_output()
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    return s.console;
}

void write(LogLevel level, const QString &message)
{
    LogState &s = state();
    const QDateTime now = QDateTime::currentDateTime();
    QMutexLocker lock(&s.mutex);
    if (s.file) {
        s.file->write(file_line(format_record(now, level, message)));
        // Flushed per record, so the file is complete up to the last record if the process dies.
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
    write(LogLevel::Error, trace.isEmpty() ? message : message + QLatin1Char('\n') + trace);
}

} // namespace applog
