/*
 * Takes an export from the button press to its result. save_cut checks the selection, asks for a
 * target and marks the window busy; start then builds the request and hands it to an ExportJob
 * shown by a progress dialog. The job ends in one of three handlers, for success, failure or
 * cancelling, and a failed preparation uses the failure handler too. Each handler calls end_export
 * first, which drops the job and dialog, and set_busy(false) later, which frees the controls and
 * lets a waiting close go ahead. That order matters because a non-null job is what counts as a
 * running export.
 */
#include "window/export_controller.h"

#include "core/crop_mapping.h"
#include "core/log.h"
#include "core/readouts.h"
#include "media/export_job.h"
#include "media/media_error.h"
#include "media/target_kind.h"
#include "widgets/export_progress_dialog.h"
#include "window/export_close_guard.h"
#include "window/export_notice.h"
#include "window/export_source.h"
#include "window/export_target.h"
#include "window/message_box.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <exception>
#include <utility>

namespace {

const char IDLE_TEXT[] = "비디오 내보내기";
const char BUSY_TEXT[] = "내보내는 중...";
constexpr char LAST_EXPORT_FOLDER_MEMBER[] = "last_export_folder";

void print_line(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Flushed so that the line appears at once even when stdout is a pipe or a file.
    std::fflush(stdout);
}

} // namespace

ExportController::ExportController(QWidget *parent_window,
                                   QPushButton *export_button,
                                   ExportNotice *notice,
                                   SettingsData &config_data)
    : QObject(parent_window)
    , window(parent_window)
    , button(export_button)
    , exportNotice(notice)
    , config(config_data)
{
    button->setText(QString::fromUtf8(IDLE_TEXT));
    // Only a default: a caller may replace it, and save_cut falls back to the dialog if it is
    // emptied.
    ask_export_path = [this] {
        return ask_export_path_with_dialog();
    };
    closeGuard = new ExportCloseGuard(
        window,
        [this] { return export_running(); },
        [this] {
            // The same way as the progress dialog's own cancel button.
            if (dialog)
                dialog->reject();
        });
}

QString ExportController::last_export_folder() const
{
    const auto it = config.find(LAST_EXPORT_FOLDER_MEMBER);
    // A missing member or one of another type counts as no folder, since get would throw on it.
    if (it == config.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

QMessageBox *ExportController::hint_box() const
{
    return hintBox;
}

void ExportController::hide_notice()
{
    if (exportNotice)
        exportNotice->hide();
}

void ExportController::open_export_folder()
{
    if (!exportNotice->file_path().isEmpty()) {
        exportNotice->open_folder();
        return;
    }
    open_message_box(window,
                     QMessageBox::Information,
                     QString(),
                     QStringLiteral("내보낸 파일 없음"),
                     QStringLiteral("아직 내보낸 파일이 없습니다."),
                     QStringLiteral("'비디오 내보내기'로 클립을 만든 뒤에 그 폴더를 열 수 "
                                    "있습니다."));
}

// Reads source, so save_cut has to set that before asking.
QString ExportController::ask_export_path_with_dialog() const
{
    // Opens where the last clip went (else beside the source) with a name that replaces nothing.
    const QString folder = proposed_export_folder(last_export_folder(), source);
    return ask_export_target(window, folder, proposed_export_name(folder, source));
}

bool ExportController::export_running() const
{
    // True from the job's creation in start until end_export drops it, which covers the moments
    // before the job runs and after it has finished.
    return job != nullptr;
}

void ExportController::set_busy(bool busy)
{
    button->setText(QString::fromUtf8(busy ? BUSY_TEXT : IDLE_TEXT));
    button->setEnabled(!busy);
    // The last clip's notice goes as the next one is being written.
    if (busy)
        hide_notice();
    emit busy_changed(busy);
    // The close guard may now close the window, and its filter asks export_running again. The job
    // must therefore be gone before set_busy(false) is called.
    if (!busy)
        closeGuard->export_ended();
}

// Tests the same two conditions as save_cut, the path first, so without a video the markers are
// not mentioned.
bool ExportController::explain_nothing_to_export(const ExportSelection &selection)
{
    QString text;
    QString informative;
    if (!selection.video_path || selection.video_path->isEmpty()) {
        text = QStringLiteral("내보낼 영상이 없습니다.");
        informative = QStringLiteral(
            "먼저 '영상 열기'를 누르거나 동영상 파일을 창에 끌어다 놓아 영상을 불러오세요.");
    } else if (selection.start_ms >= selection.end_ms) {
        // Equal markers land here too: a start and an end of 5000 ms leave nothing to write.
        text = QStringLiteral("내보낼 구간이 비어 있습니다.");
        informative = QStringLiteral("시작점(%1)이 종료점(%2)보다 앞에 있어야 합니다.\n"
                                     "재생 위치를 옮기고 '시작점 설정'과 '종료점 설정'을 눌러 "
                                     "구간을 정하세요.")
                          .arg(readouts::format_time(selection.start_ms),
                               readouts::format_time(selection.end_ms));
    } else {
        return false;
    }
    // A second press replaces the open hint, as the reason may have changed since.
    if (hintBox)
        hintBox->close();
    hintBox = open_message_box(window,
                               QMessageBox::Information,
                               QStringLiteral("exportHintBox"),
                               QStringLiteral("내보낼 수 없음"),
                               text,
                               informative);
    return true;
}

void ExportController::save_cut(const ExportSelection &selection)
{
    applog::info(QStringLiteral("save_cut called. Path: %1, Start: %2, End: %3")
                     .arg(selection.video_path.value_or(QString()))
                     .arg(selection.start_ms)
                     .arg(selection.end_ms));
    if (!selection.video_path || selection.video_path->isEmpty()
        || selection.start_ms >= selection.end_ms) {
        applog::warning(QStringLiteral("save_cut returned early due to invalid path or markers."));
        explain_nothing_to_export(selection);
        return;
    }
    if (export_running())
        return;

    // Set before the question because the proposed folder and name come from it. A cancelled
    // question leaves target at the previous export's file.
    source = *selection.video_path;
    const QString save_path = ask_export_path ? ask_export_path() : ask_export_path_with_dialog();
    if (save_path.isEmpty())
        return;
    // A folder, pipe, device or socket is no place for a clip: said before anything starts.
    if (const QString problem = target_kind_problem(save_path); !problem.isEmpty()) {
        applog::warning(QStringLiteral("Export target refused, not a regular file: ") + save_path);
        QMessageBox::critical(
            window, QStringLiteral("오류"), QStringLiteral("내보내기 중 오류 발생:\n") + problem);
        return;
    }
    target = save_path;

    set_busy(true);
    // Lets the button show its busy text before the preparation holds up the GUI thread. The
    // button is already disabled, so a click handled here cannot start a second export.
    QApplication::processEvents();
    start(selection, save_path);
}

void ExportController::start(const ExportSelection &selection, const QString &save_path)
{
    // Whatever fails in the preparation ends in export_failed, which also takes back the busy
    // state set by save_cut.
    try {
        applog::info(QStringLiteral("Starting export to: ") + save_path);
        applog::info(QStringLiteral("Input path: %1, Start: %2, End: %3")
                         .arg(source)
                         .arg(selection.start_ms)
                         .arg(selection.end_ms));
        // What the load read of the file; the export reads no header of its own.
        const MediaInfo info = export_media_info(source, selection.media);
        const int vw = info.width;
        const int vh = info.height;
        // The selection's crop is a fraction of the picture, so the source's width and height are
        // needed to turn it into pixels.
        const PixelCrop pixels = map_crop_to_source(selection.crop, vw, vh);
        applog::info(QStringLiteral("Crop area: x1=%1, y1=%2, x2=%3, y2=%4 (orig: %5x%6)")
                         .arg(pixels.x1)
                         .arg(pixels.y1)
                         .arg(pixels.x2)
                         .arg(pixels.y2)
                         .arg(vw)
                         .arg(vh));

        ExportRequest request;
        request.source = source;
        request.target = save_path;
        request.start_ms = selection.start_ms;
        request.end_ms = selection.end_ms;
        request.crop = pixels;
        request.media = info;
        // Read once here, so changing the setting during the export does not alter the request.
        request.fast = fast_export_enabled(config);

        // From here on export_running is true and the close guard refuses to close the window.
        job = new ExportJob(request, this);
        dialog = new ExportProgressDialog(window);
        // All connections are made before the job starts, so that no early progress or result is
        // missed.
        connect(job, &ExportJob::progress_changed, dialog, &ExportProgressDialog::set_percent);
        connect(job, &ExportJob::succeeded, this, &ExportController::export_succeeded);
        connect(job, &ExportJob::failed, this, &ExportController::export_failed);
        connect(job, &ExportJob::cancelled, this, &ExportController::export_cancelled);
        connect(dialog, &ExportProgressDialog::cancel_requested, job, &ExportJob::cancel);
        job->start();
        dialog->show();
    } catch (const MediaError &e) {
        // The job and the dialog may or may not exist by now; end_export checks each.
        export_failed(e.message(),
                      QStringLiteral("MediaError while reading the source: ") + e.message());
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        export_failed(message, QStringLiteral("Exception while preparing the export: ") + message);
    }
}

bool ExportController::stop_export_then(std::function<void()> when_stopped)
{
    if (!job || !job->running())
        return false;
    // Stored before cancelling, in case the job ends within the call. It is called however the
    // export ends, even if it succeeds before the cancel takes hold, because all three handlers go
    // through end_export.
    after_export = std::move(when_stopped);
    job->cancel();
    return true;
}

void ExportController::end_export()
{
    // std::exchange hands the callback over and empties the member, so the next export does not
    // call it again.
    if (after_export) {
        // Called once this export's handling has finished and the window may close.
        QTimer::singleShot(0, this, std::exchange(after_export, nullptr));
    }
    if (job) {
        // Disconnected so that nothing the old job still emits reaches this object. Deletion is
        // deferred because this usually runs inside one of the job's own signals.
        job->disconnect(this);
        job->deleteLater();
        job = nullptr;
    }
    if (dialog) {
        // Hidden at once, because deleteLater waits for the event loop and the dialog would
        // otherwise linger under a message box.
        dialog->hide();
        dialog->deleteLater();
        dialog = nullptr;
    }
}

void ExportController::export_succeeded()
{
    // Taken before end_export, which sets job to null.
    const ExportOutcome outcome = export_outcome_of(*job);
    end_export();
    applog::info(QStringLiteral("Export successful."));
    emit succeeded();
    // The notice says what the check read back from the clip: its frames and length.
    const QFileInfo written(target);
    // Only a success gets here, so a failed or cancelled export leaves the remembered folder as it
    // was.
    config[LAST_EXPORT_FOLDER_MEMBER] = written.absolutePath().toStdString();
    // The length goes from microseconds to milliseconds: 12500000 becomes 12500. The file size is
    // read from the disk.
    exportNotice->show_export(target,
                              outcome.clip_us / 1000,
                              written.size(),
                              outcome.frames,
                              export_method_text(outcome.fast));
    // The controls come back before the outcome is reported, so a warning about the clip does not
    // hold them up.
    set_busy(false);
    report_differing_export(window, outcome);
}

// The message is what the user sees; the trace goes to the log only.
void ExportController::export_failed(const QString &message, const QString &trace)
{
    end_export();
    applog::error_with_trace(QStringLiteral("Export failed."), message + QLatin1Char('\n') + trace);
    // Waits until the user dismisses it, so the export button stays disabled until then, although
    // export_running is already false.
    QMessageBox::critical(
        window, QStringLiteral("오류"), QStringLiteral("내보내기 중 오류 발생:\n") + message);
    print_line(QStringLiteral("Error: ") + message);
    set_busy(false);
}

// The user asked for this, so no message appears and only the log records it.
void ExportController::export_cancelled()
{
    end_export();
    applog::info(QStringLiteral("Export cancelled."));
    set_busy(false);
}
