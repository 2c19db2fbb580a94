#pragma once
// Where a single-frame step goes: the player position that shows the neighbouring frame.
#include "core/media_info.h"

#include <QtGlobal>

// The step used when neither the frame times nor the frame rate of a video are known.
constexpr qint64 FALLBACK_FRAME_STEP_MS = 33;

// Player position of the frame `direction` frames (+1 next, -1 previous) away from the one the
// player shows at `position_ms`, kept inside 0..duration_ms. Goes by the stream's own frame times,
// else by its frame rate, else by FALLBACK_FRAME_STEP_MS.
qint64
frame_step_target_ms(const MediaInfo &info, qint64 position_ms, qint64 duration_ms, int direction);
