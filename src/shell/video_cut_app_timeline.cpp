// Timeline panel: the bar, the marker labels and the time and frame readouts.
#include "shell/video_cut_app.h"

#include "playback/modern_slider.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

// Must run before the player reports a position or duration, since those handlers use
// positionSlider without a null check.
QFrame *VideoCutApp::build_timeline_panel()
{
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("TimelineContainer"));
    auto *layout = new QVBoxLayout(frame);
    frame_label = new QLabel(QStringLiteral("0 / 0 Frames"), frame);
    positionSlider = new ModernSlider(Qt::Horizontal, frame);
    start_label = new QLabel(QStringLiteral("시작: 00:00"), frame);
    current_time_label = new QLabel(QStringLiteral("00:00 / 00:00"), frame);
    end_label = new QLabel(QStringLiteral("종료: 00:00"), frame);
    layout->addWidget(frame_label);
    layout->addWidget(positionSlider);
    // Has no parent until addLayout hands it to the panel's layout. The two stretches share the
    // spare width and push the start and end labels to the edges.
    auto *info = new QHBoxLayout;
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
    return QString::number(ms);
}

void VideoCutApp::update_duration_label(qint64, qint64) {}
void VideoCutApp::update_markers_ui() {}
void VideoCutApp::set_position(int position)
{
    // No conversion is needed: duration_changed gives the slider a range of 0 to the duration in
    // milliseconds.
    mediaPlayer->setPosition(position);
}
void VideoCutApp::slider_pressed() {}
