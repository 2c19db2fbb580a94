// Plays 10 s of a generated 1080p30 H.264 file in the main window and compares the player's
// progress with the wall clock; also counts position reports and frames reaching the video item.
#include "shell/video_cut_app.h"
#include "test_main.h"
#include "test_videos.h"
#include "view/video_surface.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int PLAY_MS = 10000;

// Runs the event loop until predicate holds or the timeout passes.
template<typename Predicate> bool run_until(Predicate predicate, int timeout_ms)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (predicate() || clock.elapsed() > timeout_ms)
            loop.quit();
    });
    poll.start(10);
    if (!predicate())
        loop.exec();
    return predicate();
}

void run_for(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    prepare_test_process();
    QApplication app(argc, argv);

    test_videos::Spec spec;
    spec.name = QStringLiteral("bench_1080p30.mp4");
    spec.width = 1920;
    spec.height = 1080;
    spec.seconds = 14.0;
    // A typical camera-like stream: B-frames and CABAC, not the test fixtures' ultrafast.
    spec.extra_video_args = {QStringLiteral("-preset"),
                             QStringLiteral("fast"),
                             QStringLiteral("-profile:v"),
                             QStringLiteral("high")};
    std::printf("making %s ...\n", qPrintable(spec.name));
    std::fflush(stdout);
    const QString path = test_videos::make(spec);
    if (path.isEmpty()) {
        std::fprintf(stderr, "could not make the test video\n");
        return 1;
    }

    VideoCutApp window;
    window.show();
    QMediaPlayer *player = window.mediaPlayer;

    bool primed = false;
    bool saw_playing = false;
    QObject::connect(
        player, &QMediaPlayer::playbackStateChanged, &window, [&](QMediaPlayer::PlaybackState s) {
            if (s == QMediaPlayer::PlayingState)
                saw_playing = true;
            else if (saw_playing && s == QMediaPlayer::PausedState)
                QTimer::singleShot(300, &window, [&] { primed = true; });
        });
    window.load_video(path);
    if (!run_until([&] { return primed && window.duration > 0; }, 60000)) {
        std::fprintf(stderr, "the priming did not finish\n");
        return 1;
    }

    QElapsedTimer clock;
    std::vector<qint64> report_times;
    std::vector<qint64> frame_starts;
    qint64 frames = 0;
    bool measuring = false;
    QObject::connect(player, &QMediaPlayer::positionChanged, &window, [&](qint64) {
        if (measuring)
            report_times.push_back(clock.elapsed());
    });
    QObject::connect(window.videoItem->videoSink(),
                     &QVideoSink::videoFrameChanged,
                     &window,
                     [&](const QVideoFrame &frame) {
                         if (!measuring)
                             return;
                         ++frames;
                         frame_starts.push_back(frame.startTime());
                     });

    window.play_video();
    if (!run_until([&] { return player->playbackState() == QMediaPlayer::PlayingState; }, 30000)) {
        std::fprintf(stderr, "playback did not start\n");
        return 1;
    }
    // Let the pipeline settle for a moment, then measure.
    run_for(500);
    const qint64 position_start = player->position();
    clock.start();
    measuring = true;
    run_for(PLAY_MS);
    measuring = false;
    const qint64 wall = clock.elapsed();
    const qint64 position_end = player->position();
    window.play_video();

    const qint64 advance = position_end - position_start;
    std::printf("wall clock          %lld ms\n", static_cast<long long>(wall));
    std::printf("position advance    %lld ms (%.3f of real time)\n",
                static_cast<long long>(advance),
                double(advance) / double(wall));
    std::printf("position reports    %zu (%.1f per second)\n",
                report_times.size(),
                report_times.size() * 1000.0 / double(wall));
    if (report_times.size() > 1) {
        std::vector<qint64> gaps;
        for (size_t i = 1; i < report_times.size(); ++i)
            gaps.push_back(report_times[i] - report_times[i - 1]);
        std::sort(gaps.begin(), gaps.end());
        std::printf("report interval     median %lld ms, max %lld ms\n",
                    static_cast<long long>(gaps[gaps.size() / 2]),
                    static_cast<long long>(gaps.back()));
    }
    qint64 skipped = 0;
    for (size_t i = 1; i < frame_starts.size(); ++i) {
        const qint64 delta = frame_starts[i] - frame_starts[i - 1];
        if (delta > 50000) // more than 1.5 frames at 30 per second
            skipped += delta / 33333 - 1;
    }
    std::printf("frames to the item  %lld (%.1f per second), about %lld skipped\n",
                static_cast<long long>(frames),
                frames * 1000.0 / double(wall),
                static_cast<long long>(skipped));
    return 0;
}
