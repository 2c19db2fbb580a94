// Names and descriptions of the window's controls for screen readers, in Korean. The buttons'
// descriptions name their keys and follow the bindings (update_transport_tooltips).
#include "window/video_cut_app.h"

#include "media/mpv_audio_output.h"
#include "widgets/crop_overlay.h"
#include "widgets/modern_slider.h"
#include "widgets/video_container.h"
#include "widgets/video_surface.h"
#include "window/export_notice.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

void VideoCutApp::describe_controls()
{
    const auto name = [](QWidget *widget, const QString &text) {
        if (widget)
            widget->setAccessibleName(text);
    };
    name(title_label, QStringLiteral("TALONTRIM 버전 ") + version);
    name(videoContainer, QStringLiteral("영상 화면"));
    name(videoItem, QStringLiteral("영상"));
    name(cropOverlay, QStringLiteral("자르기 영역"));
    if (cropOverlay)
        cropOverlay->setAccessibleDescription(
            QStringLiteral("모서리와 가장자리를 끌어 크기를, 안쪽을 끌어 위치를 바꿉니다. "
                           "영상 위에서 화살표 키로 1픽셀 (Shift: 10픽셀) 옮기고, "
                           "Alt+화살표 키로 크기를 바꿉니다."));
    name(timelineFrame, QStringLiteral("타임라인"));
    name(positionSlider, QStringLiteral("재생 위치"));
    // The readouts' own texts are what a screen reader should read ("시작: 00:05").
    name(setStartBtn, QStringLiteral("시작점 설정"));
    name(prevFrameBtn, QStringLiteral("이전 프레임"));
    name(nextFrameBtn, QStringLiteral("다음 프레임"));
    name(setEndBtn, QStringLiteral("종료점 설정"));
    // A text button reads what it shows, so the name a user hears is the one they see.
    name(playRangeBtn, playRangeBtn ? playRangeBtn->text() : QString());
    name(volumeSlider, QStringLiteral("음량"));
    name(settingsBtn, QStringLiteral("설정"));
    // The crop's menu and reset button name themselves (crop_controls.cpp).
    name(openBtn, QStringLiteral("영상 열기"));
    name(saveBtn, QStringLiteral("비디오 내보내기"));
    // The banner's view names itself when it is built (banner/banner_view.cpp).
    // The play and sound buttons name what a press does now (show_playing, show_muted).
    show_muted(audioOutput && audioOutput->isMuted());
    update_transport_tooltips();
}

void VideoCutApp::show_playing(bool playing)
{
    if (!playBtn)
        return;
    playBtn->setText(playing ? QStringLiteral("⏸") : QStringLiteral("▶"));
    playBtn->setAccessibleName(playing ? QStringLiteral("일시정지") : QStringLiteral("재생"));
}

void VideoCutApp::show_muted(bool muted)
{
    if (!volumeBtn)
        return;
    volumeBtn->setIcon(
        create_white_icon(muted ? QStringLiteral("volume_mute") : QStringLiteral("volume_high")));
    volumeBtn->setAccessibleName(muted ? QStringLiteral("음소거 해제") : QStringLiteral("음소거"));
}
