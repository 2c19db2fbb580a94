#pragma once
// A text sink that forwards each non-blank piece of written text to the log at a fixed level.
#include <QString>

#include "core/log.h"

class LoggerWriter final
{
public:
    explicit LoggerWriter(LogLevel level)
        : level(level)
    {}

    void write(const QString &message) const;
    void flush() const {}

    LogLevel level;
};
