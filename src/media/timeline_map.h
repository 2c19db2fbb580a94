#pragma once
// The one mapping between the player's positions (milliseconds) and the source's own time stamps
// and frames. Every user of a marker time goes through it: readouts, frame numbers, frame steps,
// the frame-time look-up and the export's arguments.
#include "media/media_info.h"

#include <QtGlobal>

// The source time the player reports as position 0 for this file (set by the reader from the
// container and the first frame's time).
qint64 player_origin_for(const MediaInfo &info);
// Source time (microseconds, the file's own time stamps) shown at a player position.
qint64 player_ms_to_source_us(const MediaInfo &info, qint64 player_ms);
// The player position (milliseconds) of a source time.
qint64 source_us_to_player_ms(const MediaInfo &info, qint64 source_us);
// Index of the frame the player shows at a position: the first frame not ended there. Frames are
// timed on the rate's grid where their stamps are within a millisecond of it, and end at the
// next one's start or one frame at the rate after their own, whichever comes first;
// -1 when no frame times are known.
int frame_index_at(const MediaInfo &info, qint64 player_ms);
// Player position of frame `index` (clamped to the known frames); -1 when none are known.
qint64 frame_position_ms(const MediaInfo &info, int index);
// Where the video ends on the player's timeline: the end of its last frame, but never past the
// length the player reports (player_length_ms); that length alone while the frames are unknown.
// Matroska files cut from a longer recording report their end time as their length.
qint64 player_end_ms(const MediaInfo &info, qint64 player_length_ms);
// Number of frames of the stream: the frame index's size, else duration × rate, else 0.
qint64 frame_count(const MediaInfo &info);
