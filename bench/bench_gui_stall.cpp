// The longest time the GUI thread does not get back to its event loop while a video loads and
// while save_cut starts its export: a 1 ms timer records the gaps between its ticks.
#include "test_main.h"
#include "test_videos.h"
#include "window/export_controller.h"
#include "window/video_cut_app.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Ticks every millisecond and keeps the longest gap since the last reset.
class GapRecorder
{
public:
    GapRecorder()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longest = std::max(longest, clock.nsecsElapsed() - last);
            last = clock.nsecsElapsed();
        });
        clock.start();
        timer.start();
    }
    void reset()
    {
        last = clock.nsecsElapsed();
        longest = 0;
    }
    // The longest gap so far, the one still open included.
    double longest_ms() const
    {
        return double(std::max(longest, clock.nsecsElapsed() - last)) / 1e6;
    }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
};

// Runs the event loop until done() or the deadline.
bool spin_until(const std::function<bool()> &done, int timeout_ms)
{
    QDeadlineTimer deadline(timeout_ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Keeps the event loop running for ms (later deliveries of a load land in this time).
void spin_for(int ms)
{
    QElapsedTimer timer;
    timer.start();
    spin_until([&] { return timer.elapsed() >= ms; }, ms + 1000);
}

void report(const char *what, std::vector<double> gaps)
{
    std::sort(gaps.begin(), gaps.end());
    std::printf("%-52s median %7.1f ms   worst %7.1f ms   (%zu runs)\n",
                what,
                gaps[gaps.size() / 2],
                gaps.back(),
                gaps.size());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    prepare_test_process();
    QApplication app(argc, argv);
    const QString basic = test_videos::basic();
    const QString long_video = test_videos::long_video();
    if (basic.isEmpty() || long_video.isEmpty())
        return 1;

    VideoCutApp window;
    window.show();
    spin_for(2000); // the banner and the window settle first
    GapRecorder gaps;

    for (const auto &[name, path] : {std::pair<const char *, QString>("3 s", basic),
                                     std::pair<const char *, QString>("60 s", long_video)}) {
        std::vector<double> load_gaps;
        for (int run = 0; run < 8; ++run) {
            gaps.reset();
            window.load_video(path);
            spin_until([&] { return window.duration > 0; }, 30000);
            spin_for(800); // the frame index and the priming arrive meanwhile
            load_gaps.push_back(gaps.longest_ms());
        }
        report(
            qPrintable(
                QStringLiteral("load_video, 640x360 %1: longest stall").arg(QLatin1String(name))),
            load_gaps);
    }

    QTemporaryDir dir;
    std::vector<double> save_gaps;
    for (int run = 0; run < 5; ++run) {
        window.load_video(long_video);
        spin_until([&] { return window.duration > 0 && window.end_time > 0; }, 30000);
        spin_for(1000);
        window.start_time = 20000;
        window.end_time = 21000;
        const QString target = QDir(dir.path()).filePath(QStringLiteral("cut%1.mp4").arg(run));
        window.exporter()->ask_export_path = [target] {
            return target;
        };
        gaps.reset();
        window.save_cut();
        // Until the export runs (its dialog is up), then until it ends.
        spin_until([&] { return window.exporter()->export_running(); }, 30000);
        spin_until([&] { return !window.exporter()->export_running(); }, 120000);
        save_gaps.push_back(gaps.longest_ms());
        spin_for(300);
    }
    report("save_cut of 1 s from a 60 s file: longest stall", save_gaps);
    return 0;
}
