// Frame-step and seek latency on a 1080p30 file with a key frame every 250 frames: the time from
// a step or a seek to its frame on screen (the playhead at rest and a new picture painted), as
// median and worst, and the first step after a seek on its own. Each seek beside FFmpeg's own
// decoder (libavcodec, threads as the player has them, on the same cores) going from the key frame
// before the seek's frame to that frame, and the ratio of the two.
//   bench_step [steps]
#include "bench_support.h"
#include "core/timeline_map.h"
#include "media/av_handles.h"
#include "media/mpv_player.h"
#include "media/playhead.h"
#include "test_main.h"
#include "test_videos.h"
#include "widgets/video_surface.h"
#include "window/load_session.h"
#include "window/video_cut_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Milliseconds until the picture of the frame on screen is there after `action` (decoded in the
// process or drawn by the player), and until the player shows it itself.
double time_to_picture(VideoCutApp &window,
                       const std::function<void()> &action,
                       std::vector<double> *player_ms = nullptr)
{
    const quint64 painted = window.findChild<VideoSurface *>()->painted_frames;
    QElapsedTimer clock;
    clock.start();
    action();
    bench::run_until([&] { return !window.playhead->is_picture_pending(); }, 30000);
    const double shown = clock.nsecsElapsed() / 1e6;
    bench::run_until(
        [&] {
            return !window.playhead->is_busy()
                   && window.findChild<VideoSurface *>()->painted_frames > painted;
        },
        30000);
    if (player_ms)
        player_ms->push_back(clock.nsecsElapsed() / 1e6);
    return shown;
}

// FFmpeg's decoder alone: the milliseconds from a seek to the key frame before a frame until that
// frame is decoded.
class FfmpegSeek
{
public:
    explicit FfmpegSeek(const QString &path)
    {
        int code = 0;
        format = open_input_file(path, {}, &code);
        if (!format || avformat_find_stream_info(format.get(), nullptr) < 0)
            return;
        stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream < 0)
            return;
        const AVCodecParameters *parameters = format->streams[stream]->codecpar;
        const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
        CodecPtr context(avcodec_alloc_context3(codec));
        if (!context || avcodec_parameters_to_context(context.get(), parameters) < 0)
            return;
        context->thread_count = 0; // as many as the player's decoder takes: one per core
        if (avcodec_open2(context.get(), codec, nullptr) < 0)
            return;
        packet.reset(av_packet_alloc());
        frame.reset(av_frame_alloc());
        if (packet && frame)
            decoder = std::move(context);
    }

    // source_us: the frame's own time stamp. -1 when the frame never came.
    double decode_ms(qint64 source_us)
    {
        if (!decoder)
            return -1;
        const AVRational base = format->streams[stream]->time_base;
        const int64_t target = av_rescale_q(source_us, AVRational{1, 1000000}, base);
        QElapsedTimer clock;
        clock.start();
        if (av_seek_frame(format.get(), stream, target, AVSEEK_FLAG_BACKWARD) < 0)
            return -1;
        avcodec_flush_buffers(decoder.get());
        while (av_read_frame(format.get(), packet.get()) >= 0) {
            const bool ours = packet->stream_index == stream;
            const int sent = ours ? avcodec_send_packet(decoder.get(), packet.get()) : 0;
            av_packet_unref(packet.get());
            if (sent < 0)
                return -1;
            if (!ours)
                continue;
            while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
                // Within a tick of the listed time (the list is rounded to the microsecond).
                const bool reached = frame->best_effort_timestamp >= target - 1;
                av_frame_unref(frame.get());
                if (reached)
                    return clock.nsecsElapsed() / 1e6;
            }
        }
        return -1;
    }

private:
    FormatPtr format;
    CodecPtr decoder;
    PacketPtr packet;
    FramePtr frame;
    int stream = -1;
};

void report(const char *what, std::vector<double> values)
{
    if (values.empty())
        return;
    const double worst = *std::max_element(values.begin(), values.end());
    std::printf("%-34s median %7.1f ms, worst %7.1f ms (%zu)\n",
                what,
                bench::median(values),
                worst,
                values.size());
}

} // namespace

int main(int argc, char **argv)
{
    bench::use_display_or_offscreen();
    prepare_test_process();
    QApplication app(argc, argv);
    const int steps = bench::int_argument(argc, argv, 1, 1, 20);

    test_videos::Spec spec;
    spec.name = QStringLiteral("bench_step_1080p_gop250.mp4");
    spec.width = 1920;
    spec.height = 1080;
    spec.seconds = 30.0;
    spec.extra_video_args = {QStringLiteral("-g"), QStringLiteral("250")};
    const QString path = test_videos::make(spec);
    if (path.isEmpty())
        return 1;

    VideoCutApp window;
    window.resize(1280, 900);
    window.show();
    window.load_video(path);
    if (!bench::run_until(
            [&] {
                return !window.load_session()->media_info().frame_times_us.isEmpty()
                       && !window.playhead->is_busy()
                       && window.findChild<VideoSurface *>()->painted_frames > 0;
            },
            60000))
        return 1;

    std::vector<double> seeks, first_steps, forward, back, player, ffmpeg, ratio, player_ratio;
    FfmpegSeek decoder(path);
    const qint64 length = window.duration;
    for (int round = 0; round < steps; ++round) {
        // A seek deep into a group of frames, then steps from there.
        const qint64 target = length * (2 * round + 1) / (2 * steps + 1) + 5000 % length;
        seeks.push_back(time_to_picture(
            window, [&] { window.seek_to(target % length); }, &player));
        const int index = window.playhead->frame_index();
        if (index >= 0 && index < window.load_session()->media_info().frame_times_us.size()) {
            const double alone
                = decoder.decode_ms(window.load_session()->media_info().frame_times_us[index]);
            if (alone > 0) {
                ffmpeg.push_back(alone);
                ratio.push_back(seeks.back() / alone);
                player_ratio.push_back(player.back() / alone);
            }
        }
        first_steps.push_back(time_to_picture(window, [&] { window.seek_next_frame(); }));
        for (int i = 0; i < 3; ++i)
            forward.push_back(time_to_picture(window, [&] { window.seek_next_frame(); }));
        for (int i = 0; i < 3; ++i)
            back.push_back(time_to_picture(window, [&] { window.seek_prev_frame(); }));
    }
    std::printf("1080p30, key frame every 250 frames, %d rounds\n", steps);
    report("seek to a frame", seeks);
    report("first step after a seek", first_steps);
    report("step forward", forward);
    report("step back", back);
    report("seek, the player's own picture", player);
    report("seek, FFmpeg's decoder alone", ffmpeg);
    std::printf("%-34s median %7.2f, worst %7.2f (target 1.2)\n",
                "seek / FFmpeg",
                bench::median(ratio),
                ratio.empty() ? 0.0 : *std::max_element(ratio.begin(), ratio.end()));
    std::printf("%-34s", "seek / FFmpeg, each");
    for (const double r : ratio)
        std::printf(" %.2f", r);
    std::printf("\n");
    std::printf("%-34s median %7.2f, worst %7.2f\n",
                "player's own picture / FFmpeg",
                bench::median(player_ratio),
                player_ratio.empty() ? 0.0
                                     : *std::max_element(player_ratio.begin(), player_ratio.end()));
    return 0;
}
