#pragma once
// The first program clock reference of an MPEG transport stream: the time the player counts its
// positions from for such files.
#include <QString>
#include <QtGlobal>
#include <optional>

// Looks through the first few megabytes of path (188-byte packets, or 192-byte ones with a time
// code in front); microseconds of the 90 kHz clock, or nothing when none is found.
std::optional<qint64> first_clock_reference_us(const QString &path);
// The same for data already read.
std::optional<qint64> first_clock_reference_us(const QByteArray &data);
