// Timeline panel: the bar, the marker labels and the time and frame readouts.
#include "window/video_cut_app.h"

#include "window/load_session.h"

#include "core/readouts.h"
#include "media/playhead.h"
#include "widgets/modern_slider.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// Builds the timeline and keeps its slider, marker labels and readouts in line with the window's
// times, all in milliseconds. User moves on the slider go out through set_position to seek_to,
// while the playhead's reports come back through position_changed and duration_changed. The
// readouts are derived from start_time, end_time and duration, so code that changes a marker calls
// update_markers_ui afterwards. The panel must be built before any of the update methods run, as
// they use its labels unchecked.
QFrame *VideoCutApp::build_timeline_panel()
{
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("TimelineContainer"));
    auto *layout = new QVBoxLayout(frame);

    frame_label = new QLabel(QStringLiteral("0 / 0 Frames"), frame);
    frame_label->setObjectName(QStringLiteral("frameLabel"));
    frame_label->setAlignment(Qt::AlignRight);
    frame_label->setStyleSheet(
        QStringLiteral("color: #666; font-size: 12px; font-weight: bold; margin-bottom: 2px;"));
    layout->addWidget(frame_label);

    positionSlider = new ModernSlider(Qt::Horizontal, frame);
    positionSlider->setObjectName(QStringLiteral("positionSlider"));
    positionSlider->setFocusPolicy(Qt::NoFocus);
    // An empty range leaves the handle nowhere to go until duration_changed sets a length.
    positionSlider->setRange(0, 0);
    // Only a move by the user seeks; valueChanged follows the player and stays unconnected.
    connect(positionSlider, &QSlider::sliderMoved, this, &VideoCutApp::set_position);
    connect(positionSlider, &QSlider::sliderPressed, this, &VideoCutApp::slider_pressed);
    layout->addWidget(positionSlider);

    auto *info = new QHBoxLayout;
    start_label = new QLabel(QStringLiteral("시작: 00:00"), frame);
    start_label->setObjectName(QStringLiteral("startLabel"));
    start_label->setStyleSheet(QStringLiteral("color: #ff4757; font-weight: bold;"));
    current_time_label = new QLabel(QStringLiteral("00:00 / 00:00"), frame);
    current_time_label->setObjectName(QStringLiteral("currentTimeLabel"));
    current_time_label->setAlignment(Qt::AlignCenter);
    current_time_label->setStyleSheet(QStringLiteral("color: #fff; font-size: 16px;"));
    end_label = new QLabel(QStringLiteral("종료: 00:00"), frame);
    end_label->setObjectName(QStringLiteral("endLabel"));
    end_label->setStyleSheet(QStringLiteral("color: #ff4757; font-weight: bold;"));
    info->addWidget(start_label);
    info->addStretch();
    info->addWidget(current_time_label);
    info->addStretch();
    info->addWidget(end_label);
    layout->addLayout(info);
    return frame;
}

QString VideoCutApp::format_time(qint64 ms)
{
    return readouts::format_time(ms);
}

// Takes the markers from the fields and the media facts from loadSession, which must exist by the
// first call.
void VideoCutApp::update_duration_label(qint64 current, qint64 total)
{
    current_time_label->setText(readouts::time_readout_text(current, total, start_time, end_time));
    frame_label->setText(readouts::frame_readout_text(loadSession->media_info(), current, total));
}

void VideoCutApp::update_markers_ui()
{
    start_label->setText(readouts::start_label_text(start_time));
    end_label->setText(readouts::end_label_text(end_time));
    positionSlider->set_range_markers(start_time, end_time);
    // The time readout depends on the markers too, so it is refreshed even though the position has
    // not moved.
    update_duration_label(shown_position(), duration);
}

void VideoCutApp::set_position(int position)
{
    seek_to(position);
}

// Pausing at the press keeps playback from running on while the handle is dragged.
void VideoCutApp::slider_pressed()
{
    if (video_path())
        playhead->pause();
    // Cleared even without a video; grabbing the bar ends playback of the selection.
    is_range_playing = false;
}
