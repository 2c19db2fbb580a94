// The fast export: H.264 sources of the shapes people bring, cut on, just after and just before a
// key frame, each clip frame-exact, its seams proven, and readable end to end by FFmpeg and by
// GStreamer; and the sources and spans that go the full way instead, each told.
#include "core/timeline_map.h"
#include "export_checks.h"
#include "media/export_job.h"
#include "media/fast_cut_plan.h"
#include "test_main.h"
#include "test_videos.h"
#include "timeline_sources.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using timeline_sources::Source;

namespace {

// Makes videos with a number drawn into their frames, exports spans of them through ExportJob and
// compares the numbers found in the clip with those of the source. source_path turns the key in a
// test row into a file, export_from_second_key picks a span from the key frames of that file, and
// export_span runs the job and copies its results into a Run for the tests to judge. The
// cancelling test drives ExportJob itself, since it has to act while the job runs. The short spans
// are put to plan_fast_cut alone, without an export.
Source numbered(const QString &key, const QString &container, int gop, int b_frames)
{
    Source source;
    source.key = key;
    // The key becomes part of the file name, so sources with different settings need different
    // keys. A container other than matroska or mpegts gets the mp4 ending.
    source.file_name = QStringLiteral("fast_%1.%2")
                           .arg(key,
                                container == QLatin1String("matroska") ? QStringLiteral("mkv")
                                : container == QLatin1String("mpegts") ? QStringLiteral("ts")
                                                                       : QStringLiteral("mp4"));
    source.width = 320;
    source.height = 240;
    // At 30 frames a second and a gop of 30, eight seconds hold key frames at 0, 30, and so on to
    // 210, well over the four that export_from_second_key asks for.
    source.seconds = 8.0;
    source.container = container;
    source.gop = gop;
    source.b_frames = b_frames;
    return source;
}

// A file made from another by FFmpeg's `arguments` between input and output, kept in the media
// folder.
QString derived(const QString &name, const QString &from, const QStringList &arguments)
{
    // Passes on a failure to make the first file, so FFmpeg isn't started on an empty name and the
    // caller sees the same empty path.
    if (from.isEmpty())
        return {};
    // The file: prefix makes FFmpeg take the rest as a plain path, even if it holds a colon.
    return test_videos::made(
        name, QStringList{QStringLiteral("-i"), QStringLiteral("file:") + from} + arguments);
}

// Makes the file for a key when a test asks for it. Some keys build on another source: they make
// that one first and then run FFmpeg over it through derived.
QString source_path(const QString &key)
{
    if (key == QLatin1String("mp4_1s"))
        return timeline_sources::make(numbered(key, QStringLiteral("mp4"), 30, 0));
    if (key == QLatin1String("mp4_1s_b"))
        return timeline_sources::make(numbered(key, QStringLiteral("mp4"), 30, 2));
    if (key == QLatin1String("mp4_10s_b")) {
        // 32 seconds at 10 frames a second are 320 frames, so a gop of 100 gives key frames at 0,
        // 100, 200 and 300. A source under 30 seconds would miss the fourth, and
        // export_from_second_key would refuse it.
        Source source = numbered(key, QStringLiteral("mp4"), 100, 2);
        source.rate = QStringLiteral("10");
        source.seconds = 32.0;
        return timeline_sources::make(source);
    }
    if (key == QLatin1String("mkv_1s_b"))
        return timeline_sources::make(numbered(key, QStringLiteral("matroska"), 30, 2));
    if (key == QLatin1String("ts_1s_b"))
        return timeline_sources::make(numbered(key, QStringLiteral("mpegts"), 30, 2));
    if (key == QLatin1String("mp4_edit_list")) {
        Source source = numbered(key, QStringLiteral("mp4"), 30, 2);
        // Half a second longer than the other sources, the same amount that copy_cut_s names.
        source.seconds = 8.5;
        source.copy_cut_s = 0.5; // starts between key frames: an edit list
        return timeline_sources::make(source);
    }
    if (key == QLatin1String("mp4_rotated_sar")) {
        // The key differs from mp4_1s_b because the pixel shape is part of the encoded source, and
        // from the derived name below because FFmpeg can't read and write the same file.
        Source source = numbered(QStringLiteral("mp4_1s_b_sar"), QStringLiteral("mp4"), 30, 2);
        source.sar = QStringLiteral("4/3");
        // Copying the streams leaves the pictures as they were encoded: the turn is a tag beside
        // the video that a player applies.
        return derived(QStringLiteral("fast_mp4_rotated_sar.mp4"),
                       timeline_sources::make(source),
                       {QStringLiteral("-c"),
                        QStringLiteral("copy"),
                        QStringLiteral("-metadata:s:v:0"),
                        QStringLiteral("rotate=90")});
    }
    // The video is copied from mp4_1s_b, so this source differs from that one in its sound alone.
    if (key == QLatin1String("mp4_mp3_sound"))
        return derived(QStringLiteral("fast_mp4_mp3_sound.mp4"),
                       source_path(QStringLiteral("mp4_1s_b")),
                       {QStringLiteral("-c:v"),
                        QStringLiteral("copy"),
                        QStringLiteral("-c:a"),
                        QStringLiteral("libmp3lame")});
    if (key == QLatin1String("hevc")) {
        Source source = numbered(key, QStringLiteral("mp4"), 30, 0);
        source.video_codec = QStringLiteral("libx265");
        return timeline_sources::make(source);
    }
    if (key == QLatin1String("10bit")) {
        Source source = numbered(key, QStringLiteral("mp4"), 30, 0);
        // Ten bits a sample in the same codec and 4:2:0 layout, so the bit depth is what sets this
        // source apart.
        source.pixel_format = QStringLiteral("yuv420p10le");
        return timeline_sources::make(source);
    }
    // Encoded again, not copied, because the interlaced coding flags act in the encoder. The gop
    // of 30 keeps the key frames as close as in mp4_1s, so their number can't be the reason for
    // the full way.
    if (key == QLatin1String("interlaced"))
        return derived(QStringLiteral("fast_interlaced.mp4"),
                       source_path(QStringLiteral("mp4_1s")),
                       {QStringLiteral("-c:v"),
                        QStringLiteral("libx264"),
                        QStringLiteral("-preset"),
                        QStringLiteral("ultrafast"),
                        QStringLiteral("-flags"),
                        QStringLiteral("+ildct+ilme"),
                        QStringLiteral("-top"),
                        QStringLiteral("1"),
                        QStringLiteral("-g"),
                        QStringLiteral("30"),
                        QStringLiteral("-c:a"),
                        QStringLiteral("copy")});
    // An unknown key ends like a source that could not be made: with an empty path.
    return {};
}

// The frame numbers drawn into the source's frames [first, stop) of its index.
QList<int> numbers_between(const QList<timeline_sources::DecodedFrame> &frames,
                           qint64 first_us,
                           qint64 stop_us)
{
    QList<int> numbers;
    // Both bounds are moved 1 ms earlier to allow for containers that round their times. With
    // first_us at 1033333, a frame stored as 1033000 still counts. With stop_us at 2000000, a
    // frame stored as 1999900 is still left out. This holds while frames are well over 1 ms apart.
    for (const auto &frame : frames)
        if (frame.pts_us >= first_us - 1000 && frame.pts_us < stop_us - 1000)
            numbers << frame.number;
    return numbers;
}

// Keeps the order in which decode_frames gives the frames and drops no repeats, so a lost, doubled
// or swapped frame shows when the list is compared.
QList<int> numbers_of(const QString &clip)
{
    QList<int> numbers;
    for (const auto &frame : timeline_sources::decode_frames(clip))
        numbers << frame.number;
    return numbers;
}

// FFmpeg's full decode of the clip: its complaints (empty when it decodes cleanly).
QString ffmpeg_complaints(const QString &clip)
{
    QProcess process;
    // The null muxer throws the decoded frames away, and the error log level leaves just the
    // complaints on standard error.
    process.start(export_checks::ffmpeg(),
                  {QStringLiteral("-v"),
                   QStringLiteral("error"),
                   QStringLiteral("-i"),
                   QStringLiteral("file:") + clip,
                   QStringLiteral("-f"),
                   QStringLiteral("null"),
                   QStringLiteral("-")});
    // This text is never empty, so a run that timed out, could not start or ended with an error
    // code can't pass for a clean decode.
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return QStringLiteral("ffmpeg failed: ")
               + QString::fromUtf8(process.readAllStandardError());
    // FFmpeg can hide damage in a picture and still exit with 0, so the text counts even after a
    // good exit code.
    return QString::fromUtf8(process.readAllStandardError()).trimmed();
}

// GStreamer's demuxer, parser and decoder over the whole clip; a null text where GStreamer is
// not installed.
QString gstreamer_complaints(const QString &clip)
{
    const QString launch = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
    // A null string means that nothing was checked, an empty one that nothing was wrong. The
    // caller tells them apart with isNull.
    if (launch.isEmpty())
        return QString();
    QProcess process;
    // GStreamer writes its debug log to standard error. Merging the channels lets the one readAll
    // below take in both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Starts from the system's environment because setProcessEnvironment replaces the whole set,
    // and GStreamer would lose the paths it needs.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Warnings and errors of the elements that read the clip.
    environment.insert(QStringLiteral("GST_DEBUG"),
                       QStringLiteral("h264parse:2,baseparse:2,libav:2,videodecoder:2"));
    // Keeps colour codes out of the lines that end up in the failure text.
    environment.insert(QStringLiteral("GST_DEBUG_NO_COLOR"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    // No shell is involved, so the exclamation marks reach gst-launch as they are. fakesink
    // doesn't wait for the clock by default, so the clip is decoded as fast as it can be.
    process.start(launch,
                  {QStringLiteral("-q"),
                   QStringLiteral("filesrc"),
                   QStringLiteral("location=") + clip,
                   QStringLiteral("!"),
                   QStringLiteral("qtdemux"),
                   QStringLiteral("!"),
                   QStringLiteral("h264parse"),
                   QStringLiteral("!"),
                   QStringLiteral("avdec_h264"),
                   QStringLiteral("!"),
                   QStringLiteral("fakesink")});
    if (!process.waitForFinished(120000))
        return QStringLiteral("gst-launch did not finish");
    const QString output = QString::fromUtf8(process.readAll());
    QStringList complaints;
    for (const QString &line : output.split(QLatin1Char('\n')))
        // Boxes that GStreamer does not know (sample groups, which FFmpeg writes in every MP4
        // with AAC) are no fault of the clip.
        if ((line.contains(QLatin1String("WARN")) || line.contains(QLatin1String("ERROR")))
            && !line.contains(QLatin1String("unknown QuickTime node type")))
            complaints << line;
    // Catches a pipeline that ended badly without a line that matched above.
    if (process.exitCode() != 0)
        complaints << QStringLiteral("exit %1").arg(process.exitCode());
    // The empty literal is deliberate: QString() here would read as GStreamer not being installed.
    return complaints.isEmpty() ? QStringLiteral("") : complaints.join(QLatin1Char('\n'));
}

// What one export came to. export_span fills the fields from ok onwards. export_from_second_key
// adds path and media, which the tests need to work out the expected frames.
struct Run
{
    QString path; // the source
    MediaInfo media;
    bool ok = false;
    QString message;
    // Starts as Full, so a run that never ended can't be mistaken for a fast one.
    ExportMethod method = ExportMethod::Full;
    QString full_reason;
    FastCutPlan plan;
    SeamVerdict seams;
    FrameSpan span;
};

// Exports the frames from first up to but not including stop, both given as indexes into the frame
// times of media, and waits for the end. A crop without width stands for the whole picture.
Run export_span(const QString &source,
                const MediaInfo &media,
                int first,
                int stop,
                const QString &target,
                PixelCrop crop = {},
                bool break_seams = false)
{
    ExportRequest request;
    request.source = source;
    request.target = target;
    request.media = media;
    // The request takes whole milliseconds, as the player's markers do, so the job has to find the
    // exact frames again. The tests compare run.span with the source's microseconds for that
    // reason.
    request.start_ms = frame_position_ms(media, first);
    request.end_ms = frame_position_ms(media, stop);
    request.crop = crop.width() > 0 ? crop : PixelCrop{0, 0, media.width, media.height};
    request.break_seams_for_test = break_seams;
    ExportJob job(request, nullptr);
    // The spies are connected before start, so an end that is signalled at once is still counted.
    QSignalSpy succeeded(&job, &ExportJob::succeeded);
    QSignalSpy failed(&job, &ExportJob::failed);
    job.start();
    Run run;
    // qWaitFor keeps the event loop turning while the job works. After five minutes without an end
    // the defaults are returned, with ok false.
    if (!QTest::qWaitFor([&] { return succeeded.count() + failed.count() > 0; }, 300000))
        return run;
    run.ok = succeeded.count() == 1;
    if (!failed.isEmpty())
        run.message
            = failed.first().at(0).toString() + QLatin1Char('\n') + failed.first().at(1).toString();
    // The job is a local and goes away on return, so whatever the tests look at later is copied
    // out here.
    run.method = job.method();
    run.full_reason = job.full_reason();
    run.plan = job.fast_plan();
    run.seams = job.seam_verdict();
    run.span = job.span();
    return run;
}

// A binary search, so times must be in ascending order. Gives the first index whose time is not
// before us: in 0, 33333, 66667 the time 33333 gives 1, 40000 gives 2, and 70000 gives 3, which is
// the size and not a valid index.
int index_of(const QList<qint64> &times, qint64 us)
{
    return int(std::lower_bound(times.begin(), times.end(), us) - times.begin());
}

// Exports `source` from its second key frame moved by `start` frames to a few frames past its last
// key frame (so the tail is re-encoded too) into `clip`.
Run export_from_second_key(const QString &source,
                           int start,
                           const QString &clip,
                           bool cropped = false,
                           bool break_seams = false)
{
    Run run;
    run.path = source_path(source);
    if (run.path.isEmpty()) {
        run.message = QStringLiteral("the source could not be made");
        return run;
    }
    run.media = timeline_sources::read_with_frames(run.path);
    const QList<qint64> &times = run.media.frame_times_us;
    const QList<qint64> &keys = run.media.key_frame_times_us;
    // Four key frames leave whole stretches between the second and the last to copy. With key
    // frames at 0, 30, and so on to 210, stop is 215 and the tail is frames 210 to 214. Fewer than
    // four give 0, which the next check turns down.
    const int stop = keys.size() < 4 ? 0 : index_of(times, keys.last()) + 5;
    // stop has to be a frame of the source itself, because its position becomes the end of the
    // span.
    if (stop <= 0 || stop >= times.size()) {
        run.message = QStringLiteral("the source has too few key frames");
        return run;
    }
    const MediaInfo &media = run.media;
    // The crop is the left half at full height. The empty crop is widened to the whole picture by
    // export_span.
    const PixelCrop crop = cropped ? PixelCrop{0, 0, media.width / 2, media.height} : PixelCrop{};
    Run done = export_span(
        run.path, media, index_of(times, keys[1]) + start, stop, clip, crop, break_seams);
    // export_span returns a new Run that knows nothing of the source, so path and media are put
    // back.
    done.path = run.path;
    done.media = run.media;
    return done;
}

} // namespace

// Qt Test runs the private slots as tests and feeds a test the rows of the slot that has its name
// with _data added.
class ExportFastTest : public QObject
{
    Q_OBJECT

private slots:
    void fast_clip_is_the_span_to_the_frame_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("start"); // frames from the second key frame
        const QStringList sources = {QStringLiteral("mp4_1s"),
                                     QStringLiteral("mp4_1s_b"),
                                     QStringLiteral("mp4_10s_b"),
                                     QStringLiteral("mkv_1s_b"),
                                     QStringLiteral("ts_1s_b"),
                                     QStringLiteral("mp4_edit_list"),
                                     QStringLiteral("mp4_rotated_sar")};
        // The three starts give three kinds of head. With the second key frame at 30, the span
        // starts at 30 with nothing to encode before the copy, at 31 with the frames up to the
        // next key frame, or at 29 with a single frame.
        for (const QString &source : sources) {
            QTest::addRow("%s, on a key frame", qPrintable(source)) << source << 0;
            QTest::addRow("%s, one frame after", qPrintable(source)) << source << 1;
            QTest::addRow("%s, one frame before", qPrintable(source)) << source << -1;
        }
        // One start is enough here, as the picture is that of mp4_1s_b, which has its three rows
        // above.
        QTest::addRow("mp4_mp3_sound, one frame after") << QStringLiteral("mp4_mp3_sound") << 1;
    }

    void fast_clip_is_the_span_to_the_frame()
    {
        QFETCH(QString, source);
        QFETCH(int, start);
        QTemporaryDir out;
        const QString clip = out.filePath(QStringLiteral("clip.mp4"));
        const Run run = export_from_second_key(source, start, clip);
        const QString &path = run.path;
        const MediaInfo &media = run.media;
        // ok is checked before the method, so a failed run reports its own message and not a
        // missing fast cut.
        QVERIFY2(run.ok, qPrintable(run.message));
        QVERIFY2(run.method == ExportMethod::Fast, qPrintable(run.full_reason));
        QVERIFY(run.seams.proven);
        QVERIFY(run.seams.copied >= 2);
        // Fixes the head for two of the starts: no frames on a key frame, one frame just before
        // it. A start after the key frame is left to the next line, which asks for more than one.
        QCOMPARE(run.plan.head_frames, start == 0 ? 0 : start < 0 ? 1 : run.plan.head_frames);
        QVERIFY(start <= 0 || run.plan.head_frames > 1);

        // Frame-exact: the drawn numbers of the span, all, in order, nothing else.
        QCOMPARE(run.span.first_us,
                 media.frame_times_us[index_of(media.frame_times_us, media.key_frame_times_us[1])
                                      + start]);
        // The expected numbers come from decoding the source, not from counting, so they hold for
        // sources whose numbers don't begin at 0, such as one that was cut.
        const QList<int> wanted = numbers_between(
            timeline_sources::decode_frames(path), run.span.first_us, run.span.stop_us);
        // The three parts of the plan must add up to the span, with no frame left out or taken
        // twice at a seam.
        QCOMPARE(wanted.size(),
                 run.plan.head_frames + run.plan.middle_frames + run.plan.tail_frames);
        const QList<int> got = numbers_of(clip);
        QCOMPARE(got, wanted);
        // Only the temporary files' of the export are gone: the clip alone is left.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("clip.mp4")});

        const MediaInfo written = timeline_sources::read_with_frames(clip);
        QCOMPARE(written.rotation, media.rotation);
        // Cross-multiplied, so the same shape in other terms passes: 4/3 and 8/6 both give 24.
        QCOMPARE(written.sar_num * media.sar_den, media.sar_num * written.sar_den);
        QVERIFY(written.has_audio);
        QCOMPARE(ffmpeg_complaints(clip), QString());
        const QString gst = gstreamer_complaints(clip);
        // Without GStreamer the test warns and passes, so it can run on a machine that has FFmpeg
        // alone.
        if (gst.isNull())
            qWarning("GStreamer's gst-launch-1.0 is not installed: the clip was not played by it");
        else
            QVERIFY2(gst.isEmpty(), qPrintable(gst));
    }

    void the_full_way_where_fast_cannot_be_proven_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("cropped");
        QTest::addColumn<bool>("break_seams");
        QTest::addColumn<QString>("told");
        QTest::newRow("HEVC") << QStringLiteral("hevc") << false << false
                              << QStringLiteral("not H.264");
        QTest::newRow("10-bit") << QStringLiteral("10bit") << false << false
                                << QStringLiteral("not 8-bit 4:2:0");
        QTest::newRow("interlaced")
            << QStringLiteral("interlaced") << false << false << QStringLiteral("progressive");
        // Uses mp4_1s_b, which goes the fast way in the test above, so the crop is what turns this
        // run to the full way. The broken seam below relies on the same.
        QTest::newRow("cropped") << QStringLiteral("mp4_1s_b") << true << false
                                 << QStringLiteral("cropped");
        QTest::newRow("a seam that fails the proof")
            << QStringLiteral("mp4_1s_b") << false << true << QStringLiteral("fast export failed");
    }

    void the_full_way_where_fast_cannot_be_proven()
    {
        QFETCH(QString, source);
        QFETCH(bool, cropped);
        QFETCH(bool, break_seams);
        QFETCH(QString, told);
        QTemporaryDir out;
        const QString clip = out.filePath(QStringLiteral("clip.mp4"));
        const Run run = export_from_second_key(source, 1, clip, cropped, break_seams);
        const QString &path = run.path;
        QVERIFY2(run.ok, qPrintable(run.message));
        QCOMPARE(run.method, ExportMethod::Full);
        // The reason has to name the row's cause. Without this, a source refused for something
        // else would pass too.
        QVERIFY2(run.full_reason.contains(told), qPrintable(run.full_reason));
        // The numbers are compared for whole pictures only, since the crop cuts off the right half
        // of the frame they are drawn in.
        if (!cropped)
            QCOMPARE(numbers_of(clip),
                     numbers_between(timeline_sources::decode_frames(path),
                                     run.span.first_us,
                                     run.span.stop_us));
        // Matters most for the broken seam, where a fast attempt came before the full one and its
        // temporary files must be gone as well.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("clip.mp4")});
    }

    // Cancelled while the source's streams are read, while an end is encoded, or while the
    // packets are copied: the run ends cancelled and leaves no file behind.
    void cancelling_leaves_nothing_data()
    {
        QTest::addColumn<int>("after_reports"); // progress reports before the cancel; -1: at once
        QTest::newRow("reading the source") << -1;
        QTest::newRow("encoding an end") << 1;
        QTest::newRow("copying") << 1000;
    }

    void cancelling_leaves_nothing()
    {
        QFETCH(int, after_reports);
        // Key frames ten seconds apart make the ends long enough to be caught at work: from frame
        // 1 there are 99 frames before the key frame at 100.
        const QString path = source_path(QStringLiteral("mp4_10s_b"));
        QVERIFY(!path.isEmpty());
        const MediaInfo media = timeline_sources::read_with_frames(path);
        QTemporaryDir out;
        ExportRequest request;
        request.source = path;
        request.target = out.filePath(QStringLiteral("clip.mp4"));
        request.media = media;
        request.start_ms = frame_position_ms(media, 1);
        request.end_ms = frame_position_ms(media, int(media.frame_times_us.size()) - 2);
        // The whole picture, because a crop would send the export the full way and there would be
        // no copying to cancel.
        request.crop = {0, 0, media.width, media.height};
        ExportJob job(request, nullptr);
        QSignalSpy cancelled(&job, &ExportJob::cancelled);
        QSignalSpy succeeded(&job, &ExportJob::succeeded);
        int reports = 0;
        // "copying": the first report past the ends' share (the copy weighs little).
        connect(&job, &ExportJob::progress_changed, &job, [&](int percent) {
            ++reports;
            // The 1000 is not a count to be reached: a value above 1 picks the test on percent.
            // The value -1 matches neither side, so that row cancels below instead.
            if ((after_reports == 1 && reports == 1) || (after_reports > 1 && percent >= 97))
                job.cancel();
        });
        job.start();
        // Cancels before the event loop has turned again, so the job has had no chance to handle a
        // result of its first step.
        if (after_reports < 0)
            job.cancel();
        // Also ends on success, so a cancel that came too late fails at the next line and not
        // after two minutes.
        QTRY_VERIFY_WITH_TIMEOUT(cancelled.count() + succeeded.count() > 0, 120000);
        QCOMPARE(cancelled.count(), 1);
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void short_spans_go_the_full_way_data()
    {
        QTest::addColumn<int>("from_key");
        QTest::addColumn<int>("frames");
        // Key frames are 30 frames apart in this source. Taking the second at 30, the rows cover
        // frames 31 to 50, 29 to 68, and 30 to 87.
        QTest::newRow("no key frame inside") << 0 << 20;     // starts one after a key frame
        QTest::newRow("one key-frame interval") << -1 << 40; // holds two key frames
        QTest::newRow("under two intervals") << 0 << 58;     // two key frames, 58 frames
    }

    void short_spans_go_the_full_way()
    {
        QFETCH(int, from_key);
        QFETCH(int, frames);
        const QString path = source_path(QStringLiteral("mp4_1s_b"));
        const MediaInfo media = timeline_sources::read_with_frames(path);
        const int key = index_of(media.frame_times_us, media.key_frame_times_us[1]);
        // The row with 20 frames is told apart by its length and moved one frame on. Starting on
        // the key frame itself, it would hold one. Another row with from_key 0 and 20 frames would
        // be moved too.
        const int first = key + from_key + (from_key == 0 && frames == 20 ? 1 : 0);
        FrameSpan span;
        span.first_us = media.frame_times_us[first];
        span.last_us = media.frame_times_us[first + frames - 1];
        // stop_us is the time of the first frame after the span, while last_us belongs to the
        // span. For frames 31 to 50 they are the times of 51 and 50.
        span.stop_us = media.frame_times_us[first + frames];
        const FastCutPlan plan = plan_fast_cut(media, span);
        QVERIFY(!plan.fast);
        // A refusal must carry its reason, as that is what can be told to the user.
        QVERIFY(!plan.refusal.isEmpty());
    }
};

TALONTRIM_TEST_MAIN(ExportFastTest)
#include "tst_export_fast.moc"
