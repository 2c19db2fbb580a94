#pragma once
// The level of a line a library wrote to standard error, where the line says it itself.
#include <QString>
#include <optional>

#include "core/log.h"

// Known reports that carry or imply their own level:
// - the web engine's (Chromium's) log lines, "[pid:tid:MMDD/HHMMSS.micros:LEVEL:file.cc(n)] ...":
//   INFO, WARNING, ERROR and FATAL (CRITICAL) as they say, VERBOSE as DEBUG;
// - the sound libraries' reports while the player looks for a sound output (PipeWire's
//   "[W][time] ..." lines, "ALSA lib ..." lines): WARNING at most, since the player goes on to the
//   next output, or plays without sound, and says so in its own records; PipeWire's debug and
//   info lines keep their levels;
// - the hardware decoding library's "Failed to open VDPAU backend ..." while the player looks for
//   a hardware decoder: WARNING, since it then decodes in software.
// Anything else has no level of its own (what reaches standard error stays ERROR).
std::optional<LogLevel> stream_line_level(const QString &line);
