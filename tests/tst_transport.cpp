// Transport and markers on the real player: loading, the first frame, steps, markers and
// range playback, and what the operations do without a video.
#include "core/timeline_math.h"
#include "test_main.h"
#include "test_videos.h"
#include "widgets/modern_slider.h"
#include "widgets/video_surface.h"
#include "window/load_session.h"
#include "window/video_cut_app.h"
#include "window_helpers.h"

#include "core/timeline_map.h"
#include "media/mpv_audio_output.h"
#include "media/playhead.h"
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <memory>

using window_helpers::controls_of;

namespace {

constexpr int LONG_WAIT = 30000;

// When set, waits only poll the event queue and sleep in between instead of blocking in the
// event loop's wait; the player then needs far longer than 500 ms to load a file.
bool slow_event_loop = false;

// Waits in QTest::qWait steps, which keep the event loop blocked in its wait (as QTRY_* does).
template<typename Predicate> bool wait_until(Predicate predicate, int timeout_ms = LONG_WAIT)
{
    QDeadlineTimer deadline(timeout_ms);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        if (slow_event_loop) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        } else {
            QTest::qWait(20);
        }
    }
    return true;
}

const QString PLAY = QStringLiteral("▶");
const QString PAUSE = QStringLiteral("⏸");

// A shown main window that records the player's state reports.
struct Window
{
    QList<MpvPlayer::PlaybackState> states; // outlives the window, which reports as it goes
    VideoCutApp app;

    Window()
    {
        QObject::connect(app.mediaPlayer,
                         &MpvPlayer::playbackStateChanged,
                         &app,
                         [this](MpvPlayer::PlaybackState s) { states << s; });
        app.show();
    }

    MpvPlayer *player() const { return app.mediaPlayer; }
    bool playing() const { return player()->playbackState() == MpvPlayer::PlayingState; }
    bool paused() const { return player()->playbackState() == MpvPlayer::PausedState; }

    // Loads and waits until the timeline's length and the frame index are known and the first
    // frame is on screen, paused.
    bool load_and_prime(const QString &path)
    {
        states.clear();
        app.load_video(path);
        return wait_for_priming();
    }

    bool wait_for_priming()
    {
        return wait_until(
            [this] {
                return app.duration > 0
                       && !app.load_session()->media_info().frame_times_us.isEmpty() && paused()
                       && !app.playhead->is_busy() && !controls_of(app).videoItem->frame().isNull();
            },
            LONG_WAIT);
    }

    // Seeks while paused and waits until the frame there is on screen.
    bool seek(qint64 ms)
    {
        app.seek_to(ms);
        return wait_until([&] { return !app.playhead->is_busy(); }, LONG_WAIT)
               && app.shown_position()
                      == frame_position_ms(app.load_session()->media_info(),
                                           frame_index_at(app.load_session()->media_info(), ms));
    }
};

} // namespace

class TransportTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(!test_videos::basic().isEmpty());
        QVERIFY(!test_videos::silent().isEmpty());
    }

    void row_one_buttons()
    {
        VideoCutApp app;
        struct Expected
        {
            QPushButton *button;
            const char *object_name;
            bool enabled;
        };
        for (const Expected &e : {Expected{controls_of(app).setStartBtn, "markerBtn", true},
                                  Expected{controls_of(app).prevFrameBtn, "stepBtn", false},
                                  Expected{controls_of(app).playBtn, "playBtn", false},
                                  Expected{controls_of(app).nextFrameBtn, "stepBtn", false},
                                  Expected{controls_of(app).setEndBtn, "markerBtn", true},
                                  Expected{controls_of(app).playRangeBtn, "markerBtn", true}}) {
            QCOMPARE(e.button->objectName(), QLatin1String(e.object_name));
            QCOMPARE(e.button->isEnabled(), e.enabled);
            QCOMPARE(e.button->focusPolicy(), Qt::NoFocus);
        }
        QCOMPARE(controls_of(app).setStartBtn->text(), QStringLiteral("시작점 설정"));
        QCOMPARE(controls_of(app).setEndBtn->text(), QStringLiteral("종료점 설정"));
        QCOMPARE(controls_of(app).playRangeBtn->text(), QStringLiteral("선택 영역 재생"));
        QCOMPARE(controls_of(app).playBtn->text(), PLAY);
        QCOMPARE(controls_of(app).playBtn->size(), QSize(55, 55));
        QCOMPARE(controls_of(app).prevFrameBtn->size(), QSize(40, 40));
        QCOMPARE(controls_of(app).nextFrameBtn->iconSize(), QSize(24, 24));
        QVERIFY(controls_of(app).prevFrameBtn->text().isEmpty());
        QVERIFY(!controls_of(app).prevFrameBtn->icon().isNull());
    }

    void without_a_video()
    {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.app));
        QCOMPARE(controls_of(w.app).frame_label->text(), QStringLiteral("0 / 0 Frames"));
        QCOMPARE(controls_of(w.app).current_time_label->text(), QStringLiteral("00:00 / 00:00"));

        w.app.play_video();
        w.app.play_selection();
        QVERIFY(!w.app.is_range_playing);
        QCOMPARE(w.player()->playbackState(), MpvPlayer::StoppedState);

        w.app.seek_next_frame();
        QCOMPARE(w.player()->position(), 0);
        w.app.seek_prev_frame();
        QCOMPARE(w.player()->position(), 0);

        w.app.start_time = 1200;
        w.app.end_time = 2400;
        w.app.set_end_marker(); // at position 0, before the start marker
        QCOMPARE(w.app.end_time, 0);
        QCOMPARE(w.app.start_time, 0);
        w.app.set_start_marker();
        QCOMPARE(w.app.start_time, 0);
        QCOMPARE(w.app.end_time, 0);
        // A refresh without a video: frame 1 of 0.
        QCOMPARE(controls_of(w.app).frame_label->text(), QStringLiteral("1 / 0 Frames"));
        QCOMPARE(controls_of(w.app).current_time_label->text(),
                 QStringLiteral("00:00 / 00:00 (커팅: 0.0초)"));
        QCOMPARE(controls_of(w.app).start_label->text(), QStringLiteral("시작: 00:00"));
        QCOMPARE(controls_of(w.app).end_label->text(), QStringLiteral("종료: 00:00"));

        QVERIFY(!controls_of(w.app).playBtn->isEnabled());
        QVERIFY(!controls_of(w.app).prevFrameBtn->isEnabled());
        QCOMPARE(w.states.count(MpvPlayer::PlayingState), 0);
    }

    void load_reports_duration_and_shows_first_frame()
    {
        Window w;
        QSignalSpy mute_changes(w.app.audioOutput, &MpvAudioOutput::mutedChanged);
        QVERIFY(w.load_and_prime(test_videos::basic()));

        // The end marker took the whole length: the end of the last frame.
        QCOMPARE(w.app.duration, player_end_ms(w.app.load_session()->media_info(), 0));
        QVERIFY(qAbs(w.app.duration - 3000) < 200);
        QCOMPARE(w.app.end_time, w.app.duration);
        QCOMPARE(w.app.start_time, 0);
        QCOMPARE(controls_of(w.app).positionSlider->maximum(), int(w.app.duration));
        QCOMPARE(controls_of(w.app).positionSlider->end_pos, w.app.duration);
        QCOMPARE(controls_of(w.app).end_label->text(), QStringLiteral("종료: 00:03"));

        // Paused at 0 with the first frame on show; the sound was never touched.
        QCOMPARE(w.app.shown_position(), 0);
        QCOMPARE(w.app.playhead->frame_index(), 0);
        QCOMPARE(controls_of(w.app).positionSlider->value(), 0);
        QVERIFY(!w.app.audioOutput->isMuted());
        QCOMPARE(mute_changes.size(), 0);
        // Drawn at the surface's own size, also after the picture's shape became known.
        QTRY_COMPARE_WITH_TIMEOUT(controls_of(w.app).videoItem->frame().size(),
                                  controls_of(w.app).videoItem->pixel_size(),
                                  LONG_WAIT);
        QCOMPARE(controls_of(w.app).frame_label->text().section(QLatin1Char(' '), 0, 0),
                 QStringLiteral("1"));

        // Paused: the step buttons work and the play symbol shows.
        QCOMPARE(controls_of(w.app).playBtn->text(), PLAY);
        QVERIFY(controls_of(w.app).playBtn->isEnabled());
        QVERIFY(controls_of(w.app).prevFrameBtn->isEnabled());
        QVERIFY(controls_of(w.app).nextFrameBtn->isEnabled());
    }

    // With an event loop that only polls, the load still ends paused on its first frame and the
    // video can be sought.
    void a_slow_event_loop_still_loads()
    {
        Window w;
        slow_event_loop = true;
        const bool primed = w.load_and_prime(test_videos::basic());
        slow_event_loop = false;
        QVERIFY(primed);
        QCOMPARE(w.app.shown_position(), 0);
        QVERIFY(!w.app.audioOutput->isMuted());
        QVERIFY(w.seek(1000));
    }

    void loading_keeps_a_user_mute()
    {
        Window w;
        w.app.toggle_mute();
        QVERIFY(w.app.audioOutput->isMuted());
        QVERIFY(w.load_and_prime(test_videos::basic()));
        QVERIFY(w.app.audioOutput->isMuted());
        QVERIFY(!controls_of(w.app).volumeSlider->isEnabled());
    }

    // Two loads in quick succession: the second file is shown, paused at its start, with its
    // own length.
    void quick_second_load_shows_the_second_file()
    {
        Window w;
        QSignalSpy mute_changes(w.app.audioOutput, &MpvAudioOutput::mutedChanged);
        w.app.load_video(test_videos::basic());
        w.app.load_video(test_videos::silent());
        QVERIFY(w.wait_for_priming());
        QCOMPARE(w.app.load_session()->media_info().path, test_videos::silent());
        QVERIFY(!w.app.audioOutput->isMuted());
        QCOMPARE(w.app.shown_position(), 0);
        QCOMPARE(mute_changes.size(), 0);
        QCOMPARE(w.app.end_time, w.app.duration);
    }

    // On a 30 fps video a step goes to the first millisecond of the neighbouring frame.
    void frame_steps_go_frame_by_frame()
    {
        Window w;
        QVERIFY(w.load_and_prime(test_videos::basic()));
        w.app.seek_next_frame();
        QTRY_VERIFY_WITH_TIMEOUT(w.app.shown_position() == 34 && !w.app.playhead->is_busy(),
                                 LONG_WAIT);
        w.app.seek_next_frame();
        QTRY_VERIFY_WITH_TIMEOUT(w.app.shown_position() == 67 && !w.app.playhead->is_busy(),
                                 LONG_WAIT);
        w.app.seek_prev_frame();
        QTRY_VERIFY_WITH_TIMEOUT(w.app.shown_position() == 34 && !w.app.playhead->is_busy(),
                                 LONG_WAIT);
        w.app.seek_prev_frame();
        w.app.seek_prev_frame(); // never below 0
        QTRY_VERIFY_WITH_TIMEOUT(w.app.shown_position() == 0 && !w.app.playhead->is_busy(),
                                 LONG_WAIT);
        QVERIFY(w.seek(w.app.duration - 10));
        // Never past the last frame, which stays on screen.
        const int last = int(w.app.load_session()->media_info().frame_times_us.size()) - 1;
        w.app.seek_next_frame();
        QTRY_COMPARE_WITH_TIMEOUT(w.app.playhead->frame_index(), last, LONG_WAIT);
        QCOMPARE(w.app.shown_position(),
                 frame_position_ms(w.app.load_session()->media_info(), last));
    }

    void marker_rules()
    {
        Window w;
        QVERIFY(w.load_and_prime(test_videos::basic()));
        const qint64 whole = w.app.duration;

        QVERIFY(w.seek(2000));
        w.app.set_end_marker();
        QCOMPARE(w.app.end_time, 2000);
        QCOMPARE(w.app.start_time, 0);

        QVERIFY(w.seek(2500)); // start after the end: the end goes to the whole length
        w.app.set_start_marker();
        QCOMPARE(w.app.start_time, 2500);
        QCOMPARE(w.app.end_time, whole);

        w.app.set_end_marker(); // exactly on the start marker: the start stays
        QCOMPARE(w.app.end_time, 2500);
        QCOMPARE(w.app.start_time, 2500);
        w.app.play_selection(); // empty selection
        QVERIFY(!w.app.is_range_playing);

        QVERIFY(w.seek(1000)); // end before the start: the start goes to 0
        w.app.set_end_marker();
        QCOMPARE(w.app.end_time, 1000);
        QCOMPARE(w.app.start_time, 0);
        QCOMPARE(controls_of(w.app).start_label->text(), QStringLiteral("시작: 00:00"));
        QCOMPARE(controls_of(w.app).end_label->text(), QStringLiteral("종료: 00:01"));
        QCOMPARE(controls_of(w.app).positionSlider->start_pos, 0);
        QCOMPARE(controls_of(w.app).positionSlider->end_pos, 1000);
        QVERIFY(controls_of(w.app).current_time_label->text().endsWith(
            QStringLiteral("(커팅: 1.0초)")));

        QVERIFY(w.seek(0)); // an end marker at 0 is filled by the next duration report
        w.app.set_end_marker();
        QCOMPARE(w.app.end_time, 0);
        w.app.duration_changed(whole);
        QCOMPARE(w.app.end_time, whole);
    }

    void range_playback_stops_on_the_end_marker()
    {
        QList<qint64> reports; // declared first: the window reports its stop when it goes
        Window w;
        QVERIFY(w.load_and_prime(test_videos::basic()));
        QVERIFY(w.seek(1000));
        w.app.set_start_marker();
        QVERIFY(w.seek(1800));
        w.app.set_end_marker();

        connect(w.player(), &MpvPlayer::positionChanged, &w.app, [&](qint64 p) { reports << p; });
        w.app.play_selection();
        QVERIFY(w.app.is_range_playing);
        QTRY_VERIFY_WITH_TIMEOUT(w.playing(), LONG_WAIT);
        QTRY_COMPARE_WITH_TIMEOUT(controls_of(w.app).playBtn->text(), PAUSE, LONG_WAIT);
        QVERIFY(!controls_of(w.app).prevFrameBtn->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!w.app.is_range_playing && w.paused(), LONG_WAIT);
        QTRY_COMPARE_WITH_TIMEOUT(controls_of(w.app).playBtn->text(), PLAY, LONG_WAIT);

        QCOMPARE(w.app.shown_position(), 1800);
        QCOMPARE(controls_of(w.app).positionSlider->value(), 1800);
        QVERIFY(controls_of(w.app).prevFrameBtn->isEnabled());
        QVERIFY(controls_of(w.app).nextFrameBtn->isEnabled());
        QVERIFY(std::any_of(
            reports.cbegin(), reports.cend(), [](qint64 p) { return p > 1100 && p < 1800; }));
        QVERIFY(std::all_of(
            reports.cbegin(), reports.cend(), [](qint64 p) { return p >= 1000 && p <= 1900; }));
        // Nothing moves on afterwards.
        bool later = false;
        QTimer::singleShot(500, &w.app, [&later] { later = true; });
        QTRY_VERIFY_WITH_TIMEOUT(later, LONG_WAIT);
        QCOMPARE(w.app.shown_position(), 1800);
    }

    void play_pause_ends_range_playback()
    {
        Window w;
        // A long file and range: a test whose event loop a busy machine holds up for seconds
        // still pauses well before the end marker, and plays past it long before the file ends.
        QVERIFY(w.load_and_prime(test_videos::long_video()));
        QVERIFY(w.seek(300));
        w.app.set_start_marker();
        QVERIFY(w.seek(5000));
        w.app.set_end_marker();
        w.app.play_selection();
        QTRY_VERIFY_WITH_TIMEOUT(w.playing() && w.player()->position() > 400, LONG_WAIT);

        w.app.play_video();
        QVERIFY(!w.app.is_range_playing);
        QTRY_VERIFY_WITH_TIMEOUT(w.paused(), LONG_WAIT);
        QVERIFY2(w.player()->position() < 5000,
                 qPrintable(QString::number(w.player()->position())));

        w.app.play_video(); // ordinary playback runs past the end marker
        QTRY_VERIFY_WITH_TIMEOUT(w.player()->position() > 5200, LONG_WAIT);
        QVERIFY(w.playing());
        w.app.play_video();
        QTRY_VERIFY_WITH_TIMEOUT(w.paused(), LONG_WAIT);
    }

    void pressing_the_bar_seeks_and_ends_range_playback()
    {
        Window w;
        QVERIFY(w.load_and_prime(test_videos::basic()));
        QVERIFY(w.seek(200));
        w.app.set_start_marker();
        QVERIFY(w.seek(2800));
        w.app.set_end_marker();
        w.app.play_selection();
        QTRY_VERIFY_WITH_TIMEOUT(w.playing(), LONG_WAIT);

        ModernSlider *bar = controls_of(w.app).positionSlider;
        const int x = bar->width() / 2;
        const int target = *timeline_math::click_seek_value(x, bar->width(), bar->maximum());
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, QPoint(x, bar->height() / 2));
        QVERIFY(!w.app.is_range_playing);
        QTRY_VERIFY_WITH_TIMEOUT(w.paused(), LONG_WAIT);
        // The frame on screen there.
        QTRY_COMPARE_WITH_TIMEOUT(
            w.app.shown_position(),
            frame_position_ms(w.app.load_session()->media_info(),
                              frame_index_at(w.app.load_session()->media_info(), target)),
            LONG_WAIT);
        QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(x, bar->height() / 2));
        QVERIFY(!w.app.is_range_playing);
    }
};

TALONTRIM_TEST_MAIN(TransportTest)
#include "tst_transport.moc"
