// Clock texts, cut length and frame numbers of the timeline panel.
#include "core/readouts.h"

#include <QTest>
#include <cstdio>

// Checks the readout functions as plain calls from numbers to strings, with no widget or player
// involved. Qt Test runs each function ending in _data first and then calls its partner once per
// row, and the partner pulls the row in through QFETCH, whose variable names and types must match
// the columns. The plain functions work at a fixed 30 frames per second, while the overload taking
// a MediaInfo counts in the video's own frames and falls back to the fixed rate when the info is
// empty.
class TimelineReadoutsTest : public QObject
{
    Q_OBJECT

private slots:
    // The expected texts drop the milliseconds instead of rounding, so 59999 stays at 00:59. The
    // hour field appears only from 3600000 ms on: 3723000 is 3600 + 120 + 3 seconds and reads
    // 01:02:03. Hours are padded to two digits but may grow past them.
    void format_time_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("00:00");
        QTest::newRow("just below a second") << qint64(999) << QStringLiteral("00:00");
        QTest::newRow("one second") << qint64(1000) << QStringLiteral("00:01");
        QTest::newRow("one minute less 1 ms") << qint64(59999) << QStringLiteral("00:59");
        QTest::newRow("one minute") << qint64(60000) << QStringLiteral("01:00");
        QTest::newRow("one hour less 1 ms") << qint64(3599999) << QStringLiteral("59:59");
        QTest::newRow("one hour") << qint64(3600000) << QStringLiteral("01:00:00");
        QTest::newRow("hours minutes seconds") << qint64(3723000) << QStringLiteral("01:02:03");
        QTest::newRow("more than two hour digits")
            << qint64(100LL * 3600000 + 59 * 60000 + 59999) << QStringLiteral("100:59:59");
    }
    void format_time()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(readouts::format_time(ms), text);
    }

    // At 30 frames per second the count is ms / 1000 * 30 cut to a whole number, and the number is
    // one more. 33 ms gives 0.99, so count 0 and number 1; 34 ms gives 1.02, so count 1 and number
    // 2.
    void frame_numbers_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<qint64>("number");
        QTest::addColumn<qint64>("count");
        QTest::newRow("zero") << qint64(0) << qint64(1) << qint64(0);
        QTest::newRow("33 ms is still the first frame") << qint64(33) << qint64(1) << qint64(0);
        QTest::newRow("34 ms") << qint64(34) << qint64(2) << qint64(1);
        // Integer arithmetic, 4100 * 30 / 1000, would give exactly 123 and number 124, so this row
        // fails if the calculation moves away from doubles.
        QTest::newRow("66 ms") << qint64(66) << qint64(2) << qint64(1);
        // 4.1 * 30 comes out just below 123 in double precision.
        QTest::newRow("4.1 s truncates below 123") << qint64(4100) << qint64(123) << qint64(122);
        QTest::newRow("10 s") << qint64(10000) << qint64(301) << qint64(300);
    }
    void frame_numbers()
    {
        QFETCH(qint64, ms);
        QFETCH(qint64, number);
        QFETCH(qint64, count);
        QCOMPARE(readouts::frame_number(ms), number);
        QCOMPARE(readouts::frame_count(ms), count);
    }

    // The text is the difference of the markers in seconds with one decimal. Rows ending in 50 ms
    // depend on how the quotient is stored in binary, so rounding the integer milliseconds half up
    // would break some of them.
    void cut_length_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << qint64(0) << qint64(0) << QStringLiteral("0.0");
        QTest::newRow("1234 rounds down") << qint64(0) << qint64(1234) << QStringLiteral("1.2");
        // 1.35 is stored as 1.3500000000000000888..., so it rounds up.
        QTest::newRow("1350 rounds up") << qint64(0) << qint64(1350) << QStringLiteral("1.4");
        // 0.15 is stored as 0.1499999999999999944..., so it rounds down.
        QTest::newRow("150 rounds down") << qint64(0) << qint64(150) << QStringLiteral("0.1");
        // 2.25 is exact: the tie goes to the even digit, as with printf.
        QTest::newRow("exact tie") << qint64(0) << qint64(2250) << QStringLiteral("2.2");
        // 90500 - 5025 is 85475 ms, and 85.475 rounds to 85.5.
        QTest::newRow("from a start marker")
            << qint64(5025) << qint64(90500) << QStringLiteral("85.5");
        // A start behind the end is not clamped to zero; the minus sign stays in the text.
        QTest::newRow("start after end") << qint64(3000) << qint64(1500) << QStringLiteral("-1.5");
        QTest::newRow("long cut") << qint64(0) << qint64(7200000) << QStringLiteral("7200.0");
    }
    void cut_length()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(QString, text);
        QCOMPARE(readouts::cut_length_text(start, end), text);
    }

    // The one-decimal text must round the double exactly as C's "%.1f" does.
    void cut_length_matches_printf()
    {
        // Steps through every millisecond from -3 s to 3 s, which covers exact ties such as 250
        // and 750 as well as both signs. Cuts from -1 to -49 ms print as "-0.0", so the sign has
        // to survive even when the digits round to zero.
        for (qint64 cut = -3000; cut <= 3000; ++cut) {
            char expected[64];
            std::snprintf(expected, sizeof expected, "%.1f", cut / 1000.0);
            QCOMPARE(readouts::cut_length_text(0, cut), QString::fromLatin1(expected));
        }
    }

    // These rows combine the parts tested above into whole lines. For 5025 of 90500 ms the frame
    // text is 5.025 * 30 = 150.75, cut to 150 and shown as 151, over 90.5 * 30 = 2715.
    void readout_texts_data()
    {
        QTest::addColumn<qint64>("current");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QString>("time_text");
        QTest::addColumn<QString>("frame_text");
        QTest::newRow("no video") << qint64(0) << qint64(0) << qint64(0) << qint64(0)
                                  << QStringLiteral("00:00 / 00:00 (커팅: 0.0초)")
                                  << QStringLiteral("1 / 0 Frames");
        QTest::newRow("whole length marked")
            << qint64(5025) << qint64(90500) << qint64(0) << qint64(90500)
            << QStringLiteral("00:05 / 01:30 (커팅: 90.5초)")
            << QStringLiteral("151 / 2715 Frames");
        // The plain form does not clamp: at 10000 ms the current frame is 300 + 1, one past the
        // total. The MediaInfo form tested further down stops at the last frame instead.
        QTest::newRow("at the end")
            << qint64(10000) << qint64(10000) << qint64(0) << qint64(10000)
            << QStringLiteral("00:10 / 00:10 (커팅: 10.0초)") << QStringLiteral("301 / 300 Frames");
        QTest::newRow("negative cut")
            << qint64(0) << qint64(0) << qint64(1500) << qint64(0)
            << QStringLiteral("00:00 / 00:00 (커팅: -1.5초)") << QStringLiteral("1 / 0 Frames");
    }
    void readout_texts()
    {
        QFETCH(qint64, current);
        QFETCH(qint64, total);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(QString, time_text);
        QFETCH(QString, frame_text);
        QCOMPARE(readouts::time_readout_text(current, total, start, end), time_text);
        QCOMPARE(readouts::frame_readout_text(current, total), frame_text);
    }

    // Counted in the video's own frames: a 25 fps clip of 100 frames reads 1..100 / 100, and the
    // end of the media reads the last frame, not one past it.
    void frame_readout_in_the_videos_frames_data()
    {
        // Chooses between the two sources of frame data: true fills the table of frame times,
        // false leaves it empty so that only the rate and the duration are known.
        QTest::addColumn<bool>("index");
        QTest::addColumn<qint64>("current");
        QTest::addColumn<QString>("text");
        QTest::newRow("index, start") << true << qint64(0) << QStringLiteral("1 / 100 Frames");
        // At 25 frames per second a frame lasts 40 ms, so 39 ms still belongs to frame 1 and 40 ms
        // starts frame 2.
        QTest::newRow("index, 39 ms") << true << qint64(39) << QStringLiteral("1 / 100 Frames");
        QTest::newRow("index, 40 ms") << true << qint64(40) << QStringLiteral("2 / 100 Frames");
        QTest::newRow("index, last frame")
            << true << qint64(3960) << QStringLiteral("100 / 100 Frames");
        QTest::newRow("index, end of media")
            << true << qint64(4000) << QStringLiteral("100 / 100 Frames");
        QTest::newRow("rate only, 40 ms")
            << false << qint64(40) << QStringLiteral("2 / 100 Frames");
        QTest::newRow("rate only, end of media")
            << false << qint64(4000) << QStringLiteral("100 / 100 Frames");
    }
    void frame_readout_in_the_videos_frames()
    {
        QFETCH(bool, index);
        QFETCH(qint64, current);
        QFETCH(QString, text);
        MediaInfo info;
        info.path = QStringLiteral("clip.mp4");
        info.format_name = QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2");
        info.fps_num = 25;
        info.fps_den = 1;
        // Without a frame table the total has to come from here: 4 s at 25 frames per second is
        // 100 frames, the same total as the table gives.
        info.duration_us = 4000000;
        // The stamps are in microseconds, 40000 apart. The last one is 99 * 40000 = 3960000, so
        // 4000 ms lies behind the final frame's start and must still read 100.
        if (index)
            for (int i = 0; i < 100; ++i)
                info.frame_times_us.append(i * 40000);
        QCOMPARE(readouts::frame_readout_text(info, current, 4000), text);
        // Nothing known of the file: the fixed rate of the plain form.
        QCOMPARE(readouts::frame_readout_text(MediaInfo{}, current, 4000),
                 readouts::frame_readout_text(current, 4000));
    }

    // The labels use the same clock format as format_time, so the hour field shows up at exactly
    // one hour.
    void marker_labels()
    {
        QCOMPARE(readouts::start_label_text(0), QStringLiteral("시작: 00:00"));
        QCOMPARE(readouts::end_label_text(3600000), QStringLiteral("종료: 01:00:00"));
    }
};

// Creates no application object, which is enough here because the tests only compare returned
// values and need neither widgets nor an event loop.
QTEST_APPLESS_MAIN(TimelineReadoutsTest)
#include "tst_timeline_readouts.moc"
