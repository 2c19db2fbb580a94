#pragma once
// One export run: plans the span on the source's frames, runs FFmpeg into a temporary file beside
// the target, reads the clip back and checks it against the source, and moves it into place only
// when it is a readable clip of the span.
#include "core/crop_mapping.h"
#include "core/frame_span.h"
#include "core/media_info.h"
#include "media/clip_check.h"
#include "media/export_progress.h"
#include "media/fast_cut_plan.h"
#include "media/ffmpeg_command.h"
#include "media/frame_time_lookup.h"
#include "media/packet_copy.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QProcess>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
class ExportTempFile;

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
    // An uncropped H.264 span may be written fast: its ends re-encoded, its middle copied, the
    // seams proven. Off: always the full re-encode.
    bool fast = true;
    // For the tests of the proof: the re-encoded ends take the source's parameter-set ids, so
    // the copied frames decode with the wrong sets and the proof must refuse the clip.
    bool break_seams_for_test = false;
};

// How a clip was written.
enum class ExportMethod {
    Full, // the whole span re-encoded
    Fast  // the ends re-encoded, the middle copied, the seams proven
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
    // The length the span should have.
    qint64 span_duration_us() const { return planned.duration_us(); }
    // After success: what the check found the clip to hold, and whether (and how) it differs
    // from the span.
    const ClipVerdict &verdict() const { return clip_verdict; }
    // What the check expected, once the encode has started (for the log and for tests).
    const ClipExpectation &expectation() const { return expected; }
    // How long the check of the clip took after the encoder ended, in milliseconds.
    double check_ms() const { return check_elapsed_ms; }
    // Of which reading the clip back; and how long reading the source's pictures took.
    double clip_read_ms() const { return clip_read_elapsed_ms; }
    double pictures_ms() const { return pictures_elapsed_ms; }

    // How the clip was written; after a fast attempt that failed its proof, Full.
    ExportMethod method() const { return export_method; }
    // Why the full re-encode was used (English, for the log); empty for a fast clip.
    QString full_reason() const { return why_full; }
    // The fast export's pieces, once planned.
    const FastCutPlan &fast_plan() const { return fast_cut; }
    // What the proof of the seams found (after a fast attempt).
    const SeamVerdict &seam_verdict() const { return seams; }

    // How long a stop request may take before the encoder is killed.
    static constexpr int STOP_GRACE_MS = 2000;

signals:
    void progress_changed(int percent);
    void succeeded();
    // message: short and for the user; details: the full story for the log.
    void failed(const QString &message, const QString &details);
    void cancelled();

private:
    enum class Phase {
        Idle,
        Probing,
        FastReading,
        FastPieces,
        FastJoining,
        FastProving,
        Encoding,
        Checking,
        Done
    };

    void start_probe();
    void probe_finished();
    void start_encoder(const FrameSpan &span, const MediaInfo &media, bool whole_index);
    // What the clip of `span` must hold, and the source's pictures to compare it with.
    void expect_clip(const FrameSpan &span, const MediaInfo &media, bool whole_index);
    bool make_temporary();
    void start_fast(const FrameSpan &span, const MediaInfo &media);
    void fast_source_read(const FastCutSource &streams);
    // Runs one step of the fast export as a background job (fast_job); `then` runs here once it
    // has ended.
    void run_fast_step(std::function<void()> work, std::function<void()> then);
    // Whether the job is still at `step` and goes on; a cancelled job is ended here.
    bool fast_step_goes_on(Phase step);
    void start_next_piece();
    void piece_output();
    void piece_finished(int exit_code, QProcess::ExitStatus status);
    // Starts FFmpeg with `arguments` as the job's one running process.
    void start_ffmpeg(void (ExportJob::*on_output)(),
                      void (ExportJob::*on_finished)(int, QProcess::ExitStatus));
    void start_join();
    void join_finished(const FastJoinResult &result);
    void proof_finished();
    // The fast attempt failed: its files go, and the full re-encode starts by itself.
    void fall_back(const QString &why);
    void fast_progress(double fraction_of_piece);
    void remove_pieces();
    void encoder_output();
    void encoder_finished(int exit_code, QProcess::ExitStatus status);
    void process_error(QProcess *process, QProcess::ProcessError error);
    void start_source_pictures(const MediaInfo &media, const PixelCrop &crop);
    void start_check();
    void check_finished();
    void put_in_place();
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
    FrameSpan planned;
    std::unique_ptr<ExportProgress> progress;
    // The check: the source's pictures at the span's ends, read while the encoder runs, and the
    // clip read back after it ends; each a background job.
    struct CheckState;
    std::shared_ptr<CheckState> check;
    QFuture<void> pictures_job;
    QFuture<void> clip_job;
    ClipExpectation expected;
    qint64 picture_plan_last_us = 0; // the span's last frame that the source has
    ClipVerdict clip_verdict;
    double check_elapsed_ms = 0.0;
    double clip_read_elapsed_ms = 0.0;
    double pictures_elapsed_ms = 0.0;

    // The fast export.
    struct FastPiece
    {
        QStringList arguments;
        qint64 duration_us = 0; // what FFmpeg's progress counts to
        double weight = 1.0;    // its share of the work
    };
    ExportMethod export_method = ExportMethod::Full;
    QString why_full;
    FastCutPlan fast_cut;
    MediaInfo fast_media;
    QList<FastPiece> pieces;
    int piece_index = -1;
    double weight_done = 0.0;
    double weight_total = 1.0;
    int fast_percent = 0;
    QStringList piece_paths;
    std::vector<std::unique_ptr<ExportTempFile>> piece_files;
    FastJoinRequest join_request;
    SeamVerdict seams;
    QFuture<void> fast_job;
};
