// Preview rate: frames painted per second, frames dropped and CPU while the main window plays
// 4K30 H.264, 4K30 HEVC 10-bit, 4K30 HEVC 10-bit PQ (tone-mapped in the preview) and 1080i25
// H.264 (deinterlaced in the preview), pinned to 4 and to 2 cores (taskset), beside FFmpeg alone
// decoding the same file on the same cores (ffmpeg -f null, no filters). Each run is a fresh
// process; the machine is shared, so only figures from one run compare.
//   bench_playback [seconds] [window WxH, default 1280x900]
#include "bench_support.h"
#include "media/mpv_player.h"
#include "media/playhead.h"
#include "test_main.h"
#include "test_videos.h"
#include "widgets/video_surface.h"
#include "window/video_cut_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>
#include <cstring>

namespace {

// Compares the window's playback with a bare FFmpeg decode by running one executable in two roles.
// The parent makes each clip, then for each core set times FFmpeg and starts itself again under
// the same taskset pinning, so the two never compete for the cores. The child loads and plays the
// clip in a real main window, samples running counters before and after a fixed stretch, and
// prints one result line. That text line is the only thing passed back, and the parent takes the
// last line of the child's output.
const char CHILD_FLAG[] = "--child";

struct Source
{
    QString label;
    test_videos::Spec spec;
    // Used only to turn FFmpeg's run time into frames a second. It is kept apart from the spec's
    // own rate because a filter can change the count: the interlaced clip is generated at 50 but
    // holds 25 frames a second.
    double rate = 30.0; // frames a second of the file
};

std::vector<Source> sources()
{
    // With the default 6 s measurement the child needs roughly 7 s of clip, counting the start of
    // playback and the settling time, so 9 s leaves some to spare.
    const double seconds = 9.0;
    std::vector<Source> list;
    test_videos::Spec h264_4k;
    h264_4k.name = QStringLiteral("bench_4k30_h264.mp4");
    h264_4k.width = 3840;
    h264_4k.height = 2160;
    h264_4k.seconds = seconds;
    h264_4k.extra_video_args = {QStringLiteral("-preset"),
                                QStringLiteral("veryfast"),
                                QStringLiteral("-profile:v"),
                                QStringLiteral("high")};
    list.push_back({QStringLiteral("4K30 H.264"), h264_4k});
    // Copying keeps the 4K size and the length the same, so that the codec and pixel format are
    // what differ between the clips.
    test_videos::Spec hevc_4k = h264_4k;
    hevc_4k.name = QStringLiteral("bench_4k30_hevc10.mp4");
    hevc_4k.codec = QStringLiteral("libx265");
    hevc_4k.pix_fmt = QStringLiteral("yuv420p10le");
    // Assigned, not appended: the H.264 preset and profile copied from the spec above must not
    // reach libx265.
    hevc_4k.extra_video_args = {QStringLiteral("-preset"),
                                QStringLiteral("ultrafast"),
                                QStringLiteral("-tag:v"),
                                QStringLiteral("hvc1"),
                                QStringLiteral("-x265-params"),
                                QStringLiteral("log-level=error")};
    list.push_back({QStringLiteral("4K30 HEVC 10-bit"), hevc_4k});
    // A phone's HDR: the same pattern coded with the PQ transfer and tagged so.
    test_videos::Spec pq_4k = hevc_4k;
    pq_4k.name = QStringLiteral("bench_4k30_hevc10_pq.mp4");
    // Appended, so the preset, the hvc1 tag and the x265 parameters of the HEVC clip stay in
    // force. The filter changes the samples and the tags declare the transfer; the two must name
    // the same one.
    pq_4k.extra_video_args << QStringLiteral("-vf")
                           << test_videos::hdr_transfer_filter(QStringLiteral("smpte2084"))
                           << test_videos::hdr_transfer_tags(QStringLiteral("smpte2084"));
    list.push_back({QStringLiteral("4K30 HEVC PQ"), pq_4k});
    // Broadcast 1080i: 50 moments a second woven into 25 frames of two fields.
    test_videos::Spec interlaced;
    interlaced.name = QStringLiteral("bench_1080i25_h264.ts");
    interlaced.width = 1920;
    interlaced.height = 1080;
    interlaced.rate = QStringLiteral("50");
    interlaced.seconds = seconds;
    // The tinterlace filter weaves each pair of input frames into one, top field first, which
    // halves 50 to 25. The setfield filter marks the field order, and the two flags make the
    // encoder code the frames as interlaced.
    interlaced.extra_video_args = {QStringLiteral("-vf"),
                                   QStringLiteral("tinterlace=mode=interleave_top,setfield=tff"),
                                   QStringLiteral("-flags"),
                                   QStringLiteral("+ilme+ildct"),
                                   QStringLiteral("-preset"),
                                   QStringLiteral("veryfast")};
    list.push_back({QStringLiteral("1080i25 H.264"), interlaced, 25.0});
    return list;
}

// The main window: load, play, measure.
int child(int argc, char **argv)
{
    prepare_test_process();
    QApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[2]);
    const int ms = std::atoi(argv[3]);
    // "1280x900" gives 1280 and 900. value() returns an empty array for a missing part, which
    // becomes 0, where at() would need the part to exist.
    const QList<QByteArray> window_size = QByteArray(argv[4]).split('x');
    VideoCutApp window;
    window.resize(window_size.value(0).toInt(), window_size.value(1).toInt());
    window.show();
    window.load_video(path);
    // Loading goes on in the event loop after load_video returns, so playback waits for a known
    // duration, an idle playhead and a first painted frame.
    if (!bench::run_until(
            [&] {
                return window.duration > 0 && !window.playhead->is_busy()
                       && window.findChild<VideoSurface *>()->painted_frames > 0;
            },
            60000)) {
        std::fprintf(stderr, "the load did not finish\n");
        return 1;
    }
    window.play_video();
    if (!bench::run_until([&] { return window.mediaPlayer->position() > 300; }, 60000)) {
        std::fprintf(stderr, "playback did not start\n");
        return 1;
    }
    // Lets the burst of work at the start of playback pass before the counters are sampled.
    bench::run_for(700);
    // The painted and dropped counts and the CPU time are running totals that already include
    // loading, so only their differences over the measured stretch are reported.
    const quint64 painted_start = window.findChild<VideoSurface *>()->painted_frames;
    const qint64 dropped_start = window.mediaPlayer->dropped_frames();
    const double cpu_start = bench::cpu_ms();
    QElapsedTimer clock;
    clock.start();
    bench::run_for(ms);
    // The rates divide by the time that really passed, since a busy event loop can return later
    // than the requested time.
    const double seconds = clock.elapsed() / 1000.0;
    // The CPU figure sums all threads against wall time, so it can exceed 100: 12,000 ms of CPU
    // over 6 s prints 200 %. Keep this on one line, because the parent shows only the last one.
    std::printf("painted %.1f fps, dropped %lld, CPU %.0f %%\n",
                (window.findChild<VideoSurface *>()->painted_frames - painted_start) / seconds,
                qlonglong(window.mediaPlayer->dropped_frames() - dropped_start),
                100.0 * (bench::cpu_ms() - cpu_start) / (seconds * 1000.0));
    return 0;
}

// Blocks until the program ends or five minutes pass, and returns standard output and error as one
// text. A program that cannot be started gives an empty string, not an error.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(300000);
    return QString::fromLocal8Bit(process.readAll());
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before the QCoreApplication below, because the child creates its own QApplication
    // and a process may hold only one. Five arguments are the program, the flag, the path, the
    // milliseconds and the window size.
    if (argc >= 5 && std::strcmp(argv[1], CHILD_FLAG) == 0)
        return child(argc, argv);
    // Sets the platform in the environment, which the child processes inherit.
    bench::use_display_or_offscreen();
    QCoreApplication app(argc, argv);
    const int seconds = bench::int_argument(argc, argv, 1, 2, 6);
    const QString window_size
        = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("1280x900");
    const QString taskset = QStandardPaths::findExecutable(QStringLiteral("taskset"));
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (taskset.isEmpty() || ffmpeg.isEmpty())
        return 1;
    for (const Source &source : sources()) {
        const QString path = test_videos::make(source.spec);
        if (path.isEmpty())
            return 1;
        for (const char *cores : {"0-3", "0-1"}) {
            QElapsedTimer clock;
            clock.start();
            const QString decoded = run(taskset,
                                        {QStringLiteral("-c"),
                                         QLatin1String(cores),
                                         ffmpeg,
                                         QStringLiteral("-v"),
                                         QStringLiteral("error"),
                                         QStringLiteral("-i"),
                                         path,
                                         QStringLiteral("-an"),
                                         QStringLiteral("-f"),
                                         QStringLiteral("null"),
                                         QStringLiteral("-")});
            // The clock covers the whole FFmpeg process, its start included. For the 1080i clip, 9
            // s at 25 is 225 frames, so a run of 1.5 s gives 150 fps.
            const double ffmpeg_fps
                = source.spec.seconds * source.rate / (clock.elapsed() / 1000.0);
            // Library messages may come before the result in the merged output. Trimming first
            // removes the final newline, which would otherwise make the last piece empty. When the
            // child gives up, its error message stands here instead.
            const QString shown = run(taskset,
                                      {QStringLiteral("-c"),
                                       QLatin1String(cores),
                                       QCoreApplication::applicationFilePath(),
                                       QString::fromLatin1(CHILD_FLAG),
                                       path,
                                       QString::number(seconds * 1000),
                                       window_size})
                                      .trimmed()
                                      .split(QLatin1Char('\n'))
                                      .last();
            // FFmpeg runs at log level "error", so any output means it complained and its figure
            // deserves a second look.
            std::printf("%-18s cores %s: window %s; ffmpeg alone %.1f fps%s\n",
                        qPrintable(source.label),
                        cores,
                        qPrintable(shown),
                        ffmpeg_fps,
                        decoded.trimmed().isEmpty() ? "" : " (with messages)");
            std::fflush(stdout);
        }
    }
    return 0;
}
