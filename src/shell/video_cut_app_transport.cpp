// Transport and markers: play/pause, frame steps, markers, the player's reports, first-frame priming.
#include "shell/video_cut_app.h"

#include <QHBoxLayout>
#include <QPushButton>

void VideoCutApp::build_transport_row(QHBoxLayout *row)
{
    setStartBtn = new QPushButton(QStringLiteral("시작점 설정"), this);
    prevFrameBtn = new QPushButton(this);
    playBtn = new QPushButton(QStringLiteral("▶"), this);
    playBtn->setObjectName(QStringLiteral("playBtn"));
    playBtn->setEnabled(false);
    nextFrameBtn = new QPushButton(this);
    setEndBtn = new QPushButton(QStringLiteral("종료점 설정"), this);
    playRangeBtn = new QPushButton(QStringLiteral("선택 영역 재생"), this);
    for (QPushButton *button : {setStartBtn, prevFrameBtn, playBtn, nextFrameBtn, setEndBtn, playRangeBtn})
        row->addWidget(button);
}

void VideoCutApp::play_video()
{
    if (!video_path)
        return;
    if (mediaPlayer->playbackState() == QMediaPlayer::PlayingState)
        mediaPlayer->pause();
    else
        mediaPlayer->play();
}

void VideoCutApp::seek_prev_frame() {}
void VideoCutApp::seek_next_frame() {}
void VideoCutApp::play_selection() {}
void VideoCutApp::set_start_marker() {}
void VideoCutApp::set_end_marker() {}
void VideoCutApp::media_state_changed(QMediaPlayer::PlaybackState) {}
void VideoCutApp::position_changed(qint64) {}
void VideoCutApp::duration_changed(qint64 new_duration)
{
    duration = new_duration;
}
void VideoCutApp::force_first_frame() {}
void VideoCutApp::reset_to_start() {}
