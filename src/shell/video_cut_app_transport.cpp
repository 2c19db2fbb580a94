// Transport and markers: play/pause, frame steps, markers, the player's reports, first-frame
// priming.
#include "shell/video_cut_app.h"

#include "media/timeline_map.h"
#include "playback/modern_slider.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSize>
#include <QTimer>
#include <algorithm>

namespace {

// One frame step; deliberately a whole number of milliseconds rather than 1000 / 30.
constexpr qint64 FRAME_STEP_MS = 33;

const QString PLAY_TEXT = QStringLiteral("▶");
const QString PAUSE_TEXT = QStringLiteral("⏸");

} // namespace

void VideoCutApp::build_transport_row(QHBoxLayout *row)
{
    const auto make_button = [this](const QString &text, const QString &object_name) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(object_name);
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    const auto make_step_button = [&](const QString &shape) {
        auto *button = make_button(QString(), QStringLiteral("stepBtn"));
        button->setIcon(create_white_icon(shape));
        button->setIconSize(QSize(24, 24));
        button->setFixedSize(40, 40);
        button->setEnabled(false);
        return button;
    };

    setStartBtn = make_button(QStringLiteral("시작점 설정"), QStringLiteral("markerBtn"));
    prevFrameBtn = make_step_button(QStringLiteral("prev"));
    playBtn = make_button(PLAY_TEXT, QStringLiteral("playBtn"));
    playBtn->setFixedSize(55, 55);
    playBtn->setEnabled(false);
    nextFrameBtn = make_step_button(QStringLiteral("next"));
    setEndBtn = make_button(QStringLiteral("종료점 설정"), QStringLiteral("markerBtn"));
    playRangeBtn = make_button(QStringLiteral("선택 영역 재생"), QStringLiteral("markerBtn"));

    connect(setStartBtn, &QPushButton::clicked, this, &VideoCutApp::set_start_marker);
    connect(prevFrameBtn, &QPushButton::clicked, this, &VideoCutApp::seek_prev_frame);
    connect(playBtn, &QPushButton::clicked, this, &VideoCutApp::play_video);
    connect(nextFrameBtn, &QPushButton::clicked, this, &VideoCutApp::seek_next_frame);
    connect(setEndBtn, &QPushButton::clicked, this, &VideoCutApp::set_end_marker);
    connect(playRangeBtn, &QPushButton::clicked, this, &VideoCutApp::play_selection);

    for (QPushButton *button :
         {setStartBtn, prevFrameBtn, playBtn, nextFrameBtn, setEndBtn, playRangeBtn})
        row->addWidget(button);
}

void VideoCutApp::play_video()
{
    if (!video_path)
        return;
    is_range_playing = false;
    if (mediaPlayer->playbackState() == QMediaPlayer::PlayingState)
        mediaPlayer->pause();
    else
        mediaPlayer->play();
}

void VideoCutApp::seek_prev_frame()
{
    mediaPlayer->setPosition(std::max<qint64>(0, mediaPlayer->position() - FRAME_STEP_MS));
}

void VideoCutApp::seek_next_frame()
{
    mediaPlayer->setPosition(std::min<qint64>(duration, mediaPlayer->position() + FRAME_STEP_MS));
}

void VideoCutApp::play_selection()
{
    if (!video_path || start_time >= end_time)
        return;
    // The flag goes up before the seek, whose report must not count as reaching the end.
    is_range_playing = true;
    mediaPlayer->setPosition(start_time);
    mediaPlayer->play();
}

void VideoCutApp::set_start_marker()
{
    start_time = mediaPlayer->position();
    if (start_time > end_time)
        end_time = duration;
    update_markers_ui();
}

void VideoCutApp::set_end_marker()
{
    end_time = mediaPlayer->position();
    if (end_time < start_time)
        start_time = 0;
    update_markers_ui();
}

void VideoCutApp::media_state_changed(QMediaPlayer::PlaybackState)
{
    // The reported state may already be stale when it arrives; the player's own state is not.
    if (mediaPlayer->playbackState() == QMediaPlayer::PlayingState) {
        playBtn->setText(PAUSE_TEXT);
        prevFrameBtn->setEnabled(false);
        nextFrameBtn->setEnabled(false);
        return;
    }
    playBtn->setText(PLAY_TEXT);
    is_range_playing = false;
    const bool loaded = video_path.has_value();
    prevFrameBtn->setEnabled(loaded);
    nextFrameBtn->setEnabled(loaded);
}

void VideoCutApp::position_changed(qint64 position)
{
    if (!positionSlider->isSliderDown())
        positionSlider->setValue(static_cast<int>(position));

    if (is_range_playing && position >= end_time) {
        // Pause and drop the flag before seeking, so the seek's own report finds range playback
        // over.
        mediaPlayer->pause();
        is_range_playing = false;
        mediaPlayer->setPosition(end_time);
    }
    update_duration_label(position, duration);
}

void VideoCutApp::duration_changed(qint64 new_duration)
{
    duration = new_duration;
    positionSlider->setRange(0, static_cast<int>(new_duration));
    if (end_time == 0)
        end_time = player_end_ms(media_info, new_duration);
    update_markers_ui();
}

void VideoCutApp::schedule_priming()
{
    // A newer load makes every pending step of the earlier primings stale.
    const quint64 generation = ++priming_generation;
    disconnect(priming_wait);
    QTimer::singleShot(500, this, [this, generation] {
        if (generation != priming_generation)
            return;
        if (mediaPlayer->mediaStatus() != QMediaPlayer::LoadingMedia) {
            force_first_frame();
            return;
        }
        // The player drops seeks until the media is loaded, and the reset's seek back to 0
        // must not be lost: on a slow load, prime as soon as loading ends.
        priming_wait = connect(mediaPlayer,
                               &QMediaPlayer::mediaStatusChanged,
                               this,
                               [this, generation](QMediaPlayer::MediaStatus status) {
                                   if (status == QMediaPlayer::LoadingMedia)
                                       return;
                                   disconnect(priming_wait);
                                   if (generation == priming_generation)
                                       force_first_frame();
                               });
    });
}

void VideoCutApp::force_first_frame()
{
    // While an earlier priming is still unfinished the output is muted by that priming, not by
    // the user: keep the state saved before it.
    if (!priming_in_progress)
        was_muted_before_force = audioOutput->isMuted();
    priming_in_progress = true;
    audioOutput->setMuted(true);
    mediaPlayer->stop();
    mediaPlayer->play();

    const quint64 generation = priming_generation;
    QTimer::singleShot(100, this, [this, generation] {
        if (generation == priming_generation)
            mediaPlayer->pause();
    });
    QTimer::singleShot(200, this, [this, generation] {
        if (generation == priming_generation)
            reset_to_start();
    });
}

void VideoCutApp::reset_to_start()
{
    mediaPlayer->setPosition(0);
    positionSlider->setValue(0);
    update_duration_label(0, duration);
    if (!was_muted_before_force)
        audioOutput->setMuted(false);
    priming_in_progress = false;
}
