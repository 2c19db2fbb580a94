// Messages and notices that tell the user what happened.
#include "window/video_cut_app.h"

#include "build_config.h"
#include "core/log.h"
#if TALONTRIM_BANNER
#include "widgets/banner_drop_guard.h"
#endif
#include "core/action_table.h"
#include "core/key_sequence_text.h"
#include "core/load_failure.h"
#include "media/media_error.h"
#include "media/playhead.h"
#include "widgets/crop_overlay.h"
#include "widgets/modern_slider.h"
#include "widgets/video_container.h"
#include "window/crop_controls.h"
#include "window/export_controller.h"
#include "window/export_notice.h"
#include "window/message_box.h"

#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>

// Keeps what the user reads in step with the window's state. After a failed load the window is put
// back to its empty state first, and only then is the cause worked out and shown in a message box.
// Tooltips and screen reader texts are built from the action table and the current bindings, so
// they have to be rebuilt after each change of shortcuts, which apply_shortcuts does. Dropped
// videos from the different drop areas all end in load_video, and the frame step buttons get a
// grey icon for their disabled state.
QString transport_tooltip(const QString &label, const QString &key_text)
{
    const QKeySequence keys = key_sequence_from_text(key_text);
    // Both values go into one arg() call, so a percent sign inside the label is not taken for a
    // placeholder.
    return keys.isEmpty()
               ? label + QStringLiteral(" (단축키 없음)")
               : QStringLiteral("%1 (%2)").arg(label, keys.toString(QKeySequence::NativeText));
}

void VideoCutApp::show_load_failure(const QString &file_path, const QString &reason)
{
    // Back to a window without a video: nothing to play, crop or export.
    playhead->load(QString());
    duration = 0;
    // With the end marker and this length both at 0, the next duration_changed puts the end marker
    // at the new video's end.
    length_before = 0;
    start_time = 0;
    end_time = 0;
    positionSlider->setRange(0, 0);
    positionSlider->setValue(0);
    // Reads the fields zeroed above, so it has to come after them.
    update_markers_ui();
    // update_markers_ui took the time from the playhead; this overwrites it with zero, whatever
    // position the playhead still reports.
    update_duration_label(0, 0);
    videoContainer->clear_video();
    playBtn->setEnabled(false);
    show_playing(false);
    prevFrameBtn->setEnabled(false);
    nextFrameBtn->setEnabled(false);
    setWindowTitle(normal_title());

    // The kind is drawn from facts about the file itself together with the reason given, and it
    // selects the wording below.
    const LoadFailureKind kind = classify_load_failure(read_load_file_facts(file_path), reason);
    const LoadFailureMessage message = load_failure_message(file_path, kind, reason);
    // One failure box at a time: a second failed load replaces the first message.
    if (loadFailureBox)
        loadFailureBox->close();
    loadFailureBox = open_message_box(this,
                                      QMessageBox::Warning,
                                      QStringLiteral("loadFailureBox"),
                                      message.title,
                                      message.text,
                                      message.informative);
    loadFailureBox->setDetailedText(message.details);
}

void VideoCutApp::connect_drop_areas()
{
    connect(videoContainer, &VideoContainer::video_dropped, this, &VideoCutApp::load_video);
    connect(cropOverlay, &CropOverlay::video_dropped, this, &VideoCutApp::load_video);
#if TALONTRIM_BANNER
    if (auto *banner = findChild<BannerDropGuard *>())
        connect(banner, &BannerDropGuard::video_dropped, this, &VideoCutApp::load_video);
#endif
}

void VideoCutApp::update_transport_tooltips()
{
    // Every button (and the ratio menu) names its action and the key that runs it now.
    const QList<QPair<const char *, QWidget *>> controls = {
        {"play_pause", playBtn},
        {"mark_start", setStartBtn},
        {"mark_end", setEndBtn},
        {"prev_frame", prevFrameBtn},
        {"next_frame", nextFrameBtn},
        {"play_selection", playRangeBtn},
        {"mute", volumeBtn},
        {"open_settings", settingsBtn},
        {"crop_reset", cropControls ? cropControls->reset_button() : nullptr},
        {"open_file", openBtn},
        {"export", saveBtn},
        {"open_export_folder",
         exportController ? exportController->notice()->openFolderBtn : nullptr},
    };
    // A key that the table does not know gives an empty text, which leaves the control without a
    // tooltip.
    const auto tip = [this](const char *key) {
        const ShortcutAction *action = find_action(QString::fromLatin1(key));
        return action ? transport_tooltip(QString::fromUtf8(action->label),
                                          action_keys(QString::fromLatin1(key)))
                      : QString();
    };
    // Screen readers read the same.
    const auto set_tip = [](QWidget *control, const QString &text) {
        control->setToolTip(text);
        control->setAccessibleDescription(text);
    };
    // Null entries are skipped, so this can run while some of the controls do not exist.
    for (const auto &[key, control] : controls) {
        if (control)
            set_tip(control, tip(key));
    }
    if (volumeSlider) {
        set_tip(volumeSlider,
                QStringLiteral("음량\n%1\n%2").arg(tip("volume_up"), tip("volume_down")));
    }
    if (QComboBox *cropPresetBox = cropControls ? cropControls->preset_box() : nullptr) {
        QStringList lines = {QStringLiteral("자르기 비율")};
        // Entries without an argument are left out; the others are listed in table order, one per
        // line.
        for (const ShortcutAction &action : ACTION_TABLE) {
            if (action.argument)
                lines << tip(action.key);
        }
        // These keys are fixed text, not looked up in the bindings, so the line must be edited by
        // hand if they change.
        lines << QStringLiteral("영상 위에서 화살표 키: 1픽셀 이동 (Shift: 10픽셀), "
                                "Alt+화살표 키: 크기 조절");
        set_tip(cropPresetBox, lines.join(QLatin1Char('\n')));
    }
    if (positionSlider) {
        // Its description is its position; the keys are in the tooltip.
        positionSlider->setToolTip(QStringLiteral("재생 위치\n%1, %2\n%3, %4")
                                       .arg(tip("seek_back_1s"),
                                            tip("seek_forward_1s"),
                                            tip("seek_back_5s"),
                                            tip("seek_forward_5s")));
    }
}

// Needs both step buttons with their icons already set.
void VideoCutApp::give_disabled_looks()
{
    for (QPushButton *button : {prevFrameBtn, nextFrameBtn}) {
        QIcon icon = button->icon();
        QPixmap grey = icon.pixmap(QSize(64, 64));
        // An icon without a picture gives a null pixmap, which cannot be painted on.
        if (grey.isNull())
            continue;
        QPainter painter(&grey);
        // SourceIn keeps the alpha of the picture, so the fill colours the shape and leaves the
        // transparent background alone.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(grey.rect(), QColor(0x4a, 0x4a, 0x4a));
        // Painting has to end before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(grey, QIcon::Disabled);
        // icon() returned a copy, so the extended icon must be set again.
        button->setIcon(icon);
    }
}
