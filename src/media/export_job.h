#pragma once
// One export run: plans the span on the source's frames, runs FFmpeg into a temporary file beside
// the target and moves it into place only when the clip is complete.
#include "media/crop_mapping.h"
#include "media/export_progress.h"
#include "media/ffmpeg_command.h"
#include "media/frame_span.h"
#include "media/frame_time_lookup.h"
#include "media/media_info.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <memory>

class QTimer;

struct ExportRequest
{
    QString source;
    QString target;
    qint64 start_ms = 0;
    qint64 end_ms = 0;
    PixelCrop crop; // over the picture as shown (media.width x height); an odd size is trimmed here
    // What the load learned of the source: the markers map to its time stamps, its frame times
    // (when read) place the cut, its pixel aspect decides the scaling. Its frame times may be
    // empty: the frames around the markers are then read before the encode.
    MediaInfo media;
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
    bool running() const { return phase != Phase::Idle && phase != Phase::Done; }

    const ExportRequest &request() const { return job_request; }
    // The argument list of the encode, once it has started (for the log and for tests).
    QStringList encoder_arguments() const { return arguments; }
    // The temporary file the encoder writes, while it exists.
    QString temporary_path() const { return temp_path; }
    // The planned span (source times), once the encode has started.
    const FrameSpan &span() const { return planned; }
    // After success: the length the span should have had and the length the clip came out with.
    qint64 span_duration_us() const { return planned.duration_us(); }
    qint64 clip_duration_us() const { return clip_length_us; }
    // After success: the clip is shorter than the span by more than a frame (the source ends
    // early or is damaged).
    bool clip_is_short() const;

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
    void start_encoder(const FrameSpan &span);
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
    QByteArray error_output;
    FrameSpan planned;
    qint64 clip_length_us = 0;
    std::unique_ptr<ExportProgress> progress;
};
