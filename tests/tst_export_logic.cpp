// The export's pure pieces: crop mapping, span planning, FFmpeg arguments, progress and errors.
#include "core/crop_mapping.h"
#include "core/frame_span.h"
#include "media/clip_check.h"
#include "media/export_progress.h"
#include "media/ffmpeg_command.h"
#include "window/export_notice.h"

#include <QTest>

// Checks, without running FFmpeg or opening a window, the values an export is built from and
// judged by. Marked times and a relative crop become frame times and pixels, these become an
// argument list, and FFmpeg's progress and error text and the facts of the finished clip are read
// back into a percentage, a message or a verdict. Most tests are tables: a slot ending in _data
// fills the rows, and Qt Test then runs the slot of the same name once per row, fetching the
// columns by name. Each test builds its own inputs, so no state passes from one to another. The
// two declarations here let Qt Test store those structs in table columns.
Q_DECLARE_METATYPE(PixelCrop)
Q_DECLARE_METATYPE(FrameSpan)

namespace {

// Frame start times of a constant-rate video, in whole microseconds rounded down.
QList<qint64> frame_times(int count, qint64 num, qint64 den)
{
    // Each time is computed from the frame number, not by adding up intervals, so the rounding
    // error stays under one microsecond however long the list. At 1001/30000, frame 1000 gives
    // 1000 * 1001 * 1000000 / 30000 = 33366666, the fraction cut off. The division comes last for
    // the same reason: dividing first would lose the fraction before it is multiplied.
    QList<qint64> times;
    for (int i = 0; i < count; ++i)
        times.append(qint64(i) * num * 1000000 / den);
    return times;
}

// Every n-th of the times: the key frames of a fixed interval.
QList<qint64> every(const QList<qint64> &times, int n)
{
    // The first time is picked whenever the list is not empty, so a made-up video starts with a
    // key frame. n must be positive, or the loop would not move forward. With n = 30, frame 990 is
    // a key frame (33 * 30) and frame 1000 is not.
    QList<qint64> picked;
    for (qsizetype i = 0; i < times.size(); i += n)
        picked.append(times[i]);
    return picked;
}

// Reads the value that follows an option in a flat argument list. Only a whole element equal to
// the option matches, and the first match wins. An option that is missing or stands last gives a
// null string, so a comparison with a non-empty expected value fails instead of reading past the
// list.
QString argument_after(const QStringList &arguments, const QString &option)
{
    const int at = arguments.indexOf(option);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

} // namespace

// Qt Test finds the tests through the meta-object: private slots run in the order they are
// declared, and the _data ones serve as tables, not as tests. As Q_OBJECT stands in a .cpp file,
// the .moc include at the end is needed to bring in the generated code.
class ExportLogicTest : public QObject
{
    Q_OBJECT

private slots:
    // Two results are expected per row: the crop in source pixels and the one handed to the
    // encoder. They differ only where a crop covers an odd-sized frame, since 4:2:0 video stores
    // colour for blocks of two by two pixels and so needs even sides.
    void crop_mapping_data()
    {
        // Column types and names have to agree with the QFETCH lines of the test; a mismatch is
        // found only when the test runs.
        QTest::addColumn<QRectF>("crop");
        QTest::addColumn<int>("vw");
        QTest::addColumn<int>("vh");
        QTest::addColumn<PixelCrop>("expected");
        QTest::addColumn<PixelCrop>("encoded");

        // The left edge is 0.25 * 1000 = 250 and the right one 0.375 * 1000 = 375, a width of 125.
        // Moving the right edge to 376 makes it even.
        QTest::newRow("odd width grows toward the far edge")
            << QRectF(0.25, 0.0, 0.125, 1.0) << 1000 << 1000 << PixelCrop{250, 0, 376, 1000}
            << PixelCrop{250, 0, 376, 1000};
        // Here the edges are 875 and 1000. The right one already lies on the frame's border, so
        // the left one moves out to 874 to reach a width of 126.
        QTest::newRow("odd width at the far edge grows toward the near edge")
            << QRectF(0.875, 0.0, 0.125, 1.0) << 1000 << 1000 << PixelCrop{874, 0, 1000, 1000}
            << PixelCrop{874, 0, 1000, 1000};
        QTest::newRow("odd height grows downward, then upward at the bottom")
            << QRectF(0.0, 0.875, 1.0, 0.125) << 1000 << 1000 << PixelCrop{0, 874, 1000, 1000}
            << PixelCrop{0, 874, 1000, 1000};
        // Neither side can grow when the crop is the whole frame. The mapping therefore leaves
        // 1001 x 563 alone, and encoder_crop takes the last column and row off, giving 1000 x 562.
        QTest::newRow("whole odd frame stays odd, the encoder gets one less")
            << QRectF(0.0, 0.0, 1.0, 1.0) << 1001 << 563 << PixelCrop{0, 0, 1001, 563}
            << PixelCrop{0, 0, 1000, 562};
        QTest::newRow("whole even frame")
            << QRectF(0.0, 0.0, 1.0, 1.0) << 1920 << 1080 << PixelCrop{0, 0, 1920, 1080}
            << PixelCrop{0, 0, 1920, 1080};
        // 0.3339 * 1000 = 333.9 becomes 333 and (0.3339 + 0.3329) * 1000 = 666.8 becomes 666; the
        // odd width of 333 then grows to 667. Rounding would give 334 and 667, and in the end 668.
        // Vertically 666.9 and 999.8 become 666 and 999, and the bottom grows to 1000.
        QTest::newRow("products are truncated, not rounded")
            << QRectF(0.3339, 0.6669, 0.3329, 0.3329) << 1000 << 1000
            << PixelCrop{333, 666, 667, 1000} << PixelCrop{333, 666, 667, 1000};
    }

    void crop_mapping()
    {
        QFETCH(QRectF, crop);
        QFETCH(int, vw);
        QFETCH(int, vh);
        QFETCH(PixelCrop, expected);
        QFETCH(PixelCrop, encoded);
        const PixelCrop mapped = map_crop_to_source(crop, vw, vh);
        // The edges are compared one by one so that a failure shows which edge is off and both
        // numbers; the whole-struct check below can only say that something differs.
        QCOMPARE(mapped.x1, expected.x1);
        QCOMPARE(mapped.y1, expected.y1);
        QCOMPARE(mapped.x2, expected.x2);
        QCOMPARE(mapped.y2, expected.y2);
        QVERIFY(encoder_crop(mapped) == encoded);
    }

    // In the rows with frame times, first_us is the start of the last frame at or before the start
    // marker, or the first frame if there is none before it. stop_us is the start of the first
    // frame at or after the end marker, so the stop itself is exclusive. Markers are milliseconds
    // from the player's zero, and the expected values are microseconds in the file's own time
    // stamps, with origin_us added.
    void span_planning_data()
    {
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<QList<qint64>>("keys");
        QTest::addColumn<QString>("format");
        QTest::addColumn<qint64>("origin_us");
        QTest::addColumn<qint64>("start_ms");
        QTest::addColumn<qint64>("end_ms");
        QTest::addColumn<FrameSpan>("expected");

        const QString mp4 = QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2");
        // 1200 frames at 29.97 fps last about 40 s, enough to reach past frame 1011. Frame starts
        // here rarely fall on whole milliseconds, which is what makes the neighbouring markers
        // below pick different frames.
        const QList<qint64> ntsc = frame_times(1200, 1001, 30000);
        // Frame 1000 starts at 33.366666 s; the player shows it at 33367 ms.
        QTest::newRow("29.97 fps marker inside frame 1000")
            << ntsc << every(ntsc, 30) << mp4 << qint64(0) << qint64(33367) << qint64(33701)
            << FrameSpan{ntsc[1000], ntsc[1011], ntsc[990]};
        // The player shows a frame from its rounded-up millisecond on.
        QTest::newRow("29.97 fps marker just before frame 1000")
            << ntsc << every(ntsc, 30) << mp4 << qint64(0) << qint64(33366) << qint64(33700)
            << FrameSpan{ntsc[999], ntsc[1010], ntsc[990]};
        const QList<qint64> pal = frame_times(300, 1, 25);
        // A marker exactly on a frame start takes that frame as the first but leaves it out as the
        // end: 2000 to 4000 ms keeps the 50 frames numbered 50 to 99.
        QTest::newRow("25 fps markers on frame starts")
            << pal << every(pal, 25) << mp4 << qint64(0) << qint64(2000) << qint64(4000)
            << FrameSpan{2000000, 4000000, 2000000};
        // Both markers fall between 2000000 and 2040000, the start and end of frame 50. The span
        // still holds that one frame, never an empty range.
        QTest::newRow("markers inside one frame keep that frame")
            << pal << every(pal, 25) << mp4 << qint64(0) << qint64(2001) << qint64(2002)
            << FrameSpan{2000000, 2040000, 2000000};
        // The last of the 300 frames starts at 299 * 40000 = 11960000. No later frame start exists
        // to stop at, so one interval of 40000 is added, giving 12000000 instead of the marked
        // 12500000.
        QTest::newRow("end past the last frame ends with that frame")
            << pal << every(pal, 25) << mp4 << qint64(0) << qint64(11000) << qint64(12500)
            << FrameSpan{11000000, 12000000, 11000000};
        // With no key frame to aim at, the seek goes five seconds ahead of the start: 6234000 -
        // 5000000 = 1234000. In the next row the same subtraction would be negative and is held at
        // 0.
        QTest::newRow("no frame times: as marked, the seek well before")
            << QList<qint64>() << QList<qint64>() << mp4 << qint64(0) << qint64(6234)
            << qint64(7678) << FrameSpan{6234000, 7678000, 1234000};
        QTest::newRow("no frame times near the start: the seek stops at 0")
            << QList<qint64>() << QList<qint64>() << mp4 << qint64(0) << qint64(1234)
            << qint64(5678) << FrameSpan{1234000, 5678000, 0};
        // A file whose picture begins after its sound (first frame at 21 ms).
        QTest::newRow("start before the first frame")
            << QList<qint64>{21000, 54000, 88000, 121000} << QList<qint64>{21000} << mp4
            << qint64(0) << qint64(0) << qint64(100) << FrameSpan{21000, 121000, 21000};
        // Time stamps from 10 s, as in a piece cut out of a longer recording.
        QList<qint64> late = frame_times(300, 1, 30);
        for (qint64 &time : late)
            time += 10000000;
        // The markers count from the player's zero, so 1000 ms plus the origin of 10000000 gives
        // 11000000. Key frames lie 30 frames apart, one second here, so one falls exactly on the
        // start and becomes the seek target.
        QTest::newRow("time stamps from 10 s")
            << late << every(late, 30) << QStringLiteral("matroska,webm") << qint64(10000000)
            << qint64(1000) << qint64(2000) << FrameSpan{11000000, 12000000, 11000000};
        // A transport stream from 1.4 s with a key frame every 1.2 s: its seek may land past the
        // key frame asked for, so it goes a second before it.
        QList<qint64> ts = frame_times(300, 1, 25);
        for (qint64 &time : ts)
            time += 1400000;
        // The start is 1400000 + 2000000 = 3400000. Key frames lie at 1.4, 2.6 and 3.8 s; the last
        // one not after the start is 2600000, and a second less is 1600000.
        QTest::newRow("transport stream seeks a second before the key frame")
            << ts << every(ts, 30) << QStringLiteral("mpegts") << qint64(1400000) << qint64(2000)
            << qint64(4000) << FrameSpan{3400000, 5400000, 1600000};
        // 1400000 - 1000000 = 400000 lies before the file's first time stamp and is still
        // expected: the seek is not held at the origin.
        QTest::newRow("transport stream with one key frame at its start")
            << ts << QList<qint64>{1400000} << QStringLiteral("mpegts") << qint64(1400000)
            << qint64(2000) << qint64(4000) << FrameSpan{3400000, 5400000, 400000};
        // A long gap before 2 s: the frame from 1.933 s stays on screen until the next one.
        const QList<qint64> gap{1800000, 1866666, 1933333, 2166666, 2200000, 2266666};
        QTest::newRow("variable rate: the frame before the gap")
            << gap << QList<qint64>{1800000} << mp4 << qint64(0) << qint64(1999) << qint64(2200)
            << FrameSpan{1933333, 2200000, 1800000};
        // 2000 ms lies in the gap between 1933333 and 2166666. The nearest later frame is not
        // shown yet, so the start goes back to 1933333 just as for 1999 ms.
        QTest::newRow("variable rate: the frame before the gap stays until the next")
            << gap << QList<qint64>{1800000} << mp4 << qint64(0) << qint64(2000) << qint64(2200)
            << FrameSpan{1933333, 2200000, 1800000};
    }

    void span_planning()
    {
        QFETCH(QList<qint64>, times);
        QFETCH(QList<qint64>, keys);
        QFETCH(QString, format);
        QFETCH(qint64, origin_us);
        QFETCH(qint64, start_ms);
        QFETCH(qint64, end_ms);
        QFETCH(FrameSpan, expected);
        // Only the fields set here vary between rows. player_origin_us and start_us get the same
        // value, so no row covers a file in which the two differ.
        MediaInfo info;
        info.format_name = format;
        info.frame_times_us = times;
        info.key_frame_times_us = keys;
        info.player_origin_us = origin_us;
        info.start_us = origin_us;
        // The rate of the first interval.
        if (times.size() > 1) {
            // The rate is written as a fraction to keep it exact: an interval of 40000 gives
            // 1000000/40000, or 25 fps. Rows with fewer than two times keep the rate MediaInfo
            // starts with. The first two times must differ, or the denominator would be zero.
            info.fps_num = 1000000;
            info.fps_den = int(times[1] - times[0]);
        }
        const FrameSpan span = plan_span(info, start_ms, end_ms);
        QCOMPARE(span.first_us, expected.first_us);
        QCOMPARE(span.stop_us, expected.stop_us);
        QCOMPARE(span.seek_us, expected.seek_us);
    }

    void span_of_a_file_whose_frames_end_early()
    {
        // The header says 8 s, the frames that can be read end at 2.3 s (a damaged tail): the span
        // stays as marked, so the short clip is noticed. A complete file ends with its last frame.
        MediaInfo info;
        // 58 frames at 25 fps: the last starts at 57 * 40000 = 2280000 and ends at 2320000, far
        // from the 8 s set as the duration below.
        info.frame_times_us = frame_times(58, 1, 25);
        info.key_frame_times_us = {0};
        info.fps_num = 25;
        info.fps_den = 1;
        info.duration_us = 8000000;
        QCOMPARE(plan_span(info, 1000, 6000).stop_us, qint64(6000000));
        QCOMPARE(plan_span(info, 1000, 6000).last_us, qint64(5960000)); // where it should have been
        // For a span inside the readable part, the last frame is the one before the stop: 2000000
        // - 40000 = 1960000, the start of frame 49.
        QCOMPARE(plan_span(info, 1000, 2000).last_us, qint64(1960000));
        // The duration still limits a marker beyond it: 9000 ms is cut to 8000000.
        QCOMPARE(plan_span(info, 1000, 9000).stop_us, qint64(8000000));
        // Now the duration agrees with the end of the last frame, so the same markers that gave
        // 6000000 above stop where the picture does.
        info.duration_us = 2320000;
        QCOMPARE(plan_span(info, 1000, 6000).stop_us, qint64(2320000));
    }

    void argument_list()
    {
        ExportCommand command;
        // The paths are chosen to look like an option and like FFmpeg's pipe protocol. Each has to
        // stay a single list element, and its file: prefix makes FFmpeg read the rest as a file
        // name.
        command.source = QStringLiteral("/videos/-i evil.mp4");
        command.output = QStringLiteral("/out/pipe:1.mp4");
        // start_us and end_us count from the seek point, not from the start of the file: the span
        // begins 1 s after the seek and lasts 333667 microseconds.
        command.seek_us = 32366666;
        command.start_us = 1000000;
        command.end_us = 1333667;
        command.crop = {250, 10, 376, 110};
        const QStringList args = ffmpeg_export_arguments(command);

        // Input seeking in the file's own time stamps, reading a little past the span.
        QCOMPARE(argument_after(args, QStringLiteral("-seek_timestamp")), QStringLiteral("1"));
        QCOMPARE(argument_after(args, QStringLiteral("-ss")), QStringLiteral("32.366666"));
        // The limit is end_us plus two seconds, 1333667 + 2000000 = 3333667, and counts from the
        // seek point. The filters do the real cutting, so they need input that goes beyond the
        // end.
        QCOMPARE(argument_after(args, QStringLiteral("-t")), QStringLiteral("3.333667"));
        QCOMPARE(argument_after(args, QStringLiteral("-i")),
                 QStringLiteral("file:/videos/-i evil.mp4"));
        QCOMPARE(args.last(), QStringLiteral("file:/out/pipe:1.mp4"));
        // FFmpeg applies an option to the next file named after it, so these three must precede -i
        // to act on the input. A missing option would give -1 and pass this test, but the
        // comparisons above have already found each of them.
        for (const QString &option :
             {QStringLiteral("-seek_timestamp"), QStringLiteral("-ss"), QStringLiteral("-t")})
            QVERIFY(args.indexOf(option) < args.indexOf(QStringLiteral("-i")));
        QCOMPARE(args.indexOf(QStringLiteral("-to")), -1);
        // The exact cut happens on the decoded frames, a millisecond before each frame's time.
        QCOMPARE(argument_after(args, QStringLiteral("-vf")),
                 QStringLiteral("trim=start=0.999000:end=1.332667,setpts=PTS-STARTPTS,"
                                "crop=126:100:250:10:exact=1,format=yuv420p"));
        // Sound is cut at the exact span, without the picture's one-millisecond shift. Subtracting
        // the fixed span start, not the first sample's own time, keeps a delay when the sound
        // starts later than the picture. The crop above reads as width 376 - 250 = 126, height 110
        // - 10 = 100, then the left and top edges.
        QCOMPARE(argument_after(args, QStringLiteral("-af")),
                 QStringLiteral("atrim=start=1.000000:end=1.333667,asetpts=PTS-1.000000/TB"));
        // Capital V selects video streams that are not cover pictures, and the question mark lets
        // the export go on when there is no audio stream. filter matches plain text here, so the
        // question mark is an ordinary character.
        QCOMPARE(args.filter(QStringLiteral("0:V:0")).size(), 1);
        QCOMPARE(args.filter(QStringLiteral("0:a:0?")).size(), 1);
        QCOMPARE(argument_after(args, QStringLiteral("-fps_mode")), QStringLiteral("vfr"));
        QCOMPARE(argument_after(args, QStringLiteral("-c:v")), QStringLiteral("libx264"));
        QCOMPARE(argument_after(args, QStringLiteral("-preset")), QStringLiteral("veryfast"));
        QCOMPARE(argument_after(args, QStringLiteral("-crf")), QStringLiteral("20"));
        QCOMPARE(argument_after(args, QStringLiteral("-c:a")), QStringLiteral("aac"));
        QCOMPARE(argument_after(args, QStringLiteral("-movflags")), QStringLiteral("+faststart"));
        QCOMPARE(argument_after(args, QStringLiteral("-map_metadata")), QStringLiteral("-1"));
        // Progress goes to standard output as key=value lines, the form ExportProgress reads in
        // progress_reading.
        QCOMPARE(argument_after(args, QStringLiteral("-progress")), QStringLiteral("pipe:1"));
        QVERIFY(args.contains(QStringLiteral("-nostats")));
        QVERIFY(args.contains(QStringLiteral("-nostdin")));
        // Every other argument is fixed text: only the two paths come from outside.
        QCOMPARE(args.filter(QStringLiteral("file:")).size(), 2);

        // Non-square pixels: scaled to the shown size with square pixels before the crop.
        command.display_size = QSize(1024, 576);
        // With a start of 0, the millisecond taken off would make the trim negative, so it is held
        // at 0.000000. The crop numbers do not change with the scaling, which means that they are
        // pixels of the displayed size; cropping before the scale would cut another area.
        command.start_us = 0;
        QCOMPARE(video_filters(command),
                 QStringLiteral("trim=start=0.000000:end=1.332667,setpts=PTS-STARTPTS,"
                                "scale=1024:576,setsar=1,crop=126:100:250:10:exact=1,"
                                "format=yuv420p"));
    }

    void microseconds_text_data()
    {
        QTest::addColumn<qint64>("us");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0.000000");
        QTest::newRow("one microsecond") << qint64(1) << QStringLiteral("0.000001");
        // 3599999999 does not fit a signed 32-bit integer, and all six decimals must survive,
        // which an inexact conversion could spoil.
        QTest::newRow("long file") << qint64(3599999999) << QStringLiteral("3599.999999");
    }

    void microseconds_text()
    {
        QFETCH(qint64, us);
        QFETCH(QString, text);
        // The leading :: is needed because this slot has the same name as the function it tests;
        // without it the slot would hide that function.
        QCOMPARE(::microseconds_text(us), text);
    }

    void progress_reading()
    {
        // The total is 10 s in microseconds, so 100000 microseconds make one percent.
        ExportProgress progress(10000000);
        // The piece ends in the middle of a number. Reading 25 at once would be wrong, so an
        // unfinished line must wait for its newline; joined with the next piece it becomes
        // 2500000, or 25 percent. N/A is no number and leaves the percentage at 0.
        QVERIFY(!progress.feed("frame=0\nout_time_us=N/A\nprogress=continue\nout_time_us=25"));
        QCOMPARE(progress.percent(), 0);
        // The rest of the split line arrives with the next piece.
        QVERIFY(progress.feed("00000\nframe=75\nprogress=continue\n"));
        QCOMPARE(progress.percent(), 25);
        QCOMPARE(progress.frames(), qint64(75));
        // Values that go back (audio ahead, then video) never pull the bar back.
        progress.feed("out_time_us=2000000\n");
        QCOMPARE(progress.percent(), 25);
        // Overshoot is held below 100 until the end is reported.
        progress.feed("out_time_us=10400000\nprogress=continue\n");
        QCOMPARE(progress.percent(), 99);
        QVERIFY(!progress.ended());
        QVERIFY(progress.feed("frame=300\nprogress=end\n"));
        QVERIFY(progress.ended());
        QCOMPARE(progress.percent(), 100);
        QCOMPARE(progress.frames(), qint64(300));
        // The time keeps the raw value, 10400000, although the percentage was held back: 104
        // percent was shown as 99.
        QCOMPARE(progress.out_time_us(), qint64(10400000));
    }

    void error_summary()
    {
        const QByteArray output = "[mp4 @ 0x1] something early\n\n"
                                  "av_interleaved_write_frame(): No space left on device\n"
                                  "av_interleaved_write_frame(): No space left on device\n"
                                  "    Last message repeated 27 times\n"
                                  "Error writing trailer of file:/x.part: No space left on device\n"
                                  "Conversion failed!\n";
        // With a limit of two, the last two telling lines are kept in their original order. The
        // repeated line counts once, the repeat notice and the closing "Conversion failed!" are
        // passed over, and the early line falls outside the limit.
        QCOMPARE(meaningful_error_lines(output, 2),
                 QStringLiteral("av_interleaved_write_frame(): No space left on device\n"
                                "Error writing trailer of file:/x.part: No space left on device"));
        // One endless line without a newline is cut to 200 characters, so it cannot flood a
        // message.
        QCOMPARE(meaningful_error_lines(QByteArray(1000, 'x')).size(), 200);
        // A closing line that gives no cause yields nothing, which lets a caller tell that no
        // reason was found.
        QVERIFY(meaningful_error_lines("Conversion failed!\n").isEmpty());
    }

    // The user does not see the bracketed name and address of FFmpeg's internal object; the
    // log keeps the line as written.
    void error_lines_without_object_prefix_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("for_user");
        QTest::newRow("demuxer") << QByteArray(
            "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55a7c3d2e1f0] moov atom not found\n")
                                 << QStringLiteral("moov atom not found");
        // Prefixes are removed as long as the line starts with one, and hexadecimal digits may be
        // in either case.
        QTest::newRow("two objects")
            << QByteArray("[h264 @ 0x1] [aac @ 0xAbC] error while decoding\n")
            << QStringLiteral("error while decoding");
        // Brackets inside a file name stay: they neither open the line nor hold an @ with an
        // address.
        QTest::newRow("brackets that are no object prefix")
            << QByteArray("file:/a [1].mp4: No such file or directory\n")
            << QStringLiteral("file:/a [1].mp4: No such file or directory");
        // Nothing is left for the user, but the as-written form still keeps the bracketed text.
        QTest::newRow("a prefix and nothing else") << QByteArray("[mp4 @ 0x1]\n") << QString();
    }
    void error_lines_without_object_prefix()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, for_user);
        QCOMPARE(meaningful_error_lines(output), for_user);
        QCOMPARE(meaningful_error_lines(output, 3, ErrorLines::AsWritten),
                 QString::fromUtf8(output).trimmed());
    }
    // What the source says decides the filters, the colour tags and the sound track.
    void source_traits_in_the_command_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("filters");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("sound");
        // These two pieces are shared by the rows, so a row shows only what its trait adds. The
        // trim ends at 1000000 - 1000 = 999000 microseconds, a millisecond early as in
        // argument_list.
        const QString trim
            = QStringLiteral("trim=start=0.000000:end=0.999000,setpts=PTS-STARTPTS,");
        const QString crop = QStringLiteral("crop=320:180:0:0:exact=1,");
        QTest::newRow("progressive BT.601")
            << QStringLiteral("601") << trim + crop + QStringLiteral("format=yuv420p")
            << QStringList{QStringLiteral("-color_primaries"),
                           QStringLiteral("smpte170m"),
                           QStringLiteral("-color_trc"),
                           QStringLiteral("smpte170m"),
                           QStringLiteral("-colorspace"),
                           QStringLiteral("smpte170m")}
            << QStringLiteral("0:a:0?");
        // Deinterlacing comes before the crop because fields are alternate rows of the full frame,
        // and a crop from an odd row would swap them. send_frame gives one picture per input
        // frame, so the frame count stays that of the span. deint=all treats each frame as
        // interlaced.
        QTest::newRow("fields, second track default")
            << QStringLiteral("interlaced")
            << trim + QStringLiteral("bwdif=mode=send_frame:parity=auto:deint=all,") + crop
                   + QStringLiteral("format=yuv420p")
            << QStringList() << QStringLiteral("0:a:1?");
        // With deint=interlaced, only frames marked as interlaced are changed; progressive ones
        // pass through when the file does not say which it holds.
        QTest::newRow("scan not stated")
            << QStringLiteral("unknown")
            << trim + QStringLiteral("bwdif=mode=send_frame:parity=auto:deint=interlaced,") + crop
                   + QStringLiteral("format=yuv420p")
            << QStringList() << QStringLiteral("0:a:0?");
        // The order matters: the frames are labelled first so that zscale knows what it converts
        // from, then made linear in floating point, as tone mapping works on linear light. Only
        // after it are the BT.709 curve, matrix and limited range applied. The tags name BT.709
        // too, since PQ tags would make a player treat the converted picture as HDR.
        QTest::newRow("HDR PQ")
            << QStringLiteral("pq")
            << trim + crop
                   + QStringLiteral("setparams=color_primaries=bt2020:color_trc=smpte2084:"
                                    "colorspace=bt2020nc,zscale=t=linear:npl=100,"
                                    "format=gbrpf32le,zscale=p=bt709,"
                                    "tonemap=tonemap=mobius:desat=0,zscale=t=bt709:m=bt709:r=tv,"
                                    "format=yuv420p")
            << QStringList{QStringLiteral("-color_primaries"),
                           QStringLiteral("bt709"),
                           QStringLiteral("-color_trc"),
                           QStringLiteral("bt709"),
                           QStringLiteral("-colorspace"),
                           QStringLiteral("bt709"),
                           QStringLiteral("-color_range"),
                           QStringLiteral("tv")}
            << QStringLiteral("0:a:0?");
    }
    void source_traits_in_the_command()
    {
        QFETCH(QString, kind);
        QFETCH(QString, filters);
        QFETCH(QStringList, tags);
        QFETCH(QString, sound);
        MediaInfo info;
        // scan_known and interlaced together pick one of three cases: no deinterlacer, one for all
        // frames, or one for marked frames only. The colour rows need a known scan, or a bwdif
        // step would appear in their filters.
        info.scan_known = kind != QLatin1String("unknown");
        info.interlaced = kind == QLatin1String("interlaced");
        info.audio_track = kind == QLatin1String("interlaced") ? 1 : 0;
        if (kind == QLatin1String("601"))
            info.color_primaries = info.color_transfer = info.color_matrix
                = QStringLiteral("smpte170m");
        if (kind == QLatin1String("pq")) {
            info.color_transfer = QStringLiteral("smpte2084");
            info.color_primaries = QStringLiteral("bt2020");
            info.color_matrix = QStringLiteral("bt2020nc");
        }
        ExportCommand command;
        command.source = QStringLiteral("/in.mp4");
        command.output = QStringLiteral("/out.mp4");
        command.end_us = 1000000;
        command.crop = {0, 0, 320, 180};
        // This has to come before the arguments are built, since it carries the source's scan,
        // colours and audio track into the command.
        apply_source_traits(command, info);
        QCOMPARE(video_filters(command), filters);
        const QStringList args = ffmpeg_export_arguments(command);
        QCOMPARE(argument_after(args, QStringLiteral("-vf")), filters);
        // The list holds option and value in turn, hence the step of two. An empty list instead
        // means that no colour tags may be written at all.
        for (int i = 0; i + 1 < tags.size(); i += 2)
            QCOMPARE(argument_after(args, tags[i]), tags[i + 1]);
        if (tags.isEmpty())
            QCOMPARE(args.indexOf(QStringLiteral("-colorspace")), -1);
        // Comparing the whole filtered list checks both the track number and that no second audio
        // track is mapped.
        QCOMPARE(args.filter(QStringLiteral("0:a:")), QStringList{sound});
        // The clip's last frame is a key frame when asked.
        QCOMPARE(args.indexOf(QStringLiteral("-force_key_frames")), -1);
        // Until this is set, no key frame is forced. The written time is 500 microseconds early,
        // 966667 - 500 = 966167: FFmpeg forces the first frame at or after the given time, so a
        // time stamp rounded slightly down still counts.
        command.last_frame_us = 966667;
        QCOMPARE(
            argument_after(ffmpeg_export_arguments(command), QStringLiteral("-force_key_frames")),
            QStringLiteral("0.966167"));
    }

    void clip_verdicts_data()
    {
        QTest::addColumn<QString>("change");
        // Held as an int, so the enum needs no metatype declaration of its own.
        QTest::addColumn<int>("kind"); // ClipVerdict::Kind
        // Pieces the message has to contain, not the whole message; an empty list adds no demand
        // on the text.
        QTest::addColumn<QStringList>("said");
        const int complete = int(ClipVerdict::Kind::Complete);
        const int differs = int(ClipVerdict::Kind::Differs);
        const int unusable = int(ClipVerdict::Kind::Unusable);
        QTest::newRow("complete") << QString() << complete << QStringList();
        QTest::newRow("silent source, no sound")
            << QStringLiteral("silent") << complete << QStringList();
        QTest::newRow("sound within one AAC frame")
            << QStringLiteral("sound +20 ms") << complete << QStringList();
        QTest::newRow("not H.264")
            << QStringLiteral("hevc") << unusable << QStringList{QStringLiteral("H.264")};
        QTest::newRow("no AAC where the source has sound")
            << QStringLiteral("no sound") << unusable << QStringList{QStringLiteral("AAC")};
        QTest::newRow("sound that is not AAC")
            << QStringLiteral("mp3") << unusable << QStringList{QStringLiteral("AAC")};
        QTest::newRow("silent span before the source's sound starts")
            << QStringLiteral("before the sound") << complete << QStringList();
        QTest::newRow("size not the crop's")
            << QStringLiteral("size") << unusable << QStringList{QStringLiteral("318×180")};
        QTest::newRow("index at the end")
            << QStringLiteral("index last") << unusable << QStringList{QStringLiteral("색인")};
        QTest::newRow("no frames") << QStringLiteral("no frames") << unusable
                                   << QStringList{QStringLiteral("영상 프레임이 없어")};
        QTest::newRow("frames a damaged source lost")
            << QStringLiteral("lost") << differs
            << QStringList{QStringLiteral("구간의 60프레임 · 0:02.000 중 45프레임 · 0:01.500만"),
                           QStringLiteral("손상")};
        // Without the whole index the span's frames are only counted from the rate: a variable
        // rate's clip with fewer frames but the whole length is complete; one a second short is
        // not.
        QTest::newRow("counted from the rate, variable rate, whole length")
            << QStringLiteral("estimate, fewer frames") << complete << QStringList();
        QTest::newRow("counted from the rate, a second short")
            << QStringLiteral("estimate, short") << differs
            << QStringList{QStringLiteral("구간의 0:02.000 중 30프레임 · 0:01.000만")};
        QTest::newRow("picture ends inside the span, sound goes on")
            << QStringLiteral("video ends") << differs
            << QStringList{QStringLiteral("만든 영상: 30프레임 · 0:01.000"),
                           QStringLiteral("원본의 영상이 구간의 0:01.000 지점에서 끝나"),
                           QStringLiteral("소리는 구간 끝까지 이어집니다")};
        QTest::newRow("picture stops before the sound")
            << QStringLiteral("sound longer") << differs
            << QStringList{QStringLiteral("그림(0:02.000)이 소리(0:02.500)보다 먼저 끝납니다")};
        QTest::newRow("sound stops before the picture")
            << QStringLiteral("sound shorter") << differs
            << QStringList{QStringLiteral("소리(0:01.500)가 그림(0:02.000)보다 먼저 끝납니다")};
        QTest::newRow("wrong first picture")
            << QStringLiteral("first wrong") << differs << QStringList{QStringLiteral("첫 화면")};
        QTest::newRow("tone-mapped, last picture closer to a neighbour")
            << QStringLiteral("neighbour closer") << differs
            << QStringList{QStringLiteral("마지막 화면")};
        QTest::newRow("tone-mapped, closest to its own frame")
            << QStringLiteral("own closest") << complete << QStringList();
    }
    void clip_verdicts()
    {
        QFETCH(QString, change);
        QFETCH(int, kind);
        QFETCH(QStringList, said);
        // A gradient, and another picture altogether.
        const auto picture = [](int shift) {
            // 16 * 9 brightness values. Without a shift the largest is 15 * 15 + 8 * 3 = 249, so
            // the gradient does not wrap. A shift of 3 adds 111 to every value modulo 256, which
            // makes a plainly different picture.
            Thumbnail thumb;
            thumb.width = 16;
            thumb.height = 9;
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 16; ++x)
                    thumb.luma.append(char((x * 15 + y * 3 + shift * 37) % 256));
            return thumb;
        };
        // The base case is a matching pair: 60 frames at 30 fps, the last starting at 1966667 and
        // lasting 33333, which ends at 2000000. Each branch below changes only the fields its case
        // needs, so the verdict can be traced to them.
        ClipFacts clip;
        clip.video_codec = QStringLiteral("h264");
        clip.audio_codec = QStringLiteral("aac");
        clip.width = 320;
        clip.height = 180;
        clip.frames = 60;
        clip.video_us = 2000000;
        clip.last_frame_start_us = 1966667;
        clip.audio_us = 2000000;
        clip.audio_rate = 48000;
        clip.index_first = true;
        clip.first = clip.last = picture(0);
        ClipExpectation expected;
        expected.width = 320;
        expected.height = 180;
        expected.frames = 60;
        expected.span_us = 2000000;
        expected.frame_us = 33333;
        expected.last_frame_us = 33333;
        expected.audio = expected.audio_covers_span = true;
        expected.first = expected.last = picture(0);

        if (change == QLatin1String("silent")) {
            expected.audio = expected.audio_covers_span = false;
            clip.audio_codec.clear();
            clip.audio_us = 0;
        } else if (change == QLatin1String("sound +20 ms")) {
            // One AAC frame at 48000 Hz lasts about 21333 microseconds, so 20000 extra is within
            // what whole frames can cause.
            clip.audio_us += 20000;
        } else if (change == QLatin1String("hevc")) {
            clip.video_codec = QStringLiteral("hevc");
        } else if (change == QLatin1String("no sound")) {
            clip.audio_codec.clear();
        } else if (change == QLatin1String("mp3")) {
            clip.audio_codec = QStringLiteral("mp3");
        } else if (change == QLatin1String("before the sound")) {
            // The source still has sound, only not throughout this span, so a clip without an
            // audio track is accepted. In the "no sound" case the span is covered and the same
            // lack makes the clip unusable.
            expected.audio_covers_span = false;
            clip.audio_codec.clear();
            clip.audio_us = 0;
        } else if (change == QLatin1String("size")) {
            clip.width = 318;
        } else if (change == QLatin1String("index last")) {
            clip.index_first = false;
        } else if (change == QLatin1String("no frames")) {
            clip.frames = 0;
        } else if (change == QLatin1String("lost")) {
            // The picture now ends at 1466667 + 33333 = 1500000, the 0:01.500 in the message.
            // video_us stays at 2000000, so the reported length has to come from the last frame,
            // not from that field.
            clip.frames = 45;
            clip.last_frame_start_us = 1466667;
            clip.last = picture(3);
        } else if (change.startsWith(QLatin1String("estimate"))) {
            // The expected 66 is only an estimate, so 40 frames are no loss by themselves: the
            // last frame still ends at 2000000. In the short case it ends at 966667 + 33333 =
            // 1000000, half the span, and the message then gives no expected frame count.
            expected.frames_exact = false;
            expected.frames = 66;
            clip.frames = 40;
            if (change.endsWith(QLatin1String("short"))) {
                clip.frames = 30;
                clip.last_frame_start_us = 966667;
                clip.audio_us = 1000000;
            }
        } else if (change == QLatin1String("video ends")) {
            // The clip has exactly the 30 frames expected, yet the verdict is Differs: the picture
            // covers 1 s of a 2 s span while the sound goes on, and the user is told so.
            expected.frames = 30;
            expected.video_ends_us = 1000000;
            clip.frames = 30;
            clip.last_frame_start_us = 966667;
        } else if (change == QLatin1String("sound longer")) {
            clip.audio_us = 2500000;
        } else if (change == QLatin1String("sound shorter")) {
            clip.audio_us = 1500000;
        } else if (change == QLatin1String("first wrong")) {
            clip.first = picture(3);
        } else if (change == QLatin1String("neighbour closer")
                   || change == QLatin1String("own closest")) {
            // Tone mapping changes brightness, so a picture is judged by whether its own source
            // frame is closer than the neighbours.
            expected.levels_free = true;
            // The clip's last picture against the source's frame and its two neighbours.
            Thumbnail near = picture(0);
            // One value out of 144 changes, from 75 to 11, so near is very close to the gradient
            // but not equal. Swapping near and picture(0) between the own frame and a neighbour
            // decides the case: the clip's last picture equals picture(0), and whichever side
            // holds that wins.
            near.luma[5] = char(quint8(near.luma[5]) ^ 0x40);
            expected.last = change == QLatin1String("own closest") ? picture(0) : near;
            expected.last_neighbours[0]
                = change == QLatin1String("own closest") ? near : picture(0);
            expected.last_neighbours[1] = picture(5);
        }
        const ClipVerdict verdict = judge_clip(clip, expected);
        QCOMPARE(int(verdict.kind), kind);
        // A message is there exactly when something is to be told; a complete clip leaves it empty
        // but, as checked below, still writes a log line.
        QCOMPARE(verdict.message.isEmpty(), kind == int(ClipVerdict::Kind::Complete));
        for (const QString &part : said)
            QVERIFY2(verdict.message.contains(part), qPrintable(verdict.message));
        QVERIFY(!verdict.log.isEmpty());
        // An unusable clip is not held to a frame count, so callers should not rely on one there.
        if (kind != int(ClipVerdict::Kind::Unusable))
            QCOMPARE(verdict.frames, clip.frames);
        if (change.isEmpty())
            QCOMPARE(verdict.length_us, qint64(2000000));
    }

    void clip_texts()
    {
        QCOMPARE(clip_time_text(5000000), QStringLiteral("0:05.000"));
        // Milliseconds are cut, not rounded: 65432100 microseconds is 65.4321 s. Hours appear only
        // when needed, as in the next line, where the minutes get two digits.
        QCOMPARE(clip_time_text(65432100), QStringLiteral("1:05.432"));
        QCOMPARE(clip_time_text(3723040000), QStringLiteral("1:02:03.040"));
        QCOMPARE(clip_contents_text(150, 5000000), QStringLiteral("150프레임 · 0:05.000"));
        // 1024 samples per AAC frame: 1024 * 1000000 / 48000 = 21333.3, cut to 21333.
        QCOMPARE(aac_frame_us(48000), qint64(21333));
        // The notice after a checked export says what the clip holds.
        QCOMPARE(export_notice_text(QStringLiteral("a.mp4"), 5000, 812, 150),
                 QStringLiteral("내보내기 완료: a.mp4 · 150프레임 · 0:05.000 · 812 B"));
    }
};

// Starts the tests without creating an application object, so the code tested here must not depend
// on one or on a running event loop.
QTEST_APPLESS_MAIN(ExportLogicTest)
#include "tst_export_logic.moc"
