// Frame steps: where a step goes, the in-process decoder of paused steps, and steps in the window
// on generated sources whose pictures carry their frame number.
#include "core/frame_step.h"
#include "core/timeline_map.h"
#include "media/frame_stepper.h"
#include "media/mpv_player.h"
#include "media/playhead.h"
#include "test_main.h"
#include "timeline_sources.h"
#include "widgets/video_container.h"
#include "widgets/video_surface.h"
#include "window/load_session.h"
#include "window/video_cut_app.h"
#include "window_helpers.h"

#include "media/mpv_audio_output.h"
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <algorithm>

using window_helpers::controls_of;

namespace {

constexpr int LONG_WAIT = 60000;

MediaInfo rate_only(int num, int den, qint64 start_us = 0)
{
    MediaInfo info;
    info.fps_num = num;
    info.fps_den = den;
    info.start_us = start_us;
    info.player_origin_us = start_us;
    return info;
}

// The number drawn into the picture on screen.
int shown_number(VideoCutApp &app)
{
    return timeline_sources::frame_number_of(controls_of(app).videoItem->frame());
}

int readout_number(VideoCutApp &app)
{
    return controls_of(app).frame_label->text().section(QLatin1Char(' '), 0, 0).toInt();
}

// Loads and waits until the frame times are known and the first frame is on screen, paused.
bool load_and_prime(VideoCutApp &app, const QString &path)
{
    app.load_video(path);
    return QTest::qWaitFor(
        [&] {
            return app.duration > 0 && !app.load_session()->media_info().frame_times_us.isEmpty()
                   && app.mediaPlayer->playbackState() == MpvPlayer::PausedState
                   && !app.playhead->is_busy() && !controls_of(app).videoItem->frame().isNull();
        },
        LONG_WAIT);
}

} // namespace

class FrameStepsTest : public QObject
{
    Q_OBJECT

private slots:
    // Without frame times the rate's grid decides; every step lands inside the next frame, at
    // the first millisecond at which the player shows it.
    void step_by_rate_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<qint64>("start_us");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<int>("direction");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<qint64>("duration");
        QTest::newRow("30 fps from the start of a frame")
            << 30 << 1 << 0LL << 6534LL << 1 << 6567LL << 10000000LL;
        QTest::newRow("30 fps from the millisecond before a frame")
            << 30 << 1 << 0LL << 6566LL << 1 << 6567LL << 10000000LL;
        QTest::newRow("30 fps back") << 30 << 1 << 0LL << 6567LL << -1 << 6534LL << 10000000LL;
        QTest::newRow("25 fps, every step a new frame")
            << 25 << 1 << 0LL << 40LL << 1 << 80LL << 10000000LL;
        QTest::newRow("25 fps back") << 25 << 1 << 0LL << 79LL << -1 << 0LL << 10000000LL;
        QTest::newRow("60 fps does not skip") << 60 << 1 << 0LL << 17LL << 1 << 34LL << 10000000LL;
        QTest::newRow("29.97 fps far in")
            << 30000 << 1001 << 0LL << 600000LL << 1 << 600033LL << 10000000LL;
        QTest::newRow("29.97 fps back far in")
            << 30000 << 1001 << 0LL << 600000LL << -1 << 599967LL << 10000000LL;
        QTest::newRow("first frame late in the source")
            << 25 << 1 << 1400000LL << 120LL << 1 << 160LL << 10000000LL;
        QTest::newRow("back from the first frame stays at 0")
            << 30 << 1 << 0LL << 20LL << -1 << 0LL << 10000000LL;
        QTest::newRow("never past the end") << 30 << 1 << 0LL << 2990LL << 1 << 3000LL << 3000LL;
    }
    void step_by_rate()
    {
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(qint64, start_us);
        QFETCH(qint64, position);
        QFETCH(int, direction);
        QFETCH(qint64, expected);
        QFETCH(qint64, duration);
        QCOMPARE(frame_step_target_ms(rate_only(num, den, start_us), position, duration, direction),
                 expected);
    }

    // Irregular frame times: each step goes to the first position that shows the next or
    // previous frame, its own start. Across a long gap the frame before it stays on screen until
    // the one after it starts; past the last frame a step goes to the end of the media.
    void step_by_frame_times_data()
    {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<int>("direction");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("over a long gap") << 1934LL << 1 << 2167LL;
        QTest::newRow("from inside the gap") << 2100LL << 1 << 2167LL;
        QTest::newRow("back over the gap") << 2167LL << -1 << 1934LL;
        QTest::newRow("back from inside the gap") << 2100LL << -1 << 1900LL;
        QTest::newRow("from the frame after the gap") << 2167LL << 1 << 2200LL;
        QTest::newRow("past the last frame to the end") << 2300LL << 1 << 2500LL;
        QTest::newRow("back from the first frame") << 0LL << -1 << 0LL;
    }
    void step_by_frame_times()
    {
        QFETCH(qint64, position);
        QFETCH(int, direction);
        QFETCH(qint64, expected);
        MediaInfo info = rate_only(30, 1, 10000000);
        info.format_name = QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2");
        info.frame_times_us = {10000000, 11900000, 11933333, 12166667, 12200000};
        QCOMPARE(frame_step_target_ms(info, position, 2500, direction), expected);
    }

    void fallback_without_a_rate()
    {
        const MediaInfo unknown;
        QCOMPARE(frame_step_target_ms(unknown, 100, 1000, 1), 133);
        QCOMPARE(frame_step_target_ms(unknown, 20, 1000, -1), 0);
        QCOMPARE(frame_step_target_ms(unknown, 990, 1000, 1), 1000);
        QCOMPARE(frame_step_target_ms(unknown, 0, 0, 1), 0); // duration not known yet
    }

    // The decoder hands out exactly the frame asked for, stepping forward and back through long
    // key-frame intervals and across joins of what it decoded before.
    void decoder_walks_frame_by_frame_data()
    {
        QTest::addColumn<QString>("key");
        for (const char *key : {"ts_long_gop", "mp4_vfr", "mpeg_ps", "mkv_at_10s"})
            QTest::newRow(key) << QString::fromLatin1(key);
    }
    void decoder_walks_frame_by_frame()
    {
        QFETCH(QString, key);
        const QString path = timeline_sources::make(timeline_sources::by_key(key));
        QVERIFY(!path.isEmpty());
        const QList<timeline_sources::DecodedFrame> frames = timeline_sources::decode_frames(path);
        QVERIFY(frames.size() > 60);

        FrameStepper stepper;
        stepper.open(path);
        QSignalSpy ready(&stepper, &FrameStepper::frame_ready);
        const auto check = [&](int index) {
            const qsizetype before = ready.size();
            stepper.request(frames[index].pts_us);
            if (!QTest::qWaitFor([&] { return ready.size() > before; }, LONG_WAIT))
                return QStringLiteral("no picture for frame %1").arg(index);
            const QList<QVariant> got = ready.last();
            const int number = timeline_sources::frame_number_of(got.at(2).value<QImage>());
            if (got.at(1).toLongLong() != frames[index].pts_us || number != frames[index].number)
                return QStringLiteral("frame %1: got number %2 at %3 us, expected %4 at %5 us")
                    .arg(index)
                    .arg(number)
                    .arg(got.at(1).toLongLong())
                    .arg(frames[index].number)
                    .arg(frames[index].pts_us);
            return QString();
        };
        // First a frame deep into a group, then on from the middle of the file.
        const QString deep = check(std::min<int>(51, int(frames.size()) - 1));
        QVERIFY2(deep.isEmpty(), qPrintable(deep));
        const int middle = int(frames.size()) / 2;
        for (int i = middle; i < middle + 12; ++i)
            QVERIFY2(check(i).isEmpty(), qPrintable(check(i)));
        for (int i = middle + 12; i >= middle - 40 && i >= 0; --i) {
            const QString fault = check(i);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        // Half-way between two frames shows the earlier one.
        const qsizetype before = ready.size();
        stepper.request((frames[10].pts_us + frames[11].pts_us) / 2);
        QTRY_VERIFY_WITH_TIMEOUT(ready.size() > before, LONG_WAIT);
        QCOMPARE(ready.last().at(1).toLongLong(), frames[10].pts_us);
    }

    void decoder_reports_a_file_it_cannot_read()
    {
        FrameStepper stepper;
        stepper.open(QStringLiteral("/nonexistent/clip.mp4"));
        QSignalSpy unavailable(&stepper, &FrameStepper::unavailable);
        stepper.request(0);
        QTRY_COMPARE_WITH_TIMEOUT(unavailable.size(), 1, LONG_WAIT);
        QCOMPARE(unavailable.first().at(0).toLongLong(), 0);
    }

    // Open groups of frames are told from the frame index; there the window shows paused seeks
    // from its own decoder, as in MPEG program and transport streams.
    void leading_frames_found_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("leading");
        QTest::newRow("H.264, no B-frames") << QStringLiteral("mp4_30") << false;
        QTest::newRow("H.264, B-frames in closed groups") << QStringLiteral("mkv_at_10s") << false;
        QTest::newRow("HEVC, open groups") << QStringLiteral("mov_hevc10_60") << true;
    }
    void leading_frames_found()
    {
        QFETCH(QString, key);
        QFETCH(bool, leading);
        const QString path = timeline_sources::make(timeline_sources::by_key(key));
        QVERIFY(!path.isEmpty());
        const MediaInfo info = timeline_sources::read_with_frames(path);
        QCOMPARE(info.leading_frames, leading);
    }

    // In the window, from a marker: a step forward and two back each show the neighbouring
    // frame, and the frame readout names it.
    void steps_from_a_marker_data()
    {
        QTest::addColumn<QString>("key");
        for (const timeline_sources::Source &source : timeline_sources::all())
            QTest::newRow(qPrintable(source.key)) << source.key;
    }
    void steps_from_a_marker()
    {
        QFETCH(QString, key);
        const QString path = timeline_sources::make(timeline_sources::by_key(key));
        QVERIFY(!path.isEmpty());
        const QList<timeline_sources::DecodedFrame> frames = timeline_sources::decode_frames(path);
        QVERIFY(frames.size() > 30);

        VideoCutApp app;
        app.show();
        QVERIFY(load_and_prime(app, path));
        QCOMPARE(app.load_session()->media_info().frame_times_us.size(), frames.size());

        // A marker 2 s into the video; with open groups of frames on the first of the two frames
        // that the key frame there comes before in the file.
        // On a frame's own start, the position the playhead rests at.
        qint64 marker = frame_position_ms(
            app.load_session()->media_info(),
            frame_index_at(app.load_session()->media_info(),
                           source_us_to_player_ms(
                               app.load_session()->media_info(),
                               app.load_session()->media_info().frame_times_us.first() + 2000000)));
        if (app.load_session()->media_info().leading_frames)
            marker
                = frame_position_ms(app.load_session()->media_info(),
                                    frame_index_at(app.load_session()->media_info(), marker) - 2);
        // The user's seek, as the timeline bar makes it. A paused seek of the player can be lost
        // on a busy machine (the player stays where it was): it is asked again, as a user would
        // click again.
        QElapsedTimer since_seek;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                if (app.shown_position() == marker)
                    return true;
                if (!since_seek.isValid() || since_seek.elapsed() > 3000) {
                    app.set_position(int(marker));
                    since_seek.start();
                }
                return false;
            }(),
            LONG_WAIT);
        app.set_start_marker();
        const int at = frame_index_at(app.load_session()->media_info(), app.start_time);
        QVERIFY2(
            at > 1 && at + 1 < frames.size(),
            qPrintable(QStringLiteral("frame %1 at start %2 (marker %3, position %4, origin %5)")
                           .arg(at)
                           .arg(app.start_time)
                           .arg(marker)
                           .arg(app.mediaPlayer->position())
                           .arg(app.load_session()->media_info().player_origin_us)));

        // Each picture decoded in the process is the frame on screen when it comes.
        QList<std::pair<int, int>> stills; // number drawn, number expected
        connect(app.playhead, &Playhead::still_picture, &app, [&](const QImage &picture) {
            stills << std::make_pair(timeline_sources::frame_number_of(picture),
                                     frames[app.playhead->frame_index()].number);
        });
        // The readout and the picture on screen, at the marker and after each step.
        QList<int> readouts;
        QList<int> shown;
        QList<int> expected;
        const auto record = [&](int index) {
            // Either may lag a little; a wrong one is caught by the comparisons at the end.
            (void)QTest::qWaitFor([&] { return readout_number(app) == index + 1; }, 5000);
            (void)QTest::qWaitFor(
                [&] {
                    return !app.playhead->is_busy() && shown_number(app) == frames[index].number;
                },
                LONG_WAIT / 4);
            readouts << readout_number(app);
            shown << shown_number(app);
            expected << index;
        };
        record(at);

        const auto step_lands_on = [&](int direction, int index) {
            if (direction > 0)
                app.seek_next_frame();
            else
                app.seek_prev_frame();
            QTRY_COMPARE_WITH_TIMEOUT(shown_number(app), frames[index].number, LONG_WAIT);
            record(index);
        };
        step_lands_on(+1, at + 1);
        if (QTest::currentTestFailed())
            return;
        step_lands_on(-1, at);
        if (QTest::currentTestFailed())
            return;
        step_lands_on(-1, at - 1);
        if (QTest::currentTestFailed())
            return;

        // A marker set now takes the frame on screen.
        app.set_end_marker();
        QCOMPARE(frame_index_at(app.load_session()->media_info(), app.end_time), at - 1);

        QList<int> numbers;
        QList<int> pictures;
        for (int index : expected) {
            numbers << index + 1;
            pictures << frames[index].number;
        }
        QCOMPARE(readouts, numbers);
        QCOMPARE(shown, pictures);
        for (const auto &[drawn, wanted] : stills)
            QCOMPARE(drawn, wanted);

        // Playing goes on from there.
        app.play_video();
        QTRY_VERIFY_WITH_TIMEOUT(app.playhead->is_playing(), LONG_WAIT);
    }

    // Many steps at once, as a held key gives: only the one in flight and the latest are
    // carried out, so the picture stops one frame past where the steps began, not many.
    void held_key_does_not_pile_up()
    {
        const QString path
            = timeline_sources::make(timeline_sources::by_key(QStringLiteral("mp4_30")));
        QVERIFY(!path.isEmpty());
        VideoCutApp app;
        app.show();
        QVERIFY(load_and_prime(app, path));
        for (int i = 0; i < 20; ++i)
            app.seek_next_frame();
        // The first step is in flight; the next nineteen replaced each other as the one waiting,
        // each going one frame past the one in flight.
        QTRY_COMPARE_WITH_TIMEOUT(readout_number(app), 3, LONG_WAIT);
        QTRY_VERIFY_WITH_TIMEOUT(!app.playhead->is_busy() && shown_number(app) == 2, LONG_WAIT);
        QCOMPARE(app.mediaPlayer->position(),
                 frame_position_ms(app.load_session()->media_info(), 2));
    }
};

TALONTRIM_TEST_MAIN(FrameStepsTest)
#include "tst_frame_steps.moc"
