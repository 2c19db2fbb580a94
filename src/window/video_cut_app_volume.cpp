// Volume: the mute button and the level slider acting on the audio output.
#include "window/video_cut_app.h"

#include "widgets/white_icon.h"

#include "media/mpv_audio_output.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSize>
#include <QSlider>

namespace {

// Controls loudness through two separate settings of the audio output, its level and its mute
// state. The slider drives the level through set_volume and the button flips the mute state, so
// unmuting returns to the level set before. toggle_mute disables the slider while muted, which is
// when the disabled colours in this style sheet show. The negative handle margin lets the 12 pixel
// handle stand 4 pixels above and below the 4 pixel groove, making it round.
const char VOLUME_SLIDER_STYLE_SHEET[] = R"(
QSlider::groove:horizontal {
    height: 4px;
    background: #444;
    border-radius: 2px;
}
QSlider::handle:horizontal {
    background: #bbb;
    width: 12px;
    margin: -4px 0;
    border-radius: 6px;
}
QSlider::sub-page:horizontal {
    background: #00d2ff;
    border-radius: 2px;
}
QSlider::groove:horizontal:disabled {
    background: #262626;
}
QSlider::handle:horizontal:disabled {
    background: #4a4a4a;
}
QSlider::sub-page:horizontal:disabled {
    background: #2f4248;
}
)";

} // namespace

void VideoCutApp::build_volume_controls(QHBoxLayout *row)
{
    // The one button that keeps the default focus policy.
    volumeBtn = new QPushButton(this);
    volumeBtn->setObjectName(QStringLiteral("volumeBtn"));
    volumeBtn->setFixedSize(30, 30);
    volumeBtn->setIcon(create_white_icon(QStringLiteral("volume_high")));
    volumeBtn->setIconSize(QSize(20, 20));
    volumeBtn->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    connect(volumeBtn, &QPushButton::clicked, this, &VideoCutApp::toggle_mute);

    volumeSlider = new QSlider(Qt::Horizontal, this);
    volumeSlider->setObjectName(QStringLiteral("volumeSlider"));
    volumeSlider->setRange(0, 100);
    // Set before connecting: the output's level is set on its own once both rows exist.
    volumeSlider->setValue(50);
    volumeSlider->setFixedWidth(80);
    volumeSlider->setFocusPolicy(Qt::NoFocus);
    volumeSlider->setStyleSheet(QString::fromUtf8(VOLUME_SLIDER_STYLE_SHEET));
    // From here on, setting the slider's value in code also changes the output's level.
    connect(volumeSlider, &QSlider::valueChanged, this, &VideoCutApp::set_volume);

    row->addWidget(volumeBtn);
    row->addWidget(volumeSlider);
}

void VideoCutApp::apply_initial_volume()
{
    // Must match the slider's starting value of 50, and needs audioOutput to exist.
    audioOutput->setVolume(0.5f);
}

void VideoCutApp::set_volume(int value)
{
    // Maps 0 to 100 onto 0.0 to 1.0, so 35 gives 0.35; dividing by 100.0 avoids integer division.
    audioOutput->setVolume(static_cast<float>(value / 100.0));
    // Chosen by level alone, without asking whether the output is muted.
    volumeBtn->setIcon(create_white_icon(value == 0 ? QStringLiteral("volume_mute")
                                                    : QStringLiteral("volume_high")));
}

void VideoCutApp::toggle_mute()
{
    // The output holds the mute state, so no second copy here can drift from it.
    const bool muted = !audioOutput->isMuted();
    audioOutput->setMuted(muted);
    show_muted(muted);
    volumeSlider->setEnabled(!muted);
}

QIcon VideoCutApp::create_white_icon(const QString &shape)
{
    return white_icon(shape);
}
