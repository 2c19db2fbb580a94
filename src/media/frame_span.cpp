#include "media/frame_span.h"

#include "media/timeline_map.h"

#include <QStringList>
#include <algorithm>

namespace {

// Without key-frame times the seek goes this far before the first frame.
constexpr qint64 UNKNOWN_KEY_MARGIN_US = 5000000;
// The least margin before the key frame where the seek may land late.
constexpr qint64 INEXACT_SEEK_MARGIN_US = 1000000;

// The longest distance between neighbouring key frames that the list shows.
qint64 longest_key_interval(const QList<qint64> &keys)
{
    qint64 longest = 0;
    for (qsizetype i = 1; i < keys.size(); ++i)
        longest = std::max(longest, keys[i] - keys[i - 1]);
    return longest;
}

} // namespace

bool seeks_exactly(const QString &format_name)
{
    const QStringList names = format_name.split(QLatin1Char(','));
    return names.contains(QLatin1String("mov")) || names.contains(QLatin1String("mp4"))
           || names.contains(QLatin1String("matroska")) || names.contains(QLatin1String("webm"));
}

qint64 nominal_frame_us(const MediaInfo &info)
{
    if (info.fps_num > 0 && info.fps_den > 0)
        return std::max<qint64>(1, qint64(info.fps_den) * 1000000 / info.fps_num);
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
        // The last frame that starts before the end marker; at least the first one.
        const int last = std::max(first, frame_index_at(info, end_ms - 1));
        span.first_us = times[first];
        if (last + 1 < times.size()) {
            span.stop_us = times[last + 1];
        } else {
            // No frame follows: the last frame lasts one frame, unless the end marker comes first.
            span.stop_us
                = std::min(times[last] + nominal_frame_us(info),
                           std::max(player_ms_to_source_us(info, end_ms), times[last] + 1));
        }
        const QList<qint64> &keys = info.key_frame_times_us;
        const auto after = std::upper_bound(keys.begin(), keys.end(), span.first_us);
        if (after == keys.begin()) {
            span.seek_us = span.first_us - UNKNOWN_KEY_MARGIN_US;
        } else {
            const qint64 key = *(after - 1);
            span.seek_us = seeks_exactly(info.format_name)
                               ? key
                               : key - std::max(longest_key_interval(keys), INEXACT_SEEK_MARGIN_US);
        }
    }
    // A seek before a file that starts at or after 0 gains nothing and reads the same frames.
    if (span.seek_us < 0 && span.first_us >= 0)
        span.seek_us = 0;
    span.seek_us = std::min(span.seek_us, span.first_us);
    return span;
}
