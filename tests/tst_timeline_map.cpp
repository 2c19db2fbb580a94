// The one mapping between player positions and source frames, on frame tables shaped like the
// containers the player treats differently.
#include "core/timeline_map.h"

#include <QTest>
#include <cmath>

Q_DECLARE_METATYPE(MediaInfo)

namespace {

MediaInfo frames(const QString &format, QList<qint64> times, int fps_num, int fps_den)
{
    MediaInfo info;
    info.path = QStringLiteral("x");
    info.format_name = format;
    info.frame_times_us = std::move(times);
    info.start_us = info.frame_times_us.first();
    info.fps_num = fps_num;
    info.fps_den = fps_den;
    return info;
}

QList<qint64> grid(qint64 first, int count, double step_us, bool whole_ms)
{
    QList<qint64> times;
    for (int i = 0; i < count; ++i) {
        const double t = first + i * step_us;
        times.append(whole_ms ? qint64(std::llround(t / 1000.0)) * 1000 : qint64(std::llround(t)));
    }
    return times;
}

} // namespace

class TimelineMapTest : public QObject
{
    Q_OBJECT

private slots:
    // Position 0 is the container's start for every container.
    void origin_is_the_container_start_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("mkv") << QStringLiteral("matroska,webm");
        QTest::newRow("flv") << QStringLiteral("flv");
        QTest::newRow("mp4") << QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2");
        QTest::newRow("ts") << QStringLiteral("mpegts");
        QTest::newRow("program stream") << QStringLiteral("mpeg");
    }
    void origin_is_the_container_start()
    {
        QFETCH(QString, format);
        MediaInfo info;
        info.start_us = 10000000;
        info.container_start_us = 9979000;
        info.format_name = format;
        QCOMPARE(player_origin_for(info), qint64(9979000));
    }

    // Each frame's position shows that frame, the millisecond before shows the one before, and
    // positions before the first or after the last frame clamp.
    void positions_and_frames_agree_data()
    {
        QTest::addColumn<MediaInfo>("info");
        const QString mp4 = QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2");
        QTest::newRow("mp4 30 fps") << frames(mp4, grid(0, 90, 1e6 / 30, false), 30, 1);
        QTest::newRow("mp4 29.97 fps")
            << frames(mp4, grid(0, 90, 1001e6 / 30000, false), 30000, 1001);
        QTest::newRow("mp4 60 fps") << frames(mp4, grid(0, 120, 1e6 / 60, false), 60, 1);
        // Whole-millisecond stamps: 33 and 34 ms apart, each frame lasting 33.3 ms.
        MediaInfo mkv
            = frames(QStringLiteral("matroska,webm"), grid(10000000, 90, 1e6 / 30, true), 30, 1);
        mkv.player_origin_us = 9979000;
        QTest::newRow("mkv from 10 s") << mkv;
        // Frames of 1/60 and 2/60 s: each shows from its own stamp to the next one.
        QList<qint64> uneven;
        for (int i = 0; i < 80; ++i)
            uneven.append(21000
                          + qint64(std::llround(((i / 2) * 3 + (i % 2) * 2) * 1000.0 / 60)) * 1000);
        QTest::newRow("mkv variable rate")
            << frames(QStringLiteral("matroska,webm"), uneven, 60, 1);
        MediaInfo ts = frames(QStringLiteral("mpegts"), grid(1421333, 90, 1e6 / 30, false), 30, 1);
        ts.player_origin_us = 721333;
        QTest::newRow("ts") << ts;
    }
    void positions_and_frames_agree()
    {
        QFETCH(MediaInfo, info);
        const int count = int(info.frame_times_us.size());
        QCOMPARE(frame_count(info), qint64(count));
        qint64 previous = -1;
        for (int i = 0; i < count; ++i) {
            const qint64 at = frame_position_ms(info, i);
            QVERIFY2(at > previous, qPrintable(QStringLiteral("frame %1 at %2").arg(i).arg(at)));
            QCOMPARE(frame_index_at(info, at), i);
            if (i > 0)
                QCOMPARE(frame_index_at(info, at - 1), i - 1);
            previous = at;
        }
        QCOMPARE(frame_index_at(info, -5000), 0);
        QCOMPARE(frame_index_at(info, previous + 3600000), count - 1);
        QCOMPARE(frame_position_ms(info, count + 10), previous);
    }

    void nothing_known()
    {
        MediaInfo info;
        QCOMPARE(frame_index_at(info, 1000), -1);
        QCOMPARE(frame_position_ms(info, 3), qint64(-1));
        QCOMPARE(frame_count(info), qint64(0));
        info.fps_num = 25;
        info.fps_den = 1;
        info.duration_us = 4000000;
        QCOMPARE(frame_count(info), qint64(100));
    }

    void video_end_on_the_player_timeline()
    {
        MediaInfo info = frames(QStringLiteral("matroska,webm"), {10000000, 10033000}, 30, 1);
        info.player_origin_us = 9979000;
        info.end_us = 14000000;
        QCOMPARE(player_end_ms(info, 14000), qint64(4021));
        // The end of the last frame, also where the player states a shorter length.
        QCOMPARE(player_end_ms(info, 3000), qint64(4021));
        info.frame_times_us.clear();
        QCOMPARE(player_end_ms(info, 14000), qint64(14000)); // frames not read yet
    }

    // Inside a gap of a variable-rate video the frame before the gap stays on screen.
    void frame_before_a_gap_stays()
    {
        MediaInfo info = frames(QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2"),
                                {0, 1800000, 1900000, 2100000, 2200000},
                                30,
                                1);
        QCOMPARE(frame_index_at(info, 2000), 2);
        QCOMPARE(frame_index_at(info, 2099), 2);
        QCOMPARE(frame_index_at(info, 2100), 3);
        QCOMPARE(frame_position_ms(info, 3), qint64(2100));
    }

    void source_and_player_times()
    {
        MediaInfo info;
        info.player_origin_us = 721333;
        QCOMPARE(player_ms_to_source_us(info, 700), qint64(1421333));
        // A frame is shown from the first whole millisecond at or after its start.
        QCOMPARE(source_us_to_player_ms(info, 1421333), qint64(700));
        QCOMPARE(source_us_to_player_ms(info, 1454667), qint64(734));
        QCOMPARE(source_us_to_player_ms(info, 721333), qint64(0));
    }
};

QTEST_APPLESS_MAIN(TimelineMapTest)
#include "tst_timeline_map.moc"
