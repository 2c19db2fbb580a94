// What the real player shows for sources of every container, pinned against the frame index and
// the one mapping from player positions to source frames: a position shows the frame
// frame_index_at names, also for files whose time stamps don't start at 0.
#include "media/timeline_map.h"
#include "media/transport_clock.h"
#include "timeline_sources.h"

#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

int shown_number(const QVideoSink &sink)
{
    // Either family of numbered sources.
    const QImage picture = sink.videoFrame().toImage();
    const int drawn = timeline_sources::drawn_frame_number(picture);
    return drawn >= 0 ? drawn : timeline_sources::frame_number_of(picture);
}

} // namespace

class PlayerTimelineTest : public QObject
{
    Q_OBJECT

private slots:
    // Where each container's time stamps start, as the reader finds it.
    void reader_finds_the_start_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("first_frame_us");
        QTest::addColumn<int>("frames");
        QTest::addColumn<qint64>("origin_us");
        QTest::newRow("mp4") << timeline_sources::mp4_30() << qint64(0) << 120 << qint64(0);
        QTest::newRow("mkv from 10 s")
            << timeline_sources::mkv_from_10s() << qint64(10000000) << 120 << qint64(9979000);
        QTest::newRow("flv from 10 s")
            << timeline_sources::flv_from_10s() << qint64(10000000) << 120 << qint64(0);
        QTest::newRow("mp4 from 10 s")
            << timeline_sources::mp4_from_10s() << qint64(10000000) << 120 << qint64(0);
        // The muxer's default delay: video at 1.4 s, the clock from 0.7 s.
        QTest::newRow("ts") << timeline_sources::ts_default() << qint64(1421333) << 120
                            << qint64(721333);
        QTest::newRow("program stream")
            << timeline_sources::mpeg_ps() << qint64(540000) << 100 << qint64(0);
    }
    void reader_finds_the_start()
    {
        QFETCH(QString, path);
        QFETCH(qint64, first_frame_us);
        QFETCH(int, frames);
        QFETCH(qint64, origin_us);
        QVERIFY(!path.isEmpty());
        const MediaInfo info = timeline_sources::read_with_frames(path);
        QCOMPARE(info.frame_times_us.size(), frames);
        QVERIFY2(qAbs(info.frame_times_us.first() - first_frame_us) <= 1000,
                 qPrintable(QString::number(info.frame_times_us.first())));
        QVERIFY2(qAbs(info.player_origin_us - origin_us) <= 1000,
                 qPrintable(QString::number(info.player_origin_us)));
        QVERIFY(std::is_sorted(info.frame_times_us.begin(), info.frame_times_us.end()));
        // Four seconds of video whatever the container says of its length.
        QVERIFY2(qAbs(info.end_us - info.frame_times_us.first() - 4000000) <= 2000,
                 qPrintable(QString::number(info.end_us)));
        QVERIFY(!info.key_frame_times_us.isEmpty());
        QCOMPARE(info.key_frame_times_us.first(), info.frame_times_us.first());
    }

    void clock_reference_of_transport_packets()
    {
        // One packet with a clock reference of 90000 ticks (1 s), behind a 4-byte time code.
        QByteArray packet(188, '\xff');
        packet[0] = 0x47;
        packet[3] = 0x20; // adaptation field only
        packet[4] = 7;
        packet[5] = 0x10; // clock reference present
        const quint64 base = 90000;
        packet[6] = char(base >> 25);
        packet[7] = char(base >> 17);
        packet[8] = char(base >> 9);
        packet[9] = char(base >> 1);
        packet[10] = char((base & 1) << 7);
        packet[11] = 0;
        QByteArray plain;
        QByteArray coded;
        for (int i = 0; i < 4; ++i) {
            plain += packet;
            coded += QByteArray(4, '\0') + packet;
        }
        QCOMPARE(first_clock_reference_us(plain), std::optional<qint64>(1000000));
        QCOMPARE(first_clock_reference_us(coded), std::optional<qint64>(1000000));
        QCOMPARE(first_clock_reference_us(QByteArray(1000, 'x')), std::nullopt);
    }

    // Paused seeks of the real player, each compared with the frame the mapping names.
    void player_shows_the_mapped_frame_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("mp4 30 fps") << timeline_sources::mp4_30();
        QTest::newRow("mp4 29.97 fps") << timeline_sources::mp4_2997();
        QTest::newRow("mp4 25 fps") << timeline_sources::mp4_25();
        QTest::newRow("mp4 60 fps") << timeline_sources::mp4_60();
        QTest::newRow("mkv variable rate") << timeline_sources::mkv_vfr();
        QTest::newRow("mkv from 10 s") << timeline_sources::mkv_from_10s();
        QTest::newRow("flv from 10 s") << timeline_sources::flv_from_10s();
        QTest::newRow("mp4 from 10 s") << timeline_sources::mp4_from_10s();
        QTest::newRow("anamorphic") << timeline_sources::anamorphic();
        // Not here: in transport and program streams the player's paused seeks land off the
        // asked position (a transport stream shows a broken picture at another position, a
        // program stream a frame about 0.9 s late); their base is pinned by playing below. Nor
        // files with open groups of frames, where a seek to one of the frames shown before a
        // key frame but stored after it shows the key frame; nor Windows Media files, whose
        // frames the player shows about 7 ms after their own stamps.
    }
    void player_shows_the_mapped_frame()
    {
        QFETCH(QString, path);
        QVERIFY(!path.isEmpty());
        const MediaInfo info = timeline_sources::read_with_frames(path);
        const int frames = int(info.frame_times_us.size());
        QVERIFY(frames > 60);

        QMediaPlayer player;
        QVideoSink sink;
        player.setVideoSink(&sink);
        player.setSource(QUrl::fromLocalFile(path));
        QTRY_VERIFY_WITH_TIMEOUT(player.mediaStatus() == QMediaPlayer::LoadedMedia, 30000);
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(shown_number(sink) >= 0, 30000);
        player.pause();
        QTRY_COMPARE_WITH_TIMEOUT(player.playbackState(), QMediaPlayer::PausedState, 30000);

        // Frame starts, the middle of frames and the last frame, in an order that seeks back too;
        // 2 s in, and each frame's own stamp, which on whole milliseconds may come before the frame
        // ahead has lasted a frame.
        QList<qint64> positions{
            source_us_to_player_ms(info, info.frame_times_us.first() + 2000000)};
        for (const int index : {frames / 2, frames / 4, frames - 1, 37, frames / 3 + 1}) {
            positions.append(source_us_to_player_ms(info, info.frame_times_us[index]));
            positions.append(frame_position_ms(info, index));
            const qint64 next = frame_position_ms(info, index + 1);
            if (next - positions.last() > 2)
                positions.append((positions.last() + next) / 2);
        }
        for (const qint64 at : positions) {
            const int expected = frame_index_at(info, at);
            player.setPosition(at);
            QTRY_COMPARE_WITH_TIMEOUT(shown_number(sink), expected, 20000);
        }
    }

    // The length the player reports differs by container; the frame index, not that length, is
    // what the frame readout counts. What the player reports is pinned here, within 60 ms.
    void player_length_by_container_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("length_ms");
        QTest::newRow("mp4") << timeline_sources::mp4_30() << qint64(4000);
        // Matroska: the length the container states, which for a file cut from a longer
        // recording is its end time.
        QTest::newRow("mkv from 10 s") << timeline_sources::mkv_from_10s() << qint64(14000);
        // FLV: the last frame's own (absolute) time.
        QTest::newRow("flv from 10 s") << timeline_sources::flv_from_10s() << qint64(13967);
        QTest::newRow("mp4 from 10 s") << timeline_sources::mp4_from_10s() << qint64(14000);
        // Transport stream: the span of its clock, which ends before the last frames' positions.
        QTest::newRow("ts") << timeline_sources::ts_default() << qint64(4000);
    }
    void player_length_by_container()
    {
        QFETCH(QString, path);
        QFETCH(qint64, length_ms);
        QVERIFY(!path.isEmpty());
        QMediaPlayer player;
        QVideoSink sink;
        player.setVideoSink(&sink);
        player.setSource(QUrl::fromLocalFile(path));
        QTRY_VERIFY_WITH_TIMEOUT(player.duration() > 0, 30000);
        QVERIFY2(qAbs(player.duration() - length_ms) <= 60,
                 qPrintable(QString::number(player.duration())));
    }

    // Played from the start and paused: the frame on screen is the one the mapping names for
    // the position the player reports (within a frame: the report trails the picture a little).
    void played_frame_matches_the_position_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("ts, default delay") << timeline_sources::ts_default();
        QTest::newRow("ts key frame every 1.2 s") << timeline_sources::ts_short_gop();
        QTest::newRow("program stream") << timeline_sources::mpeg_ps();
        QTest::newRow("mkv from 10 s") << timeline_sources::mkv_from_10s();
        QTest::newRow("flv from 10 s") << timeline_sources::flv_from_10s();
    }
    void played_frame_matches_the_position()
    {
        QFETCH(QString, path);
        QVERIFY(!path.isEmpty());
        const MediaInfo info = timeline_sources::read_with_frames(path);
        QMediaPlayer player;
        QVideoSink sink;
        player.setVideoSink(&sink);
        player.setSource(QUrl::fromLocalFile(path));
        QTRY_VERIFY_WITH_TIMEOUT(player.mediaStatus() == QMediaPlayer::LoadedMedia, 30000);
        player.play();
        const qint64 first = frame_position_ms(info, 0);
        QTRY_VERIFY_WITH_TIMEOUT(player.position() > first + 1500, 30000);
        player.pause();
        QTRY_COMPARE_WITH_TIMEOUT(player.playbackState(), QMediaPlayer::PausedState, 30000);
        const int shown = shown_number(sink);
        const int expected = frame_index_at(info, player.position());
        QVERIFY2(shown >= 0 && qAbs(shown - expected) <= 1,
                 qPrintable(QStringLiteral("at %1 ms: shown %2, mapped %3")
                                .arg(player.position())
                                .arg(shown)
                                .arg(expected)));
    }
};

QTEST_MAIN(PlayerTimelineTest)
#include "tst_player_timeline.moc"
