// The player, the frame index and the window on one timeline, for sources of every container:
// after a seek the frame on screen is the index's frame for that time, and the readout, a marker
// set there and the clip's first frame name the same frame; the timeline ends where the last frame
// ends; range playback shows no frame past the end marker's frame and rests on it.
#include "core/frame_span.h"
#include "core/timeline_map.h"
#include "media/mpv_player.h"
#include "media/playhead.h"
#include "test_main.h"
#include "timeline_sources.h"
#include "widgets/modern_slider.h"
#include "widgets/video_surface.h"
#include "window/load_session.h"
#include "window/video_cut_app.h"
#include "window_helpers.h"

#include <QHash>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using window_helpers::controls_of;

namespace {

constexpr int LONG_WAIT = 30000;

// The number drawn into the picture on screen (either family of numbered sources).
int shown_number(const VideoCutApp &window)
{
    const QImage picture = controls_of(window).videoItem->frame();
    const int drawn = timeline_sources::drawn_frame_number(picture);
    return drawn >= 0 ? drawn : timeline_sources::frame_number_of(picture);
}

// The frame on screen at a position, from the decoded frames alone: the last one that starts at
// or before it.
int truth_index(const QList<timeline_sources::DecodedFrame> &frames, qint64 source_us)
{
    int index = 0;
    for (int i = 0; i < frames.size(); ++i)
        if (frames[i].pts_us <= source_us)
            index = i;
    return index;
}

QString source_path(const QString &key)
{
    if (key == QLatin1String("numbered_mp4_30"))
        return timeline_sources::mp4_30();
    if (key == QLatin1String("numbered_mkv_vfr"))
        return timeline_sources::mkv_vfr();
    if (key == QLatin1String("ts_wrap")) {
        // A transport stream whose 33-bit clock wraps 2.3 s in (26.5 hours of clock).
        timeline_sources::Source wrap = timeline_sources::by_key(QStringLiteral("ts_short_gop"));
        wrap.key = key;
        wrap.file_name = QStringLiteral("timeline_ts_clock_wrap.ts");
        wrap.ts_offset_s = 95440.0;
        return timeline_sources::make(wrap);
    }
    return timeline_sources::make(timeline_sources::by_key(key));
}

// A window with the file loaded and its frame index read.
bool load_with_frames(VideoCutApp &window, const QString &path)
{
    window.resize(1100, 800);
    if (!window_helpers::load_shown(window, path))
        return false;
    return QTest::qWaitFor(
        [&] {
            return !window.load_session()->media_info().frame_times_us.isEmpty()
                   && window.duration == player_end_ms(window.load_session()->media_info(), 0);
        },
        LONG_WAIT);
}

// Waits until the playhead rests with the picture of frame number `number` on screen.
bool rests_on(const VideoCutApp &window, int number)
{
    return QTest::qWaitFor(
        [&] {
            return !window.playhead->is_busy() && !window.playhead->is_playing()
                   && shown_number(window) == number;
        },
        LONG_WAIT);
}

void add_source_rows()
{
    QTest::addColumn<QString>("key");
    for (const timeline_sources::Source &source : timeline_sources::all())
        QTest::newRow(qPrintable(source.key)) << source.key;
    QTest::newRow("numbered_mp4_30") << QStringLiteral("numbered_mp4_30");
    QTest::newRow("numbered_mkv_vfr") << QStringLiteral("numbered_mkv_vfr");
    QTest::newRow("ts_wrap") << QStringLiteral("ts_wrap");
}

} // namespace

class PlayerTimelineTest : public QObject
{
    Q_OBJECT

private slots:
    // Position 0 is the container's start time for every container.
    void position_zero_is_the_container_start_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("mp4") << timeline_sources::mp4_30();
        QTest::newRow("mkv from 10 s") << timeline_sources::mkv_from_10s();
        QTest::newRow("flv from 10 s") << timeline_sources::flv_from_10s();
        QTest::newRow("ts") << timeline_sources::ts_default();
        QTest::newRow("program stream") << timeline_sources::mpeg_ps();
    }
    void position_zero_is_the_container_start()
    {
        QFETCH(QString, path);
        QVERIFY(!path.isEmpty());
        const MediaInfo info = timeline_sources::read_with_frames(path);
        QCOMPARE(info.player_origin_us, info.container_start_us);
        QVERIFY(std::is_sorted(info.frame_times_us.begin(), info.frame_times_us.end()));
        QVERIFY(info.frame_times_us.first() >= info.container_start_us);
        QCOMPARE(frame_index_at(info, 0), 0);
    }

    void seeks_show_the_index_frame_data() { add_source_rows(); }
    void seeks_show_the_index_frame()
    {
        QFETCH(QString, key);
        const QString path = source_path(key);
        QVERIFY2(!path.isEmpty(), "ffmpeg could not make the source");
        const QList<timeline_sources::DecodedFrame> frames = timeline_sources::decode_frames(path);
        QVERIFY(frames.size() > 20);

        VideoCutApp window;
        QVERIFY(load_with_frames(window, path));
        const MediaInfo info = window.load_session()->media_info();
        QCOMPARE(info.frame_times_us.size(), frames.size());
        // The timeline ends where the last frame ends.
        QCOMPARE(window.duration, source_us_to_player_ms(info, info.end_us));
        QCOMPARE(qint64(controls_of(window).positionSlider->maximum()), window.duration);
        QCOMPARE(window.end_time, window.duration);

        const int n = int(frames.size());
        const auto start_of = [&](int i) {
            return frame_position_ms(info, i);
        };
        // The longest interval between two frames: a gap in a variable-rate source.
        int gap_after = 0;
        for (int i = 1; i + 1 < n; ++i)
            if (frames[i + 1].pts_us - frames[i].pts_us
                > frames[gap_after + 1].pts_us - frames[gap_after].pts_us)
                gap_after = i;
        const qint64 gap_ms
            = start_of(gap_after) + (start_of(gap_after + 1) - start_of(gap_after)) * 3 / 4;
        const QList<std::pair<const char *, qint64>> cases = {
            {"a frame's start", start_of(n / 2)},
            {"inside a frame", (start_of(n / 3) + start_of(n / 3 + 1)) / 2},
            {"inside the longest interval", gap_ms},
            {"the last frame's start", start_of(n - 1)},
            {"the timeline's end", window.duration},
            {"the first frame", 0},
        };
        for (const auto &[what, position] : cases) {
            const int index = truth_index(frames, player_ms_to_source_us(info, position));
            window.seek_to(position);
            QVERIFY2(rests_on(window, frames[index].number),
                     qPrintable(QStringLiteral("%1 (%2 ms): frame %3 expected, %4 shown")
                                    .arg(QLatin1String(what))
                                    .arg(position)
                                    .arg(frames[index].number)
                                    .arg(shown_number(window))));
            QCOMPARE(window.playhead->frame_index(), index);
            QCOMPARE(window.shown_position(), frame_position_ms(info, index));
            QVERIFY2(controls_of(window).frame_label->text().startsWith(QString::number(index + 1)
                                                                        + QStringLiteral(" / ")),
                     qPrintable(controls_of(window).frame_label->text()));
            window.set_start_marker();
            QCOMPARE(window.start_time, frame_position_ms(info, index));
            // The clip starts with the same frame.
            QCOMPARE(plan_span(info, window.start_time, window.duration).first_us,
                     info.frame_times_us[index]);
        }
    }

    void range_playback_stops_on_the_end_marker_data() { add_source_rows(); }
    void range_playback_stops_on_the_end_marker()
    {
        QFETCH(QString, key);
        const QString path = source_path(key);
        QVERIFY(!path.isEmpty());
        const QList<timeline_sources::DecodedFrame> frames = timeline_sources::decode_frames(path);
        QHash<int, int> index_of_number;
        for (int i = 0; i < frames.size(); ++i)
            index_of_number.insert(frames[i].number, i);

        VideoCutApp window;
        QVERIFY(load_with_frames(window, path));
        const MediaInfo info = window.load_session()->media_info();
        const int first = int(frames.size()) / 3;
        const int last = first + 12;
        window.seek_to(frame_position_ms(info, first));
        QVERIFY(rests_on(window, frames[first].number));
        window.set_start_marker();
        window.seek_to(frame_position_ms(info, last));
        QVERIFY(rests_on(window, frames[last].number));
        window.set_end_marker();

        QList<int> seen;
        connect(window.mediaPlayer, &MpvPlayer::frame_shown, &window, [&] {
            seen << shown_number(window);
        });
        QSignalSpy finished(window.playhead, &Playhead::range_finished);
        window.play_selection();
        QVERIFY(window.is_range_playing);
        QVERIFY(finished.wait(LONG_WAIT));
        QVERIFY(rests_on(window, frames[last].number));
        QVERIFY(!window.is_range_playing);
        QCOMPARE(window.shown_position(), window.end_time);
        int latest = -1;
        for (int number : seen)
            if (index_of_number.contains(number))
                latest = std::max(latest, index_of_number.value(number));
        QString shown_list;
        for (int number : seen)
            shown_list += QString::number(number) + QLatin1Char(' ');
        QVERIFY2(latest == last,
                 qPrintable(QStringLiteral("frames up to index %1 shown, the end marker is %2: %3")
                                .arg(latest)
                                .arg(last)
                                .arg(shown_list)));
    }
};

TALONTRIM_TEST_MAIN(PlayerTimelineTest)
#include "tst_player_timeline.moc"
