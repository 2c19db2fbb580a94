/*
 * Turns millisecond positions into the panel's texts by plain arithmetic, with no state kept
 * between calls. Counts come from the video's own frames when the MediaInfo overloads can supply
 * them, and otherwise from frames_at() at the fixed rate.
 */
#include "core/readouts.h"

#include "core/timeline_map.h"

#include <algorithm>
#include <charconv>

namespace readouts {

namespace {

// Division that rounds down, with the matching non-negative remainder.
qint64 floor_div(qint64 a, qint64 b)
{
    // C++ division truncates toward zero, so a quotient with a remainder and operands of unlike
    // sign is lowered by one: -1 / 1000 gives 0 here, then -1.
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

qint64 floor_mod(qint64 a, qint64 b)
{
    return a - floor_div(a, b) * b;
}

QString two_digits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Seconds times the rate, in double precision and in this order, truncated.
qint64 frames_at(qint64 ms)
{
    return static_cast<qint64>(ms / 1000.0 * FRAMES_PER_SECOND);
}

} // namespace

QString format_time(qint64 ms)
{
    // For 3725000 ms: 3725 s, then 62 min and 5 s, then 1 h and 2 min, shown as "01:02:05".
    qint64 s = floor_div(ms, 1000);
    qint64 m = floor_div(s, 60);
    s = floor_mod(s, 60);
    const qint64 h = floor_div(m, 60);
    m = floor_mod(m, 60);
    if (h > 0)
        return two_digits(h) + QLatin1Char(':') + two_digits(m) + QLatin1Char(':') + two_digits(s);
    return two_digits(m) + QLatin1Char(':') + two_digits(s);
}

qint64 frame_number(qint64 current)
{
    return frames_at(current) + 1;
}

qint64 frame_count(qint64 total)
{
    return frames_at(total);
}

QString cut_length_text(qint64 start, qint64 end)
{
    const double cut = static_cast<double>(end - start) / 1000.0;
    // Rounds the exact binary value like C's "%.1f" (ties such as 2.25 go to even) and, unlike
    // printf, never takes a decimal comma from the process locale.
    char buffer[64];
    // to_chars writes no terminating null, so the length is taken from result.ptr.
    const auto result
        = std::to_chars(buffer, buffer + sizeof buffer, cut, std::chars_format::fixed, 1);
    return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

QString time_readout_text(qint64 current, qint64 total, qint64 start, qint64 end)
{
    return format_time(current) + QStringLiteral(" / ") + format_time(total)
           + QStringLiteral(" (커팅: ") + cut_length_text(start, end) + QStringLiteral("초)");
}

QString frame_readout_text(qint64 current, qint64 total)
{
    return QString::number(frame_number(current)) + QStringLiteral(" / ")
           + QString::number(frame_count(total)) + QStringLiteral(" Frames");
}

std::pair<qint64, qint64> frame_readout(const MediaInfo &info, qint64 current, qint64 total)
{
    const qint64 count = frame_count(info);
    // Leaving here when there is no count also keeps the clamp below valid, since its upper bound
    // must not be under 1.
    if (count <= 0)
        return {frame_number(current), frame_count(total)};
    qint64 number = 1;
    if (!info.frame_times_us.isEmpty()) {
        number = frame_index_at(info, current) + 1;
    } else if (info.fps_num > 0 && info.fps_den > 0) {
        const qint64 since_first = player_ms_to_source_us(info, current) - info.start_us;
        // At 30000/1001 fps, 1001000 us after the first frame gives 30 whole frames, so number 31.
        // Multiplying before dividing keeps the fraction exact.
        if (since_first > 0)
            number = since_first * info.fps_num / (qint64(info.fps_den) * 1000000) + 1;
    }
    return {std::clamp<qint64>(number, 1, count), count};
}

QString frame_readout_text(const MediaInfo &info, qint64 current, qint64 total)
{
    const auto [number, count] = frame_readout(info, current, total);
    return QString::number(number) + QStringLiteral(" / ") + QString::number(count)
           + QStringLiteral(" Frames");
}

QString start_label_text(qint64 start)
{
    return QStringLiteral("시작: ") + format_time(start);
}

QString end_label_text(qint64 end)
{
    return QStringLiteral("종료: ") + format_time(end);
}

} // namespace readouts
