// Preview smoothness: frames delivered to the screen and CPU while playing 4K30 H.264, 4K HEVC
// 10-bit and 1080p60 in the main window, against peers run interleaved in the same session
// (the machine is shared, so only figures from one run compare):
//   widget  a plain QVideoWidget player (peer_player widget)
//   item    a bare QGraphicsVideoItem player, the earlier picture path (peer_player item)
// All play in a picture of the same size. Run under a real X server (e.g. xvfb-run); each
// program is a fresh process. "painted" counts distinct frames drawn (not available for the
// video widget, which draws through its own window: there it is the frames it was handed).
//   bench_playback [rounds] [seconds] [window WxH, default 1280x900]
#include "bench_support.h"
#include "shell/video_cut_app.h"
#include "test_main.h"
#include "test_videos.h"
#include "view/frame_scaler.h"
#include "view/video_container.h"
#include "view/video_surface.h"

#include <QApplication>
#include <QAudioOutput>
#include <QMap>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoSink>
#include <cstdio>
#include <cstring>

namespace {

const char CHILD_FLAG[] = "--child";

struct Source
{
    QString label;
    test_videos::Spec spec;
};

std::vector<Source> sources()
{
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
    test_videos::Spec hevc_4k = h264_4k;
    hevc_4k.name = QStringLiteral("bench_4k30_hevc10.mp4");
    hevc_4k.codec = QStringLiteral("libx265");
    hevc_4k.pix_fmt = QStringLiteral("yuv420p10le");
    hevc_4k.extra_video_args = {QStringLiteral("-preset"),
                                QStringLiteral("ultrafast"),
                                QStringLiteral("-tag:v"),
                                QStringLiteral("hvc1"),
                                QStringLiteral("-x265-params"),
                                QStringLiteral("log-level=error")};
    list.push_back({QStringLiteral("4K30 HEVC 10-bit"), hevc_4k});
    test_videos::Spec hd60;
    hd60.name = QStringLiteral("bench_1080p60_h264.mp4");
    hd60.width = 1920;
    hd60.height = 1080;
    hd60.rate = QStringLiteral("60");
    hd60.seconds = seconds;
    hd60.extra_video_args = h264_4k.extra_video_args;
    list.push_back({QStringLiteral("1080p60 H.264"), hd60});
    return list;
}

// The main window: load, let the priming finish, play, measure.
int child(int argc, char **argv)
{
    prepare_test_process();
    QApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[2]);
    const int ms = std::atoi(argv[3]);
    const QList<QByteArray> window_size = QByteArray(argv[4]).split('x');
    VideoCutApp window;
    window.resize(window_size.value(0).toInt(), window_size.value(1).toInt());
    window.show();
    QMediaPlayer *player = window.mediaPlayer;
    QSignalSpy sound(window.audioOutput, &QAudioOutput::mutedChanged);
    window.load_video(path);
    // The priming mutes and then gives the sound back: its last step.
    if (!bench::run_until([&] { return sound.count() >= 2 && window.duration > 0; }, 60000)) {
        std::fprintf(stderr, "the priming did not finish\n");
        return 1;
    }
    qint64 sink_frames = 0;
    QVideoFrameFormat::PixelFormat format = QVideoFrameFormat::Format_Invalid;
    QObject::connect(window.videoItem->videoSink(),
                     &QVideoSink::videoFrameChanged,
                     &window,
                     [&](const QVideoFrame &frame) {
                         ++sink_frames;
                         format = frame.pixelFormat();
                     });
    window.play_video();
    if (!bench::run_until([&] { return player->position() > 300; }, 60000)) {
        std::fprintf(stderr, "playback did not start\n");
        return 1;
    }
    bench::run_for(700);
    const qint64 sink_start = sink_frames;
    const quint64 painted_start = window.videoItem->painted_frames;
    const qint64 position_start = player->position();
    const double cpu_start = bench::cpu_ms();
    QElapsedTimer clock;
    clock.start();
    bench::run_for(ms);
    const double cpu = bench::cpu_ms() - cpu_start;
    const QSize picture = window.videoItem->size();
    std::printf("result sink=%lld painted=%lld wall=%lld cpu=%.0f advance=%lld picture=%dx%d "
                "format=%s\n",
                static_cast<long long>(sink_frames - sink_start),
                static_cast<long long>(window.videoItem->painted_frames - painted_start),
                static_cast<long long>(clock.elapsed()),
                cpu,
                static_cast<long long>(player->position() - position_start),
                picture.width(),
                picture.height(),
                qPrintable(QVideoFrameFormat::pixelFormatToString(format)));
    std::fflush(stdout);
    window.mediaPlayer->stop();
    return 0;
}

struct Result
{
    double painted_fps = -1;
    double sink_fps = 0;
    double cpu_percent = 0;
    double speed = 0; // position advance / wall clock
    QSize picture;
    QString format;
};

bool parse(const QByteArray &out, Result *result)
{
    const int at = out.indexOf("result ");
    if (at < 0)
        return false;
    QMap<QByteArray, QByteArray> values;
    for (const QByteArray &pair : out.mid(at + 7).trimmed().split('\n').first().split(' ')) {
        const int eq = pair.indexOf('=');
        if (eq > 0)
            values.insert(pair.left(eq), pair.mid(eq + 1));
    }
    const double wall = values.value("wall").toDouble();
    if (wall <= 0)
        return false;
    const double painted = values.value("painted").toDouble();
    result->painted_fps = painted < 0 ? -1 : painted * 1000.0 / wall;
    result->sink_fps = values.value("sink").toDouble() * 1000.0 / wall;
    result->cpu_percent = values.value("cpu").toDouble() * 100.0 / wall;
    result->speed = values.value("advance").toDouble() / wall;
    const QList<QByteArray> size = values.value("picture").split('x');
    if (size.size() == 2)
        result->picture = QSize(size[0].toInt(), size[1].toInt());
    result->format = QString::fromLatin1(values.value("format"));
    return true;
}

bool run_child(const QString &program,
               const QStringList &arguments,
               const QString &workdir,
               Result *result)
{
    QProcess process;
    process.setWorkingDirectory(workdir);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(180000)) {
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    const QByteArray out = process.readAllStandardOutput();
    if (!parse(out, result)) {
        std::fprintf(stderr,
                     "%s %s failed:\n%s\n",
                     qPrintable(program),
                     qPrintable(arguments.join(QLatin1Char(' '))),
                     process.readAllStandardError().right(1500).constData());
        return false;
    }
    return true;
}

// What one frame costs the GUI thread: a 4K frame sampled at a few picture sizes.
void time_scaler()
{
    for (const auto format : {QVideoFrameFormat::Format_YUV420P, QVideoFrameFormat::Format_P010}) {
        QVideoFrame frame(QVideoFrameFormat(QSize(3840, 2160), format));
        if (!frame.map(QVideoFrame::WriteOnly))
            return;
        for (int plane = 0; plane < frame.planeCount(); ++plane)
            std::memset(frame.bits(plane), 0x80, size_t(frame.mappedBytes(plane)));
        frame.unmap();
        for (const QSize size : {QSize(716, 403), QSize(1036, 583), QSize(1920, 1080)}) {
            std::vector<double> times;
            for (int i = 0; i < 15; ++i) {
                QElapsedTimer clock;
                clock.start();
                const QImage image = scale_video_frame(frame, size);
                times.push_back(double(clock.nsecsElapsed()) / 1e6);
                if (image.isNull())
                    return;
            }
            std::printf("scaling a 3840x2160 %s frame to %dx%d: median %.2f ms\n",
                        qPrintable(QVideoFrameFormat::pixelFormatToString(format)),
                        size.width(),
                        size.height(),
                        bench::median(times));
        }
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 5 && std::strcmp(argv[1], CHILD_FLAG) == 0)
        return child(argc, argv);

    // Every contender draws on the same display: the X server when there is one.
    bench::use_display_or_offscreen();
    QCoreApplication app(argc, argv);
    const int rounds = bench::int_argument(argc, argv, 1, 1, 3);
    const int ms = bench::int_argument(argc, argv, 2, 2, 5) * 1000;
    const QString window_size
        = argc >= 4 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("1280x900");
    const QString peer = QCoreApplication::applicationDirPath() + QStringLiteral("/peer_player");
    QTemporaryDir work; // the window's log and settings stay out of the way
    time_scaler();
    std::printf("playback, %d interleaved rounds of %d s each, platform %s\n",
                rounds,
                ms / 1000,
                qgetenv("QT_QPA_PLATFORM").constData());
    for (const Source &source : sources()) {
        std::printf("making %s ...\n", qPrintable(source.spec.name));
        std::fflush(stdout);
        const QString path = test_videos::make(source.spec);
        if (path.isEmpty()) {
            std::fprintf(stderr, "could not make %s\n", qPrintable(source.spec.name));
            return 1;
        }
        const QStringList modes
            = {QStringLiteral("app"), QStringLiteral("widget"), QStringLiteral("item")};
        QMap<QString, std::vector<Result>> results;
        QSize picture(1220, 540);
        for (int round = 0; round < rounds; ++round) {
            for (const QString &mode : modes) {
                Result result;
                bool ok = false;
                if (mode == QLatin1String("app")) {
                    ok = run_child(
                        QCoreApplication::applicationFilePath(),
                        {QString::fromLatin1(CHILD_FLAG), path, QString::number(ms), window_size},
                        work.path(),
                        &result);
                    if (ok && !result.picture.isEmpty())
                        picture = result.picture;
                } else {
                    ok = run_child(peer,
                                   {mode,
                                    path,
                                    QString::number(ms),
                                    QString::number(picture.width()),
                                    QString::number(picture.height())},
                                   work.path(),
                                   &result);
                }
                if (!ok)
                    return 1;
                std::printf("  %-16s round %d %-6s painted %5.1f fps, handed %5.1f fps, "
                            "CPU %4.0f %%, speed %.2f%s%s\n",
                            qPrintable(source.label),
                            round + 1,
                            qPrintable(mode),
                            result.painted_fps,
                            result.sink_fps,
                            result.cpu_percent,
                            result.speed,
                            result.format.isEmpty() ? "" : ", frames ",
                            qPrintable(result.format));
                std::fflush(stdout);
                results[mode].push_back(result);
            }
        }
        std::printf("%s, picture %dx%d, medians:\n",
                    qPrintable(source.label),
                    picture.width(),
                    picture.height());
        for (const QString &mode : modes) {
            std::vector<double> painted, handed, cpu;
            for (const Result &r : results[mode]) {
                painted.push_back(r.painted_fps);
                handed.push_back(r.sink_fps);
                cpu.push_back(r.cpu_percent);
            }
            std::printf("  %-6s painted %5.1f fps, handed %5.1f fps, CPU %4.0f %%\n",
                        qPrintable(mode),
                        bench::median(painted),
                        bench::median(handed),
                        bench::median(cpu));
        }
        std::fflush(stdout);
    }
    return 0;
}
