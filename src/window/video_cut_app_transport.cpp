// Transport and markers: play/pause, frame steps, markers, range playback and the playhead's
// reports. The playhead decides the frame on screen; the window only shows what it says.
#include "window/video_cut_app.h"

#include "media/mpv_player.h"
#include "media/playhead.h"
#include "widgets/modern_slider.h"
#include "widgets/video_container.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSize>

// Turns button presses into playhead commands and the playhead's reports back into button, slider
// and marker state. Commands do nothing without a video, and the buttons are not updated by the
// commands themselves but by media_state_changed, once the player has really changed state. The
// markers start_time and end_time are kept in order by moving the opposite one out of the way. The
// row must be built before reports arrive, since the handlers use its buttons unchecked.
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
    playBtn = make_button(QString(), QStringLiteral("playBtn"));
    show_playing(false);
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
    if (!video_path())
        return;
    // Play or pause by hand leaves selection mode, whichever way the toggle goes.
    is_range_playing = false;
    if (playhead->is_playing())
        playhead->pause();
    else
        playhead->play();
}

void VideoCutApp::seek_prev_frame()
{
    if (!video_path())
        return;
    // Widget sizes are in logical pixels, so they are scaled to device pixels: 800x450 at a ratio
    // of 1.5 asks for 1200x675. Set before the step, so that the new still uses the current size.
    playhead->set_still_size(videoContainer->size() * videoContainer->devicePixelRatioF());
    playhead->step(-1);
}

void VideoCutApp::seek_next_frame()
{
    if (!video_path())
        return;
    playhead->set_still_size(videoContainer->size() * videoContainer->devicePixelRatioF());
    playhead->step(+1);
}

void VideoCutApp::play_selection()
{
    // Equal markers are refused as well, as they enclose no time.
    if (!video_path() || start_time >= end_time)
        return;
    // Holds what the playhead answers, so a refused range does not leave the flag set.
    is_range_playing = playhead->play_range(start_time, end_time);
}

void VideoCutApp::set_start_marker()
{
    start_time = shown_position();
    // A start beyond the end opens the selection to the end of the video: with markers 2000 and
    // 5000, a length of 10000 and the playhead at 7000, the result is 7000 to 10000.
    if (start_time > end_time)
        end_time = duration;
    update_markers_ui();
}

void VideoCutApp::set_end_marker()
{
    end_time = shown_position();
    // The mirror case: with markers 7000 and 10000 and the playhead at 3000, the selection becomes
    // 0 to 3000.
    if (end_time < start_time)
        start_time = 0;
    update_markers_ui();
}

void VideoCutApp::media_state_changed(MpvPlayer::PlaybackState state)
{
    if (state == MpvPlayer::PlayingState) {
        show_playing(true);
        // Frame steps are offered only while the video is not playing.
        prevFrameBtn->setEnabled(false);
        nextFrameBtn->setEnabled(false);
        return;
    }
    show_playing(false);
    // The flag survives a stop as long as the playhead still counts the range as running.
    if (!playhead->is_range_playing())
        is_range_playing = false;
    const bool loaded = video_path().has_value();
    prevFrameBtn->setEnabled(loaded);
    nextFrameBtn->setEnabled(loaded);
}

void VideoCutApp::position_changed(qint64 position)
{
    // While the user holds the handle, reports must not pull it away; the readout below still
    // follows them.
    if (!positionSlider->isSliderDown())
        positionSlider->setValue(static_cast<int>(position));
    update_duration_label(position, duration);
}

void VideoCutApp::duration_changed(qint64 new_duration)
{
    // The timeline's length: the end of the last frame once the frame index is read.
    duration = new_duration;
    positionSlider->setRange(0, static_cast<int>(new_duration));
    // An end marker that sat at the old end follows the new length: 10000 becomes 10033 when the
    // length does, but a marker set at 6000 stays.
    if (end_time == 0 || end_time == length_before)
        end_time = new_duration;
    // Stored after the comparison above, which needs the previous length.
    length_before = new_duration;
    update_markers_ui();
}

void VideoCutApp::seek_to(qint64 position)
{
    if (!video_path())
        return;
    playhead->set_still_size(videoContainer->size() * videoContainer->devicePixelRatioF());
    playhead->seek_to(position);
}

// Asks the playhead rather than the slider, which can differ from it during a drag.
qint64 VideoCutApp::shown_position() const
{
    return playhead->position_ms();
}
