#include "media/timeline_map.h"

#include <algorithm>

qint64 player_origin_for(const MediaInfo &info)
{
    return info.start_us;
}

qint64 player_ms_to_source_us(const MediaInfo &info, qint64 player_ms)
{
    return info.player_origin_us + player_ms * 1000;
}

qint64 source_us_to_player_ms(const MediaInfo &info, qint64 source_us)
{
    const qint64 relative = source_us - info.player_origin_us;
    // Rounded down, so a frame's own position shows that frame.
    return relative >= 0 ? relative / 1000 : -((-relative + 999) / 1000);
}

int frame_index_at(const MediaInfo &info, qint64 player_ms)
{
    const QList<qint64> &times = info.frame_times_us;
    if (times.isEmpty())
        return -1;
    // A frame counts as shown once the position reaches its (rounded-down) millisecond.
    const qint64 source = player_ms_to_source_us(info, player_ms) + 999;
    const auto it = std::upper_bound(times.begin(), times.end(), source);
    return it == times.begin() ? 0 : int(std::distance(times.begin(), it) - 1);
}

qint64 frame_position_ms(const MediaInfo &info, int index)
{
    const QList<qint64> &times = info.frame_times_us;
    if (times.isEmpty())
        return -1;
    index = std::clamp(index, 0, int(times.size()) - 1);
    return source_us_to_player_ms(info, times[index]);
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
