#include "media/timeline_map.h"

#include <algorithm>

qint64 player_origin_for(const MediaInfo &info)
{
    // Found by trying the player on each container: Matroska counts from the earliest time
    // stamp of any stream, a transport stream from its first clock reference, and the others
    // (MP4 and MOV with their edit lists applied, FLV, AVI, program streams) show the file's own
    // time stamps.
    const QString &format = info.format_name;
    if (format.startsWith(QLatin1String("matroska")))
        return info.container_start_us;
    if (format == QLatin1String("mpegts"))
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

// The length the player gives each frame when the container stores none: one frame at the
// stream's rate. MP4 and MOV keep every frame's own length (0 here: frames last to the next one).
qint64 nominal_frame_us(const MediaInfo &info)
{
    if (info.format_name.startsWith(QLatin1String("mov,")) || info.fps_num <= 0
        || info.fps_den <= 0)
        return 0;
    return qint64(info.fps_den) * 1000000 / info.fps_num;
}

} // namespace

int frame_index_at(const MediaInfo &info, qint64 player_ms)
{
    const QList<qint64> &times = info.frame_times_us;
    if (times.isEmpty())
        return -1;
    const qint64 source = player_ms_to_source_us(info, player_ms);
    const qint64 nominal = nominal_frame_us(info);
    int index = 0;
    if (nominal > 0) {
        // The player shows the first frame whose nominal end lies past the position: a frame
        // stamped a little early (whole-millisecond stamps) still shows, and after a longer gap
        // of a variable-rate file the next frame shows already.
        const auto it = std::upper_bound(times.begin(), times.end(), source - nominal);
        index = int(std::distance(times.begin(), it));
    } else {
        // The last frame that starts at or before the position.
        const auto it = std::upper_bound(times.begin(), times.end(), source);
        index = it == times.begin() ? 0 : int(std::distance(times.begin(), it) - 1);
    }
    return std::min(index, int(times.size()) - 1);
}

qint64 frame_position_ms(const MediaInfo &info, int index)
{
    const QList<qint64> &times = info.frame_times_us;
    if (times.isEmpty())
        return -1;
    index = std::clamp(index, 0, int(times.size()) - 1);
    const qint64 nominal = nominal_frame_us(info);
    // The first position that shows the frame: where the one before it ends.
    if (index > 0 && nominal > 0)
        return std::max<qint64>(0, source_us_to_player_ms(info, times[index - 1] + nominal));
    return std::max<qint64>(0, source_us_to_player_ms(info, times[index]));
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
