#include "media/frame_span.h"

#include <QList>
#include <algorithm>
#include <optional>

namespace {

qint64 floor_div(qint64 value, qint64 divisor)
{
    qint64 quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0)))
        --quotient;
    return quotient;
}

// pts * num / den seconds in whole microseconds, rounded down, without overflowing for long files.
qint64 pts_to_us(qint64 pts, qint64 num, qint64 den)
{
    const qint64 whole = floor_div(pts, den);
    const qint64 rest = pts - whole * den; // 0 <= rest < den
    return whole * num * 1000000 + floor_div(rest * num * 1000000, den);
}

// "12.345678" -> 12345678; ffprobe prints the format's start time with six decimals.
std::optional<qint64> seconds_text_to_us(const QByteArray &text)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return qRound64(seconds * 1e6);
}

QByteArray value_of(const QByteArray &line, const QByteArray &key)
{
    const int at = line.indexOf(key);
    if (at < 0)
        return {};
    const int from = at + key.size();
    int to = line.indexOf('|', from);
    if (to < 0)
        to = line.size();
    return line.mid(from, to - from).trimmed();
}

QByteArray seconds_text(qint64 ms)
{
    return QByteArray::number(double(std::max<qint64>(ms, 0)) / 1000.0, 'f', 3);
}

} // namespace

QList<qint64> parse_frame_times(const QByteArray &output)
{
    QList<qint64> pts_values;
    qint64 num = 0;
    qint64 den = 0;
    qint64 start_us = 0;
    for (const QByteArray &raw : output.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("packet|")) {
            bool ok = false;
            const qint64 pts = value_of(line, "pts=").toLongLong(&ok);
            if (ok)
                pts_values.append(pts);
        } else if (line.startsWith("stream|")) {
            const QList<QByteArray> parts = value_of(line, "time_base=").split('/');
            if (parts.size() == 2) {
                num = parts[0].toLongLong();
                den = parts[1].toLongLong();
            }
        } else if (line.startsWith("format|")) {
            if (const auto us = seconds_text_to_us(value_of(line, "start_time=")))
                start_us = *us;
        }
    }
    QList<qint64> times;
    if (num <= 0 || den <= 0)
        return times;
    times.reserve(pts_values.size());
    for (const qint64 pts : pts_values)
        times.append(pts_to_us(pts, num, den) - start_us);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

FrameSpan snap_span(const QList<qint64> &frame_times_us, qint64 start_ms, qint64 end_ms)
{
    const qint64 start_us = start_ms * 1000;
    const qint64 end_us = end_ms * 1000;

    // The player shows the last frame that has begun: the last time <= the marker. Before the
    // first frame it shows that frame. FFmpeg counts the length from the first frame it keeps.
    qint64 first = start_us;
    const auto after_start
        = std::upper_bound(frame_times_us.begin(), frame_times_us.end(), start_us);
    if (after_start != frame_times_us.begin())
        first = *(after_start - 1);
    else if (!frame_times_us.isEmpty())
        first = frame_times_us.first();
    first = std::max<qint64>(first, 0);

    // The clip stops before the first frame that begins at or after the end marker.
    const auto stop = std::lower_bound(frame_times_us.begin(), frame_times_us.end(), end_us);
    const qint64 last = stop != frame_times_us.end() ? *stop : end_us;
    FrameSpan span;
    span.seek_us = first;
    span.duration_us = std::max<qint64>(last - first, 0);
    return span;
}

QByteArray frame_time_intervals(qint64 start_ms, qint64 end_ms, qint64 first_frame_ms)
{
    // Absolute ends: ffprobe counts a "+duration" from the key frame it lands on, not the seek
    // point.
    start_ms += first_frame_ms;
    end_ms += first_frame_ms;
    return seconds_text(start_ms - 1000) + '%' + seconds_text(start_ms + 1000) + ','
           + seconds_text(end_ms - 1000) + '%' + seconds_text(end_ms + 1000);
}
