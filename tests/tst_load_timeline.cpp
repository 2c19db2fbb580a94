// The load as the window sees it: what the reader learned reaches media_info and the readouts,
// opening the same file again gives the full range back, and a damaged transport stream shows
// its timeline or says why.
#include "core/timeline_map.h"
#include "test_main.h"
#include "test_videos.h"
#include "timeline_sources.h"
#include "widgets/modern_slider.h"
#include "window/load_session.h"
#include "window/video_cut_app.h"
#include "window_helpers.h"

#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>

using window_helpers::controls_of;

namespace {

constexpr int LONG_WAIT = 30000;

QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Bytes that repeat every 251: no sync pattern of any container, the same every run.
QByteArray noise(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 97 + i / 251 * 13) & 0xff);
    return bytes;
}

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
        QTRY_VERIFY_WITH_TIMEOUT(!window.load_session()->media_info().frame_times_us.isEmpty(),
                                 LONG_WAIT);
        window.start_time = 500;
        window.end_time = 1200;

        window.load_video(path);
        QCOMPARE(window.start_time, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!window.load_session()->media_info().frame_times_us.isEmpty(),
                                 LONG_WAIT);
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
        QTRY_VERIFY_WITH_TIMEOUT(!window.load_session()->media_info().frame_times_us.isEmpty(),
                                 LONG_WAIT);
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(window.duration - 4021) <= 40,
                                  qPrintable(QString::number(window.duration)),
                                  LONG_WAIT);
        QCOMPARE(window.end_time, window.duration);
        window.update_duration_label(window.end_time, window.duration);
        QCOMPARE(controls_of(window).frame_label->text(), QStringLiteral("120 / 120 Frames"));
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
        QTRY_COMPARE_WITH_TIMEOUT(
            int(window.load_session()->media_info().frame_times_us.size()), frames, LONG_WAIT);
        QTRY_VERIFY_WITH_TIMEOUT(window.duration > 0, LONG_WAIT);
        const QString total = QStringLiteral(" / %1 Frames").arg(frames);
        window.update_duration_label(0, window.duration);
        QCOMPARE(controls_of(window).frame_label->text(), QStringLiteral("1") + total);
        window.update_duration_label(frame_position_ms(window.load_session()->media_info(), 1),
                                     window.duration);
        QCOMPARE(controls_of(window).frame_label->text(), QStringLiteral("2") + total);
        window.update_duration_label(window.duration, window.duration);
        QCOMPARE(controls_of(window).frame_label->text(), QString::number(frames) + total);
    }

    // Transport streams as receivers, cut downloads and broken disks leave them: each load shows
    // a timeline that ends where the frames read end, or tells why in Korean.
    void damaged_transport_stream_shows_a_timeline_or_says_why_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("has_timeline");
        QTest::newRow("null packets first") << QStringLiteral("nulls_first") << true;
        QTest::newRow("cut in the middle") << QStringLiteral("cut") << true;
        QTest::newRow("noise in the middle") << QStringLiteral("holed") << true;
        QTest::newRow("only its first packets") << QStringLiteral("head_only") << true;
        QTest::newRow("wrapping clock, cut") << QStringLiteral("wrap_cut") << true;
        QTest::newRow("packets of noise") << QStringLiteral("noise_packets") << false;
    }
    void damaged_transport_stream_shows_a_timeline_or_says_why()
    {
        QFETCH(QString, damage);
        QFETCH(bool, has_timeline);
        timeline_sources::Source source = timeline_sources::by_key(QStringLiteral("ts_short_gop"));
        if (damage == QLatin1String("wrap_cut")) {
            // Its 33-bit clock wraps 2.3 s in (26.5 hours of clock).
            source.file_name = QStringLiteral("timeline_ts_clock_wrap.ts");
            source.ts_offset_s = 95440.0;
        }
        const QByteArray whole = read_file(timeline_sources::make(source));
        QVERIFY(whole.size() > 100000);
        QByteArray bytes;
        if (damage == QLatin1String("nulls_first")) {
            const QByteArray null_packet
                = QByteArray("\x47\x1f\xff\x10", 4) + QByteArray(184, '\xff');
            bytes = null_packet.repeated(40000) + whole; // 7.5 MB before the first frame
        } else if (damage == QLatin1String("cut")) {
            bytes = whole.left(whole.size() / 3);
        } else if (damage == QLatin1String("holed")) {
            bytes = whole;
            bytes.replace(bytes.size() / 2, 65536, noise(65536));
        } else if (damage == QLatin1String("head_only")) {
            bytes = whole.left(188 * 40);
        } else if (damage == QLatin1String("wrap_cut")) {
            bytes = whole.left(whole.size() / 2 + 1234);
        } else {
            const QByteArray payload = noise(187 * 3000);
            for (int i = 0; i < 3000; ++i)
                bytes += '\x47' + payload.mid(i * 187, 187);
        }
        QTemporaryDir dir;
        QFile file(dir.filePath(damage + QStringLiteral(".ts")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();

        VideoCutApp window;
        window.show();
        window.load_video(file.fileName());
        const auto told = [&] {
            return window.loadFailureBox && window.loadFailureBox->isVisible();
        };
        const auto shown = [&] {
            return !window.load_session()->media_info().frame_times_us.isEmpty()
                   && window.duration > 0
                   && controls_of(window).positionSlider->maximum() == window.duration;
        };
        QTRY_VERIFY_WITH_TIMEOUT(told() || shown(), LONG_WAIT);
        if (has_timeline) {
            if (told())
                QFAIL(qPrintable(window.loadFailureBox->informativeText()));
            // The timeline ends where the last frame read ends, within the 8 s of the source.
            QTRY_COMPARE_WITH_TIMEOUT(
                window.duration,
                source_us_to_player_ms(window.load_session()->media_info(),
                                       window.load_session()->media_info().end_us),
                LONG_WAIT);
            QVERIFY2(window.duration <= 8100, qPrintable(QString::number(window.duration)));
        } else {
            QVERIFY(told());
            QCOMPARE(
                window.loadFailureBox->text(),
                QStringLiteral("'%1' 파일을 열 수 없습니다.").arg(damage + QStringLiteral(".ts")));
            QVERIFY(
                window.loadFailureBox->informativeText().contains(QStringLiteral("손상되었거나")));
        }
    }
};

TALONTRIM_TEST_MAIN(LoadTimelineTest)
#include "tst_load_timeline.moc"
