#include "media/timeline_map.h"

#include <algorithm>

qint64 player_origin_for(const MediaInfo &info)
{
    // Found by trying the player on each container: Matroska counts from the earliest time
    // stamp of any stream, a transport stream from its first clock reference, and the others
    // (MP4 and MOV with their edit lists applied, FLV, AVI, program streams) show the file's own
    // time stamps.
    if (format_is_one_of(info.format_name, {"matroska"}))
        return info.container_start_us;
    if (format_is_one_of(info.format_name, {"mpegts"}))
        return info.clock_start_us >= 0 ? info.clock_start_us : info.container_start_us;
    return 0;
}

qint64 player_ms_to_source_us(const MediaInfo &info, qint64 player_ms)
{
    return info.player_origin_us + player_ms * 1000;
}

qint64 source_us_to_player_ms(const MediaInfo &info, qint64 source_us)
{
    const qint64 relative = source_us - info.player_origin_us;
    // Rounded up: the player shows a frame from its own start on, never a millisecond before.
    return relative >= 0 ? (relative + 999) / 1000 : -(-relative / 1000);
}

namespace {

// The length the player gives a frame at most: one frame at the stream's rate, rounded up so that
// a frame of a constant rate lasts exactly to the next one; 0 when the rate is unknown.
qint64 nominal_frame_us(const MediaInfo &info)
{
    if (info.fps_num <= 0 || info.fps_den <= 0)
        return 0;
    return (qint64(info.fps_den) * 1000000 + info.fps_num - 1) / info.fps_num;
}

// Where the player starts frame `index` (source time). Matroska and FLV store whole
// milliseconds; a stamp within a millisecond of the stream's rate grid counts from the grid point,
// as the player times such frames. Other containers' stamps count as they are.
qint64 frame_start_us(const MediaInfo &info, int index)
{
    const QList<qint64> &times = info.frame_times_us;
    const bool whole_ms = format_is_one_of(info.format_name, {"matroska", "flv"});
    if (!whole_ms || info.fps_num <= 0 || info.fps_den <= 0)
        return times[index];
    const qint64 period_den = qint64(info.fps_den) * 1000000;
    const qint64 offset = times[index] - times[0];
    const qint64 frames = (offset * info.fps_num + period_den / 2) / period_den;
    const qint64 grid = times[0] + (frames * period_den + info.fps_num / 2) / info.fps_num;
    return qAbs(grid - times[index]) < 1000 ? grid : times[index];
}

// Where the player stops showing frame `index` (source time): at the next frame's start, or one
// nominal frame after its own start when that comes first, so after a long gap of a
// variable-rate file the next frame shows already.
qint64 frame_end_us(const MediaInfo &info, qint64 nominal, int index)
{
    const qint64 next = frame_start_us(info, index + 1);
    return nominal > 0 ? std::min(next, frame_start_us(info, index) + nominal) : next;
}

} // namespace

int frame_index_at(const MediaInfo &info, qint64 player_ms)
{
    const QList<qint64> &times = info.frame_times_us;
    if (times.isEmpty())
        return -1;
    const qint64 source = player_ms_to_source_us(info, player_ms);
    const qint64 nominal = nominal_frame_us(info);
    // The first frame not yet ended at the position: near the last one stamped at or before it
    // (a frame timed from the grid may start up to a millisecond off its stamp, and the last one
    // may have reached its nominal end).
    const auto after = std::upper_bound(times.begin(), times.end(), source);
    int index = after == times.begin() ? 0 : int(std::distance(times.begin(), after) - 1);
    if (index > 0 && frame_end_us(info, nominal, index - 1) > source)
        --index;
    else if (index + 1 < int(times.size()) && frame_end_us(info, nominal, index) <= source)
        ++index;
    return index;
}

qint64 frame_position_ms(const MediaInfo &info, int index)
{
    const QList<qint64> &times = info.frame_times_us;
    if (times.isEmpty())
        return -1;
    index = std::clamp(index, 0, int(times.size()) - 1);
    // The first position that shows the frame: where the one before it ends.
    const qint64 shown_from = index > 0 ? frame_end_us(info, nominal_frame_us(info), index - 1)
                                        : frame_start_us(info, 0);
    return std::max<qint64>(0, source_us_to_player_ms(info, shown_from));
}

qint64 player_end_ms(const MediaInfo &info, qint64 player_length_ms)
{
    if (info.frame_times_us.isEmpty() || info.end_us <= 0)
        return player_length_ms;
    return std::min(player_length_ms, source_us_to_player_ms(info, info.end_us));
}

qint64 frame_count(const MediaInfo &info)
{
    if (!info.frame_times_us.isEmpty())
        return info.frame_times_us.size();
    if (info.fps_num > 0 && info.fps_den > 0 && info.duration_us > 0)
        return (info.duration_us * info.fps_num + info.fps_den * 500000LL)
               / (info.fps_den * 1000000LL);
    return 0;
}
