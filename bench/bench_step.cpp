// Frame-step latency on long key-frame intervals at 1080p: the time from a step key to the new
// frame on screen, for the player seeking on its own and for the window's paused steps; and a
// held key (steps every 33 ms for 2 s): frames shown while held, and what follows the release.
#include "shell/video_cut_app.h"
#include "test_main.h"
#include "test_videos.h"
#include "view/still_frame_view.h"
#include "view/video_container.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int STEPS = 30;

template<typename Predicate> bool run_until(Predicate predicate, int timeout_ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!predicate() && clock.elapsed() < timeout_ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return predicate();
}

void run_for(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Counts the pictures that reach the screen: the still view's paints and the player's frames.
struct ShownCounter : QObject
{
    int shown = 0;
    QElapsedTimer clock;
    qint64 last_ms = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++shown;
            last_ms = clock.elapsed();
        }
        return QObject::eventFilter(watched, event);
    }
};

void print_figures(const char *what, std::vector<double> ms)
{
    if (ms.empty()) {
        std::printf("%-44s no figures\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf("%-44s median %7.1f ms  worst %7.1f ms  first %s  (n=%zu)\n",
                what,
                median,
                ms.back(),
                "excluded",
                ms.size());
}

QString make_source(int gop)
{
    test_videos::Spec spec;
    spec.name = QStringLiteral("bench_step_1080p_g%1.mp4").arg(gop);
    spec.width = 1920;
    spec.height = 1080;
    spec.seconds = 30.0;
    spec.audio = false;
    spec.extra_video_args = {QStringLiteral("-preset"),
                             QStringLiteral("fast"),
                             QStringLiteral("-g"),
                             QString::number(gop),
                             QStringLiteral("-keyint_min"),
                             QString::number(gop),
                             QStringLiteral("-sc_threshold"),
                             QStringLiteral("0")};
    return test_videos::make(spec);
}

// The player seeking on its own, paused, one frame at a time.
std::vector<double> player_steps(VideoCutApp &window, qint64 from_ms, int direction)
{
    QMediaPlayer *player = window.mediaPlayer;
    QVideoSink *sink = player->videoSink();
    int frames = 0;
    const auto connection
        = QObject::connect(sink, &QVideoSink::videoFrameChanged, sink, [&] { ++frames; });
    std::vector<double> ms;
    qint64 position = from_ms;
    for (int i = 0; i <= STEPS / 3; ++i) {
        position += direction * 34;
        const int before = frames;
        QElapsedTimer clock;
        clock.start();
        player->setPosition(position);
        run_until([&] { return frames > before; }, 20000);
        if (i > 0)
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    QObject::disconnect(connection);
    return ms;
}

// The window's steps, key by key, each waiting for its picture.
std::vector<double> window_steps(VideoCutApp &window, ShownCounter &counter, int direction)
{
    std::vector<double> ms;
    for (int i = 0; i <= STEPS; ++i) {
        const int before = counter.shown;
        const qint64 start = counter.clock.nsecsElapsed();
        QTest::keyClick(&window, direction > 0 ? Qt::Key_4 : Qt::Key_3);
        run_until([&] { return counter.shown > before; }, 20000);
        if (i > 0)
            ms.push_back(double(counter.clock.nsecsElapsed() - start) / 1e6);
        // Let the player's own seek catch up, as between a user's separate key presses.
        run_for(150);
    }
    return ms;
}

void held_key(VideoCutApp &window, ShownCounter &counter, int direction)
{
    const int before = counter.shown;
    QElapsedTimer clock;
    clock.start();
    int presses = 0;
    while (clock.elapsed() < 2000) {
        QTest::keyClick(&window, direction > 0 ? Qt::Key_4 : Qt::Key_3);
        ++presses;
        run_for(33);
    }
    const qint64 released = counter.clock.elapsed();
    const int at_release = counter.shown;
    run_for(3000);
    std::printf("held %s key 2 s: %d presses, %d pictures while held, %d after release, the last "
                "%lld ms after release\n",
                direction > 0 ? "next" : "prev",
                presses,
                at_release - before,
                counter.shown - at_release,
                (long long)std::max<qint64>(0, counter.last_ms - released));
}

} // namespace

int main(int argc, char **argv)
{
    prepare_test_process();
    QApplication app(argc, argv);
    for (int gop : {250, 600}) {
        const QString path = make_source(gop);
        if (path.isEmpty())
            return 1;
        auto window = make_active_window();
        if (!window)
            return 1;
        window->load_video(path);
        if (!run_until(
                [&] {
                    return window->duration > 0 && !window->media_info.frame_times_us.isEmpty()
                           && window->mediaPlayer->playbackState() == QMediaPlayer::PausedState;
                },
                60000))
            return 1;
        run_for(500);
        std::printf("1080p30, key frame every %d frames (%s)\n", gop, qPrintable(path));

        // From 12 s: 110 and 240 frames after the last key frame.
        const qint64 from = 12000;
        const std::vector<double> player_forward = player_steps(*window, from, +1);
        const std::vector<double> player_back = player_steps(*window, from + 500, -1);
        print_figures("  player seeks, step forward", player_forward);
        print_figures("  player seeks, step back", player_back);

        window->mediaPlayer->setPosition(from);
        run_for(2000);
        ShownCounter counter;
        counter.clock.start();
        window->videoContainer->show_still_frame(QImage(16, 9, QImage::Format_RGB32));
        window->videoContainer->clear_still_frame();
        window->videoContainer->still_frame->installEventFilter(&counter);
        print_figures("  window steps, forward", window_steps(*window, counter, +1));
        print_figures("  window steps, back", window_steps(*window, counter, -1));
        held_key(*window, counter, +1);
        held_key(*window, counter, -1);
    }
    return 0;
}
