// Export timings on a generated 1080p source: the app against FFmpeg run by hand, a span at the
// start against the same span near the end of a 10-minute file, and the encoder settings' cost.
#include "media/export_job.h"
#include "media/ffmpeg_tools.h"
#include "media/frame_span.h"
#include "media/media_probe.h"
#include "test_videos.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const PixelCrop CROP{320, 180, 1600, 900}; // 1280x720 out of the middle

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

struct Run
{
    double seconds = -1;
    QStringList arguments;
};

// One export through the app's job, timed from start to the finished file.
Run app_export(const QString &source,
               const QString &target,
               qint64 start_ms,
               const EncodeSettings &settings)
{
    ExportRequest request;
    request.source = source;
    request.target = target;
    request.start_ms = start_ms;
    request.end_ms = start_ms + 10000;
    request.crop = CROP;
    request.settings = settings;
    request.media = probe_media(source);
    ExportJob job(request, nullptr);
    QEventLoop loop;
    bool ok = false;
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
    Run run;
    run.arguments = job.encoder_arguments();
    if (ok)
        run.seconds = clock.nsecsElapsed() / 1e9;
    return run;
}

// The same FFmpeg command, started directly and waited for.
double by_hand(QStringList arguments, const QString &target)
{
    arguments.last() = ffmpeg_file_argument(target);
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(ffmpeg_executable(), arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

// Mean SSIM of the clip against the same span of the source, cropped alike.
double ssim(const QString &clip, const QString &source, qint64 start_ms)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(ffmpeg_executable(),
                  {QStringLiteral("-hide_banner"),
                   QStringLiteral("-nostdin"),
                   QStringLiteral("-i"),
                   ffmpeg_file_argument(clip),
                   QStringLiteral("-ss"),
                   QString::number(start_ms / 1000.0),
                   QStringLiteral("-t"),
                   QStringLiteral("10"),
                   QStringLiteral("-i"),
                   ffmpeg_file_argument(source),
                   QStringLiteral("-lavfi"),
                   QStringLiteral("[1:v]crop=%1:%2:%3:%4,format=yuv420p[ref];[0:v][ref]ssim")
                       .arg(CROP.width())
                       .arg(CROP.height())
                       .arg(CROP.x1)
                       .arg(CROP.y1),
                   QStringLiteral("-f"),
                   QStringLiteral("null"),
                   QStringLiteral("-")});
    process.waitForFinished(-1);
    const QString log = QString::fromUtf8(process.readAllStandardError());
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("All:([0-9.]+)")).match(log);
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (ffmpeg_executable().isEmpty()) {
        say(QStringLiteral("ffmpeg not found"));
        return 1;
    }
    say(QStringLiteral(
        "Generating the 10-minute 1080p source (once; cached in the build tree)..."));
    test_videos::Spec spec;
    spec.name = QStringLiteral("bench_1080p_10min.mp4");
    spec.width = 1920;
    spec.height = 1080;
    spec.seconds = 600;
    spec.extra_video_args = {QStringLiteral("-crf"), QStringLiteral("18")};
    const QString source = test_videos::make(spec);
    if (source.isEmpty()) {
        say(QStringLiteral("could not make the source"));
        return 1;
    }
    const MediaInfo info = probe_media(source);
    say(QStringLiteral("Source: %1x%2, %3 s, %4 MB, %5 threads")
            .arg(info.width)
            .arg(info.height)
            .arg(info.duration_s, 0, 'f', 1)
            .arg(QFileInfo(source).size() / 1e6, 0, 'f', 0)
            .arg(QThread::idealThreadCount()));
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("clip.mp4"));
    const QString hand = dir.filePath(QStringLiteral("hand.mp4"));
    const EncodeSettings chosen;

    // 1. The app against the same command typed by hand, 10 s at 60 s, alternating, 3 rounds.
    std::vector<double> app_times;
    std::vector<double> hand_times;
    app_export(source, out, 60000, chosen); // warm the file cache
    for (int round = 0; round < 8; ++round) {
        // Alternating which goes first evens out the machine's drift between the two.
        if (round % 2 == 0) {
            const Run run = app_export(source, out, 60000, chosen);
            app_times.push_back(run.seconds);
            hand_times.push_back(by_hand(run.arguments, hand));
        } else {
            hand_times.push_back(by_hand(app_export(source, out, 60000, chosen).arguments, hand));
            app_times.push_back(app_export(source, out, 60000, chosen).seconds);
        }
    }
    const double app_s = median(app_times);
    const double hand_s = median(hand_times);
    say(QStringLiteral(
            "App export, 10 s span cropped to 1280x720: %1 s; same FFmpeg command by hand: %2 s; "
            "overhead ratio %3 (target <= 1.05); fastest of each: %4 s / %5 s = %6")
            .arg(app_s, 0, 'f', 2)
            .arg(hand_s, 0, 'f', 2)
            .arg(app_s / hand_s, 0, 'f', 3)
            .arg(*std::min_element(app_times.begin(), app_times.end()), 0, 'f', 2)
            .arg(*std::min_element(hand_times.begin(), hand_times.end()), 0, 'f', 2)
            .arg(*std::min_element(app_times.begin(), app_times.end())
                     / *std::min_element(hand_times.begin(), hand_times.end()),
                 0,
                 'f',
                 3));
    // 2. The same span at the start and near the end of the file.
    std::vector<double> at_start;
    std::vector<double> at_end;
    for (int round = 0; round < 3; ++round) {
        at_start.push_back(app_export(source, out, 0, chosen).seconds);
        at_end.push_back(app_export(source, out, 585000, chosen).seconds);
    }
    say(QStringLiteral("10 s span at 0 s: %1 s; at 585 s: %2 s; ratio %3 (target <= 1.2)")
            .arg(median(at_start), 0, 'f', 2)
            .arg(median(at_end), 0, 'f', 2)
            .arg(median(at_end) / median(at_start), 0, 'f', 3));

    // 3. Encoder settings: speed, size and SSIM against the source span.
    say(QStringLiteral("Preset/CRF       time s   x realtime   size MB   SSIM"));
    const QList<QPair<QString, int>> settings_list = {{QStringLiteral("veryfast"), 20},
                                                      {QStringLiteral("veryfast"), 23},
                                                      {QStringLiteral("faster"), 20},
                                                      {QStringLiteral("fast"), 20},
                                                      {QStringLiteral("medium"), 20}};
    for (const auto &[preset, crf] : settings_list) {
        EncodeSettings settings;
        settings.preset = preset;
        settings.crf = crf;
        const double seconds = app_export(source, out, 60000, settings).seconds;
        say(QStringLiteral("%1 %2 %3 %4 %5%6")
                .arg(QStringLiteral("%1/%2").arg(preset).arg(crf), -14)
                .arg(seconds, 8, 'f', 2)
                .arg(10.0 / seconds, 12, 'f', 2)
                .arg(QFileInfo(out).size() / 1e6, 9, 'f', 2)
                .arg(ssim(out, source, 60000), 8, 'f', 5)
                .arg(preset == chosen.preset && crf == chosen.crf ? QStringLiteral("  <- chosen")
                                                                  : QString()));
    }
    return 0;
}
