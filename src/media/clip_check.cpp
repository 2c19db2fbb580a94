/*
 * Reads the source's frames and the finished clip through FFmpeg, shrinks pictures to small grey
 * thumbnails and judges the clip by its facts, its lengths and the likeness of its pictures.
 * read_source_pictures and read_clip do the decoding for that judgement; judge_clip opens no file
 * and works from the facts and expectations handed to it. check_seams is a closer test on the two
 * files themselves: it decodes both side by side and compares them frame by frame. Blocking reads
 * share one pattern, a Watch whose address FFmpeg holds and whose timer restarts with each packet.
 * Stream times are kept in the stream's own units until they are rescaled to microseconds.
 */
#include "media/clip_check.h"

#include "core/background_jobs.h"
#include "media/av_handles.h"
#include "media/media_error.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The time base that stream stamps are rescaled to: 45000 in units of 1/90000 s becomes 500000.
constexpr AVRational MICROSECONDS{1, 1000000};
// A read that makes no progress for this long is given up.
constexpr qint64 STALL_MS = 10000;
// On the way to a source frame, the frames no other refers to are skipped until this long before
// it (the frame before it is kept, for the neighbour comparison).
constexpr qint64 SKIP_MARGIN_US = 200000;

// What FFmpeg asks during a blocking read. The opened file keeps this object's address, so a Watch
// has to outlive the format context and stay where it is; users declare it before the context for
// that reason.
struct Watch
{
    // Owned by the caller, may be null: then nothing but the stall limit interrupts a read.
    const std::atomic<bool> *cancelled = nullptr;
    // Restarted at the open and after each packet, so the limit bounds one silence and not the
    // whole reading time.
    QElapsedTimer since_progress;

    // Called by the library with the Watch as `opaque`. A result of 1 makes the read under way
    // fail, and that error then comes back through the normal return codes.
    static int interrupt(void *opaque)
    {
        auto *watch = static_cast<Watch *>(opaque);
        if (watch->cancelled && watch->cancelled->load())
            return 1;
        return watch->since_progress.hasExpired(STALL_MS) ? 1 : 0;
    }
};

// Opens `path` for reading with `watch` asked between reads; null when it cannot be opened.
FormatPtr open_input(const QString &path, Watch &watch, int *code)
{
    // Started before the open, because the open itself already asks interrupt(), which looks at
    // this timer.
    watch.since_progress.start();
    return open_input_file(path, {&Watch::interrupt, &watch}, code);
}

// A decoder set up from the stream's header parameters, or null when the codec is unknown or any
// step fails; the owner frees a half-made context on the early returns.
CodecPtr open_decoder(const AVStream *stream, int threads = 0)
{
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    CodecPtr context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0)
        return nullptr;
    context->thread_count = threads; // 0: as many as the machine has
    // Tells the decoder the unit of the packet stamps it is given, which the frames' times are
    // derived from.
    context->pkt_timebase = stream->time_base;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return nullptr;
    return context;
}

// The index of the first stream of a type, or -1. Cover art is stored as a video stream of one
// picture, so streams marked as attached pictures are passed over.
int first_stream_of(const AVFormatContext *format, AVMediaType type)
{
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *stream = format->streams[i];
        if (stream->codecpar->codec_type == type
            && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return int(i);
    }
    return -1;
}

// A frame's time in microseconds, from the decoder's best estimate or else its pts. A frame with
// neither gives AV_NOPTS_VALUE unscaled, which callers must test for. Example: 3003 in units of
// 1/90000 s gives 33367.
qint64 frame_time_us(const AVFrame *frame, AVRational time_base)
{
    const int64_t stamp = frame->best_effort_timestamp != AV_NOPTS_VALUE
                              ? frame->best_effort_timestamp
                              : frame->pts;
    return stamp == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(stamp, time_base, MICROSECONDS);
}

// Whether a pixel format's luma is a plane of its own, 8 or 16 bits to a sample, little-endian:
// then it is read as it is.
bool has_plain_luma(const AVPixFmtDescriptor *desc)
{
    // RGB and palette formats have no luma in component 0. Offset and shift must be 0 so that a
    // sample sits in the low bits of its own bytes: 10-bit planar 4:2:0 passes with step 2, while
    // P010 keeps its 10 bits in the high end (shift 6) and has to go through the scaler.
    return desc && !(desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL))
           && (desc->flags & AV_PIX_FMT_FLAG_PLANAR) && desc->comp[0].plane == 0
           && desc->comp[0].offset == 0 && desc->comp[0].shift == 0
           && !(desc->flags & AV_PIX_FMT_FLAG_BE)
           && (desc->comp[0].step == 1 || desc->comp[0].step == 2);
}

// The frame's luma as 8-bit grey, width * height bytes.
QByteArray grey_of(const AVFrame *frame)
{
    const int width = frame->width;
    const int height = frame->height;
    // Rows are packed without padding, so the stride of the result is exactly the width;
    // thumbnail_of and the scaler call below count on that.
    QByteArray grey(qsizetype(width) * height, Qt::Uninitialized);
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    const bool plain_luma = has_plain_luma(desc);
    if (plain_luma) {
        const int step = desc->comp[0].step;
        // The low bits to shift away to reach 8: for 10-bit samples 2, so 940 becomes 235. The cap
        // at 255 below keeps a sample with bits set above its stated depth from wrapping round
        // when it is cut to a char.
        const int drop = desc->comp[0].depth - 8;
        for (int y = 0; y < height; ++y) {
            // Rows are found by linesize, not by width, since FFmpeg may pad each row.
            const uint8_t *row = frame->data[0] + qsizetype(y) * frame->linesize[0];
            char *out = grey.data() + qsizetype(y) * width;
            if (step == 1) {
                std::copy(row, row + width, out);
            } else {
                const auto *wide = reinterpret_cast<const uint16_t *>(row);
                for (int x = 0; x < width; ++x)
                    out[x] = char(std::min(255, int(wide[x]) >> drop));
            }
        }
        return grey;
    }
    // Input and output have the same size, so the scaler only converts the pixel format.
    const ScalePtr scaler(sws_getContext(width,
                                         height,
                                         AVPixelFormat(frame->format),
                                         width,
                                         height,
                                         AV_PIX_FMT_GRAY8,
                                         SWS_POINT,
                                         nullptr,
                                         nullptr,
                                         nullptr));
    // An empty array is the failure sign of this function; both callers test for it.
    if (!scaler)
        return {};
    uint8_t *planes[4] = {reinterpret_cast<uint8_t *>(grey.data()), nullptr, nullptr, nullptr};
    int strides[4] = {width, 0, 0, 0};
    if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, height, planes, strides) <= 0)
        return {};
    return grey;
}

// Decodes packets into `decoder` until a frame comes out for which `take` is true (it is then in
// `frame`) or the stream ends; false at the end without one.
// Frames stored before `skip_before_us` that no other frame refers to are not decoded (pass
// AV_NOPTS_VALUE to decode all).
template<typename Take>
bool decode_until(AVFormatContext *format,
                  int stream_index,
                  AVCodecContext *decoder,
                  AVFrame *frame,
                  Watch &watch,
                  Take take,
                  qint64 skip_before_us = AV_NOPTS_VALUE)
{
    const AVRational time_base = format->streams[stream_index]->time_base;
    const PacketPtr packet(av_packet_alloc());
    if (!packet)
        return false;
    // Local to one call. When an earlier call has already drained the decoder, the next one still
    // gets the frames it holds and then AVERROR_EOF, so calling again after the end terminates
    // too.
    bool draining = false;
    for (;;) {
        // Output is collected before more input is sent, so the decoder has room for the packet
        // that follows.
        int rc = avcodec_receive_frame(decoder, frame);
        if (rc == 0) {
            // An accepted frame stays in `frame` for the caller. A refused one is released here;
            // `take` may have moved its contents away before, and then there is nothing left to
            // release.
            if (take(frame))
                return true;
            av_frame_unref(frame);
            continue;
        }
        // Only EAGAIN means that the decoder wants another packet; the end of the stream and real
        // errors both stop here.
        if (rc == AVERROR_EOF || (rc != AVERROR(EAGAIN)))
            return false;
        // After the null packet no input can follow, so a request for more must end the loop
        // instead of reading again.
        if (draining)
            return false;
        rc = av_read_frame(format, packet.get());
        // Any failed read counts as the end, an interrupted one included: the null packet makes
        // the decoder hand out the frames it still holds. A false result therefore does not tell a
        // cancel from the end of the stream.
        if (rc < 0) {
            draining = true;
            if (avcodec_send_packet(decoder, nullptr) < 0)
                return false;
            continue;
        }
        watch.since_progress.restart();
        if (packet->stream_index == stream_index) {
            // A packet without a pts is never taken as early, since nothing tells where it
            // belongs.
            const bool early
                = skip_before_us != AV_NOPTS_VALUE && packet->pts != AV_NOPTS_VALUE
                  && av_rescale_q(packet->pts, time_base, MICROSECONDS) < skip_before_us;
            // Set anew for each packet, so full decoding comes back with the first packet inside
            // the margin. With a target at 5000000 us, frames stored before 4800000 us are skipped
            // if no other frame refers to them.
            decoder->skip_frame = early ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
            // For packets of other streams rc keeps the success of the read, so the memory test
            // below does not fire for them.
            rc = avcodec_send_packet(decoder, packet.get());
        }
        av_packet_unref(packet.get());
        // A damaged packet is left out (the frames after it still decode); a decoder out of
        // memory gives no more frames.
        if (rc == AVERROR(ENOMEM))
            return false;
    }
}

// The frame shown at a time and its neighbours (either may be missing).
struct FramesAround
{
    // Null when nothing was decoded ahead of `at`, and also when the stream ended early and its
    // last frame became `at`.
    FramePtr before;
    FramePtr at;
    // Null when `at` is the last frame, or when decoding stops right after it.
    FramePtr after;
};

// The frame shown at `target_us`: decoded from `seek_us` on, the first frame at or after it; and
// the frames before and after it.
FramesAround source_frames_at(
    AVFormatContext *format, int video_index, qint64 seek_us, qint64 target_us, Watch &watch)
{
    FramesAround around;
    AVStream *stream = format->streams[video_index];
    CodecPtr decoder = open_decoder(stream);
    if (!decoder)
        return around;
    const int64_t seek = av_rescale_q(seek_us, MICROSECONDS, stream->time_base);
    // The first try lands on a key frame at or before the time, so decoding can start properly.
    // The second also accepts a position that is not a key frame, for streams whose key frames
    // cannot be found.
    if (av_seek_frame(format, video_index, seek, AVSEEK_FLAG_BACKWARD) < 0
        && av_seek_frame(format, video_index, seek, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
        return around; // the frames could be anywhere: none is told
    // Two frames take turns: the decoder fills `frame`, and each one that comes too early is moved
    // into `before`, so just the latest early frame is held however long the way to the target is.
    FramePtr frame(av_frame_alloc());
    FramePtr before(av_frame_alloc());
    if (!frame || !before)
        return around;
    bool have_before = false;
    const bool found = decode_until(
        format,
        video_index,
        decoder.get(),
        frame.get(),
        watch,
        [&](AVFrame *f) {
            const qint64 at = frame_time_us(f, stream->time_base);
            // With a target of 1000000 us, the frame at 966667 goes to `before` and the one at
            // 1000000 is accepted. A frame without a time cannot be accepted and counts as an
            // early one.
            if (at != AV_NOPTS_VALUE && at >= target_us)
                return true;
            // av_frame_move_ref overwrites its destination without releasing it, so the older
            // frame has to be let go first or its buffers would leak.
            av_frame_unref(before.get());
            av_frame_move_ref(before.get(), f);
            have_before = true;
            return false;
        },
        target_us - SKIP_MARGIN_US);
    if (!found) {
        // The stream ends before the time: its last frame is the one shown there.
        if (have_before)
            around.at = std::move(before);
        return around;
    }
    if (have_before)
        around.before = std::move(before);
    around.at = std::move(frame);
    // The same decoder goes on where it stopped, so the next frame it gives is the one shown after
    // `at`. Failing here only leaves `after` null; the frame asked for is still returned.
    FramePtr next(av_frame_alloc());
    const auto any = [](AVFrame *) {
        return true;
    };
    if (next && decode_until(format, video_index, decoder.get(), next.get(), watch, any))
        around.after = std::move(next);
    return around;
}

} // namespace

// Averages a cropped picture down to a small grey one. Three coordinate systems meet here: `crop`
// is in shown pixels, scale_x and scale_y turn those into upright pixels, and the lambda `at`
// turns an upright pixel into its place in the stored, possibly rotated frame. A null frame, an
// empty crop or a failed conversion gives an empty thumbnail, so callers may pass a missing frame
// straight in.
Thumbnail thumbnail_of(const AVFrame *frame, const PixelCrop &crop, QSize shown, int rotation)
{
    Thumbnail thumb;
    if (!frame || frame->width <= 0 || frame->height <= 0 || crop.width() <= 0 || crop.height() <= 0
        || shown.isEmpty())
        return thumb;
    const int stored_w = frame->width;
    const int stored_h = frame->height;
    // The luma plane as it is where it is plain 8 or 16 bits, else converted to grey.
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    const bool plain_luma = has_plain_luma(desc);
    // Declared outside the branch because `plane` points into it after a conversion; it has to
    // live until the last sample is read.
    QByteArray grey;
    // Borrowed from the frame: for plain luma no copy of the picture is made, and just the sampled
    // pixels are reduced to 8 bits.
    const uint8_t *plane = frame->data[0];
    qsizetype stride = frame->linesize[0];
    int step = 1;
    int drop = 0;
    if (plain_luma) {
        step = desc->comp[0].step;
        drop = desc->comp[0].depth - 8;
    } else {
        grey = grey_of(frame);
        if (grey.isEmpty())
            return thumb;
        plane = reinterpret_cast<const uint8_t *>(grey.constData());
        stride = stored_w;
    }
    const auto stored = [&](int sx, int sy) -> int {
        const uint8_t *row = plane + qsizetype(sy) * stride;
        if (step == 1)
            return row[sx];
        return std::min(255, int(reinterpret_cast<const uint16_t *>(row)[sx]) >> drop);
    };
    // A quarter turn swaps the sides: a stored 1920 x 1080 picture is 1080 x 1920 upright.
    const bool quarter = rotation == 90 || rotation == 270;
    const int upright_w = quarter ? stored_h : stored_w;
    const int upright_h = quarter ? stored_w : stored_h;
    // Upright pixel (x, y) of the stored picture.
    const auto at = [&](int x, int y) -> int {
        // With 90 and a stored size of 1920 x 1080, upright (0, 0) reads stored (0, 1079), the
        // bottom left corner, and upright (1079, 1919) reads stored (1919, 0), the top right. Any
        // value other than 90, 180 and 270 is read as no rotation.
        switch (rotation) {
        case 90:
            return stored(y, stored_h - 1 - x);
        case 180:
            return stored(stored_w - 1 - x, stored_h - 1 - y);
        case 270:
            return stored(stored_w - 1 - y, x);
        default:
            return stored(x, y);
        }
    };
    // A crop narrower than THUMBNAIL_WIDTH keeps its own width, so nothing is enlarged.
    thumb.width = std::min(THUMBNAIL_WIDTH, crop.width());
    // Keeps the crop's proportions: 160 columns for a 1920 x 1080 crop give 90 rows. A very flat
    // crop still gets one row.
    thumb.height = std::max(
        1, int(std::lround(double(thumb.width) * crop.height() / std::max(1, crop.width()))));
    thumb.height = std::min(thumb.height, crop.height());
    thumb.luma.resize(qsizetype(thumb.width) * thumb.height);
    // Not 1 where the picture is shown at another size than it is stored: 1440 stored columns
    // shown as 1920 give 0.75 stored pixels for each shown one.
    const double scale_x = double(upright_w) / shown.width();
    const double scale_y = double(upright_h) / shown.height();
    // The stored pixels [from, to) under box `index` of `count` along a crop of `length` from
    // `start` (shown pixels, `scale` stored pixels each), in a picture `size` stored pixels long.
    struct Range
    {
        // `from` is included and `to` is not; box() keeps at least one pixel between them.
        int from;
        int to;
        int step; // large boxes are sampled on a grid of at most 8 x 8 points: an average all the
                  // same
    };
    // For a crop of 640 pixels starting at 100, cut into 160 boxes at scale 1, box 0 spans 100 to
    // 104. `from` is held to size - 1 and `to` to at least from + 1, so a box at the edge, or one
    // smaller than a pixel, still covers a pixel of the picture. A box 24 pixels long gets step 3
    // and thus 8 points.
    const auto box = [](int start, int length, int index, int count, double scale, int size) {
        const double near = start + double(length) * index / count;
        const double far = start + double(length) * (index + 1) / count;
        const int from = std::clamp(int(near * scale), 0, size - 1);
        const int to = std::clamp(int(std::ceil(far * scale)), from + 1, size);
        return Range{from, to, std::max(1, (to - from) / 8)};
    };
    for (int ty = 0; ty < thumb.height; ++ty) {
        const Range rows = box(crop.y1, crop.height(), ty, thumb.height, scale_y, upright_h);
        const int y0 = rows.from;
        const int y1 = rows.to;
        const int y_step = rows.step;
        for (int tx = 0; tx < thumb.width; ++tx) {
            const Range columns = box(crop.x1, crop.width(), tx, thumb.width, scale_x, upright_w);
            const int x0 = columns.from;
            const int x1 = columns.to;
            const int x_step = columns.step;
            qint64 sum = 0;
            qint64 count = 0;
            for (int y = y0; y < y1; y += y_step)
                for (int x = x0; x < x1; x += x_step) {
                    sum += at(x, y);
                    ++count;
                }
            // Adding half the count rounds to the nearest level: a sum of 10 over 4 samples gives
            // 3. The count cannot be 0, because both ranges hold at least one pixel.
            thumb.luma[qsizetype(ty) * thumb.width + tx] = char((sum + count / 2) / count);
        }
    }
    return thumb;
}

namespace {

// Peak signal-to-noise ratio of two equally long runs of 8-bit levels, in dB (99 when equal).
double levels_psnr(const QByteArray &first, const QByteArray &second)
{
    // `second` must be at least as long as `first`; both callers compare the sizes beforehand. A
    // constant difference of 1 level gives about 48.1 dB, one of 16 levels about 24 dB.
    double sum = 0.0;
    for (qsizetype i = 0; i < first.size(); ++i) {
        // Through quint8 because char may be signed: level 200 would otherwise count as -56.
        const double d = double(quint8(first[i])) - double(quint8(second[i]));
        sum += d * d;
    }
    const double mse = sum / double(std::max<qsizetype>(1, first.size()));
    // Equal runs have no error to divide by, so they get a fixed high score instead of infinity.
    return mse <= 1e-9 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Each level replaced by its rank among the picture's levels (0..255): the same for any picture
// that a rising tone curve turned into another.
QByteArray ranked(const QByteArray &luma)
{
    // Example: the levels 10, 10, 20, 30 become 64, 64, 159, 223, and so do 50, 50, 90, 200, since
    // only the order and the counts matter.
    qint64 counts[256] = {};
    for (const char value : luma)
        ++counts[quint8(value)];
    double below = 0.0;
    double level_of[256] = {};
    const double n = double(luma.size());
    for (int v = 0; v < 256; ++v) {
        // A level is placed at the middle of the share of pixels it takes up: the pixels darker
        // than it plus half of its own. A picture of one single level thus becomes 128 whatever
        // that level was.
        level_of[v] = (below + counts[v] / 2.0) / n * 255.0;
        below += double(counts[v]);
    }
    QByteArray out(luma.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < luma.size(); ++i)
        out[i] = char(int(std::lround(level_of[quint8(luma[i])])));
    return out;
}

} // namespace

// The likeness of two thumbnails in dB. Pictures that are empty or differ in size score 0, which
// reads as entirely unlike and not as an error. With free_levels both are ranked first, so a
// change of tone alone costs little while a change of content still shows.
double thumbnail_psnr(const Thumbnail &a, const Thumbnail &b, bool free_levels)
{
    if (a.width != b.width || a.height != b.height || a.is_empty()
        || a.luma.size() != b.luma.size())
        return 0.0;
    return levels_psnr(free_levels ? ranked(a.luma) : a.luma,
                       free_levels ? ranked(b.luma) : b.luma);
}

// Thumbnails of the frames at both ends of the span and of their neighbours, taken from one opened
// file with a seek for each end. Failures are told in `error` and not thrown; what was decoded
// before one stays in the result.
SourcePictures read_source_pictures(const MediaInfo &source,
                                    const SourcePicturePlan &plan,
                                    const PixelCrop &crop,
                                    const std::atomic<bool> *cancelled)
{
    SourcePictures pictures;
    // Declared before `format`, so the file is closed while the Watch it points to still exists.
    Watch watch;
    watch.cancelled = cancelled;
    int code = 0;
    FormatPtr format = open_input(source.path, watch, &code);
    if (!format) {
        pictures.error = QStringLiteral("cannot open the source: ") + av_error_text(code);
        return pictures;
    }
    // Lets the demuxer work out presentation times that the file leaves out; the frames here are
    // found by time alone.
    format->flags |= AVFMT_FLAG_GENPTS;
    int video = first_stream_of(format.get(), AVMEDIA_TYPE_VIDEO);
    // The decoder needs the codec and what the header holds; reading on to learn more of the
    // streams (it decodes frames) is only done when the header does not name the codec.
    if (video < 0 || format->streams[video]->codecpar->codec_id == AV_CODEC_ID_NONE) {
        if (avformat_find_stream_info(format.get(), nullptr) < 0) {
            pictures.error = QStringLiteral("cannot read the source's streams");
            return pictures;
        }
        // Looked up again, as reading on may have revealed streams the header did not list.
        video = first_stream_of(format.get(), AVMEDIA_TYPE_VIDEO);
    }
    if (video < 0) {
        pictures.error = QStringLiteral("no video stream in the source");
        return pictures;
    }
    // The demuxer then drops the other streams' packets instead of handing them over.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (int(i) != video)
            format->streams[i]->discard = AVDISCARD_ALL;
    const QSize shown = source.frame_size();
    const auto thumbnails
        = [&](qint64 seek_us, qint64 at_us, Thumbnail &at, Thumbnail &before, Thumbnail &after) {
              // The full-size frames live just for this call; what remains of them is three small
              // thumbnails, so the frames of the two ends are not in memory together.
              const FramesAround frames
                  = source_frames_at(format.get(), video, seek_us, at_us, watch);
              at = thumbnail_of(frames.at.get(), crop, shown, source.rotation);
              before = thumbnail_of(frames.before.get(), crop, shown, source.rotation);
              after = thumbnail_of(frames.after.get(), crop, shown, source.rotation);
          };
    // In the neighbour arrays index 0 is the frame before and index 1 the one after.
    thumbnails(plan.first_seek_us,
               plan.first_us,
               pictures.first,
               pictures.first_neighbours[0],
               pictures.first_neighbours[1]);
    // Has to be asked here, because decode_until reports an interrupted read like the end of the
    // stream.
    if (cancelled && cancelled->load()) {
        pictures.error = QStringLiteral("stopped");
        return pictures;
    }
    thumbnails(plan.last_seek_us,
               plan.last_us,
               pictures.last,
               pictures.last_neighbours[0],
               pictures.last_neighbours[1]);
    // The two pictures themselves are required; a missing neighbour is no error, as the first or
    // last frame of a file has none on one side.
    if (pictures.first.is_empty() || pictures.last.is_empty())
        pictures.error = QStringLiteral("the frames at the span's ends could not be decoded");
    return pictures;
}

// Whether an MP4 file has its index (moov) ahead of its media data (mdat), found by walking the
// top-level boxes by their lengths. A file that cannot be opened or does not parse gives false.
bool index_before_data(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    qint64 at = 0;
    const qint64 size = file.size();
    // At least 8 bytes must remain for a length and a type, and the box limit bounds the walk
    // through a file made of tiny boxes.
    for (int boxes = 0; at + 8 <= size && boxes < 64; ++boxes) {
        if (!file.seek(at))
            return false;
        // 16 bytes cover the long form of the header; a short last box may give fewer, and 8 are
        // enough for the plain form.
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            return false;
        // The length is big-endian and counts the header too: a 32-byte ftyp at 0 puts the next
        // box at 32.
        quint64 length = (quint64(quint8(header[0])) << 24) | (quint64(quint8(header[1])) << 16)
                         | (quint64(quint8(header[2])) << 8) | quint64(quint8(header[3]));
        // A length of 1 says that the real one follows the type as 64 bits, as for media data over
        // 4 GiB.
        if (length == 1 && header.size() >= 16) {
            length = 0;
            for (int i = 8; i < 16; ++i)
                length = (length << 8) | quint8(header[i]);
        }
        const QByteArray type = header.mid(4, 4);
        if (type == "moov")
            return true;
        // A length of 0 means that the box runs to the end of the file, so no moov can follow it.
        // Refusing anything under 8 also makes sure that each round moves forward.
        if (type == "mdat" || length < 8)
            return false;
        at += qint64(length);
    }
    return false;
}

// Gathers the facts about a finished clip with as little reading as it can: the first packets for
// where picture and sound start, the index for the frame count, and the last group of frames for
// the end. The first picture is decoded in a background job meanwhile. An unreadable file, a
// cancel or a lack of memory is thrown as MediaError; a file without video comes back with its
// facts unfilled.
ClipFacts read_clip(const QString &path, const std::atomic<bool> *cancelled)
{
    ClipFacts facts;
    facts.index_first = index_before_data(path);
    Watch watch;
    watch.cancelled = cancelled;
    int code = 0;
    FormatPtr format = open_input(path, watch, &code);
    // Builds the error without throwing it, so that each place of failure shows its own `throw`.
    const auto unreadable = [](const QString &why) {
        return MediaError(QStringLiteral("만든 영상을 다시 읽을 수 없어 저장하지 않았습니다: ")
                          + why);
    };
    const auto stop_if_cancelled = [cancelled] {
        if (cancelled && cancelled->load())
            throw MediaError(QStringLiteral("취소되었습니다."));
    };
    if (!format)
        throw unreadable(av_error_text(code));
    const int video = first_stream_of(format.get(), AVMEDIA_TYPE_VIDEO);
    if (video < 0)
        return facts; // no frames
    const int audio = first_stream_of(format.get(), AVMEDIA_TYPE_AUDIO);
    AVStream *video_stream = format->streams[video];
    facts.video_codec = QString::fromUtf8(avcodec_get_name(video_stream->codecpar->codec_id));
    facts.width = video_stream->codecpar->width;
    facts.height = video_stream->codecpar->height;
    const AVRational video_base = video_stream->time_base;
    // Just a valid placeholder for a clip without sound; it is replaced below before any audio
    // stamp is converted.
    AVRational audio_base = video_base;
    if (audio >= 0) {
        const AVStream *audio_stream = format->streams[audio];
        facts.audio_codec = QString::fromUtf8(avcodec_get_name(audio_stream->codecpar->codec_id));
        facts.audio_rate = audio_stream->codecpar->sample_rate;
        audio_base = audio_stream->time_base;
    }
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (int(i) != video && int(i) != audio)
            format->streams[i]->discard = AVDISCARD_ALL;

    // The file's index lists every frame: they are counted there, and only the start and the
    // last group of frames are read.
    const int entries = avformat_index_get_entries_count(video_stream);
    // Stays AV_NOPTS_VALUE when the index is empty or marks no key frame, and then the whole file
    // is read further down.
    int64_t last_key_ts = AV_NOPTS_VALUE;
    // Searched from the back, so it stops at the last key frame entry.
    for (int i = entries - 1; i >= 0 && last_key_ts == AV_NOPTS_VALUE; --i) {
        const AVIndexEntry *entry = avformat_index_get_entry(video_stream, i);
        if (entry && (entry->flags & AVINDEX_KEYFRAME))
            last_key_ts = entry->timestamp;
    }

    const FramePtr frame(av_frame_alloc());
    const PacketPtr packet(av_packet_alloc());
    if (!frame || !packet)
        throw unreadable(QStringLiteral("메모리가 부족합니다."));
    // Fills `packet` and returns true, or false at the end of the file. The cancel is asked before
    // the error code is looked at, because a cancelled read fails with an error of its own that
    // would otherwise be told as an unreadable file. Whoever gets a packet must unref it before
    // the next read.
    const auto read_packet = [&]() {
        const int rc = av_read_frame(format.get(), packet.get());
        if (rc < 0) {
            stop_if_cancelled();
            if (rc != AVERROR_EOF)
                throw unreadable(av_error_text(rc));
            return false;
        }
        watch.since_progress.restart();
        return true;
    };
    // The presentation time, or the decoding time when there is none; may still be AV_NOPTS_VALUE.
    const auto stamp_of = [](const AVPacket *p) {
        return p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
    };
    const auto out_of_memory = [&] {
        return unreadable(QStringLiteral("메모리가 부족합니다."));
    };
    // A packet of its own that keeps the data alive, so `packet` can be released and filled again
    // while the copy waits for its decoder.
    const auto copy_of = [&](const AVPacket *p) {
        PacketPtr copy(av_packet_clone(p));
        if (!copy)
            throw out_of_memory();
        return copy;
    };

    // The start: the first frame's packet, and where the sound starts. The first picture is
    // decoded by a job of its own while the end is read.
    PacketPtr first_packet;
    // In the sound stream's units, as audio_end is; the video stamps below are in the video
    // stream's.
    int64_t audio_start = AV_NOPTS_VALUE;
    // read_packet stands last in the condition so that no packet is read, and lost, once both
    // starts are known. A clip without sound stops at its first video packet.
    while ((!first_packet || (audio >= 0 && audio_start == AV_NOPTS_VALUE)) && read_packet()) {
        if (packet->stream_index == video && !first_packet)
            first_packet = copy_of(packet.get());
        else if (packet->stream_index == audio && stamp_of(packet.get()) != AV_NOPTS_VALUE
                 && audio_start == AV_NOPTS_VALUE)
            audio_start = stamp_of(packet.get());
        av_packet_unref(packet.get());
    }
    stop_if_cancelled();
    // Written by the job, like first_thumbnail, so this thread must not touch either before
    // waitForFinished() below.
    int64_t video_start = AV_NOPTS_VALUE;
    Thumbnail first_thumbnail;
    // Without a first packet no job is started, and waiting on this empty future returns at once.
    QFuture<void> first_picture;
    if (first_packet) {
        // The job uses a decoder of its own and takes from the stream just its parameters and time
        // base, while this thread goes on reading the file.
        const auto decode_first = [&first_thumbnail, &video_start, &first_packet, video_stream] {
            // The clip starts on a key frame: its first packet alone holds its first picture.
            CodecPtr decoder = open_decoder(video_stream, 1);
            FramePtr picture(av_frame_alloc());
            if (!decoder || !picture)
                return;
            decoder->skip_loop_filter = AVDISCARD_ALL; // a thumbnail needs no deblocking
            // The null packet right behind the first makes the decoder hand out its picture at
            // once instead of waiting for later frames.
            if (avcodec_send_packet(decoder.get(), first_packet.get()) < 0
                || avcodec_send_packet(decoder.get(), nullptr) < 0)
                return;
            // When no picture comes out, first_thumbnail stays empty and judge_clip leaves that
            // comparison out.
            if (avcodec_receive_frame(decoder.get(), picture.get()) == 0) {
                // The clip is taken whole and without rotation, unlike the source, whose crop and
                // rotation are applied to its thumbnails.
                first_thumbnail = thumbnail_of(picture.get(),
                                               {0, 0, picture->width, picture->height},
                                               {picture->width, picture->height},
                                               0);
                video_start = picture->best_effort_timestamp != AV_NOPTS_VALUE
                                  ? picture->best_effort_timestamp
                                  : picture->pts;
            }
        };
        first_picture = background_jobs::run(decode_first);
    }
    // The job writes to this function's variables: it has ended before they go, also when the
    // reading below throws.
    struct Joiner
    {
        QFuture<void> &job;
        ~Joiner() { job.waitForFinished(); }
    } joiner{first_picture};

    // The end: from the last key frame on (from the start when the file has no index).
    const bool indexed = entries > 0 && last_key_ts != AV_NOPTS_VALUE;
    // Should the seek to the last key frame fail, the read goes on from where the start left it
    // and reaches the same end; a count of every frame needs the whole file from its start.
    if (indexed)
        av_seek_frame(format.get(), video, last_key_ts, AVSEEK_FLAG_BACKWARD);
    else if (av_seek_frame(format.get(), video, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE) < 0)
        throw unreadable(QStringLiteral("처음부터 다시 읽을 수 없습니다."));
    // The clip's frame count when there is no index; after a seek to the last key frame it covers
    // the tail alone and is not used.
    int counted = 0;
    int64_t tail_start = AV_NOPTS_VALUE; // the earliest frame, when the whole file is read
    int64_t video_last = AV_NOPTS_VALUE;
    int64_t video_end = AV_NOPTS_VALUE;
    int64_t audio_end = AV_NOPTS_VALUE;
    std::vector<PacketPtr> last_group; // from the last key frame on
    while (read_packet()) {
        const int64_t stamp = stamp_of(packet.get());
        if (packet->stream_index == video) {
            ++counted;
            if (stamp != AV_NOPTS_VALUE) {
                const int64_t end = stamp + std::max<int64_t>(0, packet->duration);
                // Packets come in decoding order, so the latest time is a maximum and not simply
                // the last one read: stamps 0, 3, 1, 2 give 3.
                video_last = video_last == AV_NOPTS_VALUE ? stamp : std::max(video_last, stamp);
                video_end = video_end == AV_NOPTS_VALUE ? end : std::max(video_end, end);
                if (!indexed)
                    tail_start = tail_start == AV_NOPTS_VALUE ? stamp : std::min(tail_start, stamp);
            }
            // A key frame makes the earlier packets needless for decoding the last picture, so at
            // most one group is held even when the whole file is read.
            if (packet->flags & AV_PKT_FLAG_KEY)
                last_group.clear();
            last_group.push_back(copy_of(packet.get()));
        } else if (packet->stream_index == audio && stamp != AV_NOPTS_VALUE
                   && !(packet->flags & AV_PKT_FLAG_DISCARD)) {
            // The condition above leaves out packets marked to be discarded, as they are not
            // played and would make the sound look longer. A negative duration counts as 0.
            const int64_t end = stamp + std::max<int64_t>(0, packet->duration);
            audio_end = audio_end == AV_NOPTS_VALUE ? end : std::max(audio_end, end);
            if (audio_start == AV_NOPTS_VALUE)
                audio_start = stamp;
        }
        av_packet_unref(packet.get());
    }
    facts.frames = indexed ? entries : counted;
    // Must come before the two results of the job are read.
    first_picture.waitForFinished();
    facts.first = first_thumbnail;
    // The decoded first picture normally gives the start. The earliest packet replaces it when
    // nothing was decoded or, after reading the whole file, when that packet is earlier still.
    if (video_start == AV_NOPTS_VALUE || (tail_start != AV_NOPTS_VALUE && tail_start < video_start))
        video_start = tail_start;
    if (video_start != AV_NOPTS_VALUE && video_end != AV_NOPTS_VALUE) {
        // With units of 1/15360 s, a start of 0, an end of 30720 and a last frame at 30208, the
        // video is 2000000 us long and its last frame starts at 1966667 us.
        facts.video_us = av_rescale_q(video_end - video_start, video_base, MICROSECONDS);
        facts.last_frame_start_us
            = av_rescale_q(video_last - video_start, video_base, MICROSECONDS);
    }
    if (audio >= 0 && audio_end == AV_NOPTS_VALUE) {
        // The sound ended before the last group of frames: its length as the file states it.
        const AVStream *audio_stream = format->streams[audio];
        // A stream that states no start time is taken to begin at 0.
        if (audio_stream->duration != AV_NOPTS_VALUE)
            audio_end = (audio_stream->start_time != AV_NOPTS_VALUE ? audio_stream->start_time : 0)
                        + audio_stream->duration;
    }
    if (audio_start != AV_NOPTS_VALUE && audio_end != AV_NOPTS_VALUE) {
        // The encoder's priming samples lie before 0 and are not heard.
        const int64_t heard_from = std::max<int64_t>(audio_start, 0);
        // At 48000 units a second, sound from -1024 to 96000 counts from 0 and gives 2000000 us.
        // Sound that ends before 0 gives 0 and not a negative length.
        facts.audio_us
            = av_rescale_q(std::max<int64_t>(0, audio_end - heard_from), audio_base, MICROSECONDS);
    }

    if (!last_group.empty()) {
        // Usually one key frame: more threads would only wait for more frames.
        CodecPtr last_decoder = open_decoder(video_stream, last_group.size() > 1 ? 0 : 1);
        if (!last_decoder)
            throw unreadable(QStringLiteral("영상을 풀 수 없습니다."));
        last_decoder->skip_loop_filter = AVDISCARD_ALL; // a thumbnail needs no deblocking
        const FramePtr last(av_frame_alloc());
        if (!last)
            throw out_of_memory();
        bool have_last = false;
        // Each packet's frames are taken before the next is sent, so the decoder never refuses
        // one for want of room. A damaged packet is left out: the last picture's comparison
        // tells whether it mattered.
        const auto decode = [&](const AVPacket *stored) {
            // Only a lack of memory stops the work; after any other refusal the loop below still
            // collects whatever the decoder has ready.
            if (avcodec_send_packet(last_decoder.get(), stored) == AVERROR(ENOMEM))
                throw out_of_memory();
            while (avcodec_receive_frame(last_decoder.get(), frame.get()) == 0) {
                // Frames come out in the order shown, so keeping the newest and dropping the one
                // before leaves the last picture at the end.
                av_frame_unref(last.get());
                av_frame_move_ref(last.get(), frame.get());
                have_last = true;
            }
        };
        for (const PacketPtr &stored : last_group) {
            // Asked by hand because no file is read in this loop, so the Watch is not consulted.
            stop_if_cancelled();
            decode(stored.get());
        }
        decode(nullptr); // the frames the decoder still holds
        if (have_last)
            facts.last = thumbnail_of(
                last.get(), {0, 0, last->width, last->height}, {last->width, last->height}, 0);
    }
    return facts;
}

// The length of one AAC frame of 1024 samples: 21333 us at 48000 Hz. An unknown rate of 0 is taken
// as 44100 Hz, which gives 23220 us and avoids a division by zero.
qint64 aac_frame_us(int rate)
{
    return av_rescale(1024, 1000000, rate > 0 ? rate : 44100);
}

// A time for people, rounded to the nearest millisecond: 61234567 us gives 1:01.235. Hours appear
// once there are some, and the minutes are then padded: 3661500000 us gives 1:01:01.500. A
// negative time shows as 0:00.000.
QString clip_time_text(qint64 us)
{
    const qint64 ms = std::max<qint64>(0, (us + 500) / 1000);
    const qint64 hours = ms / 3600000;
    const qint64 minutes = ms / 60000 % 60;
    const qint64 seconds = ms / 1000 % 60;
    const QLatin1Char zero('0');
    const QString rest
        = QStringLiteral("%1.%2").arg(seconds, 2, 10, zero).arg(ms % 1000, 3, 10, zero);
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, zero).arg(rest);
    return QStringLiteral("%1:%2").arg(minutes).arg(rest);
}

// Frame count and length for the messages: 48 frames and 2000000 us give "48프레임 · 0:02.000".
QString clip_contents_text(int frames, qint64 us)
{
    return QStringLiteral("%1프레임 · %2").arg(frames).arg(clip_time_text(us));
}

// Judges in two stages. A fault that makes the clip unusable returns at once; after that,
// differences from the source are collected, so one verdict can name several. Messages are Korean
// for the user, log texts English. With no difference found, `kind` keeps the value it starts
// with.
ClipVerdict judge_clip(const ClipFacts &clip, const ClipExpectation &expected)
{
    ClipVerdict verdict;
    verdict.frames = clip.frames;
    // Holds for the unusable verdicts; past those checks it is replaced by the length worked out
    // from the last frame.
    verdict.length_us = clip.video_us;
    const QString found
        = QStringLiteral("clip: %1 %2x%3, %4 frames, %5 us video; %6 %7 us sound; index %8")
              .arg(clip.video_codec)
              .arg(clip.width)
              .arg(clip.height)
              .arg(clip.frames)
              .arg(clip.video_us)
              .arg(clip.audio_codec.isEmpty() ? QStringLiteral("no") : clip.audio_codec)
              .arg(clip.audio_us)
              .arg(clip.index_first ? QStringLiteral("first") : QStringLiteral("last"));
    const QString wanted = QStringLiteral("expected: %1x%2, %3%4 frames, %5 us span")
                               .arg(expected.width)
                               .arg(expected.height)
                               .arg(expected.frames_exact ? QString() : QStringLiteral("about "))
                               .arg(expected.frames)
                               .arg(expected.span_us);
    // Fills the shared verdict and returns it, so a check can end the function with a single
    // return.
    const auto unusable = [&](const QString &message, const QString &why) {
        verdict.kind = ClipVerdict::Kind::Unusable;
        verdict.message = message;
        verdict.log = why + QStringLiteral("; ") + found + QStringLiteral("; ") + wanted;
        return verdict;
    };
    // Checked first, because a clip without video has no codec or size either and would otherwise
    // get a misleading message.
    if (clip.frames <= 0)
        return unusable(
            QStringLiteral("선택한 구간에 영상 프레임이 없어 파일을 만들지 않았습니다."),
            QStringLiteral("The clip holds no frames"));
    if (clip.video_codec != QLatin1String("h264"))
        return unusable(QStringLiteral("만든 영상이 H.264가 아니어서 저장하지 않았습니다."),
                        QStringLiteral("The clip's video is not H.264"));
    // Sound that is there is AAC; it must be there where the source has sound across the span
    // (a span before the sound starts may come out silent).
    if ((!clip.audio_codec.isEmpty() || (expected.audio && expected.audio_covers_span))
        && clip.audio_codec != QLatin1String("aac"))
        return unusable(QStringLiteral("만든 영상에 AAC 소리가 없어 저장하지 않았습니다."),
                        QStringLiteral("The clip has no AAC sound"));
    // The crop's size must be met exactly; there is no tolerance for rounding.
    if (clip.width != expected.width || clip.height != expected.height)
        return unusable(QStringLiteral("만든 영상의 크기(%1×%2)가 자른 영역(%3×%4)과 달라 저장하지 "
                                       "않았습니다.")
                            .arg(clip.width)
                            .arg(clip.height)
                            .arg(expected.width)
                            .arg(expected.height),
                        QStringLiteral("The clip's size is not the crop's"));
    if (!clip.index_first)
        return unusable(QStringLiteral("만든 영상의 색인이 파일 앞에 없어 저장하지 않았습니다."),
                        QStringLiteral("The clip's index is not at its front"));

    QStringList how;      // Korean: what differs and why
    QStringList log_what; // English
    // The picture lasts to its last frame's end; the muxer can only guess that frame's length, the
    // source's index knows it.
    const qint64 picture_us = clip.last_frame_start_us + expected.last_frame_us;
    // A last frame that starts at 1966667 us and lasts 33333 us gives 2000000 us.
    verdict.length_us = picture_us;
    const QString holds = clip_contents_text(clip.frames, picture_us);
    // Without the whole index the span's frames are only counted from the rate, which a variable
    // rate belies: then only the time is told.
    const QString span_holds = expected.frames_exact
                                   ? clip_contents_text(expected.frames, expected.span_us)
                                   : clip_time_text(expected.span_us);
    // A negative video_ends_us switches this off. Half a frame is allowed for rounding: in a span
    // of 2000000 us with frames of 40000 us, an end at 1990000 us is not early, one at 1960000 us
    // is.
    const bool video_ends_early
        = expected.video_ends_us >= 0
          && expected.video_ends_us < expected.span_us - expected.frame_us / 2;
    // How far picture and sound may end apart: sound comes in whole AAC frames, so one frame and a
    // millisecond, 22333 us at 48000 Hz.
    const qint64 slack = aac_frame_us(clip.audio_rate) + 1000;
    // Frames missing from the span; without the whole index, a picture more than a frame short of
    // the span counts as missing some.
    const int missing = expected.frames_exact
                            ? expected.frames - clip.frames
                            : (picture_us + expected.frame_us < expected.span_us ? 2 : 0);
    if (video_ends_early) {
        QString text = QStringLiteral("원본의 영상이 구간의 %1 지점에서 끝나, 구간 %2 중 그림은 "
                                      "%3만 담겼습니다.")
                           .arg(clip_time_text(expected.video_ends_us),
                                clip_time_text(expected.span_us),
                                holds);
        // The remark about the sound is added only when it reaches the end of the span within the
        // slack.
        if (clip.audio_us >= expected.span_us - slack)
            text += QStringLiteral(" 소리는 구간 끝까지 이어집니다.");
        text += QStringLiteral(" 원본의 영상이 소리보다 짧거나, 파일이 도중에 끝나거나 손상되어 "
                               "있습니다.");
        how << text;
        log_what << QStringLiteral("the source's picture ends %1 us into the span")
                        .arg(expected.video_ends_us);
    }
    // The last frame before a source's own end may be cut off with it.
    const int allowed = video_ends_early || !expected.frames_exact ? 1 : 0;
    // With the whole index and no early end a single missing frame is reported; otherwise one is
    // tolerated. The 2 that stands for a picture that is too short without the index exceeds
    // either limit.
    if (missing > allowed) {
        how << QStringLiteral("구간의 %1 중 %2만 내보냈습니다. 원본 파일이 도중에 끝나거나 "
                              "손상되어 나머지 프레임을 읽을 수 없었습니다.")
                   .arg(span_holds, holds);
        log_what << QStringLiteral("%1 frames where the span holds %2")
                        .arg(clip.frames)
                        .arg(expected.frames);
    } else if (missing < 0 && expected.frames_exact) {
        // More frames than the span holds can only be claimed against an exact count.
        how << QStringLiteral("구간은 %1인데 만든 영상에는 %2이 있습니다. 원본의 시간 정보가 "
                              "손상되어 있을 수 있습니다.")
                   .arg(span_holds, holds);
        log_what << QStringLiteral("%1 frames where the span holds %2")
                        .arg(clip.frames)
                        .arg(expected.frames);
    }
    // The two lengths are compared only when nothing above already explains a short picture, so
    // one cause is not reported twice. A picture of 2000000 us with sound of 2010000 us passes at
    // 48000 Hz; sound of 2030000 us is reported.
    if (expected.audio && expected.audio_covers_span && clip.audio_us > 0 && !video_ends_early
        && missing <= allowed) {
        const qint64 gap = clip.audio_us - picture_us;
        if (gap > slack) {
            how << QStringLiteral("그림(%1)이 소리(%2)보다 먼저 끝납니다. 원본의 영상이 손상되어 "
                                  "있을 수 있습니다.")
                       .arg(clip_time_text(picture_us), clip_time_text(clip.audio_us));
            log_what
                << QStringLiteral("picture %1 us, sound %2 us").arg(picture_us).arg(clip.audio_us);
        } else if (-gap > slack) {
            how << QStringLiteral("소리(%1)가 그림(%2)보다 먼저 끝납니다. 원본의 소리가 손상되어 "
                                  "있을 수 있습니다.")
                       .arg(clip_time_text(clip.audio_us), clip_time_text(picture_us));
            log_what
                << QStringLiteral("sound %1 us, picture %2 us").arg(clip.audio_us).arg(picture_us);
        }
    }
    QStringList scores;
    // Scores one end of the clip against the source. If either picture is missing it returns
    // without a remark, so a picture that could not be decoded is not told as a difference.
    const auto compare = [&](const Thumbnail &source,
                             const Thumbnail(&neighbours)[2],
                             const Thumbnail &made,
                             const char *end,
                             const QString &korean) {
        if (source.is_empty() || made.is_empty())
            return;
        const double score = thumbnail_psnr(source, made, expected.levels_free);
        bool right = score >= SAME_PICTURE_PSNR_DB;
        QString scored
            = QStringLiteral("%1 picture %2 dB").arg(QLatin1String(end)).arg(score, 0, 'f', 1);
        if (expected.levels_free) {
            // With free levels a fixed limit says less, so the neighbours serve as a yardstick:
            // the picture must reach the floor and be no more than 0.5 dB worse than the better
            // neighbour. Above the floor, 24.0 dB passes against a neighbour at 24.4 and fails
            // against one at 25.0. Without neighbours the floor alone decides.
            double nearest = 0.0;
            for (const Thumbnail &neighbour : neighbours)
                if (!neighbour.is_empty())
                    nearest = std::max(nearest, thumbnail_psnr(neighbour, made, true));
            right = score >= TONE_MAPPED_FLOOR_DB && score + 0.5 >= nearest;
            scored += QStringLiteral(" (its neighbours %1 dB)").arg(nearest, 0, 'f', 1);
        }
        // Kept for matching pictures too, so the log shows how close each comparison was.
        scores << scored;
        if (right)
            return;
        how << korean;
        log_what << QStringLiteral("%1 picture is not the source's").arg(QLatin1String(end));
    };
    compare(expected.first,
            expected.first_neighbours,
            clip.first,
            "first",
            QStringLiteral("첫 화면이 원본의 시작점 화면과 다릅니다. 원본 파일이 손상되어 있을 수 "
                           "있습니다."));
    // With a frame missing or too many, the clip's last picture belongs to another moment than the
    // source's, and the comparison would only repeat that finding.
    if (missing == 0)
        compare(expected.last,
                expected.last_neighbours,
                clip.last,
                "last",
                QStringLiteral("마지막 화면이 원본의 끝점 앞 화면과 다릅니다. 원본 파일이 손상되어 "
                               "있을 수 있습니다."));
    if (!scores.isEmpty())
        verdict.log_scores = scores.join(QStringLiteral(", "));
    if (how.isEmpty()) {
        verdict.log = found + QStringLiteral("; ") + verdict.log_scores;
        return verdict;
    }
    // The message starts with what the clip holds, followed by one line for each difference.
    verdict.kind = ClipVerdict::Kind::Differs;
    verdict.message = QStringLiteral("만든 영상: %1\n").arg(holds) + how.join(QLatin1Char('\n'));
    verdict.log = log_what.join(QStringLiteral("; ")) + QStringLiteral("; ") + found
                  + QStringLiteral("; ") + wanted + QStringLiteral("; ") + verdict.log_scores;
    return verdict;
}

namespace {

// Yields a video stream's frames in the order shown, from a seek on.
class FrameReader
{
public:
    // Opens the file and picks its video stream; a failure is left in `error` and not thrown. The
    // order of calls is fixed: ok() must be true before seek(), and seek() must succeed before
    // next(), since it is what creates the decoder.
    FrameReader(const QString &path, const std::atomic<bool> *cancelled)
    {
        watch.cancelled = cancelled;
        // Both are made by their member initializers, which have run before this body starts.
        if (!packet || !frame) {
            error = QStringLiteral("out of memory");
            return;
        }
        int code = 0;
        format = open_input(path, watch, &code);
        if (!format) {
            error = QStringLiteral("cannot open %1: %2").arg(path, av_error_text(code));
            return;
        }
        if (avformat_find_stream_info(format.get(), nullptr) < 0) {
            error = QStringLiteral("cannot read the streams of %1").arg(path);
            return;
        }
        video = first_stream_of(format.get(), AVMEDIA_TYPE_VIDEO);
        if (video < 0) {
            error = QStringLiteral("no video in %1").arg(path);
            return;
        }
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (int(i) != video)
                format->streams[i]->discard = AVDISCARD_ALL;
        time_base = format->streams[video]->time_base;
    }
    // Stays false after a failure, as no method clears `error`.
    bool ok() const { return error.isEmpty(); }

    bool seek(qint64 us)
    {
        // A new decoder for each seek: no frame from the old position can come out, and one that
        // was drained would take no more packets.
        decoder = open_decoder(format->streams[video]);
        if (!decoder) {
            error = QStringLiteral("no decoder");
            return false;
        }
        draining = false;
        const int64_t ts = av_rescale_q(us, MICROSECONDS, time_base);
        if (av_seek_frame(format.get(), video, ts, AVSEEK_FLAG_BACKWARD) < 0
            && av_seek_frame(format.get(), video, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) {
            error = QStringLiteral("cannot seek to %1 us").arg(us);
            return false;
        }
        return true;
    }

    // The next frame (its time in *us), or null at the end or on an error.
    AVFrame *next(qint64 *us)
    {
        // The frame handed out belongs to the reader and is valid until the following call, which
        // releases it here.
        av_frame_unref(frame.get());
        for (;;) {
            int rc = avcodec_receive_frame(decoder.get(), frame.get());
            if (rc == 0) {
                // Unlike in decode_until, a damaged frame is an error: the pixels are to be
                // compared, and a patched-up picture would prove nothing.
                if (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT)) {
                    error = QStringLiteral("a frame decoded with errors");
                    return nullptr;
                }
                *us = frame_time_us(frame.get(), time_base);
                return frame.get();
            }
            // A plain end returns null and leaves `error` empty; that is how the caller tells it
            // from a failed decode.
            if (rc != AVERROR(EAGAIN) || draining) {
                if (rc != AVERROR_EOF && rc != AVERROR(EAGAIN))
                    error = QStringLiteral("decoding failed: ") + av_error_text(rc);
                return nullptr;
            }
            // A cancel seen here sets `error`, so it does not look like the end of the stream.
            if (watch.cancelled && watch.cancelled->load()) {
                error = QStringLiteral("stopped");
                return nullptr;
            }
            rc = av_read_frame(format.get(), packet.get());
            if (rc < 0) {
                // From here the decoder is only emptied; the null packet must be sent once, and
                // the flag keeps the loop from reading again.
                draining = true;
                rc = avcodec_send_packet(decoder.get(), nullptr);
                if (rc < 0) {
                    error = QStringLiteral("decoding failed: ") + av_error_text(rc);
                    return nullptr;
                }
                continue;
            }
            watch.since_progress.restart();
            if (packet->stream_index == video) {
                rc = avcodec_send_packet(decoder.get(), packet.get());
                if (rc < 0 && rc != AVERROR(EAGAIN)) {
                    error = QStringLiteral("a packet did not decode: ") + av_error_text(rc);
                    av_packet_unref(packet.get());
                    return nullptr;
                }
            }
            av_packet_unref(packet.get());
        }
    }

    // Read directly by check_seams, which looks here after each null frame.
    QString error;

private:
    // Stands before `format` so that it is destroyed after it. The open file holds this member's
    // address, so a reader must not be moved.
    Watch watch;
    FormatPtr format;
    int video = -1;
    AVRational time_base{1, 1};
    CodecPtr decoder;
    PacketPtr packet{av_packet_alloc()};
    FramePtr frame{av_frame_alloc()};
    bool draining = false;
};

// Whether two frames match byte for byte in their visible pixels. Different sizes or formats count
// as different, even where the pictures would look alike.
bool same_pixels(const AVFrame *a, const AVFrame *b)
{
    if (a->width != b->width || a->height != b->height || a->format != b->format)
        return false;
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(AVPixelFormat(a->format));
    if (!desc)
        return false;
    // Goes on to the first plane that is absent, so grey, planar and interleaved chroma formats
    // are all covered.
    for (int plane = 0; plane < 4 && a->data[plane]; ++plane) {
        const bool chroma = plane == 1 || plane == 2;
        // Chroma rows are rounded up: with 4:2:0 a height of 1080 has 540 of them and 1081 has
        // 541.
        const int rows = chroma ? AV_CEIL_RSHIFT(a->height, desc->log2_chroma_h) : a->height;
        // The bytes a row really uses. The padding up to linesize is left out, as it may differ
        // between equal pictures.
        const int bytes = av_image_get_linesize(AVPixelFormat(a->format), a->width, plane);
        for (int y = 0; y < rows; ++y)
            if (!std::equal(a->data[plane] + qsizetype(y) * a->linesize[plane],
                            a->data[plane] + qsizetype(y) * a->linesize[plane] + bytes,
                            b->data[plane] + qsizetype(y) * b->linesize[plane]))
                return false;
    }
    return true;
}

// The likeness of two frames by their brightness. The formats may differ, since both are brought
// to 8-bit grey first; unequal sizes or a failed conversion score 0.
double luma_psnr(const AVFrame *a, const AVFrame *b)
{
    if (a->width != b->width || a->height != b->height)
        return 0.0;
    const QByteArray first = grey_of(a);
    const QByteArray second = grey_of(b);
    if (first.isEmpty() || first.size() != second.size())
        return 0.0;
    return levels_psnr(first, second);
}

} // namespace

// Walks the source and the clip in step through each stretch and stops at the first mismatch. Both
// must show the same number of frames at the same times; copied frames must be identical, the
// others must reach SEAM_PSNR_DB. All times are compared on the source's clock, which the clip's
// reach by adding clip_origin_us.
SeamVerdict check_seams(const SeamPlan &plan, const std::atomic<bool> *cancelled)
{
    SeamVerdict verdict;
    QStringList notes;
    const auto fail = [&](const QString &why) {
        verdict.proven = false;
        verdict.log = why
                      + QStringLiteral(" (%1 frames compared, %2 copied)")
                            .arg(verdict.compared)
                            .arg(verdict.copied);
        return verdict;
    };
    FrameReader source(plan.source, cancelled);
    if (!source.ok())
        return fail(source.error);
    FrameReader clip(plan.clip, cancelled);
    if (!clip.ok())
        return fail(clip.error);
    // The tolerance when times are matched: 16666 us for frames of 33333 us. It is at least 1,
    // since with 0 even two equal times would fail the test below.
    const qint64 half = std::max<qint64>(1, plan.frame_us / 2);
    for (const SeamStretch &stretch : plan.stretches) {
        // The second seek is not tried when the first fails, so one of the two texts is empty and
        // joining them gives the one that counts.
        if (!source.seek(stretch.source_seek_us)
            || !clip.seek(stretch.from_us - plan.clip_origin_us))
            return fail(source.error + clip.error);
        // The reader's next frame inside the stretch, its time moved by `offset`. With 1000000 to
        // 1100000 us and half of 16666, times from 983334 up to but not including 1083334 belong
        // to it, so rounding does not push a border frame to the wrong side. Earlier frames,
        // decoded on the way from the seek, are passed over. Null means the stretch is done or an
        // error occurred; the caller must look at `error`.
        const auto next_in = [&](FrameReader &reader, qint64 offset, qint64 *us) -> AVFrame * {
            for (;;) {
                AVFrame *frame = reader.next(us);
                if (!frame)
                    return nullptr;
                const qint64 at = *us + offset;
                if (at >= stretch.to_us - half)
                    return nullptr;
                if (at >= stretch.from_us - half) {
                    *us = at;
                    return frame;
                }
            }
        };
        int frames = 0;
        for (;;) {
            qint64 source_us = 0;
            qint64 clip_us = 0;
            // Each reader has a frame of its own, so both pictures stay valid side by side until
            // the next round.
            AVFrame *theirs = next_in(source, 0, &source_us);
            // Must come before the null is taken for the end of the stretch, or a failed decode
            // could pass as a match.
            if (!source.error.isEmpty())
                return fail(QStringLiteral("the source: ") + source.error);
            AVFrame *ours = next_in(clip, plan.clip_origin_us, &clip_us);
            if (!clip.error.isEmpty())
                return fail(QStringLiteral("the clip at %1 us: %2")
                                .arg(clip_us - plan.clip_origin_us)
                                .arg(clip.error));
            if (!theirs && !ours)
                break;
            // One side ended first; the frame in hand on the other side is added to its count.
            if (!theirs || !ours)
                return fail(QStringLiteral("the clip holds %1 frames in %2..%3 us where the "
                                           "source holds %4")
                                .arg(frames + (ours ? 1 : 0))
                                .arg(stretch.from_us)
                                .arg(stretch.to_us)
                                .arg(frames + (theirs ? 1 : 0)));
            // Compared before the pixels, so a dropped or shifted frame is reported as such and
            // not as a bad picture.
            if (std::llabs(source_us - clip_us) >= half)
                return fail(QStringLiteral("the clip's frame at %1 us stands where the source's "
                                           "is at %2 us")
                                .arg(clip_us)
                                .arg(source_us));
            ++frames;
            ++verdict.compared;
            // The copied range is moved by half a frame like the stretch borders, so a frame whose
            // time is rounded slightly below copied_from_us still counts as copied.
            if (source_us >= plan.copied_from_us - half && source_us < plan.copied_to_us - half) {
                ++verdict.copied;
                if (!same_pixels(theirs, ours))
                    return fail(QStringLiteral("the copied frame at %1 us differs from the "
                                               "source's")
                                    .arg(source_us));
            } else {
                const double score = luma_psnr(theirs, ours);
                verdict.lowest_psnr_db = std::min(verdict.lowest_psnr_db, score);
                // Re-encoding changes pixels, so these frames are held to a likeness and not to
                // equality.
                if (score < SEAM_PSNR_DB)
                    return fail(QStringLiteral("the re-encoded frame at %1 us scores %2 dB")
                                    .arg(source_us)
                                    .arg(score, 0, 'f', 1));
            }
        }
        // Agreement between the two files is not enough: if both gave equally few frames, or none,
        // the loop above would end without complaint. The count from the index catches that.
        if (frames != stretch.frames)
            return fail(QStringLiteral("%1 frames in %2..%3 us where the index holds %4")
                            .arg(frames)
                            .arg(stretch.from_us)
                            .arg(stretch.to_us)
                            .arg(stretch.frames));
    }
    // Set once all stretches have passed; each failure above has returned through `fail`.
    verdict.proven = true;
    verdict.log = QStringLiteral("seams proven: %1 frames compared, %2 copied bit for bit, the "
                                 "re-encoded at least %3 dB")
                      .arg(verdict.compared)
                      .arg(verdict.copied)
                      .arg(verdict.lowest_psnr_db, 0, 'f', 1);
    return verdict;
}
