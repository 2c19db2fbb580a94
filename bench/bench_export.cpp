// Export timings on a generated 1080p source: the app against FFmpeg run by hand, a span at the
// start against the same span near the end of a 10-minute file (MP4 and MPEG-TS, against the
// earlier command form), and the encoder settings' cost; the whole job against the hand-typed
// command on 10 s of 1080p and 4K with the check's share; and the scores of the check's picture
// comparison for the right frame and its neighbours; and the fast export against the full
// re-encode and a plain packet copy. --span-only, --cost-only, --pictures-only and --fast-only
// [--rounds N] [--long-rounds N] run one part alone.
#include "core/frame_span.h"
#include "media/clip_check.h"
#include "media/export_job.h"
#include "media/ffmpeg_command.h"
#include "media/ffmpeg_tools.h"
#include "media/media_probe.h"
#include "media/source_traits.h"
#include "test_videos.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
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
    double check_ms = 0;     // the clip's check after the encoder ended
    double clip_read_ms = 0; // of which reading the clip back
    double pictures_ms = 0;  // the source's pictures, read while the encoder runs
};

// What the load learns of each source, frame index included (read once, outside the timing).
MediaInfo loaded_info(const QString &source)
{
    static QHash<QString, MediaInfo> known;
    if (!known.contains(source)) {
        MediaReadOptions options;
        options.frame_index = true;
        options.timeout_ms = 60000;
        known.insert(source, read_media(source, options));
    }
    return known.value(source);
}

// One export through the app's job, timed from start to the finished file.
Run app_export(const QString &source,
               const QString &target,
               qint64 start_ms,
               const EncodeSettings &settings,
               const PixelCrop &crop = CROP,
               qint64 length_ms = 10000,
               bool fast = false)
{
    ExportRequest request;
    request.source = source;
    request.target = target;
    request.start_ms = start_ms;
    request.end_ms = start_ms + length_ms;
    request.crop = crop;
    request.settings = settings;
    request.media = loaded_info(source);
    request.fast = fast;
    ExportJob job(request, nullptr);
    QEventLoop loop;
    bool ok = false;
    Run run;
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
    run.arguments = job.encoder_arguments();
    run.check_ms = job.check_ms();
    run.clip_read_ms = job.clip_read_ms();
    run.pictures_ms = job.pictures_ms();
    if (fast && job.method() != ExportMethod::Fast)
        say(QStringLiteral("the fast export went the full way: ") + job.full_reason());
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

// The earlier form of the command, for comparison: an input seek straight to the first frame and
// the length as an input duration, no trim after decoding (exact only where the seek is).
QStringList previous_arguments(const QString &source, const QString &target, qint64 start_ms)
{
    return {QStringLiteral("-hide_banner"),
            QStringLiteral("-nostdin"),
            QStringLiteral("-loglevel"),
            QStringLiteral("error"),
            QStringLiteral("-y"),
            QStringLiteral("-ss"),
            microseconds_text(start_ms * 1000),
            QStringLiteral("-t"),
            QStringLiteral("10.000000"),
            QStringLiteral("-i"),
            ffmpeg_file_argument(source),
            QStringLiteral("-map"),
            QStringLiteral("0:V:0"),
            QStringLiteral("-map"),
            QStringLiteral("0:a:0?"),
            QStringLiteral("-vf"),
            QStringLiteral("crop=%1:%2:%3:%4:exact=1,format=yuv420p")
                .arg(CROP.width())
                .arg(CROP.height())
                .arg(CROP.x1)
                .arg(CROP.y1),
            QStringLiteral("-fps_mode"),
            QStringLiteral("vfr"),
            QStringLiteral("-c:v"),
            QStringLiteral("libx264"),
            QStringLiteral("-preset"),
            QStringLiteral("veryfast"),
            QStringLiteral("-crf"),
            QStringLiteral("20"),
            QStringLiteral("-c:a"),
            QStringLiteral("aac"),
            QStringLiteral("-b:a"),
            QStringLiteral("192k"),
            QStringLiteral("-movflags"),
            QStringLiteral("+faststart"),
            QStringLiteral("-f"),
            QStringLiteral("mp4"),
            ffmpeg_file_argument(target)};
}

// The same source as an MPEG transport stream (stream copy: the same pictures and key frames).
QString as_transport_stream(const QString &source)
{
    const QString target = QFileInfo(source).dir().filePath(QStringLiteral("bench_1080p_10min.ts"));
    if (QFileInfo::exists(target))
        return target;
    const QString partial = target + QStringLiteral(".part.ts");
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(ffmpeg_executable(),
                  {QStringLiteral("-v"),
                   QStringLiteral("error"),
                   QStringLiteral("-y"),
                   QStringLiteral("-i"),
                   ffmpeg_file_argument(source),
                   QStringLiteral("-c"),
                   QStringLiteral("copy"),
                   QStringLiteral("-f"),
                   QStringLiteral("mpegts"),
                   ffmpeg_file_argument(partial)});
    if (!process.waitForFinished(-1) || process.exitCode() != 0 || !QFile::rename(partial, target))
        return {};
    return target;
}

// A 10 s span at 0 s and at 585 s of the MP4 and of the TS, the app's export against the earlier
// command form, medians of three.
void span_position_costs(const QString &mp4, const QString &out, const QString &hand)
{
    const QString ts = as_transport_stream(mp4);
    if (ts.isEmpty()) {
        say(QStringLiteral("could not make the transport stream"));
        return;
    }
    const EncodeSettings chosen;
    say(QStringLiteral("Source      span at   app export s   earlier form s   ratio"));
    for (const QString &source : {mp4, ts}) {
        for (const qint64 start_ms : {qint64(0), qint64(585000)}) {
            std::vector<double> app_times;
            std::vector<double> earlier_times;
            for (int round = 0; round < 3; ++round) {
                app_times.push_back(app_export(source, out, start_ms, chosen).seconds);
                earlier_times.push_back(by_hand(previous_arguments(source, hand, start_ms), hand));
            }
            say(QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(QFileInfo(source).suffix(), -11)
                    .arg(QStringLiteral("%1 s").arg(start_ms / 1000), 8)
                    .arg(median(app_times), 14, 'f', 2)
                    .arg(median(earlier_times), 16, 'f', 2)
                    .arg(median(app_times) / median(earlier_times), 7, 'f', 3));
        }
    }
}

// The whole job (start to its end signal: planning, encoder, check, rename) against the same
// FFmpeg command started by hand, interleaved, median of 5; and the check's share of the job.
void job_against_hand(const QString &label,
                      const QString &source,
                      qint64 start_ms,
                      const PixelCrop &crop,
                      const QString &out,
                      const QString &hand)
{
    const EncodeSettings chosen;
    const Run warm = app_export(source, out, start_ms, chosen, crop); // the file cache
    if (warm.seconds < 0)
        return;
    std::vector<double> app_times;
    std::vector<double> hand_times;
    std::vector<double> check_times;
    std::vector<double> read_times;
    std::vector<double> picture_times;
    for (int round = 0; round < 5; ++round) {
        // Alternating which goes first evens out the machine's drift between the two.
        if (round % 2 == 1)
            hand_times.push_back(by_hand(warm.arguments, hand));
        const Run run = app_export(source, out, start_ms, chosen, crop);
        app_times.push_back(run.seconds);
        check_times.push_back(run.check_ms);
        read_times.push_back(run.clip_read_ms);
        picture_times.push_back(run.pictures_ms);
        if (round % 2 == 0)
            hand_times.push_back(by_hand(warm.arguments, hand));
    }
    const double app_s = median(app_times);
    const double hand_s = median(hand_times);
    const double check_ms = median(check_times);
    say(QStringLiteral("%1: job %2 s, by hand %3 s, ratio %4 (target <= 1.02); check %5 ms = "
                       "%6 % of the job (target <= 2 %)")
            .arg(label)
            .arg(app_s, 0, 'f', 3)
            .arg(hand_s, 0, 'f', 3)
            .arg(app_s / hand_s, 0, 'f', 3)
            .arg(check_ms, 0, 'f', 1)
            .arg(100.0 * check_ms / 1000.0 / app_s, 0, 'f', 2));
    say(QStringLiteral("    of the check: reading the clip back %1 ms; the source's pictures "
                       "(while encoding) %2 ms")
            .arg(median(read_times), 0, 'f', 1)
            .arg(median(picture_times), 0, 'f', 1));
}

// Made once beside the other bench sources.
using test_videos::made;

QStringList testsrc(const QString &size, int rate, int seconds)
{
    return {
        QStringLiteral("-f"),
        QStringLiteral("lavfi"),
        QStringLiteral("-i"),
        QStringLiteral("testsrc2=size=%1:rate=%2:duration=%3").arg(size).arg(rate).arg(seconds)};
}

// An SDR picture coded with an HDR transfer, as a phone's 10-bit HEVC.
QString hdr_source(const QString &transfer)
{
    return made(QStringLiteral("bench_hdr_%1.mp4").arg(transfer),
                testsrc(QStringLiteral("640x360"), 30, 4) + test_videos::hdr_hevc_coding(transfer));
}

// How close the clip's first picture comes to the source's frame it was cut from, and to the
// frames around that one: the threshold between encoder loss and a wrong frame lies in the gap.
void picture_scores(const QString &label,
                    const QString &source,
                    const PixelCrop &crop,
                    const QString &out)
{
    if (source.isEmpty()) {
        say(label + QStringLiteral(": could not make the source"));
        return;
    }
    const MediaInfo info = loaded_info(source);
    const qint64 start_ms = 1000;
    if (app_export(source, out, start_ms, EncodeSettings(), crop, 1000).seconds < 0)
        return;
    const ClipFacts clip = read_clip(out, nullptr);
    const FrameSpan span = plan_span(info, start_ms, start_ms + 1000);
    const int first = int(info.frame_times_us.indexOf(span.first_us));
    const bool levels_free = is_hdr_transfer(info.color_transfer);
    QString line = QStringLiteral("%1 (%2):")
                       .arg(label, -26)
                       .arg(levels_free ? QStringLiteral("ranks") : QStringLiteral("levels"));
    double same = 0.0;
    double best_other = 0.0;
    for (int k = -3; k <= 3; ++k) {
        const int index = first + k;
        if (first < 0 || index < 0 || index >= info.frame_times_us.size())
            continue;
        SourcePicturePlan plan;
        plan.first_us = plan.last_us = info.frame_times_us[index];
        plan.first_seek_us = plan.last_seek_us = info.frame_times_us.first() - 1000000;
        const SourcePictures pictures = read_source_pictures(info, plan, crop, nullptr);
        const double score = thumbnail_psnr(pictures.first, clip.first, levels_free);
        if (k == 0 && levels_free) {
            double nearest = 0.0;
            for (const Thumbnail &neighbour : pictures.first_neighbours)
                nearest = std::max(nearest, thumbnail_psnr(neighbour, clip.first, true));
            line += QStringLiteral(" [neighbours %1]").arg(nearest, 0, 'f', 1);
        }
        (k == 0 ? same : best_other) = k == 0 ? score : std::max(best_other, score);
        line += QStringLiteral(" %1%2: %3")
                    .arg(k > 0 ? QStringLiteral("+") : QString())
                    .arg(k)
                    .arg(score, 0, 'f', 1);
    }
    say(line
        + QStringLiteral("  | same %1 dB, best other %2 dB")
              .arg(same, 0, 'f', 1)
              .arg(best_other, 0, 'f', 1));
}

void all_picture_scores(const QString &hd_source, const QString &out)
{
    say(QStringLiteral(
        "First picture against the source's frames k frames from the one it was cut from (dB):"));
    picture_scores(QStringLiteral("1080p SDR, 1280x720 crop"), hd_source, CROP, out);
    picture_scores(QStringLiteral("360p SDR"),
                   made(QStringLiteral("bench_sdr_360p.mp4"),
                        testsrc(QStringLiteral("640x360"), 30, 4)
                            + QStringList{QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")}),
                   {0, 0, 640, 360},
                   out);
    picture_scores(QStringLiteral("360p HDR PQ"),
                   hdr_source(QStringLiteral("smpte2084")),
                   {0, 0, 640, 360},
                   out);
    picture_scores(QStringLiteral("360p HDR HLG"),
                   hdr_source(QStringLiteral("arib-std-b67")),
                   {0, 0, 640, 360},
                   out);
    picture_scores(QStringLiteral("1080i TS"),
                   made(QStringLiteral("bench_1080i.ts"),
                        testsrc(QStringLiteral("1920x1080"), 50, 4)
                            + test_videos::interlaced_coding()
                            + QStringList{QStringLiteral("-f"), QStringLiteral("mpegts")}),
                   {0, 0, 1920, 1080},
                   out);
}

} // namespace

// FFmpeg's plain packet copy of a span: lands on key frames, so it is not frame-exact.
double
packet_copy_seconds(const QString &source, const QString &target, qint64 start_ms, qint64 length_ms)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(ffmpeg_executable(),
                  {QStringLiteral("-v"),
                   QStringLiteral("error"),
                   QStringLiteral("-y"),
                   QStringLiteral("-ss"),
                   QString::number(start_ms / 1000.0, 'f', 3),
                   QStringLiteral("-t"),
                   QString::number(length_ms / 1000.0, 'f', 3),
                   QStringLiteral("-i"),
                   ffmpeg_file_argument(source),
                   QStringLiteral("-c"),
                   QStringLiteral("copy"),
                   QStringLiteral("-movflags"),
                   QStringLiteral("+faststart"),
                   ffmpeg_file_argument(target)});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return -1.0;
    return clock.nsecsElapsed() / 1e9;
}

// The fast export (ends re-encoded, middle copied, seams proven) against the full re-encode and
// a plain packet copy, on a 10-minute 1080p file as cameras write it (a key frame every 2 s,
// B-frames, AAC): the whole 10 minutes and a 10 s span, the three interleaved, each run printed,
// then the medians. Target: the 10-minute span fast in at most 0.1 x the full re-encode.
void fast_against_full(const QString &out, int long_rounds, int short_rounds)
{
    test_videos::Spec spec;
    spec.name = QStringLiteral("bench_fast_1080p_10min.mp4");
    spec.width = 1920;
    spec.height = 1080;
    spec.seconds = 600;
    spec.extra_video_args = {QStringLiteral("-bf"),
                             QStringLiteral("2"),
                             QStringLiteral("-crf"),
                             QStringLiteral("20"),
                             QStringLiteral("-g"),
                             QStringLiteral("60")};
    const QString source = test_videos::make(spec);
    if (source.isEmpty()) {
        say(QStringLiteral("could not make the fast export's source"));
        return;
    }
    const MediaInfo media = loaded_info(source);
    const PixelCrop whole{0, 0, media.width, media.height};
    say(QStringLiteral("Fast export: %1x%2, %3 frames, %4 key frames, %5 MB")
            .arg(media.width)
            .arg(media.height)
            .arg(media.frame_times_us.size())
            .arg(media.key_frame_times_us.size())
            .arg(QFileInfo(source).size() / 1e6, 0, 'f', 0));
    struct Span
    {
        QString label;
        qint64 start_ms;
        qint64 length_ms;
        int rounds;
    };
    const QList<Span> spans = {{QStringLiteral("10 min"), 0, 600000, long_rounds},
                               {QStringLiteral("10 s at 60.5 s"), 60500, 10000, short_rounds}};
    const EncodeSettings settings;
    for (const Span &span : spans) {
        std::vector<double> fast;
        std::vector<double> full;
        std::vector<double> copy;
        for (int round = 0; round < span.rounds; ++round) {
            fast.push_back(
                app_export(source, out, span.start_ms, settings, whole, span.length_ms, true)
                    .seconds);
            full.push_back(
                app_export(source, out, span.start_ms, settings, whole, span.length_ms, false)
                    .seconds);
            copy.push_back(packet_copy_seconds(source, out, span.start_ms, span.length_ms));
            say(QStringLiteral("  %1, round %2: fast %3 s, full %4 s, copy %5 s")
                    .arg(span.label)
                    .arg(round + 1)
                    .arg(fast.back(), 0, 'f', 2)
                    .arg(full.back(), 0, 'f', 2)
                    .arg(copy.back(), 0, 'f', 2));
        }
        const double f = median(fast);
        const double r = median(full);
        const double c = median(copy);
        say(QStringLiteral("%1: median of %2: fast %3 s, full %4 s, copy %5 s; fast/full %6, "
                           "copy/full %7")
                .arg(span.label)
                .arg(span.rounds)
                .arg(f, 0, 'f', 2)
                .arg(r, 0, 'f', 2)
                .arg(c, 0, 'f', 2)
                .arg(f / r, 0, 'f', 3)
                .arg(c / r, 0, 'f', 3));
    }
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (ffmpeg_executable().isEmpty()) {
        say(QStringLiteral("ffmpeg not found"));
        return 1;
    }
    if (app.arguments().contains(QStringLiteral("--fast-only"))) {
        // --rounds N for both spans; --long-rounds N for the 10-minute one alone.
        const QStringList words = app.arguments();
        const auto number_after = [&words](const char *option, int otherwise) {
            const int at = words.indexOf(QLatin1String(option));
            return at > 0 && at + 1 < words.size() ? std::max(1, words.at(at + 1).toInt())
                                                   : otherwise;
        };
        const int rounds = number_after("--rounds", 5);
        QTemporaryDir fast_dir;
        fast_against_full(fast_dir.filePath(QStringLiteral("clip.mp4")),
                          number_after("--long-rounds", rounds),
                          rounds);
        return 0;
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
            .arg(info.duration_us / 1e6, 0, 'f', 1)
            .arg(QFileInfo(source).size() / 1e6, 0, 'f', 0)
            .arg(QThread::idealThreadCount()));
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("clip.mp4"));
    const QString hand = dir.filePath(QStringLiteral("hand.mp4"));
    const EncodeSettings chosen;
    if (app.arguments().contains(QStringLiteral("--pictures-only"))) {
        all_picture_scores(source, out);
        return 0;
    }
    if (app.arguments().contains(QStringLiteral("--span-only"))) {
        span_position_costs(source, out, hand);
        return 0;
    }

    // 1. The whole job against the same command typed by hand, 10 s spans of 1080p and 4K.
    job_against_hand(
        QStringLiteral("1080p, 10 s at 60 s, 1280x720 crop"), source, 60000, CROP, out, hand);
    const QString uhd = made(QStringLiteral("bench_2160p_20s.mp4"),
                             testsrc(QStringLiteral("3840x2160"), 30, 20)
                                 + QStringList{QStringLiteral("-c:v"),
                                               QStringLiteral("libx264"),
                                               QStringLiteral("-preset"),
                                               QStringLiteral("veryfast"),
                                               QStringLiteral("-crf"),
                                               QStringLiteral("18"),
                                               QStringLiteral("-pix_fmt"),
                                               QStringLiteral("yuv420p")});
    if (uhd.isEmpty())
        say(QStringLiteral("could not make the 4K source"));
    else
        job_against_hand(QStringLiteral("4K, 10 s at 5 s, whole picture"),
                         uhd,
                         5000,
                         {0, 0, 3840, 2160},
                         out,
                         hand);
    if (app.arguments().contains(QStringLiteral("--cost-only")))
        return 0;
    all_picture_scores(source, out);
    fast_against_full(out, 5, 5);

    // 2. The same span at the start and near the end of the file, MP4 and TS.
    span_position_costs(source, out, hand);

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
