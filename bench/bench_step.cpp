// Frame-step and seek latency on a 1080p30 file with a key frame every 250 frames: the time from
// a step or a seek to its frame on screen (the playhead at rest and a new picture painted), as
// median and worst, and the first step after a seek on its own.
//   bench_step [steps]
#include "bench_support.h"
#include "media/mpv_player.h"
#include "media/playhead.h"
#include "media/timeline_map.h"
#include "shell/video_cut_app.h"
#include "test_main.h"
#include "test_videos.h"
#include "view/video_surface.h"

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
    const quint64 painted = window.videoItem->painted_frames;
    QElapsedTimer clock;
    clock.start();
    action();
    bench::run_until([&] { return !window.playhead->is_picture_pending(); }, 30000);
    const double shown = clock.nsecsElapsed() / 1e6;
    bench::run_until(
        [&] { return !window.playhead->is_busy() && window.videoItem->painted_frames > painted; },
        30000);
    if (player_ms)
        player_ms->push_back(clock.nsecsElapsed() / 1e6);
    return shown;
}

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
                return !window.media_info.frame_times_us.isEmpty() && !window.playhead->is_busy()
                       && window.videoItem->painted_frames > 0;
            },
            60000))
        return 1;

    std::vector<double> seeks, first_steps, forward, back, player;
    const qint64 length = window.duration;
    for (int round = 0; round < steps; ++round) {
        // A seek deep into a group of frames, then steps from there.
        const qint64 target = length * (2 * round + 1) / (2 * steps + 1) + 5000 % length;
        seeks.push_back(time_to_picture(
            window, [&] { window.seek_to(target % length); }, &player));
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
    return 0;
}
