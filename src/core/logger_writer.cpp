/*
 * Trims surrounding whitespace before logging, so a lone newline logs nothing.
 */
#include "core/logger_writer.h"

void LoggerWriter::write(const QString &message) const
{
    const QString trimmed = message.trimmed();
    if (!trimmed.isEmpty())
        applog::write(level, trimmed);
}
