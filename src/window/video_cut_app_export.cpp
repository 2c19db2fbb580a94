// Export button and the cut export.
#include "window/video_cut_app.h"

#include "core/crop_mapping.h"
#include "core/log.h"
#include "media/export_job.h"
#include "media/media_error.h"
#include "media/target_kind.h"
#include "widgets/crop_overlay.h"
#include "widgets/export_progress_dialog.h"
#include "window/export_close_guard.h"
#include "window/export_notice.h"
#include "window/export_source.h"
#include "window/export_target.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <utility>

namespace {

const char IDLE_TEXT[] = "비디오 내보내기";
const char BUSY_TEXT[] = "내보내는 중...";

void print_line(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

QPushButton *VideoCutApp::build_save_button()
{
    saveBtn = new QPushButton(QString::fromUtf8(IDLE_TEXT), this);
    saveBtn->setObjectName(QStringLiteral("actionBtn"));
    saveBtn->setFocusPolicy(Qt::NoFocus);
    saveBtn->setMinimumWidth(150);
    connect(saveBtn, &QPushButton::clicked, this, &VideoCutApp::save_cut);
    ask_export_path = [this] {
        return ask_export_path_with_dialog();
    };
    new ExportCloseGuard(
        this,
        [this] { return export_running(); },
        [this] {
            // The same way as the progress dialog's own cancel button.
            if (exportDialog)
                exportDialog->reject();
        });
    return saveBtn;
}

QString VideoCutApp::ask_export_path_with_dialog()
{
    // Opens where the last clip went (else beside the source) with a name that replaces nothing.
    const QString source = video_path.value_or(QString());
    const QString folder = proposed_export_folder(last_export_folder(), source);
    return ask_export_target(this, folder, proposed_export_name(folder, source));
}

bool VideoCutApp::export_running() const
{
    return exportJob != nullptr;
}

void VideoCutApp::set_export_busy(bool busy)
{
    saveBtn->setText(QString::fromUtf8(busy ? BUSY_TEXT : IDLE_TEXT));
    saveBtn->setEnabled(!busy);
    // The window's controls rest while the clip is written; its progress dialog is the place
    // to act then.
    centralWidget()->setEnabled(!busy);
    if (!busy) {
        if (auto *guard = findChild<ExportCloseGuard *>())
            guard->export_ended();
    }
}

void VideoCutApp::save_cut()
{
    const QString path_text = video_path.value_or(QString());
    applog::info(QStringLiteral("save_cut called. Path: %1, Start: %2, End: %3")
                     .arg(path_text)
                     .arg(start_time)
                     .arg(end_time));
    if (!video_path || video_path->isEmpty() || start_time >= end_time) {
        applog::warning(QStringLiteral("save_cut returned early due to invalid path or markers."));
        explain_nothing_to_export();
        return;
    }
    if (export_running())
        return;

    const QString save_path = ask_export_path ? ask_export_path() : ask_export_path_with_dialog();
    if (save_path.isEmpty())
        return;
    // A folder, pipe, device or socket is no place for a clip: said before anything starts.
    if (const QString problem = target_kind_problem(save_path); !problem.isEmpty()) {
        applog::warning(QStringLiteral("Export target refused, not a regular file: ") + save_path);
        QMessageBox::critical(
            this, QStringLiteral("오류"), QStringLiteral("내보내기 중 오류 발생:\n") + problem);
        return;
    }
    last_export_target = save_path;

    set_export_busy(true);
    QApplication::processEvents();

    try {
        applog::info(QStringLiteral("Starting export to: ") + save_path);
        applog::info(QStringLiteral("Input path: %1, Start: %2, End: %3")
                         .arg(*video_path)
                         .arg(start_time)
                         .arg(end_time));
        const QRectF crop = cropOverlay->crop_rect;
        // What the load read of the file; the export reads no header of its own.
        const MediaInfo info = export_media_info(*video_path, media_info);
        const int vw = info.width;
        const int vh = info.height;
        const PixelCrop pixels = map_crop_to_source(crop, vw, vh);
        applog::info(QStringLiteral("Crop area: x1=%1, y1=%2, x2=%3, y2=%4 (orig: %5x%6)")
                         .arg(pixels.x1)
                         .arg(pixels.y1)
                         .arg(pixels.x2)
                         .arg(pixels.y2)
                         .arg(vw)
                         .arg(vh));

        ExportRequest request;
        request.source = *video_path;
        request.target = save_path;
        request.start_ms = start_time;
        request.end_ms = end_time;
        request.crop = pixels;
        request.media = info;
        request.fast = fast_export_enabled(config);

        exportJob = new ExportJob(request, this);
        exportDialog = new ExportProgressDialog(this);
        connect(exportJob,
                &ExportJob::progress_changed,
                exportDialog,
                &ExportProgressDialog::set_percent);
        connect(exportJob, &ExportJob::succeeded, this, &VideoCutApp::export_succeeded);
        connect(exportJob, &ExportJob::failed, this, &VideoCutApp::export_failed);
        connect(exportJob, &ExportJob::cancelled, this, &VideoCutApp::export_cancelled);
        connect(
            exportDialog, &ExportProgressDialog::cancel_requested, exportJob, &ExportJob::cancel);
        exportJob->start();
        exportDialog->show();
    } catch (const MediaError &e) {
        export_failed(e.message(),
                      QStringLiteral("MediaError while reading the source: ") + e.message());
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        export_failed(message, QStringLiteral("Exception while preparing the export: ") + message);
    }
}

bool VideoCutApp::stop_export_then(std::function<void()> when_stopped)
{
    if (!exportJob || !exportJob->running())
        return false;
    after_export_stopped = std::move(when_stopped);
    exportJob->cancel();
    return true;
}

void VideoCutApp::end_export()
{
    if (after_export_stopped) {
        // Called once this export's handling has finished and the window may close.
        QTimer::singleShot(0, this, std::exchange(after_export_stopped, nullptr));
    }
    if (exportJob) {
        exportJob->disconnect(this);
        exportJob->deleteLater();
        exportJob = nullptr;
    }
    if (exportDialog) {
        exportDialog->hide();
        exportDialog->deleteLater();
        exportDialog = nullptr;
    }
}

void VideoCutApp::export_succeeded()
{
    const ExportOutcome outcome = export_outcome_of(*exportJob);
    end_export();
    applog::info(QStringLiteral("Export successful."));
    setWindowTitle(QStringLiteral("내보내기 완료!"));
    // The notice says what the check read back from the clip: its frames and length.
    const QFileInfo target(last_export_target);
    config["last_export_folder"] = target.absolutePath().toStdString();
    exportNotice->show_export(last_export_target,
                              outcome.clip_us / 1000,
                              target.size(),
                              outcome.frames,
                              export_method_text(outcome.fast));
    QTimer::singleShot(3000, this, [this] { setWindowTitle(normal_title()); });
    set_export_busy(false);
    report_differing_export(this, outcome);
}

void VideoCutApp::export_failed(const QString &message, const QString &trace)
{
    end_export();
    applog::error_with_trace(QStringLiteral("Export failed."), message + QLatin1Char('\n') + trace);
    QMessageBox::critical(
        this, QStringLiteral("오류"), QStringLiteral("내보내기 중 오류 발생:\n") + message);
    print_line(QStringLiteral("Error: ") + message);
    set_export_busy(false);
}

void VideoCutApp::export_cancelled()
{
    end_export();
    applog::info(QStringLiteral("Export cancelled."));
    set_export_busy(false);
}
