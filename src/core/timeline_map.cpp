/*
 * Converts between positions in milliseconds and source times in microseconds, and finds frames in
 * frame_times_us. Both conversions shift by player_origin_us, so that field has to be set first;
 * player_origin_for supplies a value but stores nothing.
 */
#include "core/timeline_map.h"

#include <algorithm>

qint64 player_origin_for(const MediaInfo &info)
{
    return info.container_start_us;
}

qint64 player_ms_to_source_us(const MediaInfo &info, qint64 player_ms)
{
    return info.player_origin_us + player_ms * 1000;
}

qint64 source_us_to_player_ms(const MediaInfo &info, qint64 source_us)
{
    const qint64 relative = source_us - info.player_origin_us;
    // Both branches round up, since integer division drops the fraction toward zero: 1 us gives 1
    // ms, and -1500 us gives -1 ms.
    return relative >= 0 ? (relative + 999) / 1000 : -(-relative / 1000);
}

int frame_index_at(const MediaInfo &info, qint64 player_ms)
{
    const QList<qint64> &times = info.frame_times_us;
    if (times.isEmpty())
        return -1;
    const qint64 source = player_ms_to_source_us(info, player_ms);
    // The search needs ascending times. With frames at 0, 40000 and 80000, source 40000 finds
    // 80000, and one step back gives index 1.
    const auto after = std::upper_bound(times.begin(), times.end(), source);
    return after == times.begin() ? 0 : int(std::distance(times.begin(), after) - 1);
}

qint64 frame_player_us(const MediaInfo &info, int index)
{
    const QList<qint64> &times = info.frame_times_us;
    if (times.isEmpty())
        return -1;
    index = std::clamp(index, 0, int(times.size()) - 1);
    return times[index] - info.player_origin_us;
}

qint64 frame_position_ms(const MediaInfo &info, int index)
{
    if (info.frame_times_us.isEmpty())
        return -1;
    index = std::clamp(index, 0, int(info.frame_times_us.size()) - 1);
    return std::max<qint64>(0, source_us_to_player_ms(info, info.frame_times_us[index]));
}

qint64 player_end_ms(const MediaInfo &info, qint64 player_length_ms)
{
    if (info.frame_times_us.isEmpty() || info.end_us <= 0)
        return player_length_ms;
    return std::max<qint64>(0, source_us_to_player_ms(info, info.end_us));
}

qint64 frame_count(const MediaInfo &info)
{
    if (!info.frame_times_us.isEmpty())
        return info.frame_times_us.size();
    // Adding half the divisor rounds to the nearest frame: one second at 30000/1001 gives 30.
    if (info.fps_num > 0 && info.fps_den > 0 && info.duration_us > 0)
        return (info.duration_us * info.fps_num + info.fps_den * 500000LL)
               / (info.fps_den * 1000000LL);
    return 0;
}
