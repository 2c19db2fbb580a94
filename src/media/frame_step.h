#pragma once
// Where a single-frame step goes: the player position that shows the neighbouring frame.
#include "media/media_info.h"

#include <QtGlobal>

// The step used when neither the frame times nor the frame rate of a video are known.
constexpr qint64 FALLBACK_FRAME_STEP_MS = 33;

// Player position of the frame `direction` frames (+1 next, -1 previous) away from the one the
// player shows at `position_ms`, kept inside 0..duration_ms. Goes by the stream's own frame times,
// else by its frame rate, else by FALLBACK_FRAME_STEP_MS.
qint64
frame_step_target_ms(const MediaInfo &info, qint64 position_ms, qint64 duration_ms, int direction);

// Whether the player's own picture after a paused seek is the frame at the position it reports.
// In MPEG program and transport streams it is not: it lands on a later frame, or shows pictures
// decoded without their reference frames; nor in Windows Media files, whose frames it shows some
// milliseconds later than their own time stamps say (the one before for the first of them); nor
// in files with leading frames (open groups of frames), where a seek to one of them shows the key
// frame after it. There the frame is decoded in the process instead.
bool player_shows_exact_frame_when_paused(const MediaInfo &info);
