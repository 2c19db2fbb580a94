#pragma once
// Plans the exported span from the markers: the frame the player shows at the start marker, the
// last frame before the end marker, and where FFmpeg can seek so that it decodes both.
#include "core/media_info.h"

#include <QtGlobal>

// Source times in microseconds of the file's own time stamps.
struct FrameSpan
{
    qint64 first_us = 0; // the first frame to keep: the one shown at the start marker
    qint64 stop_us = 0;  // the clip ends here: the frame after the last one kept, or the end
    qint64 seek_us = 0;  // FFmpeg's input seek: at or before a key frame at or before first_us
    qint64 last_us = 0;  // the last frame to keep (where a complete clip's last frame starts)
    qint64 duration_us() const { return stop_us - first_us; }
    bool operator==(const FrameSpan &other) const
    {
        return first_us == other.first_us && stop_us == other.stop_us && seek_us == other.seek_us
               && last_us == other.last_us;
    }
};

// Whether FFmpeg's seek in this container lands on the key frame asked for (an index in the
// file: MP4/MOV, Matroska/WebM). Elsewhere (MPEG-TS, MPEG-PS, FLV, ...) it may land later, so the
// seek keeps a margin.
bool seeks_exactly(const QString &format_name);

// The span for markers start_ms..end_ms (player positions). info's frame_times_us and
// key_frame_times_us may hold the whole file or only the frames around the markers; markers map
// to source times through the one player-to-source mapping. Where the frames end before the end
// marker but the file's length goes on, the span still ends at the marker (the clip may then come
// out short). Without frame times the span is cut as marked and the seek keeps a wide margin.
FrameSpan plan_span(const MediaInfo &info, qint64 start_ms, qint64 end_ms);

// The length of one frame at the stream's rate, to the nearest microsecond; 1/30 s when the rate
// is unknown.
qint64 nominal_frame_us(const MediaInfo &info);
