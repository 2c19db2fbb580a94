// Transport and markers: play/pause, frame steps, markers, the player's reports, first-frame
// priming.
#include "shell/video_cut_app.h"

#include "media/frame_step.h"
#include "media/frame_stepper.h"
#include "media/timeline_map.h"
#include "playback/modern_slider.h"
#include "view/video_container.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSize>
#include <QTimer>
#include <QVideoSink>
#include <algorithm>

namespace {

// A paused seek of the player that shows no new frame within this time counts as done.
constexpr int PLAYER_SEEK_SETTLE_MS = 3000;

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
    step_frame(-1);
}

void VideoCutApp::seek_next_frame()
{
    step_frame(+1);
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
    start_time = shown_position();
    if (start_time > end_time)
        end_time = duration;
    update_markers_ui();
}

void VideoCutApp::set_end_marker()
{
    end_time = shown_position();
    if (end_time < start_time)
        start_time = 0;
    update_markers_ui();
}

void VideoCutApp::media_state_changed(QMediaPlayer::PlaybackState)
{
    // The reported state may already be stale when it arrives; the player's own state is not.
    if (mediaPlayer->playbackState() == QMediaPlayer::PlayingState) {
        // Play on from the frame the steps left on screen, with the live picture.
        if (step_shown_ms
            && (player_seek_busy_ms || player_seek_next_ms
                || mediaPlayer->position() != *step_shown_ms))
            mediaPlayer->setPosition(*step_shown_ms);
        end_steps();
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
    // While steps are shown the readouts follow the frame on screen; any other move of the
    // player ends them.
    if (step_shown_ms || step_busy_ms) {
        // In sources whose paused seeks land elsewhere the player's reports while paused are not
        // the frame on screen: only the window's own seeks and steps move it there.
        if (seeks_as_steps() || is_step_position(position))
            position = shown_position();
        else
            end_steps();
    }
    if (!step_shown_ms && !step_busy_ms)
        cover_paused_seek(position);
    if (!positionSlider->isSliderDown())
        positionSlider->setValue(static_cast<int>(position));

    if (is_range_playing && position >= end_time) {
        // Pause and drop the flag before seeking, so the seek's own report finds range playback
        // over.
        mediaPlayer->pause();
        is_range_playing = false;
        seek_to(end_time);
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

// --- frame steps ---

void VideoCutApp::step_frame(int direction)
{
    if (!video_path || mediaPlayer->playbackState() == QMediaPlayer::PlayingState) {
        // While playing (or without a video) a step is a plain seek from the current position.
        mediaPlayer->setPosition(
            frame_step_target_ms(media_info, mediaPlayer->position(), duration, direction));
        return;
    }
    // A step goes from the step in flight, not from the one waiting, so holding the key never
    // runs ahead of the pictures by more than one frame.
    const qint64 base = step_busy_ms ? *step_busy_ms : shown_position();
    const qint64 target = frame_step_target_ms(media_info, base, duration, direction);
    if (step_busy_ms) {
        step_next_ms = target;
        return;
    }
    start_step(target);
}

void VideoCutApp::start_step(qint64 target_ms)
{
    step_busy_ms = target_ms;
    request_step_picture(target_ms);
    seek_player_for_step(target_ms);
}

void VideoCutApp::request_step_picture(qint64 target_ms)
{
    step_by_decoder = !media_info.path.isEmpty() && video_path && media_info.path == *video_path
                      && stepper_failed_path != media_info.path;
    if (!step_by_decoder)
        return;
    if (!frameStepper) {
        frameStepper = new FrameStepper(this);
        connect(frameStepper,
                &FrameStepper::frame_ready,
                this,
                [this](qint64 requested_us, qint64, const QImage &picture) {
                    step_picture_ready(requested_us, picture);
                });
        connect(
            frameStepper, &FrameStepper::unavailable, this, &VideoCutApp::step_picture_unavailable);
    }
    if (frameStepper->path() != media_info.path)
        frameStepper->open(
            media_info.path, media_info.rotation, media_info.sar_num, media_info.sar_den);
    frameStepper->set_max_picture_size(videoContainer->size()
                                       * videoContainer->devicePixelRatioF());
    // The frame the player shows there, by its own time stamp where the frames are known.
    const int index = frame_index_at(media_info, target_ms);
    step_request_us = index >= 0 ? media_info.frame_times_us[index]
                                 : player_ms_to_source_us(media_info, target_ms);
    frameStepper->request(step_request_us);
}

bool VideoCutApp::seeks_as_steps() const
{
    return video_path && !media_info.frame_times_us.isEmpty()
           && !player_shows_exact_frame_when_paused(media_info)
           && mediaPlayer->playbackState() != QMediaPlayer::PlayingState;
}

void VideoCutApp::seek_to(qint64 position)
{
    if (!seeks_as_steps()) {
        mediaPlayer->setPosition(position);
        return;
    }
    position = std::clamp<qint64>(position, 0, std::max<qint64>(duration, 0));
    if (step_busy_ms) {
        step_next_ms = position;
        return;
    }
    start_step(position);
}

void VideoCutApp::cover_paused_seek(qint64 position)
{
    if (!seeks_as_steps() || priming_in_progress)
        return;
    // A step whose player seek is already done: the decoder's picture finishes it.
    step_busy_ms = position;
    request_step_picture(position);
    if (!step_by_decoder)
        step_busy_ms.reset();
}

void VideoCutApp::finish_step()
{
    step_shown_ms = step_busy_ms;
    step_busy_ms.reset();
    if (step_shown_ms) {
        if (!positionSlider->isSliderDown())
            positionSlider->setValue(static_cast<int>(*step_shown_ms));
        update_duration_label(*step_shown_ms, duration);
    }
    if (step_next_ms) {
        const qint64 next = *step_next_ms;
        step_next_ms.reset();
        start_step(next);
    }
}

void VideoCutApp::step_picture_ready(qint64 requested_us, const QImage &picture)
{
    if (!step_busy_ms || !step_by_decoder || requested_us != step_request_us)
        return;
    videoContainer->show_still_frame(picture);
    finish_step();
}

void VideoCutApp::step_picture_unavailable(qint64 requested_us)
{
    stepper_failed_path = media_info.path;
    if (!step_busy_ms || !step_by_decoder || requested_us != step_request_us)
        return;
    // The player shows this step instead.
    step_by_decoder = false;
    videoContainer->clear_still_frame();
    if (!player_seek_busy_ms && !player_seek_next_ms)
        finish_step();
}

void VideoCutApp::seek_player_for_step(qint64 target_ms)
{
    if (player_seek_busy_ms) {
        player_seek_next_ms = target_ms;
        return;
    }
    player_seek_busy_ms = target_ms;
    player_seek_next_ms.reset();
    if (!player_seek_timeout) {
        player_seek_timeout = new QTimer(this);
        player_seek_timeout->setSingleShot(true);
        connect(player_seek_timeout, &QTimer::timeout, this, &VideoCutApp::player_seek_settled);
    }
    disconnect(player_seek_watch);
    // A paused seek is done when the player shows its frame.
    if (QVideoSink *sink = mediaPlayer->videoSink())
        player_seek_watch = connect(sink,
                                    &QVideoSink::videoFrameChanged,
                                    this,
                                    &VideoCutApp::player_seek_settled,
                                    Qt::QueuedConnection);
    player_seek_timeout->start(PLAYER_SEEK_SETTLE_MS);
    mediaPlayer->setPosition(target_ms);
}

void VideoCutApp::player_seek_settled()
{
    if (!player_seek_busy_ms)
        return;
    disconnect(player_seek_watch);
    player_seek_timeout->stop();
    const qint64 settled = *player_seek_busy_ms;
    player_seek_busy_ms.reset();
    const std::optional<qint64> next = player_seek_next_ms;
    player_seek_next_ms.reset();

    if (step_busy_ms && !step_by_decoder && settled == *step_busy_ms)
        finish_step(); // may start the next step and its seek
    if (next && !player_seek_busy_ms)
        seek_player_for_step(*next);
}

void VideoCutApp::end_steps()
{
    step_shown_ms.reset();
    step_busy_ms.reset();
    step_next_ms.reset();
    player_seek_busy_ms.reset();
    player_seek_next_ms.reset();
    disconnect(player_seek_watch);
    if (player_seek_timeout)
        player_seek_timeout->stop();
    videoContainer->clear_still_frame();
}

bool VideoCutApp::is_step_position(qint64 position) const
{
    for (const std::optional<qint64> &known :
         {step_shown_ms, step_busy_ms, step_next_ms, player_seek_busy_ms, player_seek_next_ms})
        if (known && *known == position)
            return true;
    return false;
}

qint64 VideoCutApp::shown_position() const
{
    return step_shown_ms ? *step_shown_ms : mediaPlayer->position();
}
