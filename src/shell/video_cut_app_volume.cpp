// Volume: the mute button and the level slider acting on the audio output.
#include "shell/video_cut_app.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSlider>

void VideoCutApp::build_volume_controls(QHBoxLayout *row)
{
    volumeBtn = new QPushButton(this);
    volumeSlider = new QSlider(Qt::Horizontal, this);
    row->addWidget(volumeBtn);
    row->addWidget(volumeSlider);
}

void VideoCutApp::apply_initial_volume()
{
    audioOutput->setVolume(0.5f);
}

void VideoCutApp::set_volume(int) {}
void VideoCutApp::toggle_mute() {}

QIcon VideoCutApp::create_white_icon(const QString &)
{
    return {};
}
