#include "core/log.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

struct LogState
{
    QMutex mutex;
    std::unique_ptr<QFile> file;
    bool console = false;
    qint64 cap = applog::LOG_FILE_CAP;
    // The file's size as far as this process knows (what it found at opening and has written
    // since), and the size at which it rolls over next.
    qint64 size = 0;
    qint64 next_roll = applog::LOG_FILE_CAP;
};

// Never destroyed: threads the program does not join (the player's end, a library's own) may
// still write records while the process exits. The file is flushed after every record.
LogState &state()
{
    static LogState *const instance = new LogState;
    return *instance;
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

// The local time now as the records show it, "YYYY-MM-DD HH:MM:SS,mmm", from the C library: a
// thread that writes while the process exits comes after Qt's time zone data is gone.
QString time_stamp_now()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis
        = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count()
          % 1000;
    std::tm local{};
#ifdef Q_OS_WIN
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char text[40];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + length, sizeof text - length, ",%03d", int(millis < 0 ? 0 : millis));
    return QString::fromLatin1(text);
}

QString record_text(const QString &stamp, LogLevel level, const QString &message)
{
    return stamp + QStringLiteral(" - ") + applog::level_name(level) + QStringLiteral(" - ")
           + message;
}

const char *const LEVEL_NAMES[] = {"DEBUG", "INFO", "WARNING", "ERROR", "CRITICAL"};

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether a record begins at `at`: "YYYY-MM-DD HH:MM:SS,mmm - LEVEL - ".
bool record_starts_at(const QByteArray &text, qsizetype at)
{
    static const char stamp[] = "dddd-dd-dd dd:dd:dd,ddd - ";
    const qsizetype stamp_size = qsizetype(sizeof stamp - 1);
    if (text.size() - at < stamp_size)
        return false;
    for (qsizetype i = 0; i < stamp_size; ++i) {
        const char c = text.at(at + i);
        if (stamp[i] == 'd' ? !is_digit(c) : c != stamp[i])
            return false;
    }
    for (const char *name : LEVEL_NAMES) {
        const QByteArray level = QByteArray(name) + " - ";
        if (text.mid(at + stamp_size, level.size()) == level)
            return true;
    }
    return false;
}

// Writes `bytes` to `path` through a temporary file renamed into place.
bool write_whole_file(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Cuts the open log file in two: the older half replaces the ".1" file, the newer half stays and
// the file is opened again for appending. Called with the state's lock held. When a step fails
// the file is left whole and goes on growing; the next try comes after another half of the cap.
void roll_over(LogState &s)
{
    const QString path = s.file->fileName();
    s.file->close();
    QByteArray content;
    {
        QFile reader(path);
        if (reader.open(QIODevice::ReadOnly))
            content = reader.readAll();
    }
    const qsizetype cut = applog::roll_over_cut(content);
    const bool rolled = !content.isEmpty()
                        && write_whole_file(applog::rolled_file_path(path), content.left(cut))
                        && write_whole_file(path, content.mid(cut));
    s.file->setFileName(path);
    if (!s.file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        // The file has gone (its folder removed meanwhile): the log goes on without it.
        s.file.reset();
        return;
    }
    s.size = s.file->size();
    s.next_roll = rolled ? s.cap : s.size + s.cap / 2;
}

void roll_over_when_past_cap(LogState &s)
{
    if (s.file && s.size > s.next_roll)
        roll_over(s);
}

} // namespace

namespace applog {

QString rolled_file_path(const QString &file_path)
{
    return file_path + QStringLiteral(".1");
}

qsizetype roll_over_cut(const QByteArray &content)
{
    const qsizetype middle = content.size() / 2;
    qsizetype last_after_first = -1;
    for (qsizetype at = 0; at < content.size();) {
        if (at > 0 && record_starts_at(content, at)) {
            if (at >= middle)
                return at;
            last_after_first = at;
        }
        const qsizetype end = content.indexOf('\n', at);
        if (end < 0)
            break;
        at = end + 1;
    }
    return last_after_first > 0 ? last_after_first : content.size();
}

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
    return record_text(when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz")), level, message);
}

bool open(const QString &file_path, bool console_output, QString *error, qint64 cap)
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
    s.cap = cap;
    s.size = s.file->size();
    s.next_roll = cap;
    roll_over_when_past_cap(s);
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
    const QString now = time_stamp_now();
    QMutexLocker lock(&s.mutex);
    if (s.file) {
        const QByteArray line = file_line(record_text(now, level, message));
        s.file->write(line);
        // Flushed per record, so the file is complete up to the last record if the process dies.
        s.file->flush();
        s.size += line.size();
        roll_over_when_past_cap(s);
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
