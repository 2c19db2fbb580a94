/*
 * Recognises a line by how it begins and maps it to a log level, trying the Chromium form, then
 * the PipeWire form, then two fixed openings; a line that fits none gives nullopt.
 */
#include "app/stream_line_level.h"

#include <QRegularExpression>

namespace {

std::optional<LogLevel> chromium_level(const QString &line)
{
    // The number groups before the date are optional. "[12:34:0102/030405.123:WARNING:a.cc(5)]
    // text" captures "WARNING".
    static const QRegularExpression head(
        QStringLiteral("^\\[(?:\\d+:)*\\d{4}/"
                       "\\d{6}\\.\\d{3,6}:(INFO|WARNING|ERROR|FATAL|VERBOSE\\d*):[^\\]]*\\]"));
    const QRegularExpressionMatch match = head.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    const QString level = match.captured(1);
    if (level == QLatin1String("INFO"))
        return LogLevel::Info;
    if (level == QLatin1String("WARNING"))
        return LogLevel::Warning;
    if (level == QLatin1String("ERROR"))
        return LogLevel::Error;
    if (level == QLatin1String("FATAL"))
        return LogLevel::Critical;
    // The pattern leaves only VERBOSE here, with or without digits, such as "VERBOSE1".
    return LogLevel::Debug;
}

std::optional<LogLevel> pipewire_level(const QString &line)
{
    static const QRegularExpression head(QStringLiteral("^\\[([TDIWE])\\]\\[[0-9.]+\\] "));
    const QRegularExpressionMatch match = head.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    const QChar level = match.captured(1).at(0);
    if (level == QLatin1Char('T') || level == QLatin1Char('D'))
        return LogLevel::Debug;
    if (level == QLatin1Char('I'))
        return LogLevel::Info;
    // Both W and E arrive here, so "[E][12.5] text" is a warning, not an error.
    return LogLevel::Warning;
}

} // namespace

std::optional<LogLevel> stream_line_level(const QString &line)
{
    // Both patterns are anchored at the start, so leading blanks would hide a known report.
    const QString text = line.trimmed();
    if (const std::optional<LogLevel> level = chromium_level(text))
        return level;
    if (const std::optional<LogLevel> level = pipewire_level(text))
        return level;
    if (text.startsWith(QLatin1String("ALSA lib "))
        || text.startsWith(QLatin1String("Failed to open VDPAU backend ")))
        return LogLevel::Warning;
    return std::nullopt;
}
