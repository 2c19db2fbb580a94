#pragma once
// libmpv's own messages as log records at their own levels.
#include <mpv/client.h>

#include "core/log.h"

// The least severe of the player's levels that is asked for: "info" (what its command-line
// program prints by default). Its "v", "debug" and "trace" messages are passed over.
inline constexpr char PLAYER_LOG_THRESHOLD[] = "info";

// "fatal" is CRITICAL, "error" ERROR, "warn" WARNING, "info" INFO, the more talkative ones DEBUG.
LogLevel player_log_record_level(mpv_log_level level);

// The level one message is logged at: its own, but the errors the player meets while it looks
// for a hardware decoder or a sound output ("vaapi", "ao/alsa", ..., and "no sound" in the end)
// are warnings: it decodes in software, or plays without sound.
LogLevel player_log_record_level(const mpv_event_log_message &message);

// The record of one of the player's messages: "Player [prefix]: text", the text without its line
// end. Empty for a blank message.
QString player_log_message(const mpv_event_log_message &message);

// Writes one of the player's messages to the log.
void log_player_message(const mpv_event_log_message &message);
