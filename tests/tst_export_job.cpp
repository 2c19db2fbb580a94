// Real exports through the export job, read back with ffprobe and compared frame by frame.
#include "export_checks.h"
#include "media/export_job.h"
#include "media/media_probe.h"
#include "test_videos.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace export_checks;

namespace {

// Runs ExportJob on made videos and checks the clip from outside, with ffprobe for its streams and
// with decoded grey pictures for its frames and pixels. Most tests build an ExportRequest with
// request_for, hand it to run_export, which waits for the end, and judge the Outcome. The tests
// that destroy or cancel a job hold the ExportJob themselves, because they have to step in while
// it runs. Clips go into a temporary folder of the test, which is also searched for files left
// behind.
struct Outcome
{
    bool succeeded = false;
    bool cancelled = false;
    // The first text of the failed signal, or "timed out". With succeeded and cancelled both
    // false, it tells what went wrong.
    QString message;
    bool complete = false; // the check found the clip to be the whole span
    QString check_log;
};

// Runs one export to its end.
Outcome run_export(const ExportRequest &request)
{
    ExportJob job(request, nullptr);
    QSignalSpy ok(&job, &ExportJob::succeeded);
    QSignalSpy failed(&job, &ExportJob::failed);
    QSignalSpy cancelled(&job, &ExportJob::cancelled);
    job.start();
    // Waits for any of the three ends, so a cancelled or failed export returns at once and doesn't
    // use up the five minutes.
    const bool ended = QTest::qWaitFor(
        [&] { return !ok.isEmpty() || !failed.isEmpty() || !cancelled.isEmpty(); }, 300000);
    Outcome outcome;
    if (!ended) {
        outcome.message = QStringLiteral("timed out");
        return outcome;
    }
    outcome.succeeded = !ok.isEmpty();
    outcome.cancelled = !cancelled.isEmpty();
    // A clip can be written without being proven whole, so complete asks for the success and for
    // the verdict.
    outcome.complete = outcome.succeeded && job.verdict().kind == ClipVerdict::Kind::Complete;
    // Copied out because the job is gone when this function returns.
    outcome.check_log = job.verdict().log;
    if (!failed.isEmpty())
        outcome.message = failed.first().first().toString();
    return outcome;
}

// Builds a request with times in milliseconds. The crop is left, top, right, bottom, with right
// and bottom outside the picture: {161, 91, 481, 271} is 320 wide and 180 high.
ExportRequest request_for(const QString &source,
                          const QString &target,
                          qint64 start_ms,
                          qint64 end_ms,
                          const PixelCrop &crop)
{
    ExportRequest request;
    request.source = source;
    request.target = target;
    request.start_ms = start_ms;
    request.end_ms = end_ms;
    request.crop = crop;
    // Probes the source on each call, so a test can change the media of its own request without
    // touching another.
    request.media = probe_media(source);
    return request;
}

} // namespace

class ExportJobTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this first and skips the tests if it fails, so missing tools show up once and
    // not as a row of odd failures.
    void initTestCase()
    {
        QVERIFY(!ffmpeg().isEmpty());
        QVERIFY(!ffprobe().isEmpty());
    }

    // The first frame is the one on screen at the start marker, and the last is the last to begin
    // before the end marker. The expected numbers in the rows follow from these two rules.
    void frame_exact_span_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<qint64>("start_ms");
        QTest::addColumn<qint64>("end_ms");
        QTest::addColumn<int>("first_frame");
        QTest::addColumn<int>("frame_count");

        const QString thirty
            = numbered(QStringLiteral("numbered_30fps_60s.mp4"), QStringLiteral("30"), 60);
        const QString pal
            = numbered(QStringLiteral("numbered_25fps_8s.mp4"), QStringLiteral("25"), 8);
        // Frame n begins at n * 1001 / 30 ms. Frame 1010 begins at 33700.33 ms, just before the
        // end marker at 33701, so the span is frames 1000 to 1010, which makes 11.
        const QString ntsc = numbered(
            QStringLiteral("numbered_2997fps_36s.mp4"), QStringLiteral("30000/1001"), 36);
        // 1000 ms is frame 30. Frame 90 begins exactly at 3000 ms and stays out, which leaves 60
        // frames.
        QTest::newRow("30 fps, two seconds") << thirty << qint64(1000) << qint64(3000) << 30 << 60;
        QTest::newRow("25 fps, two seconds") << pal << qint64(2000) << qint64(4000) << 50 << 50;
        // Frames last 40 ms here. 2030 lies in frame 50, which began at 2000, and frame 100 began
        // at 4000, before 4010, so it belongs to the clip: 50 to 100 are 51 frames.
        QTest::newRow("25 fps, markers inside frames")
            << pal << qint64(2030) << qint64(4010) << 50 << 51;
        // Frame 1000 starts at 33.3667 s; the player shows it at 33367 ms.
        QTest::newRow("29.97 fps, marker inside frame 1000")
            << ntsc << qint64(33367) << qint64(33701) << 1000 << 11;
        // Shows that no error builds up over the length of the file: 57 s is frame 1710, and 59.5
        // s is frame 1785, which stays out.
        QTest::newRow("30 fps, near the end of a long file")
            << thirty << qint64(57000) << qint64(59500) << 1710 << 75;
        QTest::newRow("30 fps, from the very start")
            << thirty << qint64(0) << qint64(500) << 0 << 15;
    }

    void frame_exact_span()
    {
        QFETCH(QString, source);
        QFETCH(qint64, start_ms);
        QFETCH(qint64, end_ms);
        QFETCH(int, first_frame);
        QFETCH(int, frame_count);
        // An empty path means that the source could not be made, which would otherwise look like a
        // failed export.
        QVERIFY(!source.isEmpty());
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("clip.mp4"));
        // The whole width and the upper half: the frame numbers stay in the picture.
        const Outcome outcome
            = run_export(request_for(source, target, start_ms, end_ms, {0, 0, 320, 90}));
        QVERIFY2(outcome.succeeded, qPrintable(outcome.message));
        // Besides the clip itself, nothing may be left in the folder, temporary files included.
        QCOMPARE(leftovers(dir.path(), {QStringLiteral("clip.mp4")}), QStringList());

        const QJsonObject probed = probe(target);
        const QJsonObject video = stream_of(probed, QStringLiteral("video"));
        QCOMPARE(video.value(QLatin1String("codec_name")).toString(), QStringLiteral("h264"));
        QCOMPARE(video.value(QLatin1String("pix_fmt")).toString(), QStringLiteral("yuv420p"));
        QCOMPARE(video.value(QLatin1String("width")).toInt(), 320);
        QCOMPARE(video.value(QLatin1String("height")).toInt(), 90);
        // nb_read_frames is ffprobe's count of the frames it read, not a number taken from the
        // file's header.
        QCOMPARE(int(number(video, "nb_read_frames")), frame_count);

        const QList<QByteArray> frames = grey_frames(target, 320, 90);
        QCOMPARE(frames.size(), frame_count);
        // Together with the count, the two end numbers catch a span that is shifted by a frame,
        // even when its length is right.
        QCOMPARE(frame_number(frames.first(), 320), first_frame);
        QCOMPARE(frame_number(frames.last(), 320), first_frame + frame_count - 1);

        // The sound goes along and is as long as the picture, within one AAC frame.
        const QJsonObject audio = stream_of(probed, QStringLiteral("audio"));
        QCOMPARE(audio.value(QLatin1String("codec_name")).toString(), QStringLiteral("aac"));
        // AAC codes 1024 samples at a time, so sound can't be cut finer than that. At 48000 Hz
        // this is about 21 ms.
        const double aac_frame = 1024.0 / number(audio, "sample_rate");
        QVERIFY2(std::abs(number(audio, "duration") - number(video, "duration"))
                     <= aac_frame + 1e-6,
                 qPrintable(QStringLiteral("audio %1 s, video %2 s")
                                .arg(number(audio, "duration"))
                                .arg(number(video, "duration"))));

        // The index comes first, so the clip plays while it downloads.
        const QStringList boxes = top_level_boxes(target);
        // The test for 0 or more is needed, since indexOf gives -1 for a missing moov and -1 would
        // count as being before mdat.
        QVERIFY2(boxes.indexOf(QStringLiteral("moov")) >= 0
                     && boxes.indexOf(QStringLiteral("moov"))
                            < boxes.indexOf(QStringLiteral("mdat")),
                 qPrintable(boxes.join(QLatin1Char(' '))));

        // The source's place and title stay behind.
        const QJsonObject tags = probed.value(QLatin1String("format"))
                                     .toObject()
                                     .value(QLatin1String("tags"))
                                     .toObject();
        QVERIFY(!tags.contains(QLatin1String("location")));
        QVERIFY(!tags.contains(QLatin1String("title")));
    }

    void variable_rate_source_keeps_its_frames()
    {
        // A phone-like source: frames come irregularly (two of every three, and every seventh).
        test_videos::Spec spec;
        spec.name = QStringLiteral("numbered_variable_rate.mp4");
        spec.width = 320;
        spec.height = 180;
        spec.seconds = 8;
        // The top 16 rows carry the frame number as bars 20 pixels wide, the lowest bit at the
        // left: frame 5 is white, black, white, then black. The colour planes are set to neutral
        // there. The number is drawn before select drops frames, so the dropped ones leave gaps in
        // the numbers that the test can see. With vfr the kept frames hold their times and the
        // gaps aren't filled.
        spec.extra_video_args = {
            QStringLiteral("-vf"),
            QStringLiteral("geq=lum='if(lt(Y,16),255*mod(floor(N/pow(2,floor(X/20))),2),lum(X,Y))'"
                           ":cb='if(lt(Y,8),128,cb(X,Y))':cr='if(lt(Y,8),128,cr(X,Y))',"
                           "select='gt(mod(n,3),0)+eq(mod(n,7),0)'"),
            QStringLiteral("-fps_mode"),
            QStringLiteral("vfr")};
        const QString source = test_videos::make(spec);
        QVERIFY(!source.isEmpty());

        // The frames the player would show from 2000 ms to just before 4000 ms, by their numbers.
        QList<int> numbers;
        const QByteArray listing = test_videos::run(ffprobe(),
                                                    {QStringLiteral("-v"),
                                                     QStringLiteral("error"),
                                                     QStringLiteral("-select_streams"),
                                                     QStringLiteral("v:0"),
                                                     QStringLiteral("-show_entries"),
                                                     QStringLiteral("frame=pts_time"),
                                                     QStringLiteral("-of"),
                                                     QStringLiteral("csv=p=0"),
                                                     QStringLiteral("file:") + source});
        QList<double> times;
        for (const QByteArray &line : listing.split('\n')) {
            if (!line.trimmed().isEmpty())
                times << line.trimmed().toDouble();
        }
        const QList<QByteArray> pictures = grey_frames(source, 320, 180);
        // Times and pictures come from two separate runs and are matched by index below, so their
        // counts must agree.
        QCOMPARE(pictures.size(), times.size());
        int first = 0;
        // Finds the last frame that begins at or before 2 s, the one still on screen then. At 30
        // frames a second, frame 60 is dropped (60 divides by 3 but not by 7), so the clip has to
        // begin with frame 59.
        while (first + 1 < times.size() && times[first + 1] <= 2.0)
            ++first;
        for (int i = first; i < times.size() && times[i] < 4.0; ++i)
            numbers << frame_number(pictures[i], 320);
        // Guards the source itself. At 30 frames a second, 40 of the frames 60 to 119 are no
        // multiple of 3, the multiples of 21 add 63, 84 and 105, and frame 59 makes 44.
        QVERIFY(numbers.size() > 40 && numbers.size() < 60); // not the 60 a fixed rate would give

        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("clip.mp4"));
        const Outcome outcome
            = run_export(request_for(source, target, 2000, 4000, {0, 0, 320, 90}));
        QVERIFY2(outcome.succeeded, qPrintable(outcome.message));
        QList<int> exported;
        for (const QByteArray &picture : grey_frames(target, 320, 90))
            exported << frame_number(picture, 320);
        // Compares the whole list, as the gaps are irregular and the two ends with a count would
        // not show a frame swapped for its neighbour.
        QCOMPARE(exported, numbers);
    }

    void crop_takes_the_right_pixels_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("width"); // upright frame size
        QTest::addColumn<int>("height");
        QTest::addColumn<PixelCrop>("crop");

        // Odd offsets are the hard case for video that stores colour at half size, because the
        // corner then lies inside a colour sample and a crop can slip by a pixel.
        QTest::newRow("inner rectangle at odd offsets")
            << test_videos::silent() << 640 << 360 << PixelCrop{161, 91, 481, 271};
        // Stored 640x360 with a 90 degree tag: the user saw and cropped a 360x640 picture.
        QTest::newRow("rotated source, lower half of the upright picture")
            << test_videos::rotated() << 360 << 640 << PixelCrop{0, 320, 360, 640};
    }

    void crop_takes_the_right_pixels()
    {
        QFETCH(QString, source);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(PixelCrop, crop);
        QVERIFY(!source.isEmpty());
        // Makes sure the size in the row is the upright one, since the crop is given in that
        // picture.
        QCOMPARE(probe_media(source).frame_size(), QSize(width, height));
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("clip.mp4"));
        // From 1000 to 1500 ms at 30 frames a second is frame 30 up to frame 44, hence the 15
        // frames below.
        const Outcome outcome = run_export(request_for(source, target, 1000, 1500, crop));
        QVERIFY2(outcome.succeeded, qPrintable(outcome.message));
        // The check compared the right region of the source, turned as the clip is.
        QVERIFY2(outcome.complete && outcome.check_log.contains(QLatin1String("first picture"))
                     && outcome.check_log.contains(QLatin1String("last picture")),
                 qPrintable(outcome.check_log));

        const QJsonObject probed = probe(target);
        const QJsonObject video = stream_of(probed, QStringLiteral("video"));
        QCOMPARE(video.value(QLatin1String("width")).toInt(), crop.width());
        QCOMPARE(video.value(QLatin1String("height")).toInt(), crop.height());
        QCOMPARE(int(number(video, "nb_read_frames")), 15);
        QVERIFY(
            video.value(QLatin1String("side_data_list")).toArray().isEmpty()); // shown as stored
        // Sound must be in the clip exactly when the source has it: both sides are true for a
        // silent source and false for one with sound.
        QVERIFY(stream_of(probed, QStringLiteral("audio")).isEmpty()
                == !probe_media(source).has_audio);

        // The first frame is the source's frame 30 at exactly that place, not a neighbour of it.
        const QByteArray first = grey_frames(target, crop.width(), crop.height()).value(0);
        // Cuts from source frame n the place that the crop names, moved right by dx. It is two
        // columns narrower than the crop, to match the other regions compared here.
        const auto source_region = [&](int n, int dx) {
            return region(source_frame(source, n, width, height),
                          width,
                          crop.x1 + dx,
                          crop.y1,
                          crop.width() - 2,
                          crop.height());
        };
        // Drops the last two columns, so that the shifted region further down, which starts two
        // pixels to the right, has the same size and still ends inside the crop.
        const QByteArray exported
            = region(first, crop.width(), 0, 0, crop.width() - 2, crop.height());
        const double exact = psnr(exported, source_region(30, 0));
        QVERIFY2(exact > 30.0, qPrintable(QString::number(exact)));
        // A gap of 3 dB means about half the squared error. The neighbours 29 and 31 resemble
        // frame 30, so being close to it would not be enough: it has to match clearly better.
        QVERIFY(exact > psnr(exported, source_region(29, 0)) + 3.0);
        QVERIFY(exact > psnr(exported, source_region(31, 0)) + 3.0);
        // The same proof for the place: two pixels to the right must match clearly worse. The
        // rotated row has its crop at the left edge and skips this.
        if (crop.x1 > 0)
            QVERIFY(exact > psnr(exported,
                                 region(source_frame(source, 30, width, height),
                                        width,
                                        crop.x1 + 2,
                                        crop.y1,
                                        crop.width() - 2,
                                        crop.height()))
                                + 3.0);
    }

    void odd_sized_source_exports_whole()
    {
        const QString source = test_videos::odd_size(); // 1001x563, 4:4:4
        QVERIFY(!source.isEmpty());
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("whole.mp4"));
        const Outcome outcome = run_export(request_for(source, target, 0, 1000, {0, 0, 1001, 563}));
        QVERIFY2(outcome.succeeded, qPrintable(outcome.message));
        const QJsonObject video = stream_of(probe(target), QStringLiteral("video"));
        // 4:2:0 shares one colour sample among two by two pixels, so H.264 needs even sides here:
        // 1001x563 becomes 1000x562, losing one column and one row.
        QCOMPARE(video.value(QLatin1String("width")).toInt(), 1000);
        QCOMPARE(video.value(QLatin1String("height")).toInt(), 562);
        QCOMPARE(video.value(QLatin1String("pix_fmt")).toString(), QStringLiteral("yuv420p"));
        QCOMPARE(int(number(video, "nb_read_frames")), 30);
    }

    void span_past_the_end_is_a_failure()
    {
        const QString source = test_videos::basic(); // 3 s
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("late.mp4"));
        const Outcome outcome
            = run_export(request_for(source, target, 4000, 5000, {0, 0, 640, 360}));
        // A failure is what remains when it neither succeeded nor was cancelled. A timeout would
        // get this far too, and the message below rules it out.
        QVERIFY(!outcome.succeeded && !outcome.cancelled);
        // The text says "later than the end of the video".
        QVERIFY2(outcome.message.contains(QStringLiteral("영상의 끝보다 뒤")),
                 qPrintable(outcome.message));
        QCOMPARE(leftovers(dir.path(), {}), QStringList());
    }

    void empty_result_is_a_failure()
    {
        // Frame times that are not the file's (past its end): FFmpeg writes a clip with no frames.
        const QString source = test_videos::basic();
        QTemporaryDir dir;
        ExportRequest request = request_for(
            source, dir.filePath(QStringLiteral("late.mp4")), 4000, 5000, {0, 0, 640, 360});
        // With the probed duration in place, the same span is turned down beforehand, as the test
        // above shows. Without it the request gets as far as a written clip, where the missing
        // frames must be noticed.
        request.media.duration_us = 0;
        // Gives 25 times, from 4000000 to 4960000, which cover the span, though the file has no
        // picture at any of them.
        for (qint64 us = 4000000; us < 5000000; us += 40000)
            request.media.frame_times_us << us;
        request.media.key_frame_times_us = {4000000};
        const Outcome empty = run_export(request);
        QVERIFY(!empty.succeeded && !empty.cancelled);
        // The text says that there are no video frames, so this failure can't be confused with the
        // span past the end.
        QVERIFY2(empty.message.contains(QStringLiteral("영상 프레임이 없어")),
                 qPrintable(empty.message));
        QCOMPARE(leftovers(dir.path(), {}), QStringList());
    }

    void destroying_a_running_job_cleans_up()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("clip.mp4"));
        // Held by a pointer, so the test can choose the moment at which the job is destroyed.
        auto job = std::make_unique<ExportJob>(
            request_for(test_videos::long_video(), target, 0, 60000, {0, 0, 640, 360}), nullptr);
        QSignalSpy progress(job.get(), &ExportJob::progress_changed);
        job->start();
        // Waits for the first progress report, which shows that the export is under way and not
        // just asked for.
        QVERIFY(progress.wait(60000));
        QVERIFY(job->running());
        // Without a temporary file at this point, the empty folder at the end would prove nothing.
        QVERIFY(QFileInfo::exists(job->temporary_path()));
        job.reset();
        // Checked straight after reset, with no turn of the event loop between, so the destructor
        // has to have removed the file by the time it returns.
        QCOMPARE(leftovers(dir.path(), {}), QStringList());
    }

    void cancel_before_the_encoder_starts()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("clip.mp4"));
        ExportJob job(request_for(test_videos::long_video(), target, 0, 60000, {0, 0, 640, 360}),
                      nullptr);
        QSignalSpy cancelled(&job, &ExportJob::cancelled);
        QSignalSpy others(&job, &ExportJob::succeeded);
        job.start();
        // Called before the event loop runs again, which is why the job can't have reached its
        // encoder.
        job.cancel();
        // wait counts only signals sent while it waits, so cancelled has to come from the event
        // loop later on. If cancel sent it directly, this would time out.
        QVERIFY(cancelled.wait(30000));
        QVERIFY(others.isEmpty());
        // Empty arguments show that the job stopped before it had put together a command for the
        // encoder.
        QVERIFY(job.encoder_arguments().isEmpty());
        QCOMPARE(leftovers(dir.path(), {}), QStringList());
    }

    void odd_names_stay_plain_files()
    {
        const QString source = test_videos::silent();
        QTemporaryDir dir;
        // Passed bare, FFmpeg would take the first name for its pipe protocol and the second for
        // an option. Both must end up as ordinary files in the folder.
        for (const QString &name : {QStringLiteral("pipe:1.mp4"), QStringLiteral("-x.mp4")}) {
            const QString target = dir.filePath(name);
            const Outcome outcome
                = run_export(request_for(source, target, 0, 200, {0, 0, 640, 360}));
            QVERIFY2(outcome.succeeded, qPrintable(outcome.message));
            // Looks for the file under its own name, since a clip sent elsewhere would leave
            // nothing here even if the job reported success.
            QVERIFY(QFileInfo(target).size() > 0);
        }
    }
};

// Runs with an event loop but no window system, which the signals and waits above need and which
// lets the tests run without a display.
QTEST_GUILESS_MAIN(ExportJobTest)
#include "tst_export_job.moc"
