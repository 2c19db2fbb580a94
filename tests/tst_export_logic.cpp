// The export's pure pieces: crop mapping, span snapping, FFmpeg arguments, progress and errors.
#include "media/crop_mapping.h"
#include "media/export_progress.h"
#include "media/ffmpeg_command.h"
#include "media/frame_span.h"

#include <QTest>

Q_DECLARE_METATYPE(PixelCrop)

namespace {

// Frame start times of a constant-rate video, as parse_frame_times gives them.
QList<qint64> frame_times(int count, qint64 num, qint64 den)
{
    QList<qint64> times;
    for (int i = 0; i < count; ++i)
        times.append(qint64(i) * num * 1000000 / den);
    return times;
}

QString argument_after(const QStringList &arguments, const QString &option)
{
    const int at = arguments.indexOf(option);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

} // namespace

class ExportLogicTest : public QObject
{
    Q_OBJECT

private slots:
    void crop_mapping_data()
    {
        QTest::addColumn<QRectF>("crop");
        QTest::addColumn<int>("vw");
        QTest::addColumn<int>("vh");
        QTest::addColumn<PixelCrop>("expected");
        QTest::addColumn<PixelCrop>("encoded");

        QTest::newRow("odd width grows toward the far edge")
            << QRectF(0.25, 0.0, 0.125, 1.0) << 1000 << 1000 << PixelCrop{250, 0, 376, 1000}
            << PixelCrop{250, 0, 376, 1000};
        QTest::newRow("odd width at the far edge grows toward the near edge")
            << QRectF(0.875, 0.0, 0.125, 1.0) << 1000 << 1000 << PixelCrop{874, 0, 1000, 1000}
            << PixelCrop{874, 0, 1000, 1000};
        QTest::newRow("odd height grows downward, then upward at the bottom")
            << QRectF(0.0, 0.875, 1.0, 0.125) << 1000 << 1000 << PixelCrop{0, 874, 1000, 1000}
            << PixelCrop{0, 874, 1000, 1000};
        QTest::newRow("whole odd frame stays odd, the encoder gets one less")
            << QRectF(0.0, 0.0, 1.0, 1.0) << 1001 << 563 << PixelCrop{0, 0, 1001, 563}
            << PixelCrop{0, 0, 1000, 562};
        QTest::newRow("whole even frame")
            << QRectF(0.0, 0.0, 1.0, 1.0) << 1920 << 1080 << PixelCrop{0, 0, 1920, 1080}
            << PixelCrop{0, 0, 1920, 1080};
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
        QCOMPARE(mapped.x1, expected.x1);
        QCOMPARE(mapped.y1, expected.y1);
        QCOMPARE(mapped.x2, expected.x2);
        QCOMPARE(mapped.y2, expected.y2);
        QVERIFY(encoder_crop(mapped) == encoded);
    }

    void snapping_data()
    {
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<qint64>("start_ms");
        QTest::addColumn<qint64>("end_ms");
        QTest::addColumn<qint64>("seek_us");
        QTest::addColumn<qint64>("duration_us");

        const QList<qint64> ntsc = frame_times(1200, 1001, 30000);
        // Frame 1000 starts at 33.366666 s; the player shows it at 33367 ms.
        QTest::newRow("29.97 fps marker inside frame 1000")
            << ntsc << qint64(33367) << qint64(33701) << ntsc[1000] << ntsc[1011] - ntsc[1000];
        QTest::newRow("29.97 fps marker just before frame 1000")
            << ntsc << qint64(33366) << qint64(33700) << ntsc[999] << ntsc[1010] - ntsc[999];
        const QList<qint64> pal = frame_times(300, 1, 25);
        QTest::newRow("25 fps markers on frame starts")
            << pal << qint64(2000) << qint64(4000) << qint64(2000000) << qint64(2000000);
        QTest::newRow("markers inside one frame keep that frame")
            << pal << qint64(2001) << qint64(2002) << qint64(2000000) << qint64(40000);
        QTest::newRow("end past the last frame keeps the marked end")
            << pal << qint64(11000) << qint64(12500) << qint64(11000000) << qint64(1500000);
        QTest::newRow("no frame times leave the span as marked")
            << QList<qint64>() << qint64(1234) << qint64(5678) << qint64(1234000)
            << qint64(4444000);
        // A file whose picture begins after its sound (first frame at 21 ms).
        QTest::newRow("start before the first frame")
            << QList<qint64>{21000, 54000, 88000, 121000} << qint64(0) << qint64(100)
            << qint64(21000) << qint64(100000);
    }

    void snapping()
    {
        QFETCH(QList<qint64>, times);
        QFETCH(qint64, start_ms);
        QFETCH(qint64, end_ms);
        QFETCH(qint64, seek_us);
        QFETCH(qint64, duration_us);
        const FrameSpan span = snap_span(times, start_ms, end_ms);
        QCOMPARE(span.seek_us, seek_us);
        QCOMPARE(span.duration_us, duration_us);
    }

    void parses_ffprobe_frame_times()
    {
        // Decode order with a B-frame, a packet without time, a file starting at 1.4 s.
        const QByteArray output = "packet|pts=1001000\n"
                                  "packet|pts=1003002\n"
                                  "packet|pts=1002001\n"
                                  "packet|pts=N/A\n"
                                  "stream|time_base=1/30000\n"
                                  "format|start_time=1.400000\n";
        const QList<qint64> times = parse_frame_times(output);
        QCOMPARE(times,
                 (QList<qint64>{33366666 - 1400000, 33400033 - 1400000, 33433400 - 1400000}));
        QVERIFY(parse_frame_times("packet|pts=5\n").isEmpty()); // no time base, no times
    }

    void argument_list()
    {
        ExportCommand command;
        command.source = QStringLiteral("/videos/-i evil.mp4");
        command.output = QStringLiteral("/out/pipe:1.mp4");
        command.seek_us = 33366666;
        command.duration_us = 333667;
        command.crop = {250, 10, 376, 110};
        const QStringList args = ffmpeg_export_arguments(command);

        QCOMPARE(argument_after(args, QStringLiteral("-ss")), QStringLiteral("33.366666"));
        QCOMPARE(argument_after(args, QStringLiteral("-t")), QStringLiteral("0.333667"));
        QCOMPARE(argument_after(args, QStringLiteral("-i")),
                 QStringLiteral("file:/videos/-i evil.mp4"));
        QCOMPARE(args.last(), QStringLiteral("file:/out/pipe:1.mp4"));
        // Input seeking: the seek and the length come before the input.
        QVERIFY(args.indexOf(QStringLiteral("-ss")) < args.indexOf(QStringLiteral("-i")));
        QVERIFY(args.indexOf(QStringLiteral("-t")) < args.indexOf(QStringLiteral("-i")));
        QCOMPARE(args.indexOf(QStringLiteral("-to")), -1);
        QCOMPARE(argument_after(args, QStringLiteral("-vf")),
                 QStringLiteral("crop=126:100:250:10:exact=1,format=yuv420p"));
        QCOMPARE(args.filter(QStringLiteral("0:V:0")).size(), 1);
        QCOMPARE(args.filter(QStringLiteral("0:a:0?")).size(), 1);
        QCOMPARE(argument_after(args, QStringLiteral("-fps_mode")), QStringLiteral("vfr"));
        QCOMPARE(argument_after(args, QStringLiteral("-c:v")), QStringLiteral("libx264"));
        QCOMPARE(argument_after(args, QStringLiteral("-preset")), QStringLiteral("veryfast"));
        QCOMPARE(argument_after(args, QStringLiteral("-crf")), QStringLiteral("20"));
        QCOMPARE(argument_after(args, QStringLiteral("-c:a")), QStringLiteral("aac"));
        QCOMPARE(argument_after(args, QStringLiteral("-movflags")), QStringLiteral("+faststart"));
        QCOMPARE(argument_after(args, QStringLiteral("-map_metadata")), QStringLiteral("-1"));
        QCOMPARE(argument_after(args, QStringLiteral("-progress")), QStringLiteral("pipe:1"));
        QVERIFY(args.contains(QStringLiteral("-nostats")));
        QVERIFY(args.contains(QStringLiteral("-nostdin")));
        // Every other argument is fixed text: only the two paths come from outside.
        QCOMPARE(args.filter(QStringLiteral("file:")).size(), 2);
    }

    void microseconds_text_data()
    {
        QTest::addColumn<qint64>("us");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0.000000");
        QTest::newRow("one microsecond") << qint64(1) << QStringLiteral("0.000001");
        QTest::newRow("long file") << qint64(3599999999) << QStringLiteral("3599.999999");
    }

    void microseconds_text()
    {
        QFETCH(qint64, us);
        QFETCH(QString, text);
        QCOMPARE(::microseconds_text(us), text);
    }

    void progress_reading()
    {
        ExportProgress progress(10000000);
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
    }

    void error_summary()
    {
        const QByteArray output = "[mp4 @ 0x1] something early\n\n"
                                  "av_interleaved_write_frame(): No space left on device\n"
                                  "av_interleaved_write_frame(): No space left on device\n"
                                  "    Last message repeated 27 times\n"
                                  "Error writing trailer of file:/x.part: No space left on device\n"
                                  "Conversion failed!\n";
        QCOMPARE(meaningful_error_lines(output, 2),
                 QStringLiteral("av_interleaved_write_frame(): No space left on device\n"
                                "Error writing trailer of file:/x.part: No space left on device"));
        QCOMPARE(meaningful_error_lines(QByteArray(1000, 'x')).size(), 200);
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
        QTest::newRow("two objects")
            << QByteArray("[h264 @ 0x1] [aac @ 0xAbC] error while decoding\n")
            << QStringLiteral("error while decoding");
        QTest::newRow("brackets that are no object prefix")
            << QByteArray("file:/a [1].mp4: No such file or directory\n")
            << QStringLiteral("file:/a [1].mp4: No such file or directory");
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
};

QTEST_APPLESS_MAIN(ExportLogicTest)
#include "tst_export_logic.moc"
