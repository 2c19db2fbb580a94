#pragma once
// FFmpeg's own messages in this process (av_log from libavformat, libavcodec and the rest, e.g.
// the muxer's "Starting second pass: moving the moov atom ...") as log records at their own
// levels, in place of lines on standard error.
#include "core/log.h"

// PANIC and FATAL are CRITICAL, ERROR is ERROR, WARNING is WARNING, INFO is INFO, VERBOSE and
// DEBUG are DEBUG.
LogLevel av_log_record_level(int av_level);

// The level a message is logged at: its own, but an error of a hardware device context
// ("AVHWDeviceContext") is a warning, and so is any error once the program is ending.
int av_log_bridge_level(const char *class_name, int av_level, bool program_ending);

// The least severe of FFmpeg's levels that is logged: INFO, as the library's own default prints.
// Its VERBOSE, DEBUG and TRACE messages are passed over.
int av_log_bridge_threshold();

// Makes the bridge FFmpeg's log callback. The pieces a message is printed in are put together
// per thread, so each line becomes one whole record (with FFmpeg's "[name @ 0x...]" prefix), at
// the most severe level among its pieces.
void install_av_log_bridge();
// Called once the event loop has ended. What FFmpeg reports from then on comes from reads and
// decodes the program's end cuts short (a file still being opened when the window closed).
void av_log_bridge_program_ending();
