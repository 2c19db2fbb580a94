#include "core/frame_span.h"

#include "core/timeline_map.h"

#include <algorithm>

namespace {

// Without key-frame times the seek goes this far before the first frame.
constexpr qint64 UNKNOWN_KEY_MARGIN_US = 5000000;
// Where a seek may land late, it goes this far before the key frame: landing anywhere in the
// stretch before it, the decoder waits for that key frame, so the margin costs no decoding.
constexpr qint64 INEXACT_SEEK_MARGIN_US = 1000000;

} // namespace

bool seeks_exactly(const QString &format_name)
{
    return format_is_one_of(format_name, {"mov", "mp4", "matroska", "webm"});
}

qint64 nominal_frame_us(const MediaInfo &info)
{
    // Rounded to the nearest microsecond, as the frames' own times are.
    if (info.fps_num > 0 && info.fps_den > 0)
        return std::max<qint64>(1,
                                (qint64(info.fps_den) * 1000000 + info.fps_num / 2) / info.fps_num);
    return 1000000 / 30;
}

FrameSpan plan_span(const MediaInfo &info, qint64 start_ms, qint64 end_ms)
{
    const QList<qint64> &times = info.frame_times_us;
    FrameSpan span;
    if (times.isEmpty()) {
        span.first_us = player_ms_to_source_us(info, start_ms);
        span.stop_us = player_ms_to_source_us(info, end_ms);
        span.seek_us = span.first_us - UNKNOWN_KEY_MARGIN_US;
    } else {
        const int first = frame_index_at(info, start_ms);
        // The last frame that starts before the end marker's time; at least the first one.
        const qint64 end_marker_us = player_ms_to_source_us(info, end_ms);
        const int before_end
            = int(std::distance(times.begin(),
                                std::lower_bound(times.begin(), times.end(), end_marker_us)))
              - 1;
        const int last = std::max(first, before_end);
        span.first_us = times[first];
        if (last + 1 < times.size()) {
            span.stop_us = times[last + 1];
        } else {
            // No frame follows: the last frame lasts one frame, unless the end marker comes first.
            const qint64 end_us = player_ms_to_source_us(info, end_ms);
            const qint64 last_end_us
                = std::min(times[last] + nominal_frame_us(info), std::max(end_us, times[last] + 1));
            span.stop_us = last_end_us;
            // A file that says it goes on (its frames cannot be read to the end: damaged or cut
            // short) is planned to the marker, so a short clip shows as such.
            if (info.duration_us > 0)
                span.stop_us = std::max(
                    last_end_us, std::min(end_us, info.container_start_us + info.duration_us));
        }
        const QList<qint64> &keys = info.key_frame_times_us;
        const auto after = std::upper_bound(keys.begin(), keys.end(), span.first_us);
        if (after == keys.begin()) {
            span.seek_us = span.first_us - UNKNOWN_KEY_MARGIN_US;
        } else {
            const qint64 key = *(after - 1);
            span.seek_us = seeks_exactly(info.format_name) ? key : key - INEXACT_SEEK_MARGIN_US;
        }
    }
    // The last frame kept: where the list has it, else (no frame times, or frames that end before
    // the file does) one frame before the end.
    const qint64 one_frame_before_stop
        = std::max(span.first_us, span.stop_us - nominal_frame_us(info));
    span.last_us = one_frame_before_stop;
    if (!times.isEmpty()) {
        const auto after_stop = std::lower_bound(times.begin(), times.end(), span.stop_us);
        if (after_stop != times.begin())
            span.last_us = after_stop != times.end()
                               ? *(after_stop - 1)
                               : std::max(*(after_stop - 1), one_frame_before_stop);
    }
    // A seek before a file that starts at or after 0 gains nothing and reads the same frames.
    if (span.seek_us < 0 && span.first_us >= 0)
        span.seek_us = 0;
    span.seek_us = std::min(span.seek_us, span.first_us);
    return span;
}
