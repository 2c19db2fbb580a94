#include "core/frame_step.h"

#include "core/timeline_map.h"

#include <algorithm>

namespace {

// Division rounding toward minus infinity (and its counterpart toward plus infinity).
qint64 floor_div(qint64 a, qint64 b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

qint64 ceil_div(qint64 a, qint64 b)
{
    return -floor_div(-a, b);
}

// The first position at which the player shows the frame that starts at source time `us`.
qint64 first_position_ms(const MediaInfo &info, qint64 us)
{
    return source_us_to_player_ms(info, us);
}

} // namespace

qint64
frame_step_target_ms(const MediaInfo &info, qint64 position_ms, qint64 duration_ms, int direction)
{
    const qint64 upper = std::max<qint64>(0, duration_ms);
    const auto clamped = [upper](qint64 ms) {
        return std::clamp<qint64>(ms, 0, upper);
    };

    if (!info.frame_times_us.isEmpty()) {
        const int count = int(info.frame_times_us.size());
        const int next = frame_index_at(info, position_ms) + direction;
        if (next < 0)
            return 0;
        if (next >= count) // past the last frame: the end of the media
            return upper;
        return clamped(frame_position_ms(info, next));
    }

    if (info.fps_num > 0 && info.fps_den > 0) {
        // Frames on the rate's grid from the first frame: frame k starts at
        // start + k * den / num seconds.
        const qint64 num = info.fps_num;
        const qint64 den_us = qint64(info.fps_den) * 1000000;
        const qint64 source_us = player_ms_to_source_us(info, position_ms);
        const qint64 shown = floor_div((source_us - info.start_us) * num, den_us);
        const qint64 next = std::max<qint64>(0, shown) + direction;
        if (next < 0)
            return 0;
        return clamped(first_position_ms(info, info.start_us + ceil_div(next * den_us, num)));
    }

    return clamped(position_ms + direction * FALLBACK_FRAME_STEP_MS);
}
