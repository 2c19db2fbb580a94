// The load as the window sees it: what the reader learned reaches media_info and the readouts,
// and opening the same file again gives the full range back.
#include "media/timeline_map.h"
#include "shell/video_cut_app.h"
#include "test_main.h"
#include "test_videos.h"
#include "timeline_sources.h"

#include <QLabel>

namespace {

constexpr int LONG_WAIT = 30000;

} // namespace

class LoadTimelineTest : public QObject
{
    Q_OBJECT

private slots:
    // The player sends no new length for a source it already has; the range must not vanish.
    void opening_the_same_file_again_gives_the_full_range()
    {
        VideoCutApp window;
        window.show();
        const QString path = test_videos::basic();
        window.load_video(path);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(window.end_time - 3000) <= 100, LONG_WAIT);
        QTRY_VERIFY_WITH_TIMEOUT(!window.media_info.frame_times_us.isEmpty(), LONG_WAIT);
        window.start_time = 500;
        window.end_time = 1200;

        window.load_video(path);
        QCOMPARE(window.start_time, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!window.media_info.frame_times_us.isEmpty(), LONG_WAIT);
        QCOMPARE(window.end_time, window.duration);
        QVERIFY(qAbs(window.end_time - 3000) <= 100);

        // Another file and back: each load ends at its own length.
        window.load_video(timeline_sources::mp4_25());
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(window.end_time - 4000) <= 100, LONG_WAIT);
        window.load_video(path);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(window.end_time - 3000) <= 100, LONG_WAIT);
    }

    // A Matroska file cut from a longer recording reports its end time as its length: the
    // timeline and the end marker end where the video ends.
    void end_marker_at_the_end_of_the_video()
    {
        VideoCutApp window;
        window.show();
        window.load_video(timeline_sources::mkv_from_10s());
        QTRY_VERIFY_WITH_TIMEOUT(window.duration > 0, LONG_WAIT);
        QTRY_VERIFY_WITH_TIMEOUT(!window.media_info.frame_times_us.isEmpty(), LONG_WAIT);
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(window.duration - 4021) <= 40,
                                  qPrintable(QString::number(window.duration)),
                                  LONG_WAIT);
        QCOMPARE(window.end_time, window.duration);
        window.update_duration_label(window.end_time, window.duration);
        QCOMPARE(window.frame_label->text(), QStringLiteral("120 / 120 Frames"));
    }

    // The frame readout counts the video's own frames once the file is read; the last frame
    // reads N / N.
    void frame_readout_counts_the_stream_frames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("frames");
        QTest::newRow("25 fps") << timeline_sources::mp4_25() << 100;
        QTest::newRow("60 fps") << timeline_sources::mp4_60() << 240;
        QTest::newRow("from 10 s, Matroska") << timeline_sources::mkv_from_10s() << 120;
    }
    void frame_readout_counts_the_stream_frames()
    {
        QFETCH(QString, path);
        QFETCH(int, frames);
        VideoCutApp window;
        window.show();
        window.load_video(path);
        QTRY_COMPARE_WITH_TIMEOUT(int(window.media_info.frame_times_us.size()), frames, LONG_WAIT);
        QTRY_VERIFY_WITH_TIMEOUT(window.duration > 0, LONG_WAIT);
        const QString total = QStringLiteral(" / %1 Frames").arg(frames);
        window.update_duration_label(0, window.duration);
        QCOMPARE(window.frame_label->text(), QStringLiteral("1") + total);
        window.update_duration_label(frame_position_ms(window.media_info, 1), window.duration);
        QCOMPARE(window.frame_label->text(), QStringLiteral("2") + total);
        window.update_duration_label(window.duration, window.duration);
        QCOMPARE(window.frame_label->text(), QString::number(frames) + total);
    }
};

TALONTRIM_TEST_MAIN(LoadTimelineTest)
#include "tst_load_timeline.moc"
