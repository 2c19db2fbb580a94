/*
 * Opens a video file with FFmpeg, fills a MediaInfo from its streams and, on request, walks the
 * packets for frame times. read_media goes through file checks, opening, stream analysis, the
 * header fields, on_header and then read_frame_index; probe_media stops after the header. One
 * ReadWatch on read_media's stack spans the whole read: FFmpeg polls it while it blocks, and
 * stopped() afterwards tells a stall or a cancel from a fault in the file. Failures found here
 * leave as MediaError, and times are kept in microseconds.
 */
#include "media/media_probe.h"

#include "core/frame_span.h"
#include "core/timeline_map.h"
#include "media/av_handles.h"
#include "media/media_error.h"
#include "media/source_traits.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/rational.h>
}

#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr AVRational MICROSECONDS{1, 1000000};

// Asked by the library between its reads: stop on a request or when the file stalls.
struct ReadWatch
{
    // Must be started before the library's first poll, since elapsed() on an unstarted timer is
    // undefined.
    QElapsedTimer since_progress;
    qint64 timeout_ms = 5000;
    const std::atomic<bool> *cancelled = nullptr;
    // Stays set once the time has run out, so the reason is still known after FFmpeg's call has
    // returned.
    bool timed_out = false;

    // A non-zero answer makes FFmpeg abort its blocking call. With a timeout of 0 the first poll
    // already stops the read.
    static int interrupt(void *opaque)
    {
        auto *watch = static_cast<ReadWatch *>(opaque);
        if (watch->cancelled && watch->cancelled->load())
            return 1;
        if (watch->since_progress.elapsed() >= watch->timeout_ms) {
            watch->timed_out = true;
            return 1;
        }
        return 0;
    }
    void progressed() { since_progress.restart(); }
};

// Call it after stopped() has said yes: without a timeout the message is that of a cancel.
[[noreturn]] void throw_stopped(const ReadWatch &watch, int timeout_ms)
{
    if (watch.timed_out)
        throw MediaError(read_timeout_message(timeout_ms));
    throw MediaError(QStringLiteral("동영상 파일 읽기가 취소되었습니다."));
}

bool stopped(const ReadWatch &watch)
{
    // The cancel flag is read afresh, so a request made after the last poll counts too; a timeout
    // counts once interrupt() has noted it.
    return watch.timed_out || (watch.cancelled && watch.cancelled->load());
}

QString unreadable(const QString &path, int code)
{
    const QString reason = av_error_text(code);
    return QStringLiteral("읽을 수 있는 동영상 파일이 아닙니다: %1%2")
        .arg(path,
             reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QStringLiteral(")"));
}

// Clockwise display rotation in degrees (0, 90, 180 or 270).
int rotation_of(const AVStream *stream)
{
    double degrees = 0.0;
    if (const int32_t *matrix = display_matrix_of(stream)) {
        // The display matrix turns counter-clockwise; the rotation counts clockwise.
        const double turned = av_display_rotation_get(matrix);
        // A singular matrix gives NaN, which cannot be rounded to a number; the rotation then
        // stays 0.
        if (!std::isnan(turned))
            degrees = -turned;
    } else if (const AVDictionaryEntry *tag = av_dict_get(stream->metadata, "rotate", nullptr, 0)) {
        degrees = QString::fromUtf8(tag->value).toDouble();
    }
    // Brings the angle into 0 to 359 before rounding: -90 becomes 270, and 350 gives (350 + 45) /
    // 90 = 4, which % 4 turns into 0.
    int normalised = int(std::lround(degrees)) % 360;
    if (normalised < 0)
        normalised += 360;
    // Only quarter turns are shown; anything else counts as its nearest one.
    return (normalised + 45) / 90 % 4 * 90;
}

AVRational frame_rate_of(AVFormatContext *format, AVStream *stream)
{
    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = av_guess_frame_rate(format, stream, nullptr);
    // 0/0 stands for an unknown rate; code that divides by the rate has to test both parts first.
    if (rate.num <= 0 || rate.den <= 0)
        return {0, 0};
    return rate;
}

// Demuxes every packet of the video stream (no decoding) for its presentation time and key flag.
void read_frame_index(
    AVFormatContext *format, int video_index, ReadWatch &watch, int timeout_ms, MediaInfo &info)
{
    // Lets the demuxer skip the other streams' data; packets are still checked by stream index
    // below.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (int(i) != video_index)
            format->streams[i]->discard = AVDISCARD_ALL;
    const AVRational time_base = format->streams[video_index]->time_base;
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        throw MediaError(QStringLiteral("메모리가 부족합니다."));
    QList<qint64> times;
    QList<qint64> keys;
    int packets = 0;
    int unstamped = 0;
    std::optional<qint64> last_key_us; // the latest key frame in file order
    // The stall clock starts anew, so time spent in the header and its callback does not count
    // against the packets.
    watch.progressed();
    for (;;) {
        const int rc = av_read_frame(format, packet.get());
        if (rc < 0) {
            // An interrupted read also returns a negative code; taken for the end, it would pass
            // off a cut-short index as the full one.
            if (stopped(watch))
                throw_stopped(watch, timeout_ms);
            break; // the end, or damage from here on: the frames so far are what can be shown
        }
        watch.progressed();
        // Packets flagged for discard are needed for decoding but not shown, so they must not
        // count as frames.
        if (packet->stream_index == video_index && !(packet->flags & AV_PKT_FLAG_DISCARD)) {
            ++packets;
            const qint64 stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (stamp == AV_NOPTS_VALUE)
                ++unstamped;
            else {
                const qint64 us = av_rescale_q(stamp, time_base, MICROSECONDS);
                times.append(us);
                if (packet->flags & AV_PKT_FLAG_KEY) {
                    keys.append(us);
                    last_key_us = us;
                } else if (last_key_us && us < *last_key_us) {
                    // Follows the key frame in the file but is shown before it: a key at 400000
                    // and then a frame at 366667.
                    info.leading_frames = true;
                }
            }
        }
        av_packet_unref(packet.get());
    }
    // Some program streams stamp only a part of their frames (the rest get guessed, repeated
    // stamps): then the frames follow the rate from the first stamped one, and each key frame
    // takes the nearest of those times.
    std::sort(times.begin(), times.end());
    // Duplicates go first, so that repeated stamps show up as fewer times than packets: 100
    // packets with 98 distinct stamps are rebuilt below. Without a known rate the stamps stay as
    // they are.
    times.erase(std::unique(times.begin(), times.end()), times.end());
    if ((unstamped > 0 || times.size() < packets) && !times.isEmpty() && info.fps_num > 0
        && info.fps_den > 0) {
        const qint64 first = times.first();
        times.clear();
        // Each time is worked out from the first one, not added to the last, so rounding does not
        // pile up: at 30000/1001 frame 1 lies 33367 after it and frame 30 exactly 1001000.
        for (int i = 0; i < packets; ++i)
            times.append(first + av_rescale(i, qint64(info.fps_den) * 1000000, info.fps_num));
        for (qint64 &key : keys) {
            // With times 40000 and 80000 around it, a key at 55000 goes to 40000; at 60000,
            // halfway, it goes to the later one.
            const auto after = std::lower_bound(times.begin(), times.end(), key);
            if (after == times.end())
                key = times.last();
            else if (after != times.begin() && key - *(after - 1) < *after - key)
                key = *(after - 1);
            else
                key = *after;
        }
    }
    // Keys were gathered in file order, and two may have moved to the same frame. Every key left
    // here is also one of the frame times.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (!times.isEmpty()) {
        // The end is the last frame's start plus its length: from the rate, else the gap between
        // the last two frames, else 0 for a single frame.
        qint64 last_length = 0;
        if (info.fps_num > 0 && info.fps_den > 0)
            last_length = nominal_frame_us(info);
        else if (times.size() > 1)
            last_length = times.last() - times[times.size() - 2];
        info.end_us = times.last() + last_length;
    }
    info.frame_times_us = std::move(times);
    info.key_frame_times_us = std::move(keys);
}

} // namespace

QString read_timeout_message(int timeout_ms)
{
    return QStringLiteral("동영상 파일을 %1초 안에 읽지 못했습니다. 파일이 손상되었을 수 있습니다.")
        .arg(timeout_ms / 1000.0);
}

MediaInfo probe_media(const QString &path, int timeout_ms)
{
    MediaReadOptions options;
    options.timeout_ms = timeout_ms;
    return read_media(path, options);
}

MediaInfo read_media(const QString &path, const MediaReadOptions &options)
{
    const QFileInfo file(path);
    if (!file.exists())
        throw MediaError(QStringLiteral("파일을 찾을 수 없습니다: %1").arg(path));
    if (!file.isFile())
        throw MediaError(QStringLiteral("파일이 아닙니다: %1").arg(path));
    if (!file.isReadable())
        throw MediaError(QStringLiteral("파일을 읽을 수 없습니다: %1").arg(path));

    ReadWatch watch;
    // A negative timeout counts as 0.
    watch.timeout_ms = std::max(0, options.timeout_ms);
    watch.cancelled = options.cancelled;
    watch.since_progress.start();

    int rc = 0;
    // The callback holds the address of watch, which is declared before format and so outlives it.
    const FormatPtr format = open_input_file(path, {&ReadWatch::interrupt, &watch}, &rc);
    if (!format) {
        // Asked before the error code, as an interrupted open fails too and would be reported as
        // an unreadable file.
        if (stopped(watch))
            throw_stopped(watch, options.timeout_ms);
        if (rc == AVERROR(ENOMEM))
            throw MediaError(QStringLiteral("메모리가 부족합니다."));
        throw MediaError(unreadable(path, rc));
    }
    // The clock is not restarted after opening, so opening and analysis share one timeout.
    rc = avformat_find_stream_info(format.get(), nullptr);
    if (stopped(watch))
        throw_stopped(watch, options.timeout_ms);
    if (rc < 0)
        throw MediaError(unreadable(path, rc));

    MediaInfo info;
    int video_index = -1;
    // Goes on after the video stream is found, since a later audio stream still has to set
    // has_audio.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *stream = format->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_AUDIO)
            info.has_audio = true;
        // Cover art is stored as a one-picture video stream; it is not the video.
        else if (type == AVMEDIA_TYPE_VIDEO && video_index < 0
                 && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            video_index = int(i);
    }
    if (video_index < 0)
        throw MediaError(QStringLiteral("동영상 스트림이 없는 파일입니다: %1").arg(path));
    AVStream *video = format->streams[video_index];
    info.coded_width = video->codecpar->width;
    info.coded_height = video->codecpar->height;
    if (info.coded_width <= 0 || info.coded_height <= 0)
        throw MediaError(QStringLiteral("동영상의 프레임 크기를 읽을 수 없습니다: %1").arg(path));

    info.path = path;
    info.format_name = QString::fromUtf8(format->iformat->name);
    info.rotation = rotation_of(video);
    // FFmpeg answers 0/1 for an unknown pixel aspect, which counts as square.
    AVRational sar = av_guess_sample_aspect_ratio(format.get(), video, nullptr);
    if (sar.num <= 0 || sar.den <= 0)
        sar = {1, 1};
    av_reduce(&sar.num, &sar.den, sar.num, sar.den, 1 << 30);
    info.sar_num = sar.num;
    info.sar_den = sar.den;
    // Non-square pixels: the stored width scaled to the display aspect, kept even.
    int shown_width = info.coded_width;
    if (sar.num != sar.den) {
        // 720 stored pixels at 32:27 scale to 853, and rounding up to even gives 854.
        const qint64 scaled = av_rescale(info.coded_width, sar.num, sar.den);
        shown_width = int(std::max<qint64>(2, (scaled + 1) / 2 * 2));
    }
    // The aspect is applied to the stored width before the turn, so 1920x1080 with square pixels
    // and a rotation of 90 is shown as 1080x1920.
    const bool quarter_turn = info.rotation == 90 || info.rotation == 270;
    info.width = quarter_turn ? info.coded_height : shown_width;
    info.height = quarter_turn ? shown_width : info.coded_height;

    const AVRational rate = frame_rate_of(format.get(), video);
    info.fps_num = rate.num;
    info.fps_den = rate.den;
    if (video->start_time != AV_NOPTS_VALUE)
        info.start_us = av_rescale_q(video->start_time, video->time_base, MICROSECONDS);
    // The container's duration comes first, the video stream's own is the fallback; with neither,
    // duration_us is left untouched.
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        info.duration_us = av_rescale_q(format->duration, AV_TIME_BASE_Q, MICROSECONDS);
    else if (video->duration != AV_NOPTS_VALUE && video->duration > 0)
        info.duration_us = av_rescale_q(video->duration, video->time_base, MICROSECONDS);
    if (format->start_time != AV_NOPTS_VALUE)
        info.container_start_us = av_rescale_q(format->start_time, AV_TIME_BASE_Q, MICROSECONDS);
    info.player_origin_us = player_origin_for(info);
    read_source_traits(format.get(), video_index, info);

    // Runs on the reading thread, before the frame times, end_us and leading_frames are filled in.
    if (options.on_header)
        options.on_header(info);
    if (!options.frame_index)
        return info;

    read_frame_index(format.get(), video_index, watch, options.timeout_ms, info);
    // Without a start time in the stream the first frame's time takes its place, and the origin
    // derived from info is worked out again to match.
    if (video->start_time == AV_NOPTS_VALUE && !info.frame_times_us.isEmpty()) {
        info.start_us = info.frame_times_us.first();
        info.player_origin_us = player_origin_for(info);
    }
    return info;
}
