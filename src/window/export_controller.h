#pragma once
// Runs the cut export for the window: asks for the target, starts the job, shows its progress,
// keeps the window open while it runs and tells the user how it ended.
#include "core/media_info.h"
#include "core/settings_file.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

class ExportCloseGuard;
class ExportJob;
class ExportNotice;
class ExportProgressDialog;
class QMessageBox;
class QPushButton;
class QWidget;

// What the window holds when the user asks for an export.
struct ExportSelection
{
    std::optional<QString> video_path; // the loaded file; none while nothing is loaded
    qint64 start_ms = 0;
    qint64 end_ms = 0;
    QRectF crop = QRectF(0.0, 0.0, 1.0, 1.0); // normalised to the displayed picture
    MediaInfo media;                          // what the load read of the file
};

class ExportController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExportController)

public:
    // Exports over window (the parent of its dialogs, kept open while a clip is written) through
    // its export button and notice; config keeps the last export's folder and the fast-export
    // choice.
    ExportController(QWidget *window,
                     QPushButton *export_button,
                     ExportNotice *notice,
                     SettingsData &config);

    // The export button's work: says why when there is nothing to export, else asks for the
    // target and starts writing the clip. Does nothing while an export runs.
    void save_cut(const ExportSelection &selection);

    // Asks for the export's target file; an empty text means cancelled. Tests replace it.
    std::function<QString()> ask_export_path;
    // An export is running: its progress dialog is up and the window refuses to close.
    bool export_running() const;
    // A quit that waits for the export: cancels a running export and calls when_stopped once it
    // has ended; returns false (and calls nothing) when no export runs.
    bool stop_export_then(std::function<void()> when_stopped);

    // The file the running or last export writes.
    QString last_export_target() const { return target; }
    // The folder of the last successful export (kept in the settings), empty before any.
    QString last_export_folder() const;
    // The running export's progress dialog, null while none runs.
    ExportProgressDialog *progress_dialog() const { return dialog; }
    // The notice beside the export button after a clip was written.
    ExportNotice *notice() const { return exportNotice; }
    // The message box that says why nothing was exported, while it is open.
    QMessageBox *hint_box() const;

    // Takes the export notice down (a new load or export, or the user's "✕").
    void hide_notice();
    // The folder of the last exported clip, as the notice's "폴더 열기" opens it; a message when
    // nothing was exported yet.
    void open_export_folder();

signals:
    // True while a clip is being written: the window's controls rest meanwhile.
    void busy_changed(bool busy);
    // A clip was written (before the notice and any warning about it come up).
    void succeeded();

private:
    QString ask_export_path_with_dialog() const;
    // Tells why the export button did nothing; false when there is something to export.
    bool explain_nothing_to_export(const ExportSelection &selection);
    void start(const ExportSelection &selection, const QString &save_path);
    void export_succeeded();
    void export_failed(const QString &message, const QString &trace);
    void export_cancelled();
    void end_export();
    void set_busy(bool busy);

    QWidget *window;
    QPushButton *button;
    ExportNotice *exportNotice;
    SettingsData &config;
    ExportCloseGuard *closeGuard = nullptr;
    ExportJob *job = nullptr;
    ExportProgressDialog *dialog = nullptr;
    QPointer<QMessageBox> hintBox;
    QString source;                     // the file of the running or last export
    QString target;                     // what it writes
    std::function<void()> after_export; // set by stop_export_then
};
