// Export button: the export controller writes the clip; the window hands it what is marked.
#include "window/video_cut_app.h"

#include "window/load_session.h"

#include "widgets/crop_overlay.h"
#include "window/export_controller.h"
#include "window/export_notice.h"

#include <QPushButton>
#include <QTimer>

QPushButton *VideoCutApp::build_save_button(ExportNotice *notice)
{
    saveBtn = new QPushButton(this);
    saveBtn->setObjectName(QStringLiteral("actionBtn"));
    saveBtn->setFocusPolicy(Qt::NoFocus);
    saveBtn->setMinimumWidth(150);
    connect(saveBtn, &QPushButton::clicked, this, &VideoCutApp::save_cut);

    exportController = new ExportController(this, saveBtn, notice, config);
    // The window's controls rest while the clip is written; its progress dialog is the place
    // to act then.
    connect(exportController, &ExportController::busy_changed, this, [this](bool busy) {
        centralWidget()->setEnabled(!busy);
    });
    connect(exportController, &ExportController::succeeded, this, [this] {
        setWindowTitle(QStringLiteral("내보내기 완료!"));
        QTimer::singleShot(3000, this, [this] { setWindowTitle(normal_title()); });
    });
    return saveBtn;
}

void VideoCutApp::save_cut()
{
    ExportSelection selection;
    selection.video_path = video_path();
    selection.start_ms = start_time;
    selection.end_ms = end_time;
    selection.crop = cropOverlay->crop_rect;
    selection.media = loadSession->media_info();
    exportController->save_cut(selection);
}
