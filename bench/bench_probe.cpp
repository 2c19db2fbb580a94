// How long the in-process read of a video file takes (header, and header with frame index).
#include "app/startup.h"
#include "media/media_probe.h"
#include "shell/video_cut_app.h"
#include "test_videos.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Median and worst of `runs` timings of `work`, in milliseconds.
void report(const char *what, int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("%-40s median %7.1f ms   worst %7.1f ms   (%d runs)\n",
                what,
                times[times.size() / 2],
                times.back(),
                runs);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    prepare_web_engine();
    QApplication app(argc, argv);

    const QString basic = test_videos::basic();
    const QString odd = test_videos::odd_size();
    const QString long_video = test_videos::long_video();
    const QString broken = test_videos::broken();
    if (basic.isEmpty() || odd.isEmpty() || long_video.isEmpty())
        return 1;

    report("probe 640x360, 3 s", 20, [&] { probe_media(basic); });
    report("probe 1001x563 4:4:4, 2 s", 20, [&] { probe_media(odd); });
    report("probe 640x360, 60 s", 20, [&] { probe_media(long_video); });
    MediaReadOptions indexed;
    indexed.frame_index = true;
    report("read with frame index, 640x360, 3 s", 20, [&] { read_media(basic, indexed); });
    report("read with frame index, 640x360, 60 s", 10, [&] { read_media(long_video, indexed); });
    report("probe of a file that is no video", 20, [&] {
        try {
            probe_media(broken);
        } catch (const std::exception &) {
        }
    });

    VideoCutApp window;
    window.show();
    QCoreApplication::processEvents();
    report("load_video 640x360 (the call itself)", 10, [&] {
        window.load_video(basic);
        QCoreApplication::processEvents();
    });
    return 0;
}
