#pragma once
// The program's one log: a file output (always) and a console output (development mode).
#include <QDateTime>
#include <QString>

enum class LogLevel { Debug, Info, Warning, Error, Critical };

namespace applog {

inline constexpr char LOG_FILE[] = "talontrim_debug.log";

// "YYYY-MM-DD HH:MM:SS,mmm - LEVEL - message"
QString format_record(const QDateTime &when, LogLevel level, const QString &message);
QString level_name(LogLevel level);

// Opens the log file for appending. Returns false (with a reason) when it cannot be opened.
bool open(const QString &file_path, bool console_output, QString *error = nullptr);
void close();

void write(LogLevel level, const QString &message);
inline void info(const QString &message) { write(LogLevel::Info, message); }
inline void warning(const QString &message) { write(LogLevel::Warning, message); }
inline void error(const QString &message) { write(LogLevel::Error, message); }
// An ERROR record whose trace text follows the message on the next lines.
void error_with_trace(const QString &message, const QString &trace);

} // namespace applog
