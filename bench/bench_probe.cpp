// How long the in-process read of a video file takes (header, and header with frame index).
#include "app/startup.h"
#include "bench_support.h"
#include "media/media_probe.h"
#include "test_videos.h"
#include "window/video_cut_app.h"

#include <QApplication>

// Times the media readers directly on generated clips of different length and format, then the
// window's own load call. The clips are made before the first timing, so generating them is not
// counted. Nothing is compared with a limit; the figures are only printed.
int main(int argc, char **argv)
{
    // The platform is chosen when QApplication is constructed, so the variable has to be set
    // before that.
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

    bench::report_timings("probe 640x360, 3 s", 20, [&] { probe_media(basic); });
    bench::report_timings("probe 1001x563 4:4:4, 2 s", 20, [&] { probe_media(odd); });
    bench::report_timings("probe 640x360, 60 s", 20, [&] { probe_media(long_video); });
    MediaReadOptions indexed;
    indexed.frame_index = true;
    bench::report_timings(
        "read with frame index, 640x360, 3 s", 20, [&] { read_media(basic, indexed); });
    bench::report_timings(
        "read with frame index, 640x360, 60 s", 10, [&] { read_media(long_video, indexed); });
    // The exception is caught inside the timed work, so its cost is counted; report_timings does
    // not catch it, and it would end the program.
    bench::report_timings("probe of a file that is no video", 20, [&] {
        try {
            probe_media(broken);
        } catch (const std::exception &) {
        }
    });

    VideoCutApp window;
    window.show();
    QCoreApplication::processEvents();
    // Covers the call and one pass over the pending events, without waiting for the load to
    // finish.
    bench::report_timings("load_video 640x360 (the call itself)", 10, [&] {
        window.load_video(basic);
        QCoreApplication::processEvents();
    });
    return 0;
}
