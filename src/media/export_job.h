#pragma once
// One export run: finds the span's frame times, runs FFmpeg into a temporary file beside the
// target and moves it into place only when the clip is complete.
#include "media/crop_mapping.h"
#include "media/export_progress.h"
#include "media/ffmpeg_command.h"
#include "media/frame_time_lookup.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <memory>

class QTimer;
class ExportTempFile;

struct ExportRequest
{
    QString source;
    QString target;
    qint64 start_ms = 0;
    qint64 end_ms = 0;
    PixelCrop crop;               // as mapped for the user; an odd size is trimmed here
    double source_duration_s = 0; // 0 when unknown
    double source_start_s = 0;    // time stamp of the first frame; the markers count from it
    EncodeSettings settings;
};

class ExportJob final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExportJob)

public:
    ExportJob(ExportRequest request, QObject *parent);
    // Stops an encoder that still runs and removes its temporary file.
    ~ExportJob() override;

    // Starts the run; it ends later, from the event loop, in exactly one of succeeded, failed or
    // cancelled. Call once.
    void start();
    // Stops the run: the encoder is asked to stop, then killed if it does not within a moment.
    void cancel();
    // Hands over a frame-time look-up for this span that was started earlier; call before start().
    void use_frame_times(FrameTimeLookup *lookup_in_progress);
    bool running() const { return phase != Phase::Idle && phase != Phase::Done; }

    const ExportRequest &request() const { return job_request; }
    // The argument list of the encode, once it has started (for the log and for tests).
    QStringList encoder_arguments() const { return arguments; }
    // The temporary file the encoder writes, while it exists.
    QString temporary_path() const { return temp_path; }

    // How long a stop request may take before the encoder is killed.
    static constexpr int STOP_GRACE_MS = 2000;

signals:
    void progress_changed(int percent);
    void succeeded();
    // message: short and for the user; details: the full story for the log.
    void failed(const QString &message, const QString &details);
    void cancelled();

private:
    enum class Phase { Idle, Probing, Encoding, Done };

    void start_probe();
    void probe_finished();
    void start_encoder(qint64 seek_us, qint64 duration_us);
    void encoder_output();
    void encoder_finished(int exit_code, QProcess::ExitStatus status);
    void process_error(QProcess *process, QProcess::ProcessError error);
    void finish_success();
    void finish_failure(const QString &message, const QString &details);
    void finish_cancelled();
    void remove_temporary();
    void stop_process(QProcess *process);

    ExportRequest job_request;
    Phase phase = Phase::Idle;
    bool cancel_requested = false;
    FrameTimeLookup *lookup = nullptr;
    QProcess *encoder = nullptr;
    QTimer *kill_timer = nullptr;
    QString ffmpeg_path;
    QStringList arguments;
    QString temp_path;
    std::unique_ptr<ExportTempFile> temp_file; // holds temp_path while the export runs
    QByteArray error_output;
    std::unique_ptr<ExportProgress> progress;
};
