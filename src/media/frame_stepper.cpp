#include "media/frame_stepper.h"

#include "media/av_handles.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include "core/background_jobs.h"

#include <QFile>
#include <QMetaObject>
#include <QTransform>

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>

namespace {

// Decoded frames kept around the playhead, by the memory they take.
constexpr qint64 CACHE_BYTES = 192LL * 1024 * 1024;
constexpr int CACHE_MIN_FRAMES = 8;
// A request this far past the last decoded frame seeks instead of decoding its way there.
constexpr qint64 DECODE_AHEAD_US = 3000000;

// Asked by the library between its reads: a raised flag gives the read up.
int raised(void *flag)
{
    return flag && static_cast<const std::atomic<bool> *>(flag)->load() ? 1 : 0;
}

struct Decoded
{
    qint64 us = 0;
    FramePtr frame;
};

// One open video stream with its decoder and the run of consecutive frames decoded last.
class Decoder
{
public:
    // Raised to give up a long decode (the stepper closes, or another file opens).
    const std::atomic<bool> *stop = nullptr;

    bool open(const QString &path)
    {
        // Every read gives up once the stepper closes or another file opens.
        int code = 0;
        format = open_input_file(path, {&raised, const_cast<std::atomic<bool> *>(stop)}, &code);
        if (!format || avformat_find_stream_info(format.get(), nullptr) < 0)
            return false;
        const AVCodec *codec = nullptr;
        stream_index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        if (stream_index < 0 || !codec)
            return false;
        AVStream *stream = format->streams[stream_index];
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
            return false;
        time_base = stream->time_base;
        // Only the video stream's packets are wanted.
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (int(i) != stream_index)
                format->streams[i]->discard = AVDISCARD_ALL;
        codec_context.reset(avcodec_alloc_context3(codec));
        if (!codec_context
            || avcodec_parameters_to_context(codec_context.get(), stream->codecpar) < 0)
            return false;
        codec_context->thread_count = 0;
        codec_context->thread_type = FF_THREAD_SLICE | FF_THREAD_FRAME;
        if (avcodec_open2(codec_context.get(), codec, nullptr) < 0)
            return false;
        packet.reset(av_packet_alloc());
        return bool(packet);
    }

    // The last frame that starts at or before `us`, or nothing when none can be decoded.
    const Decoded *frame_at(qint64 us)
    {
        if (const Decoded *found = from_run(us))
            return found;
        if (at_run_end && !run.empty() && us >= run.back().us
            && us - run.back().us < DECODE_AHEAD_US) {
            decode_forward_until(us);
            if (const Decoded *found = from_run(us))
                return found;
        }
        fill_from_key_frame(us);
        if (const Decoded *found = from_run(us))
            return found;
        // Before the first frame: show the first one.
        if (!run.empty() && us < run.front().us)
            return &run.front();
        return run.empty() ? nullptr : &run.back();
    }

private:
    // The answer from the decoded run when the run shows which frame is on at `us`.
    const Decoded *from_run(qint64 us) const
    {
        if (run.empty() || us < run.front().us)
            return nullptr;
        const auto after = std::upper_bound(
            run.begin(), run.end(), us, [](qint64 t, const Decoded &d) { return t < d.us; });
        if (after != run.end() || (at_run_end && at_end_of_file))
            return &*(after - 1);
        return nullptr;
    }

    qint64 frame_bytes(const AVFrame *frame) const
    {
        const int size = av_image_get_buffer_size(
            AVPixelFormat(frame->format), frame->width, frame->height, 1);
        return std::max(size, 1);
    }

    int max_frames(const AVFrame *frame) const
    {
        return int(std::max<qint64>(CACHE_MIN_FRAMES, CACHE_BYTES / frame_bytes(frame)));
    }

    // Next frame out of the decoder in display order; nothing at the end of the file.
    FramePtr next_frame()
    {
        FramePtr frame(av_frame_alloc());
        if (!frame)
            return nullptr;
        for (;;) {
            const int received = avcodec_receive_frame(codec_context.get(), frame.get());
            if (received == 0)
                return frame;
            if (received == AVERROR_EOF) {
                at_end_of_file = true;
                return nullptr;
            }
            if (received != AVERROR(EAGAIN))
                return nullptr;
            const int read = av_read_frame(format.get(), packet.get());
            if (read < 0) {
                // The end (or a read given up): the decoder hands out what it still holds.
                if (avcodec_send_packet(codec_context.get(), nullptr) < 0)
                    return nullptr;
                continue;
            }
            int sent = 0;
            if (packet->stream_index == stream_index)
                sent = avcodec_send_packet(codec_context.get(), packet.get());
            av_packet_unref(packet.get());
            // A damaged packet is left out (the frames after it still decode); a decoder out of
            // memory or already drained gives no more frames.
            if (sent == AVERROR(ENOMEM) || sent == AVERROR_EOF)
                return nullptr;
        }
    }

    qint64 frame_us(const AVFrame *frame) const
    {
        qint64 pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            pts = frame->pts;
        if (pts == AV_NOPTS_VALUE)
            return run.empty() ? 0 : run.back().us + 1;
        return av_rescale_q(pts, time_base, AVRational{1, 1000000});
    }

    void append(FramePtr frame)
    {
        const int limit = max_frames(frame.get());
        const qint64 us = frame_us(frame.get());
        if (!run.empty() && us <= run.back().us)
            return; // a repeated time stamp adds no frame of its own
        run.push_back(Decoded{us, std::move(frame)});
        while (int(run.size()) > limit)
            run.pop_front();
    }

    void decode_forward_until(qint64 us)
    {
        while (!at_end_of_file && (run.empty() || run.back().us <= us) && !stop->load()) {
            FramePtr frame = next_frame();
            if (!frame)
                break;
            append(std::move(frame));
        }
    }

    // False when the file cannot seek at all (not even back to its start).
    bool seek_to(qint64 us)
    {
        const qint64 ts = av_rescale_q(us, AVRational{1, 1000000}, time_base);
        if (av_seek_frame(format.get(), stream_index, ts, AVSEEK_FLAG_BACKWARD) < 0
            && av_seek_frame(format.get(), -1, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE) < 0)
            return false;
        avcodec_flush_buffers(codec_context.get());
        at_end_of_file = false;
        return true;
    }

    // Decodes from a key frame at or before `us` up to the first frame after it. When that meets
    // the run decoded before (a step back from its first frame), the two become one run.
    void fill_from_key_frame(qint64 us)
    {
        std::deque<Decoded> older;
        if (!run.empty() && us < run.front().us)
            older.swap(run);
        run.clear();

        // Some demuxers land past the key frame before the time asked for: go back further.
        qint64 seek_us = us;
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!seek_to(seek_us))
                break;
            // Frames before the first key frame after a seek may lack their references.
            FramePtr first = next_frame();
            while (first && !is_key_frame(first.get()) && !stop->load())
                first = next_frame();
            if (!first)
                break;
            const qint64 first_us = frame_us(first.get());
            if (first_us <= us || attempt == 4 || seek_us < -10000000) {
                run.clear();
                append(std::move(first));
                break;
            }
            seek_us -= qint64(1000000) << attempt;
        }
        at_run_end = true;

        const qint64 join_us = older.empty() ? 0 : older.front().us;
        bool joined = false;
        while (!at_end_of_file && !run.empty() && run.back().us <= us && !stop->load()) {
            FramePtr frame = next_frame();
            if (!frame)
                break;
            if (!older.empty() && frame_us(frame.get()) >= join_us) {
                joined = true;
                break;
            }
            append(std::move(frame));
        }
        if (joined) {
            // The run goes on with the frames decoded before; the decoder no longer follows it.
            const int limit = max_frames(older.front().frame.get());
            for (Decoded &d : older)
                run.push_back(std::move(d));
            while (int(run.size()) > limit)
                run.pop_back();
            at_run_end = false;
        }
    }

public:
    FormatPtr format;
    CodecPtr codec_context;
    PacketPtr packet;
    int stream_index = -1;
    AVRational time_base{1, 1};
    std::deque<Decoded> run;
    bool at_run_end = false;
    bool at_end_of_file = false;
};

} // namespace

struct FrameStepper::Worker
{
    std::mutex mutex;
    bool quit = false;
    std::atomic<bool> abandon{false}; // the decode under way is no longer wanted
    std::optional<QString> open_path; // a file to open next; empty text closes
    std::optional<qint64> pending;
    quint64 pending_generation = 0;
    QSize max_size;
    int rotation = 0;
    int sar_num = 1;
    int sar_den = 1;
    // A background job takes the requests up while there are any, one job at a time; the file
    // and the decoded frames stay open between jobs.
    bool draining = false;
    QFuture<void> drain_job;

    // The draining job's state.
    std::unique_ptr<Decoder> decoder;
    ScalePtr scaler;

    QImage picture_of(const AVFrame *frame, QSize limit, int turn, int sn, int sd)
    {
        int width = frame->width;
        const int height = frame->height;
        if (sn > 0 && sd > 0 && sn != sd)
            width = std::max(2, int(qint64(width) * sn / sd));
        QSize size(width, height);
        if (turn == 90 || turn == 270)
            size.transpose();
        if (limit.isValid() && !limit.isEmpty()
            && (size.width() > limit.width() || size.height() > limit.height()))
            size.scale(limit, Qt::KeepAspectRatio);
        if (turn == 90 || turn == 270)
            size.transpose();
        size = size.expandedTo(QSize(2, 2));
        scaler.reset(sws_getCachedContext(scaler.release(),
                                          frame->width,
                                          frame->height,
                                          AVPixelFormat(frame->format),
                                          size.width(),
                                          size.height(),
                                          AV_PIX_FMT_RGB32,
                                          SWS_BILINEAR,
                                          nullptr,
                                          nullptr,
                                          nullptr));
        if (!scaler)
            return {};
        const int space = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
        const int *coefficients = sws_getCoefficients(space);
        const int source_range = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        // Where the scaler takes no such details it converts with its own: the picture still comes.
        sws_setColorspaceDetails(
            scaler.get(), coefficients, source_range, coefficients, 1, 0, 1 << 16, 1 << 16);
        QImage image(size, QImage::Format_RGB32);
        if (image.isNull())
            return {};
        uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
        int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
        if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides)
            <= 0)
            return {};
        if (turn != 0)
            image = image.transformed(QTransform().rotate(turn));
        return image;
    }
};

FrameStepper::FrameStepper(QObject *parent)
    : QObject(parent)
    , worker(std::make_unique<Worker>())
{}

FrameStepper::~FrameStepper()
{
    QFuture<void> last;
    {
        std::lock_guard lock(worker->mutex);
        worker->quit = true;
        worker->abandon = true;
        last = worker->drain_job;
    }
    // The job reaches the worker and this object: both stay until it has ended.
    last.waitForFinished();
}

void FrameStepper::take_up_work()
{
    // Called with the worker's mutex held.
    Worker *w = worker.get();
    if (w->draining || w->quit)
        return;
    w->draining = true;
    w->drain_job = background_jobs::run([this] { drain(); });
}

void FrameStepper::drain()
{
    Worker *w = worker.get();
    for (;;) {
        std::unique_lock lock(w->mutex);
        if (w->quit || (!w->open_path && !w->pending)) {
            w->draining = false;
            return;
        }
        if (w->open_path) {
            w->abandon = false;
            const QString path = *w->open_path;
            w->open_path.reset();
            lock.unlock();
            w->decoder.reset();
            if (!path.isEmpty()) {
                auto decoder = std::make_unique<Decoder>();
                decoder->stop = &w->abandon;
                if (decoder->open(path))
                    w->decoder = std::move(decoder);
            }
            continue;
        }
        const qint64 us = *w->pending;
        w->pending.reset();
        const quint64 job_generation = w->pending_generation;
        const QSize limit = w->max_size;
        const int turn = w->rotation;
        const int sn = w->sar_num;
        const int sd = w->sar_den;
        lock.unlock();

        QImage image;
        qint64 shown_us = us;
        if (w->decoder) {
            if (const Decoded *frame = w->decoder->frame_at(us)) {
                shown_us = frame->us;
                image = w->picture_of(frame->frame.get(), limit, turn, sn, sd);
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, job_generation, us, shown_us, image] {
                if (job_generation != generation.load())
                    return;
                if (image.isNull())
                    emit unavailable(us);
                else
                    emit frame_ready(us, shown_us, image);
            },
            Qt::QueuedConnection);
    }
}

void FrameStepper::open(const QString &path, int rotation, int sar_num, int sar_den)
{
    current_path = path;
    const quint64 next = ++generation;
    {
        std::lock_guard lock(worker->mutex);
        worker->open_path = path;
        worker->abandon = true;
        worker->pending.reset();
        worker->pending_generation = next;
        worker->rotation = ((rotation % 360) + 360) % 360;
        worker->sar_num = sar_num;
        worker->sar_den = sar_den;
        take_up_work();
    }
}

void FrameStepper::close()
{
    open(QString());
}

void FrameStepper::request(qint64 source_us)
{
    {
        std::lock_guard lock(worker->mutex);
        worker->pending = source_us;
        worker->pending_generation = generation.load();
        take_up_work();
    }
}

void FrameStepper::set_max_picture_size(const QSize &size)
{
    std::lock_guard lock(worker->mutex);
    worker->max_size = size;
}
