/*
 * Runs one export from marker probing to a checked clip under the target name. Probing plans the
 * frame span, then either one FFmpeg run re-encodes all of it, or the fast route encodes the two
 * ends, joins them with copied source frames and proves the seams. Both routes write to a
 * temporary file beside the target, pass through the same check and end in a rename. The phase
 * field decides which callbacks still count, and a CheckState shared with the background jobs
 * carries their results and the stop flag. A fast route that cannot go on is replaced by the full
 * re-encode of the same span.
 */
#include "media/export_job.h"

#include "core/background_jobs.h"
#include "core/frame_span.h"
#include "core/log.h"
#include "core/timeline_map.h"
#include "media/encoder_process_guard.h"
#include "media/export_temp_file.h"
#include "media/ffmpeg_tools.h"
#include "media/media_error.h"
#include "media/same_file.h"
#include "media/source_traits.h"
#include "media/target_kind.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>

namespace {

// In bytes. Only the newest 65536 bytes of FFmpeg's error text are held, so a long noisy run
// cannot grow the buffer without limit.
constexpr int MAX_ERROR_OUTPUT = 64 * 1024;

// Builds the path from Qt's wide string on Windows and from the file-name encoding elsewhere, so
// names outside ASCII reach std::filesystem::rename unchanged.
std::filesystem::path native_path(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// For logs and error details only; the process itself gets the argument list. Arguments with a
// space are wrapped in quotes, but quotes inside an argument are not escaped, so the text must not
// be fed to a shell as it stands.
QString command_line(const QString &program, const QStringList &arguments)
{
    QStringList quoted{program};
    for (const QString &argument : arguments)
        quoted << (argument.contains(QLatin1Char(' '))
                       ? QLatin1Char('"') + argument + QLatin1Char('"')
                       : argument);
    return quoted.join(QLatin1Char(' '));
}

// The frames of the index in [from_us, to_us).
int frames_between(const QList<qint64> &times, qint64 from_us, qint64 to_us)
{
    // Both bounds use lower_bound, which makes the start inclusive and the end exclusive. With
    // times 0, 40000, 80000, 120000 the range 40000 to 120000 gives indexes 1 and 3, so 2 frames.
    // The list must be sorted, and a reversed range counts as 0.
    const auto begin = std::lower_bound(times.begin(), times.end(), from_us);
    const auto end = std::lower_bound(times.begin(), times.end(), to_us);
    return int(std::max<qint64>(0, std::distance(begin, end)));
}

// Where to start decoding for the frame at `us`: at or before the key frame before it.
qint64 seek_for(const MediaInfo &media, qint64 us)
{
    // The upper_bound makes a frame that is itself a key frame its own starting point. With keys
    // at 0 and 2000000, a time of 2500000 gives 2000000 for a format that seeks exactly and
    // 1000000 for one that does not.
    const QList<qint64> &keys = media.key_frame_times_us;
    const auto after = std::upper_bound(keys.begin(), keys.end(), us);
    // No key frame is known at or before this time, so go back five seconds. The result can be
    // negative near the start of the file.
    if (after == keys.begin())
        return us - 5000000;
    const qint64 key = *(after - 1);
    return seeks_exactly(media.format_name) ? key : key - 1000000;
}

} // namespace

// Shared by the export and its background jobs. The jobs hold their own shared_ptr, so replacing
// check for a new attempt does not pull the state from under a running one. A job writes its
// results first, and the export reads them only after the matching done flag is set.
struct ExportJob::CheckState
{
    // Set to stop the reads of the check and the fast export's steps.
    background_jobs::CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
    // The same flag as cancel under a shorter name. It is initialised from cancel, so it has to
    // stay declared after it.
    std::atomic<bool> &cancelled = *cancel;
    SourcePictures pictures;
    bool pictures_done = false;
    ClipFacts clip;
    bool clip_done = false;
    QString clip_error; // the clip could not be read back (Korean); empty when it was
    QElapsedTimer clock;
    double clip_ms = 0.0;     // reading the clip back
    double pictures_ms = 0.0; // reading the source's pictures (while the encoder runs)
};

// Only stores the request and prepares the timer; nothing is read or written until start().
ExportJob::ExportJob(ExportRequest request, QObject *parent)
    : QObject(parent)
    , job_request(std::move(request))
{
    // Single shot, started by stop_process. If the encoder ended in the meantime the state test
    // makes a late timeout do nothing.
    kill_timer = new QTimer(this);
    kill_timer->setSingleShot(true);
    connect(kill_timer, &QTimer::timeout, this, [this] {
        if (encoder && encoder->state() != QProcess::NotRunning)
            encoder->kill();
    });
}

// The order matters: the flag is raised before the waits so the jobs can end early, and the files
// are removed only after the jobs and the encoder that write to them have been stopped.
ExportJob::~ExportJob()
{
    if (check)
        check->cancelled = true;
    // What the jobs write to is shared with them; the wait keeps their end inside the job's life.
    for (QFuture<void> *job : {&pictures_job, &clip_job, &fast_job})
        job->waitForFinished();
    if (encoder) {
        // Waiting for a process can deliver its finished signal, which would call handlers on an
        // object that is being destroyed, so the connections go first.
        encoder->disconnect(this);
        if (encoder->state() != QProcess::NotRunning) {
            encoder->kill();
            encoder->waitForFinished(3000);
        }
    }
    if (lookup)
        lookup->disconnect(this); // the look-up stops and waits for its own thread
    remove_temporary();
    remove_pieces();
}

// Makes the checks that need no file reading and queues the rest. No step sets the phase back to
// Idle, so one object serves one export and a second call does nothing.
void ExportJob::start()
{
    if (phase != Phase::Idle)
        return;
    phase = Phase::Probing;
    ffmpeg_path = ffmpeg_executable();
    if (ffmpeg_path.isEmpty()) {
        // The failure is queued, here and in the checks below, so the failed signal comes after
        // start() has returned and the caller never gets it from inside its own call.
        QMetaObject::invokeMethod(
            this,
            [this] {
                finish_failure(QStringLiteral("FFmpeg를 찾을 수 없어 영상을 내보낼 수 없습니다. "
                                              "FFmpeg를 설치한 뒤 다시 시도해 주세요."),
                               QStringLiteral("No ffmpeg executable on the PATH or in %1.")
                                   .arg(QLatin1String(FFMPEG_ENV_VAR)));
            },
            Qt::QueuedConnection);
        return;
    }
    const QString kind_problem = target_kind_problem(job_request.target);
    if (!kind_problem.isEmpty()) {
        // A folder, pipe, device or socket: nothing is written, not even the temporary file.
        QMetaObject::invokeMethod(
            this,
            [this, kind_problem] {
                finish_failure(kind_problem,
                               QStringLiteral("The target %1 is not a regular file; nothing "
                                              "written.")
                                   .arg(job_request.target));
            },
            Qt::QueuedConnection);
        return;
    }
    if (is_same_file(job_request.source, job_request.target)) {
        // Checked before anything is written: the clip would replace the video it is cut from.
        QMetaObject::invokeMethod(
            this,
            [this] {
                finish_failure(same_file_message(),
                               QStringLiteral("The target %1 is the source %2; nothing written.")
                                   .arg(job_request.target, job_request.source));
            },
            Qt::QueuedConnection);
        return;
    }
    // The file's end as a player position (a player that shows the file's own time stamps counts
    // from its start time, not from 0).
    const MediaInfo &media = job_request.media;
    // Zero stands for an unknown length and switches the test below off. A start equal to the end
    // is refused too, since no frame would follow it.
    const qint64 known_end_ms
        = media.duration_us > 0
              ? source_us_to_player_ms(media, media.container_start_us + media.duration_us)
              : 0;
    if (known_end_ms > 0 && job_request.start_ms >= known_end_ms) {
        QMetaObject::invokeMethod(
            this,
            [this, known_end_ms] {
                finish_failure(QStringLiteral("시작점이 영상의 끝보다 뒤에 있습니다."),
                               QStringLiteral("Start %1 ms, video length %2 ms.")
                                   .arg(job_request.start_ms)
                                   .arg(known_end_ms));
            },
            Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(this, &ExportJob::start_probe, Qt::QueuedConnection);
}

// Gets the frame times around the markers, either from the media info of the request or through a
// look-up. A cancel that came while this call was queued is honoured here.
void ExportJob::start_probe()
{
    if (phase == Phase::Done)
        return;
    if (cancel_requested) {
        finish_cancelled();
        return;
    }
    const MediaInfo &media = job_request.media;
    // Both lists are needed: frame times place the cut and key frames place the seek. On this path
    // lookup stays null, which probe_finished later takes as the sign that the frame index is
    // whole.
    if (!media.frame_times_us.isEmpty() && !media.key_frame_times_us.isEmpty()) {
        probe_finished(); // the load read the frames; nothing more to read
        return;
    }
    // The frames around both markers, read off the GUI thread.
    const qint64 start_us = player_ms_to_source_us(media, job_request.start_ms);
    const qint64 end_us = player_ms_to_source_us(media, job_request.end_ms);
    // Each window is a single moment, one at the start marker and one at the end marker, so only
    // the surroundings of the two cuts are looked up rather than the whole file.
    lookup = new FrameTimeLookup(
        job_request.source, {TimeWindow{start_us, start_us}, TimeWindow{end_us, end_us}}, this);
    connect(lookup, &FrameTimeLookup::done, this, &ExportJob::probe_finished);
    lookup->start();
}

void ExportJob::probe_finished()
{
    // Reached by a direct call or by the look-up's done signal; outside Probing the result is no
    // longer wanted.
    if (phase != Phase::Probing)
        return;
    if (cancel_requested) {
        finish_cancelled();
        return;
    }
    // A copy, so that the looked-up times can be filled in without changing the request.
    MediaInfo media = job_request.media;
    if (lookup) {
        // Without frame times (an unreadable file) the span is cut as marked, which may start a
        // frame late; a source FFmpeg cannot read fails in the encode.
        media.frame_times_us = lookup->result().frame_times_us;
        media.key_frame_times_us = lookup->result().key_frame_times_us;
    }
    const FrameSpan span = plan_span(media, job_request.start_ms, job_request.end_ms);
    // The fast route picks out frames by their index and hands lists of their times to the join,
    // so times known only around the markers are not enough for it.
    if (job_request.fast && !lookup) {
        start_fast(span, media);
        return;
    }
    // Kept for the log line of a finished export, which states why the whole span was encoded.
    why_full = job_request.fast ? QStringLiteral("the load did not read the frame index")
                                : QStringLiteral("the fast export is off");
    // The last argument says whether the frame count can be taken exactly from the index or has to
    // be estimated from the duration.
    start_encoder(span, media, !lookup);
}

// Creates the output file in the target's own folder, so the final rename stays within one
// directory. On false the failure has already been reported and cleaned up, and the caller only
// has to return.
bool ExportJob::make_temporary()
{
    const QFileInfo target(job_request.target);
    const QString folder = target.absolutePath();
    // Tested before the long encode, as the name would otherwise be rejected only at the rename.
    if (file_name_too_long(job_request.target)) {
        finish_failure(file_name_too_long_message(job_request.target),
                       QStringLiteral("The target's file name is longer than %1 allows: %2")
                           .arg(folder, target.fileName()));
        return false;
    }
    // Left over from an export whose program was killed: nobody holds these any more.
    if (const int stale = ExportTempFile::remove_stale(folder))
        applog::info(
            QStringLiteral("Removed %1 stale temporary file(s) in %2").arg(stale).arg(folder));
    temp_file = std::make_unique<ExportTempFile>();
    QString reason;
    if (!temp_file->create(folder, &reason)) {
        temp_file.reset();
        finish_failure(
            QStringLiteral("폴더에 쓸 수 없습니다: %1 (%2)")
                .arg(QDir::toNativeSeparators(folder), reason),
            QStringLiteral("Creating a temporary file in %1 failed: %2").arg(folder, reason));
        return false;
    }
    temp_path = temp_file->path();
    return true;
}

// Writes down what the finished clip must look like and starts reading the source pictures it will
// be compared with. planned and export_method must be set before the call: the first is used by
// the picture reader, the second decides between stored and re-encoded geometry.
void ExportJob::expect_clip(const FrameSpan &span, const MediaInfo &media, bool whole_index)
{
    const bool stored = export_method == ExportMethod::Fast;
    expected = ClipExpectation();
    // A fast clip keeps the stored pictures (their turn and pixel shape are stated, not done).
    const PixelCrop crop = stored ? PixelCrop{0, 0, media.coded_width, media.coded_height}
                                  : encoder_crop(job_request.crop);
    expected.width = crop.width();
    expected.height = crop.height();
    expected.span_us = span.duration_us();
    expected.frame_us = nominal_frame_us(media);
    // How long the last frame stays on screen. With last_us at 960000 and stop_us at 1000000 that
    // is 40000; the floor of 1 keeps it positive when the two coincide.
    expected.last_frame_us = std::max<qint64>(1, span.stop_us - span.last_us);
    // The time of the last picture to compare. It is changed below when the source's picture ends
    // before the span does.
    picture_plan_last_us = span.last_us;
    if (whole_index && !media.frame_times_us.isEmpty()) {
        expected.frames = frames_between(media.frame_times_us, span.first_us, span.stop_us);
        if (media.end_us > 0 && media.end_us < span.stop_us) {
            // The picture ends inside the span: its last frame is the source's last one.
            expected.video_ends_us = media.end_us - span.first_us;
            // The gap up to stop_us is no longer the length of a frame, since the picture is over
            // before it, so the nominal length is used.
            expected.last_frame_us = expected.frame_us;
            // The last known frame may lie before the span when the picture ended early, so the
            // time is held at or after the span's first frame.
            picture_plan_last_us = std::max(span.first_us, media.frame_times_us.last());
        }
    } else {
        // Without the whole index the count is the duration divided by the nominal frame length,
        // rounded to the nearest and at least 1. For 1030000 and 40000 that is 1050000 / 40000, so
        // 26. It is marked as inexact for the judgement.
        expected.frames_exact = false;
        expected.frames = int(
            std::max<qint64>(1, (span.duration_us() + expected.frame_us / 2) / expected.frame_us));
    }
    expected.audio = media.audio_track >= 0;
    if (expected.audio) {
        // One AAC frame is the tolerance at both ends, since sound is stored in frames of that
        // size and need not meet the span to the microsecond.
        const qint64 slack = aac_frame_us(0);
        const qint64 sound_end = media.audio_end_us > 0
                                     ? media.audio_end_us
                                     : media.container_start_us + media.duration_us;
        // True when the source's sound starts no later than the span and lasts to its end, give or
        // take the slack. With an unknown duration the end is taken as covered and only the start
        // is tested.
        expected.audio_covers_span
            = media.audio_start_us <= span.first_us + slack
              && (media.duration_us <= 0 || sound_end >= span.stop_us - slack);
    }
    // Only a full re-encode of a source with an HDR transfer gets this; a fast clip keeps the
    // stored pictures, so its levels stay bound.
    expected.levels_free = !stored && is_hdr_transfer(media.color_transfer);
    // A new state for this attempt, with both done flags false and a stop flag that has not been
    // raised.
    check = std::make_shared<CheckState>();
    MediaInfo pictures = media;
    // The fast clip is compared as stored: coded size and no rotation, matching the uncropped
    // expectation set above.
    if (stored) {
        pictures.width = media.coded_width;
        pictures.height = media.coded_height;
        pictures.rotation = 0;
    }
    start_source_pictures(pictures, crop);
}

// The full route, used both as the first choice and as the fallback. It sets the phase, makes the
// temporary file, fixes the expectation and only then builds the command, which depends on the
// earlier steps.
void ExportJob::start_encoder(const FrameSpan &span, const MediaInfo &media, bool whole_index)
{
    phase = Phase::Encoding;
    // On a fallback span refers to planned itself, so this assigns the value to itself and changes
    // nothing.
    planned = span;
    export_method = ExportMethod::Full;
    if (!make_temporary())
        return;

    ExportCommand command;
    command.source = job_request.source;
    command.output = temp_path;
    command.seek_us = span.seek_us;
    // Start and end count from the seek point, not from the start of the source. A span from
    // 5000000 to 8000000 with the seek at 4000000 gives 1000000 and 4000000.
    command.start_us = span.first_us - span.seek_us;
    command.end_us = span.stop_us - span.seek_us;
    if (media.sar_num > 0 && media.sar_den > 0 && media.sar_num != media.sar_den)
        command.display_size = media.frame_size(); // square pixels, the shape players show
    command.crop = encoder_crop(job_request.crop);
    command.settings = job_request.settings;
    apply_source_traits(command, media);
    progress = std::make_unique<ExportProgress>(span.duration_us());

    // What the clip must hold, from the source's frame index.
    expect_clip(span, media, whole_index);
    // Has to follow expect_clip, which sets picture_plan_last_us for this span.
    command.last_frame_us = picture_plan_last_us - span.first_us;
    arguments = ffmpeg_export_arguments(command);

    start_ffmpeg(&ExportJob::encoder_output, &ExportJob::encoder_finished);
}

// Starts FFmpeg with the current arguments and routes its output and its end to the two given
// methods. The full encode and the pieces share it, so one encoder runs at a time and arguments
// and progress must be set beforehand.
void ExportJob::start_ffmpeg(void (ExportJob::*on_output)(),
                             void (ExportJob::*on_finished)(int, QProcess::ExitStatus))
{
    // The old process is deleted later rather than at once, because this can run inside its own
    // finished signal when one piece leads to the next. Disconnecting first keeps its late signals
    // out of the new run.
    if (encoder) {
        encoder->disconnect(this);
        encoder->deleteLater();
    }
    error_output.clear();
    encoder = new QProcess(this);
    encoder->setProgram(ffmpeg_path);
    encoder->setArguments(arguments);
    // FFmpeg reads from the null device, so it cannot wait for input that nobody would type.
    encoder->setStandardInputFile(QProcess::nullDevice());
    tie_to_program_before_start(encoder);
    connect(encoder, &QProcess::started, this, [this] { tie_to_program_after_start(encoder); });
    connect(encoder, &QProcess::readyReadStandardOutput, this, on_output);
    connect(encoder, &QProcess::readyReadStandardError, this, [this] {
        error_output += encoder->readAllStandardError();
        if (error_output.size() > MAX_ERROR_OUTPUT)
            error_output = error_output.right(MAX_ERROR_OUTPUT);
    });
    connect(encoder, &QProcess::finished, this, on_finished);
    connect(encoder, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        process_error(encoder, error);
    });
    encoder->start();
}

// Feeds the progress output to the parser and passes the percentage on. After a cancel the output
// is still read, but no more progress is announced.
void ExportJob::encoder_output()
{
    if (progress && progress->feed(encoder->readAllStandardOutput()) && !cancel_requested)
        emit progress_changed(progress->percent());
}

// Sorts out how the full encode ended. The tests run from cancel through crash, exit code and
// missing end mark to an empty file, and only a run that passes them all goes on to the check.
void ExportJob::encoder_finished(int exit_code, QProcess::ExitStatus status)
{
    if (phase != Phase::Encoding)
        return;
    kill_timer->stop();
    // Drains what arrived with the process's end. The final progress report may be in it, and
    // without that report ended() would be false for a complete clip.
    encoder_output();
    error_output += encoder->readAllStandardError();
    if (cancel_requested) {
        // FFmpeg ends a requested stop with exit code 0; it is still no finished clip.
        finish_cancelled();
        return;
    }
    // The user knows the clip by its target name, not by the temporary file's.
    const QString temp_argument = ffmpeg_file_argument(temp_path);
    const QString shown_target = QDir::toNativeSeparators(job_request.target);
    // Swaps the temporary and source paths, as FFmpeg was given them, for the native form the user
    // knows.
    const auto readable = [&](QString text) {
        return text.replace(temp_argument, shown_target)
            .replace(ffmpeg_file_argument(job_request.source),
                     QDir::toNativeSeparators(job_request.source));
    };
    const QString said = readable(meaningful_error_lines(error_output));
    const QString details
        = QStringLiteral("Command: %1\nExit: %2 (%3)\nFFmpeg said:\n%4")
              .arg(command_line(ffmpeg_path, arguments))
              .arg(exit_code)
              .arg(status == QProcess::NormalExit ? QStringLiteral("normal")
                                                  : QStringLiteral("crashed"))
              .arg(readable(meaningful_error_lines(error_output, 20, ErrorLines::AsWritten)));
    const auto with_reason = [&said](const QString &what) {
        return said.isEmpty() ? what : what + QLatin1Char('\n') + said;
    };
    if (status != QProcess::NormalExit) {
        finish_failure(with_reason(QStringLiteral("인코딩 중에 FFmpeg가 비정상 종료되었습니다.")),
                       details);
        return;
    }
    if (exit_code != 0) {
        finish_failure(with_reason(QStringLiteral("FFmpeg가 영상을 인코딩하지 못했습니다.")),
                       details);
        return;
    }
    // An exit code of 0 alone is not accepted; the progress output must also have reported its
    // end.
    if (!progress->ended()) {
        finish_failure(with_reason(QStringLiteral("영상이 완성되기 전에 FFmpeg가 끝났습니다.")),
                       details);
        return;
    }
    if (QFileInfo(temp_path).size() <= 0) {
        finish_failure(QStringLiteral("FFmpeg가 빈 파일을 만들었습니다."), details);
        return;
    }
    applog::info(QStringLiteral("FFmpeg command: ") + command_line(ffmpeg_path, arguments));
    start_check();
}

// Starts reading the source's first and last pictures in the background, while the encoder is
// still at work in the full route. It takes the span from planned and picture_plan_last_us and
// writes into the current check state.
void ExportJob::start_source_pictures(const MediaInfo &media, const PixelCrop &crop)
{
    SourcePicturePlan plan;
    plan.first_us = planned.first_us;
    plan.first_seek_us = planned.seek_us;
    plan.last_us = picture_plan_last_us;
    plan.last_seek_us = std::min(seek_for(media, plan.last_us), plan.last_us);
    // With the first frame at 5000000 sought from 4000000 and the last one sought from 4500000,
    // both now use 4000000, so the reader is given one common starting point.
    if (plan.last_seek_us <= plan.first_us && plan.first_seek_us <= plan.last_seek_us)
        plan.last_seek_us = plan.first_seek_us; // one group of frames holds both
    const std::shared_ptr<CheckState> state = check;
    MediaInfo source = media;
    source.frame_times_us.clear(); // not needed by the reader; spares a copy of a long list
    source.key_frame_times_us.clear();
    // At the normal priority (the pool's): on Linux an idle-priority thread (SCHED_IDLE) gets no
    // time at all while anything else wants the processor, so on a busy machine the check waited
    // for it far past the encode.
    pictures_job = background_jobs::run_then(
        this,
        [state, source, plan, crop] {
            QElapsedTimer clock;
            clock.start();
            state->pictures = read_source_pictures(source, plan, crop, &state->cancelled);
            state->pictures_ms = clock.nsecsElapsed() / 1e6;
        },
        [this] {
            // This may come before or after the encode is done. While the phase is not Checking
            // yet only the flag is set, and the end of the clip read picks it up.
            check->pictures_done = true;
            if (phase == Phase::Checking)
                check_finished();
        },
        state->cancel);
}

// Reads the temporary clip back in the background. It is called once the writer of that file is
// finished, and after expect_clip has made the state used here.
void ExportJob::start_check()
{
    phase = Phase::Checking;
    // Measures the wait the check adds after the writing, including any time still spent on the
    // source pictures.
    check->clock.start();
    const std::shared_ptr<CheckState> state = check;
    const QString clip_path = temp_path;
    clip_job = background_jobs::run_then(
        this,
        [state, clip_path] {
            QElapsedTimer clock;
            clock.start();
            // The error is turned into text inside the job, so it travels in the shared state and
            // check_finished can report it.
            try {
                state->clip = read_clip(clip_path, &state->cancelled);
            } catch (const MediaError &e) {
                state->clip_error = e.message();
            }
            state->clip_ms = clock.nsecsElapsed() / 1e6;
        },
        [this] {
            check->clip_done = true;
            check_finished();
        },
        state->cancel);
}

// The meeting point of the two reads. Both call it when they end, and only the one that finds the
// other flag set gets past the first test.
void ExportJob::check_finished()
{
    if (phase != Phase::Checking || !check->clip_done || !check->pictures_done)
        return;
    check_elapsed_ms = check->clock.nsecsElapsed() / 1e6;
    clip_read_elapsed_ms = check->clip_ms;
    pictures_elapsed_ms = check->pictures_ms;
    // Tested before the results, so a stopped read counts as cancelled whatever it left behind.
    if (cancel_requested) {
        finish_cancelled();
        return;
    }
    if (!check->clip_error.isEmpty()) {
        finish_failure(check->clip_error,
                       QStringLiteral("Reading the clip %1 back failed: %2")
                           .arg(temp_path, check->clip_error));
        return;
    }
    // Failing to read the source pictures does not fail the export; it is logged and the clip is
    // judged with what there is.
    if (!check->pictures.error.isEmpty())
        applog::warning(QStringLiteral("The source's pictures at the span's ends were not "
                                       "compared: ")
                        + check->pictures.error);
    expected.first = check->pictures.first;
    expected.last = check->pictures.last;
    for (int i = 0; i < 2; ++i) {
        expected.first_neighbours[i] = check->pictures.first_neighbours[i];
        expected.last_neighbours[i] = check->pictures.last_neighbours[i];
    }
    clip_verdict = judge_clip(check->clip, expected);
    // The fast clip is held to a stricter rule: anything short of Complete sends it to the full
    // re-encode. A full clip fails only when Unusable; other verdicts go through and appear in the
    // log.
    if (export_method == ExportMethod::Fast && clip_verdict.kind != ClipVerdict::Kind::Complete) {
        fall_back(QStringLiteral("the check of the clip found: ") + clip_verdict.log);
        return;
    }
    if (clip_verdict.kind == ClipVerdict::Kind::Unusable) {
        finish_failure(clip_verdict.message,
                       QStringLiteral("The clip was not put in place: ") + clip_verdict.log);
        return;
    }
    put_in_place();
}

// Gives the checked file its final name. Until this rename the target has not been touched, so any
// earlier failure leaves an existing file there as it was.
void ExportJob::put_in_place()
{
    std::error_code error;
    if (temp_file)
        temp_file->release_for_rename();
    // Replaces an existing regular file of that name. The error_code form reports a failure
    // through error instead of throwing.
    std::filesystem::rename(native_path(temp_path), native_path(job_request.target), error);
    if (error) {
        const QString reason = QString::fromStdString(error.message());
        finish_failure(error == std::errc::filename_too_long
                           ? file_name_too_long_message(job_request.target)
                           : QStringLiteral("%1에 영상을 저장하지 못했습니다: %2")
                                 .arg(QDir::toNativeSeparators(job_request.target), reason),
                       QStringLiteral("Renaming %1 to %2 failed: %3")
                           .arg(temp_path, job_request.target, reason));
        return;
    }
    // The path no longer belongs to a temporary file, so it is forgotten and later clean-up has
    // nothing to delete.
    temp_path.clear();
    temp_file.reset();
    const QString how
        = export_method == ExportMethod::Fast
              ? QStringLiteral("fast: %1 frames re-encoded, %2 copied, %3 re-encoded; %4")
                    .arg(fast_cut.head_frames)
                    .arg(fast_cut.middle_frames)
                    .arg(fast_cut.tail_frames)
                    .arg(seams.log)
              : QStringLiteral("full re-encode: ") + why_full;
    applog::info(QStringLiteral("Clip checked in %1 ms (read back in %2 ms; the source's "
                                "pictures read in %3 ms while encoding): ")
                     .arg(check_elapsed_ms, 0, 'f', 1)
                     .arg(clip_read_elapsed_ms, 0, 'f', 1)
                     .arg(pictures_elapsed_ms, 0, 'f', 1)
                 + clip_verdict.log + QStringLiteral("; ") + how);
    finish_success();
}

void ExportJob::process_error(QProcess *process, QProcess::ProcessError error)
{
    // Only a start failure ends without a finished signal; the other errors are followed by one.
    if (error != QProcess::FailedToStart
        || (phase != Phase::Encoding && phase != Phase::FastPieces))
        return;
    finish_failure(QStringLiteral("FFmpeg를 실행할 수 없습니다 (%1): %2")
                       .arg(QDir::toNativeSeparators(process->program()), process->errorString()),
                   command_line(process->program(), process->arguments()));
}

// Only records the wish and nudges whatever is running; the cancelled signal follows from the step
// that notices it. Which nudge is right depends on the phase, and repeated calls do nothing.
void ExportJob::cancel()
{
    if (!running() || cancel_requested)
        return;
    cancel_requested = true;
    if (phase == Phase::Probing && lookup && lookup->is_started() && !lookup->finished()) {
        lookup->stop(); // its done signal ends the run as cancelled
    } else if (phase == Phase::Checking || phase == Phase::FastReading
               || phase == Phase::FastJoining || phase == Phase::FastProving) {
        check->cancelled = true; // the job's end sees the request
    } else if (encoder && encoder->state() != QProcess::NotRunning) {
        // The finished handler of the process then sees cancel_requested and ends the run.
        stop_process(encoder);
    } else if (phase == Phase::Encoding || phase == Phase::FastPieces) {
        // The encoder never came up; nothing will report back.
        QMetaObject::invokeMethod(this, &ExportJob::finish_cancelled, Qt::QueuedConnection);
    }
    // Otherwise a queued step is pending and sees the request.
}

void ExportJob::stop_process(QProcess *process)
{
    // SIGTERM is FFmpeg's own "stop now" (like "q", which -nostdin turns off); the partial file
    // is thrown away anyway, so a kill follows quickly when it does not listen.
    process->terminate();
    // The timer is stopped again by the finished handlers, so the kill happens only if the process
    // outlives the grace time.
    kill_timer->start(STOP_GRACE_MS);
}

// No clean-up is needed here: the temporary file has been renamed and the pieces of a fast export
// were removed after the proof.
void ExportJob::finish_success()
{
    phase = Phase::Done;
    emit succeeded();
}

// Ends the run with an error. The Done test, shared with finish_cancelled, lets only the first
// ending through, so a late callback cannot report a second result.
void ExportJob::finish_failure(const QString &message, const QString &details)
{
    if (phase == Phase::Done)
        return;
    // Stops a picture read that may still be going on for a clip that will not come.
    if (check)
        check->cancelled = true;
    phase = Phase::Done;
    kill_timer->stop();
    remove_temporary();
    remove_pieces();
    // Emitted last, when the phase is final and the files are gone, so a receiver meets a settled
    // object.
    emit failed(message, details);
}

// The cancelled counterpart of finish_failure, with the same guard and clean-up. It may be queued
// as well as called directly, and the guard absorbs a second arrival.
void ExportJob::finish_cancelled()
{
    if (phase == Phase::Done)
        return;
    if (check)
        check->cancelled = true;
    phase = Phase::Done;
    kill_timer->stop();
    remove_temporary();
    remove_pieces();
    emit cancelled();
}

void ExportJob::remove_temporary()
{
    // An empty path means there is no temporary file to remove, which makes repeated calls
    // harmless.
    if (temp_path.isEmpty())
        return;
    temp_file.reset(); // a held file cannot be removed on Windows
    QFile::remove(temp_path);
    temp_path.clear();
}

// The fast export: its source read, its pieces run one after the other, the join, the proof.

void ExportJob::start_fast(const FrameSpan &span, const MediaInfo &media)
{
    phase = Phase::FastReading;
    planned = span;
    // Copied because the caller's media is a local variable, while the later steps and a fallback
    // need it long after that call has returned.
    fast_media = media;
    // Supplies the stop flag for the reading, joining and proving steps. expect_clip replaces it
    // with a new state for the final check.
    check = std::make_shared<CheckState>();
    const std::shared_ptr<CheckState> state = check;
    auto streams = std::make_shared<FastCutSource>();
    const QString path = job_request.source;
    const int track = media.audio_track;
    run_fast_step([streams, path, track] { *streams = read_fast_cut_source(path, track); },
                  [this, streams] { fast_source_read(*streams); });
}

// Runs one background step and then its follow-up. Steps run one after the other, so fast_job
// holds the latest one for the destructor to wait on. check must exist already, as its flag is
// what stops the work.
void ExportJob::run_fast_step(std::function<void()> work, std::function<void()> then)
{
    fast_job = background_jobs::run_then(this, std::move(work), std::move(then), check->cancel);
}

// The gate at the start of a step's follow-up. It returns false when the run has moved on, or when
// a cancel is pending, which it then completes itself.
bool ExportJob::fast_step_goes_on(Phase step)
{
    if (phase != step)
        return false;
    if (cancel_requested) {
        finish_cancelled();
        return false;
    }
    return true;
}

// Decides whether the fast route suits this source and, if so, prepares the pieces and the join
// request. A refusal at this point has written nothing, so it goes straight to the full re-encode.
void ExportJob::fast_source_read(const FastCutSource &streams)
{
    if (!fast_step_goes_on(Phase::FastReading))
        return;
    const MediaInfo &media = fast_media;
    QString refusal = fast_cut_refusal(media, streams, encoder_crop(job_request.crop));
    if (refusal.isEmpty()) {
        fast_cut = plan_fast_cut(media, planned);
        refusal = fast_cut.refusal;
    }
    // Two unused ids, one for each encoded end. H.264 slices refer to their parameter sets by id,
    // so reusing one of the source's could make copied frames decode with the wrong set.
    QList<int> ids = free_parameter_set_ids(streams, 2);
    if (refusal.isEmpty() && ids.size() < 2)
        refusal = QStringLiteral("no parameter-set ids are free");
    if (!refusal.isEmpty()) {
        why_full = refusal;
        start_encoder(planned, media, true);
        return;
    }
    // Gives both ends the id of the source's first parameter set in place of the free ones.
    if (job_request.break_seams_for_test)
        ids = {parameter_set_id(streams.sps.first()), parameter_set_id(streams.sps.first())};
    if (!make_temporary())
        return;
    const QString folder = QFileInfo(job_request.target).absolutePath();
    // Makes one more temporary file in the target's folder and registers it for remove_pieces. On
    // false the failure has been reported already, so callers return without doing more.
    const auto piece_file = [this, &folder](QString *path) {
        auto file = std::make_unique<ExportTempFile>();
        QString reason;
        if (!file->create(folder, &reason)) {
            finish_failure(
                QStringLiteral("폴더에 쓸 수 없습니다: %1 (%2)")
                    .arg(QDir::toNativeSeparators(folder), reason),
                QStringLiteral("Creating a temporary file in %1 failed: %2").arg(folder, reason));
            return false;
        }
        *path = file->path();
        piece_paths << *path;
        piece_files.push_back(std::move(file));
        return true;
    };

    // Must be set before expect_clip runs, which takes the stored geometry from it.
    export_method = ExportMethod::Fast;
    pieces.clear();
    // start_next_piece counts up before it reads, so the first piece is index 0.
    piece_index = -1;
    weight_done = 0.0;
    fast_percent = 0;
    join_request = FastJoinRequest();
    join_request.source = job_request.source;
    join_request.output = temp_path;
    join_request.plan = fast_cut;
    join_request.streams = streams;
    join_request.rotation = media.rotation;
    // The three lists follow each other without gap or overlap. With first_index 100, 12 head
    // frames, 300 middle and 20 tail frames they start at indexes 100, 112 and 412.
    const QList<qint64> &times = media.frame_times_us;
    join_request.head_times_us = times.mid(fast_cut.first_index, fast_cut.head_frames);
    join_request.middle_times_us
        = times.mid(fast_cut.first_index + fast_cut.head_frames, fast_cut.middle_frames);
    join_request.tail_times_us = times.mid(
        fast_cut.first_index + fast_cut.head_frames + fast_cut.middle_frames, fast_cut.tail_frames);

    // The settings common to both ends. Profile, level and colour values come from the source, so
    // that the encoded ends match the copied frames between them.
    FastPieceCommand end;
    end.source = job_request.source;
    end.width = media.coded_width;
    end.height = media.coded_height;
    end.settings = job_request.settings;
    end.profile = x264_profile_name(streams.profile);
    end.level = h264_level_text(streams.level);
    // A helper that never becomes a command; it only lets apply_source_traits work out the colour
    // values.
    ExportCommand traits;
    apply_source_traits(traits, media);
    end.color_primaries = traits.color_primaries;
    end.color_transfer = traits.color_transfer;
    end.color_matrix = traits.color_matrix;
    // When the plan has no head frames the copying starts at the span's first frame and no head
    // file is made; head_path then stays as it was initialised.
    if (fast_cut.head_frames > 0) {
        FastPieceCommand head = end;
        if (!piece_file(&head.output))
            return;
        head.seek_us = planned.seek_us;
        head.start_us = fast_cut.first_us - head.seek_us;
        head.end_us = fast_cut.copy_from_us - head.seek_us;
        head.parameter_set_id = ids[0];
        join_request.head_path = head.output;
        pieces.append({ffmpeg_piece_arguments(head),
                       fast_cut.copy_from_us - fast_cut.first_us,
                       double(fast_cut.head_frames)});
    }
    {
        FastPieceCommand tail = end;
        if (!piece_file(&tail.output))
            return;
        // The tail has its own seek near the end of the copied part; starting from the span's seek
        // point would mean decoding the whole middle first.
        tail.seek_us = seek_for(media, fast_cut.copy_to_us);
        tail.start_us = fast_cut.copy_to_us - tail.seek_us;
        tail.end_us = fast_cut.stop_us - tail.seek_us;
        tail.parameter_set_id = ids[1];
        join_request.tail_path = tail.output;
        pieces.append({ffmpeg_piece_arguments(tail),
                       fast_cut.stop_us - fast_cut.copy_to_us,
                       double(fast_cut.tail_frames)});
    }
    const int frames = fast_cut.head_frames + fast_cut.middle_frames + fast_cut.tail_frames;
    if (media.audio_track >= 0) {
        join_request.audio_track = media.audio_track;
        // Sound in another codec is encoded as a piece of its own. For an aac track no piece is
        // made, and the join is given the source's track number alone.
        if (streams.audio_codec != QLatin1String("aac")) {
            ExportCommand sound;
            sound.source = job_request.source;
            if (!piece_file(&sound.output))
                return;
            sound.seek_us = planned.seek_us;
            sound.start_us = planned.first_us - planned.seek_us;
            sound.end_us = planned.stop_us - planned.seek_us;
            sound.audio_track = media.audio_track;
            sound.settings = job_request.settings;
            join_request.sound_path = sound.output;
            pieces.append({ffmpeg_sound_arguments(sound), planned.duration_us(), frames * 0.02});
        }
    }
    // Copying a frame costs about a hundredth of encoding one.
    weight_total = frames * 0.01;
    for (const FastPiece &piece : std::as_const(pieces))
        weight_total += piece.weight;
    phase = Phase::FastPieces;
    start_next_piece();
}

// Turns progress within one piece into progress of the whole fast route. With a total of 30 and
// pieces weighing 10 each, the end of the first gives 33 percent. After the last piece the
// remaining weight belongs to the join.
void ExportJob::fast_progress(double fraction_of_piece)
{
    const double weight = piece_index >= 0 && piece_index < pieces.size()
                              ? pieces[piece_index].weight
                              : weight_total - weight_done;
    // Held at 99, because proving and checking still follow the join.
    const int percent
        = std::clamp(int(100.0 * (weight_done + std::clamp(fraction_of_piece, 0.0, 1.0) * weight)
                         / weight_total),
                     0,
                     99);
    // Only a higher value is sent, so the rounding or restart of a piece cannot move the display
    // back.
    if (percent > fast_percent && !cancel_requested) {
        fast_percent = percent;
        emit progress_changed(percent);
    }
}

// Runs the pieces in the order they were added and goes on to the join after the last one. A
// cancel between two pieces is caught here before another process is started.
void ExportJob::start_next_piece()
{
    if (cancel_requested) {
        finish_cancelled();
        return;
    }
    ++piece_index;
    if (piece_index >= pieces.size()) {
        start_join();
        return;
    }
    const FastPiece &piece = pieces[piece_index];
    // A new parser for each piece, measured against that piece's own duration, so ended() cannot
    // be true from the piece before.
    progress = std::make_unique<ExportProgress>(piece.duration_us);
    arguments = piece.arguments;
    start_ffmpeg(&ExportJob::piece_output, &ExportJob::piece_finished);
}

void ExportJob::piece_output()
{
    if (progress && progress->feed(encoder->readAllStandardOutput()))
        fast_progress(progress->percent() / 100.0);
}

// The end of one piece. A piece that did not encode is not an error for the user yet: the run
// falls back to the full re-encode, and the details go to the log.
void ExportJob::piece_finished(int exit_code, QProcess::ExitStatus status)
{
    if (phase != Phase::FastPieces)
        return;
    kill_timer->stop();
    // Reads the rest of the output before ended() is asked, as the last report may arrive together
    // with the exit.
    if (progress)
        progress->feed(encoder->readAllStandardOutput());
    error_output += encoder->readAllStandardError();
    if (cancel_requested) {
        finish_cancelled();
        return;
    }
    if (status != QProcess::NormalExit || exit_code != 0 || !progress || !progress->ended()) {
        fall_back(QStringLiteral("a piece did not encode (exit %1): %2; command: %3")
                      .arg(exit_code)
                      .arg(meaningful_error_lines(error_output, 5, ErrorLines::AsWritten),
                           command_line(ffmpeg_path, arguments)));
        return;
    }
    // The weight is added before piece_index moves on. The call with 0.0 then shows the total
    // reached so far.
    weight_done += pieces[piece_index].weight;
    fast_progress(0.0);
    start_next_piece();
}

// Joins the pieces and the copied middle into the temporary file on a background thread. The
// request is copied and the result shared, so the job works on its own data.
void ExportJob::start_join()
{
    phase = Phase::FastJoining;
    const std::shared_ptr<CheckState> state = check;
    auto result = std::make_shared<FastJoinResult>();
    const FastJoinRequest request = join_request;
    QPointer<ExportJob> self(this);
    run_fast_step(
        [state, result, request, self] {
            *result = join_fast_cut(request, &state->cancelled, [self](double fraction) {
                // The join reports from its worker thread, so the call is queued to this object's
                // thread, where fast_progress may change members and emit signals.
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, fraction] {
                        if (self)
                            self->fast_progress(fraction);
                    },
                    Qt::QueuedConnection);
            });
        },
        [this, result] { join_finished(*result); });
}

// Plans the proof of the seams once the join has succeeded; a failed join falls back to the full
// re-encode.
void ExportJob::join_finished(const FastJoinResult &result)
{
    if (!fast_step_goes_on(Phase::FastJoining))
        return;
    if (!result.error.isEmpty()) {
        fall_back(QStringLiteral("the join failed: ") + result.error);
        return;
    }
    phase = Phase::FastProving;
    // Every frame of the re-encoded ends, and a few copied ones on the other side of each seam.
    const QList<qint64> &times = fast_media.frame_times_us;
    // At most 8 copied frames are compared beside each seam, fewer when the middle is shorter, so
    // the indexes below stay within the copied part.
    const int copied = std::min(8, fast_cut.middle_frames);
    const int from_index = fast_cut.first_index + fast_cut.head_frames;
    const int to_index = from_index + fast_cut.middle_frames;
    SeamPlan plan;
    plan.source = job_request.source;
    plan.clip = temp_path;
    plan.clip_origin_us = fast_cut.first_us;
    plan.copied_from_us = fast_cut.copy_from_us;
    plan.copied_to_us = fast_cut.copy_to_us;
    plan.frame_us = nominal_frame_us(fast_media);
    SeamStretch start;
    start.from_us = fast_cut.first_us;
    // An exclusive end. With from_index 112 and 8 copied frames it is the time of frame 120, so a
    // head that starts at index 100 is compared over frames 100 to 119, which are 20.
    start.to_us = times[from_index + copied];
    start.source_seek_us = planned.seek_us;
    start.frames = fast_cut.head_frames + copied;
    SeamStretch end;
    // The mirror image at the other seam: with to_index 412 the stretch begins at frame 404 and
    // runs through the tail.
    end.from_us = times[to_index - copied];
    end.to_us = fast_cut.stop_us;
    end.source_seek_us = std::min(seek_for(fast_media, end.from_us), end.from_us);
    end.frames = copied + fast_cut.tail_frames;
    plan.stretches = {start, end};
    const std::shared_ptr<CheckState> state = check;
    auto verdict = std::make_shared<SeamVerdict>();
    run_fast_step([state, verdict, plan] { *verdict = check_seams(plan, &state->cancelled); },
                  [this, verdict] {
                      seams = *verdict;
                      proof_finished();
                  });
}

// Accepts the joined file only when the seams are proven. The clip still has to pass the same
// check as a full re-encode before it is put in place.
void ExportJob::proof_finished()
{
    if (!fast_step_goes_on(Phase::FastProving))
        return;
    if (!seams.proven) {
        fall_back(QStringLiteral("the seams were not proven: ") + seams.log);
        return;
    }
    // The joined file holds everything now, so the pieces can go before the check begins.
    remove_pieces();
    // Replaces the state used by the fast steps and starts the source picture read, so it has to
    // come before start_check.
    expect_clip(planned, fast_media, true);
    start_check();
}

// Gives up the fast attempt and encodes the same span in full. The old files are removed first,
// because make_temporary overwrites temp_path and the earlier file would then be left behind.
void ExportJob::fall_back(const QString &why)
{
    applog::warning(QStringLiteral("The fast export fell back to the full re-encode: ") + why);
    why_full = QStringLiteral("the fast export failed: ") + why;
    remove_pieces();
    remove_temporary();
    start_encoder(planned, fast_media, true);
}

// The file objects are released before the paths are deleted, since a held file cannot be removed
// on Windows. With no pieces registered it does nothing, so every ending may call it.
void ExportJob::remove_pieces()
{
    piece_files.clear();
    for (const QString &path : std::as_const(piece_paths))
        QFile::remove(path);
    piece_paths.clear();
}
