// The fast export against the full re-encode and against a plain packet copy ("-c copy", which
// is not frame-exact): a 10-minute span of a 10-minute 1080p file and a 10 s span of it, the three
// runs interleaved, the median of five each. Target: the 10-minute span fast in at most 0.1 x the
// full re-encode's time. --rounds N changes the count.
#include "media/export_job.h"
#include "media/ffmpeg_tools.h"
#include "media/media_probe.h"
#include "media/timeline_map.h"
#include "test_videos.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Times two export jobs and one ffmpeg run over the same spans of a generated video and prints one
// table row per span. main makes the source, reads its MediaInfo once and hands that to
// job_seconds, which drives an ExportJob through a local event loop, while copy_seconds starts
// ffmpeg directly. The timings collect in three vectors per span, and their medians give the row.
// The exit status tells only whether ffmpeg and the source were there; a missed target still ends
// in 0.
void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    // Flushed at once, so that progress shows during the long runs even when the output goes to a
    // pipe or a file.
    std::fflush(stdout);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // An even count gives the upper of the two middle values, not their mean: {1, 2, 3, 4} takes
    // index 2, which is 3.
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// One export through the app's job; seconds from start to the finished file, -1 on failure.
double job_seconds(
    const MediaInfo &media, const QString &target, qint64 start_ms, qint64 end_ms, bool fast)
{
    ExportRequest request;
    request.source = media.path;
    request.target = target;
    request.start_ms = start_ms;
    request.end_ms = end_ms;
    request.crop = {0, 0, media.width, media.height};
    request.media = media;
    request.fast = fast;
    ExportJob job(request, nullptr);
    QEventLoop loop;
    bool ok = false;
    // Both ends must quit the loop, or exec() below would not return. They are connected before
    // start() so that no signal is missed, and a quit() that came before exec() would have no
    // effect.
    QObject::connect(&job, &ExportJob::succeeded, &loop, [&] {
        ok = true;
        loop.quit();
    });
    QObject::connect(&job, &ExportJob::failed, &loop, [&](const QString &message) {
        say(QStringLiteral("export failed: ") + message);
        loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    job.start();
    loop.exec();
    // A job that fell back still counts in the fast column, so this line is the only sign that the
    // figure is not one of the fast method.
    if (fast && job.method() != ExportMethod::Fast)
        say(QStringLiteral("the fast export went the full way: ") + job.full_reason());
    return ok ? clock.nsecsElapsed() / 1e9 : -1.0;
}

// FFmpeg's plain packet copy of the span (lands on key frames, not frame-exact).
double copy_seconds(const QString &source, const QString &target, qint64 start_ms, qint64 end_ms)
{
    QProcess process;
    // ffmpeg reads commands from standard input; the null device keeps it off the terminal.
    process.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    // The clock already runs, so launching the process counts too. -ss and -t stand before -i and
    // so limit the input: 60500 to 70500 ms becomes 60.500 and 10.000. -y is needed because
    // earlier runs leave a file at the target.
    process.start(ffmpeg_executable(),
                  {QStringLiteral("-v"),
                   QStringLiteral("error"),
                   QStringLiteral("-y"),
                   QStringLiteral("-ss"),
                   QString::number(start_ms / 1000.0, 'f', 3),
                   QStringLiteral("-t"),
                   QString::number((end_ms - start_ms) / 1000.0, 'f', 3),
                   QStringLiteral("-i"),
                   ffmpeg_file_argument(source),
                   QStringLiteral("-c"),
                   QStringLiteral("copy"),
                   QStringLiteral("-movflags"),
                   QStringLiteral("+faststart"),
                   ffmpeg_file_argument(target)});
    // -1 waits without a limit; false also covers a program that could not be started.
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return -1.0;
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (ffmpeg_executable().isEmpty()) {
        say(QStringLiteral("ffmpeg not found"));
        return 1;
    }
    int rounds = 5;
    const int at = app.arguments().indexOf(QStringLiteral("--rounds"));
    // Index 0 is the program, and -1 means not given. A value that is no number reads as 0 and is
    // raised to 1 round; a missing value leaves 5.
    if (at > 0 && at + 1 < app.arguments().size())
        rounds = std::max(1, app.arguments().at(at + 1).toInt());
    say(QStringLiteral("Generating the 10-minute 1080p source (once; cached in the build tree)..."));
    // As cameras and phones write it: a key frame every 2 s, B-frames, AAC sound.
    test_videos::Spec spec;
    spec.name = QStringLiteral("bench_fast_1080p_10min.mp4");
    spec.width = 1920;
    spec.height = 1080;
    spec.seconds = 600;
    // 60 frames make the 2 s at 30 frames a second; another rate needs another -g.
    spec.extra_video_args = {QStringLiteral("-bf"),
                             QStringLiteral("2"),
                             QStringLiteral("-crf"),
                             QStringLiteral("20"),
                             QStringLiteral("-g"),
                             QStringLiteral("60")};
    const QString source = test_videos::make(spec);
    if (source.isEmpty()) {
        say(QStringLiteral("could not make the source"));
        return 1;
    }
    MediaReadOptions options;
    options.frame_index = true;
    options.timeout_ms = 120000;
    // Read before any clock starts, so building the index is in none of the timings.
    const MediaInfo media = read_media(source, options);
    say(QStringLiteral("Source: %1x%2, %3 s, %4 MB, %5 frames, %6 key frames, %7 threads")
            .arg(media.width)
            .arg(media.height)
            .arg(media.duration_us / 1e6, 0, 'f', 1)
            .arg(QFileInfo(source).size() / 1e6, 0, 'f', 0)
            .arg(media.frame_times_us.size())
            .arg(media.key_frame_times_us.size())
            .arg(QThread::idealThreadCount()));
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("clip.mp4"));
    struct Span
    {
        QString label;
        qint64 start_ms;
        qint64 end_ms;
    };
    const qint64 whole_ms = source_us_to_player_ms(media, media.end_us);
    // With key frames on the even seconds, 60.5 s and 70.5 s both fall between two of them, so the
    // short span tests cuts off a key frame.
    const QList<Span> spans = {{QStringLiteral("10 min (whole file)"), 0, whole_ms},
                               {QStringLiteral("10 s at 60.5 s"), 60500, 70500}};
    say(QStringLiteral("Span                  fast s   full s   copy s   fast/full   copy/full"));
    for (const Span &span : spans) {
        std::vector<double> fast;
        std::vector<double> full;
        std::vector<double> copy;
        // Taking turns spreads a slow phase of the machine over all three columns.
        for (int round = 0; round < rounds; ++round) {
            fast.push_back(job_seconds(media, out, span.start_ms, span.end_ms, true));
            full.push_back(job_seconds(media, out, span.start_ms, span.end_ms, false));
            copy.push_back(copy_seconds(source, out, span.start_ms, span.end_ms));
        }
        const double f = median(fast);
        const double r = median(full);
        const double c = median(copy);
        // The ratios are of the medians, not medians of per-round ratios: 6 s against 60 s prints
        // 0.100, just on target.
        say(QStringLiteral("%1 %2 %3 %4 %5 %6")
                .arg(span.label, -20)
                .arg(f, 8, 'f', 2)
                .arg(r, 8, 'f', 2)
                .arg(c, 8, 'f', 2)
                .arg(f / r, 11, 'f', 3)
                .arg(c / r, 11, 'f', 3));
    }
    return 0;
}
