#include "media/frame_time_lookup.h"

#include "core/background_jobs.h"
#include "media/av_handles.h"

#include <QElapsedTimer>
#include <algorithm>

namespace {

// Stops a blocking read when asked to, or when the file makes no progress for too long.
struct Watch
{
    const std::atomic<bool> *cancelled = nullptr;
    QElapsedTimer since_progress;
    qint64 timeout_ms = 10000;
};

int interrupted(void *opaque)
{
    const auto *watch = static_cast<const Watch *>(opaque);
    if (watch->cancelled && watch->cancelled->load())
        return 1;
    return watch->since_progress.hasExpired(watch->timeout_ms) ? 1 : 0;
}

constexpr AVRational MICROSECONDS{1, 1000000};

qint64 to_us(int64_t pts, AVRational time_base)
{
    return av_rescale_q(pts, time_base, MICROSECONDS); // as the load's frame index has them
}

int video_stream_of(const AVFormatContext *context)
{
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        // Cover art is stored as a one-picture video stream; it is not the video.
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
            && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return int(i);
    }
    return -1;
}

// B-frames come before the frames they follow in the file: reading this far past a window
// catches every frame shown in it.
constexpr qint64 REORDER_MARGIN_US = 1000000;

} // namespace

FrameTimes read_frame_times(const QString &path,
                            const QList<TimeWindow> &windows,
                            const std::atomic<bool> *cancelled,
                            int timeout_ms)
{
    FrameTimes result;
    Watch watch;
    watch.cancelled = cancelled;
    watch.timeout_ms = timeout_ms;
    watch.since_progress.start();

    int rc = 0;
    const FormatPtr input = open_input_file(path, {&interrupted, &watch}, &rc);
    if (!input || avformat_find_stream_info(input.get(), nullptr) < 0)
        return result;
    const int index = video_stream_of(input.get());
    if (index < 0)
        return result;
    const AVStream *stream = input->streams[index];
    const AVRational time_base = stream->time_base;
    const qint64 file_start_us
        = stream->start_time != AV_NOPTS_VALUE
              ? to_us(stream->start_time, time_base)
              : (input->start_time != AV_NOPTS_VALUE ? input->start_time : 0);
    const PacketPtr packet(av_packet_alloc());
    if (!packet)
        return result;

    QList<qint64> frames;
    QList<qint64> keys;
    for (const TimeWindow &window : windows) {
        // Back from the window's start until a key frame at or before it is in what was read (a
        // transport stream's seek may land past the one asked for), or the file's start.
        for (qint64 back_us = 1000000;; back_us *= 4) {
            const qint64 target_us = window.from_us - back_us;
            const bool from_start = target_us <= file_start_us;
            const int64_t target
                = av_rescale_q(std::max(target_us, file_start_us), MICROSECONDS, time_base);
            if (av_seek_frame(input.get(), index, target, AVSEEK_FLAG_BACKWARD) < 0
                && av_seek_frame(input.get(), -1, 0, AVSEEK_FLAG_BYTE) < 0)
                break; // cannot seek at all: what was read before is all there is
            bool key_before = false;
            bool frame_before = false;
            while (!(cancelled && cancelled->load())) {
                rc = av_read_frame(input.get(), packet.get());
                if (rc < 0)
                    break; // the end, or a damaged tail: what came before stays
                watch.since_progress.restart();
                if (packet->stream_index != index) {
                    av_packet_unref(packet.get());
                    continue;
                }
                const int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                const int64_t order = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
                const bool key = packet->flags & AV_PKT_FLAG_KEY;
                av_packet_unref(packet.get());
                if (stamp == AV_NOPTS_VALUE)
                    continue;
                const qint64 us = to_us(stamp, time_base);
                frames << us;
                if (key)
                    keys << us;
                if (us <= window.from_us) {
                    frame_before = true;
                    key_before = key_before || key;
                }
                if (to_us(order, time_base) > window.to_us + REORDER_MARGIN_US)
                    break;
            }
            if ((key_before && frame_before) || from_start || (cancelled && cancelled->load()))
                break;
        }
    }
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    result.frame_times_us = frames;
    result.key_frame_times_us = keys;
    return result;
}

FrameTimeLookup::FrameTimeLookup(const QString &source,
                                 const QList<TimeWindow> &windows,
                                 QObject *parent)
    : QObject(parent)
    , source_path(source)
    , time_windows(windows)
{}

FrameTimeLookup::~FrameTimeLookup()
{
    cancel_flag->store(true);
    job.waitForFinished();
}

void FrameTimeLookup::start()
{
    if (started)
        return;
    started = true;
    job = background_jobs::run_then(
        this,
        [path = source_path, windows = time_windows, flag = cancel_flag, out = shared_result] {
            *out = read_frame_times(path, windows, flag.get());
        },
        [this] {
            if (is_finished)
                return;
            is_finished = true;
            times = *shared_result;
            emit done();
        },
        cancel_flag);
}

void FrameTimeLookup::stop()
{
    cancel_flag->store(true);
}
