#pragma once
// The one mapping between the timeline's positions (milliseconds) and the source's own time
// stamps and frames. Every user of a marker time goes through it: the playhead, readouts, frame
// numbers, frame steps, the frame-time look-up and the export's arguments.
//
// Position 0 is the container's start time (as FFmpeg's reader states it), for every container:
// the player's timeline is the file's own time stamps less that start.
#include "core/media_info.h"

#include <QtGlobal>

// The source time at position 0: the container's start time.
qint64 player_origin_for(const MediaInfo &info);
// Source time (microseconds, the file's own time stamps) at a position.
qint64 player_ms_to_source_us(const MediaInfo &info, qint64 player_ms);
// The position (milliseconds) of a source time, rounded up: a frame shows from its own start on.
qint64 source_us_to_player_ms(const MediaInfo &info, qint64 source_us);
// Index of the frame on screen at a position: the last frame that starts at or before it (the
// first frame before its start); -1 when no frame times are known.
int frame_index_at(const MediaInfo &info, qint64 player_ms);
// The first position that shows frame `index` (clamped to the known frames); -1 when none are
// known.
qint64 frame_position_ms(const MediaInfo &info, int index);
// Frame `index`'s own start on the player's timeline in microseconds (clamped to the known
// frames); -1 when none are known.
qint64 frame_player_us(const MediaInfo &info, int index);
// Where the timeline ends: the end of the last frame once the frames are known, the length the
// player reports (player_length_ms) before.
qint64 player_end_ms(const MediaInfo &info, qint64 player_length_ms);
// Number of frames of the stream: the frame index's size, else duration × rate, else 0.
qint64 frame_count(const MediaInfo &info);
