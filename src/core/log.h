#pragma once
// The program's one log: a file output (always) and a console output (development mode only).
#include <QDateTime>
#include <QString>

enum class LogLevel { Debug, Info, Warning, Error, Critical };

namespace applog {

inline constexpr char LOG_FILE[] = "talontrim_debug.log";
// The file's size cap. Once the file passes it, its older half (whole records) goes to the file's
// name with ".1" appended, replacing what that held, and the newer half stays.
inline constexpr qint64 LOG_FILE_CAP = 5 * 1024 * 1024;

// One record as the file holds it, without the line end:
// "YYYY-MM-DD HH:MM:SS,mmm - LEVEL - message", the time in the clock of `when`.
QString format_record(const QDateTime &when, LogLevel level, const QString &message);
// "DEBUG", "INFO", "WARNING", "ERROR" or "CRITICAL".
QString level_name(LogLevel level);

// Opens the log file for appending (created when missing) and attaches the outputs; the
// threshold is DEBUG, so every record passes. With console_output each record's bare message
// also goes to standard error. Returns false, with the reason in *error, when the file cannot be
// opened; the log is then left without a file output. A file past `cap` bytes is rolled over
// (see LOG_FILE_CAP) before the first record, and again whenever writing takes it past the cap.
bool open(const QString &file_path,
          bool console_output,
          QString *error = nullptr,
          qint64 cap = LOG_FILE_CAP);
// The name the older half goes to: the log file's with ".1" appended.
QString rolled_file_path(const QString &file_path);
// Where a file's text is cut in two when it rolls over, so that records stay whole: the start of
// the first record that begins at or after the middle; else, when the last record reaches across
// the middle, the start of that record; when the text is a single record, its end (all of it is
// the older half).
qsizetype roll_over_cut(const QByteArray &content);
// Detaches both outputs and closes the file.
void close();
// Turns the console output on or off; the stream capture turns it off, since standard error then
// feeds the log itself.
void set_console_output(bool on);
bool console_output();

// Writes one record to every output. Safe from any thread: each record is written whole.
void write(LogLevel level, const QString &message);
inline void debug(const QString &message)
{
    write(LogLevel::Debug, message);
}
inline void info(const QString &message)
{
    write(LogLevel::Info, message);
}
inline void warning(const QString &message)
{
    write(LogLevel::Warning, message);
}
inline void error(const QString &message)
{
    write(LogLevel::Error, message);
}
inline void critical(const QString &message)
{
    write(LogLevel::Critical, message);
}
// An ERROR record whose trace text follows the message on the next lines.
void error_with_trace(const QString &message, const QString &trace);

} // namespace applog
