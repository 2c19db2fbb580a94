#include "media/export_job.h"

#include "app/log.h"
#include "media/encoder_process_guard.h"
#include "media/export_temp_file.h"
#include "media/ffmpeg_tools.h"
#include "media/frame_span.h"
#include "media/media_error.h"
#include "media/same_file.h"
#include "media/source_traits.h"
#include "media/target_kind.h"
#include "media/timeline_map.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>

namespace {

constexpr int MAX_ERROR_OUTPUT = 64 * 1024;

std::filesystem::path native_path(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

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
    const auto begin = std::lower_bound(times.begin(), times.end(), from_us);
    const auto end = std::lower_bound(times.begin(), times.end(), to_us);
    return int(std::max<qint64>(0, std::distance(begin, end)));
}

// Where to start decoding for the frame at `us`: at or before the key frame before it.
qint64 seek_for(const MediaInfo &media, qint64 us)
{
    const QList<qint64> &keys = media.key_frame_times_us;
    const auto after = std::upper_bound(keys.begin(), keys.end(), us);
    if (after == keys.begin())
        return us - 5000000;
    const qint64 key = *(after - 1);
    return seeks_exactly(media.format_name) ? key : key - 1000000;
}

} // namespace

struct ExportJob::CheckState
{
    std::atomic<bool> cancelled{false};
    SourcePictures pictures;
    bool pictures_done = false;
    ClipFacts clip;
    bool clip_done = false;
    QString clip_error; // the clip could not be read back (Korean); empty when it was
    QElapsedTimer clock;
    double clip_ms = 0.0;     // reading the clip back
    double pictures_ms = 0.0; // reading the source's pictures (while the encoder runs)
};

ExportJob::ExportJob(ExportRequest request, QObject *parent)
    : QObject(parent)
    , job_request(std::move(request))
{
    kill_timer = new QTimer(this);
    kill_timer->setSingleShot(true);
    connect(kill_timer, &QTimer::timeout, this, [this] {
        if (encoder && encoder->state() != QProcess::NotRunning)
            encoder->kill();
    });
}

ExportJob::~ExportJob()
{
    if (check)
        check->cancelled = true;
    for (QThread *thread : {pictures_thread, clip_thread}) {
        if (thread) {
            thread->disconnect(this);
            thread->wait();
        }
    }
    if (encoder) {
        encoder->disconnect(this);
        if (encoder->state() != QProcess::NotRunning) {
            encoder->kill();
            encoder->waitForFinished(3000);
        }
    }
    if (lookup)
        lookup->disconnect(this); // the look-up stops and waits for its own thread
    remove_temporary();
}

void ExportJob::start()
{
    if (phase != Phase::Idle)
        return;
    phase = Phase::Probing;
    ffmpeg_path = ffmpeg_executable();
    if (ffmpeg_path.isEmpty()) {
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

void ExportJob::start_probe()
{
    if (phase == Phase::Done)
        return;
    if (cancel_requested) {
        finish_cancelled();
        return;
    }
    const MediaInfo &media = job_request.media;
    if (!media.frame_times_us.isEmpty() && !media.key_frame_times_us.isEmpty()) {
        probe_finished(); // the load read the frames; nothing more to read
        return;
    }
    // The frames around both markers, read off the GUI thread.
    const qint64 start_us = player_ms_to_source_us(media, job_request.start_ms);
    const qint64 end_us = player_ms_to_source_us(media, job_request.end_ms);
    lookup = new FrameTimeLookup(
        job_request.source, {TimeWindow{start_us, start_us}, TimeWindow{end_us, end_us}}, this);
    connect(lookup, &FrameTimeLookup::done, this, &ExportJob::probe_finished);
    lookup->start();
}

void ExportJob::probe_finished()
{
    if (phase != Phase::Probing)
        return;
    if (cancel_requested) {
        finish_cancelled();
        return;
    }
    MediaInfo media = job_request.media;
    if (lookup) {
        // Without frame times (an unreadable file) the span is cut as marked, which may start a
        // frame late; a source FFmpeg cannot read fails in the encode.
        media.frame_times_us = lookup->result().frame_times_us;
        media.key_frame_times_us = lookup->result().key_frame_times_us;
    }
    start_encoder(plan_span(media, job_request.start_ms, job_request.end_ms), media, !lookup);
}

void ExportJob::start_encoder(const FrameSpan &span, const MediaInfo &media, bool whole_index)
{
    phase = Phase::Encoding;
    planned = span;
    const QFileInfo target(job_request.target);
    const QString folder = target.absolutePath();
    if (file_name_too_long(job_request.target)) {
        finish_failure(file_name_too_long_message(job_request.target),
                       QStringLiteral("The target's file name is longer than %1 allows: %2")
                           .arg(folder, target.fileName()));
        return;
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
        return;
    }
    temp_path = temp_file->path();

    ExportCommand command;
    command.source = job_request.source;
    command.output = temp_path;
    command.seek_us = span.seek_us;
    command.start_us = span.first_us - span.seek_us;
    command.end_us = span.stop_us - span.seek_us;
    if (media.sar_num > 0 && media.sar_den > 0 && media.sar_num != media.sar_den)
        command.display_size = media.frame_size(); // square pixels, the shape players show
    command.crop = encoder_crop(job_request.crop);
    command.settings = job_request.settings;
    apply_source_traits(command, media);
    progress = std::make_unique<ExportProgress>(span.duration_us());

    // What the clip must hold, from the source's frame index.
    expected = ClipExpectation();
    expected.width = command.crop.width();
    expected.height = command.crop.height();
    expected.span_us = span.duration_us();
    expected.frame_us = nominal_frame_us(media);
    expected.last_frame_us = std::max<qint64>(1, span.stop_us - span.last_us);
    picture_plan_last_us = span.last_us;
    if (whole_index && !media.frame_times_us.isEmpty()) {
        expected.frames = frames_between(media.frame_times_us, span.first_us, span.stop_us);
        if (media.end_us > 0 && media.end_us < span.stop_us) {
            // The picture ends inside the span: its last frame is the source's last one.
            expected.video_ends_us = media.end_us - span.first_us;
            expected.last_frame_us = expected.frame_us;
            picture_plan_last_us = std::max(span.first_us, media.frame_times_us.last());
        }
    } else {
        expected.frames_exact = false;
        expected.frames = int(
            std::max<qint64>(1, (span.duration_us() + expected.frame_us / 2) / expected.frame_us));
    }
    expected.audio = media.audio_track >= 0;
    if (expected.audio) {
        const qint64 slack = aac_frame_us(0);
        const qint64 sound_end = media.audio_end_us > 0
                                     ? media.audio_end_us
                                     : media.container_start_us + media.duration_us;
        expected.audio_covers_span
            = media.audio_start_us <= span.first_us + slack
              && (media.duration_us <= 0 || sound_end >= span.stop_us - slack);
    }
    expected.levels_free = !command.tone_map_from.isEmpty();
    command.last_frame_us = picture_plan_last_us - span.first_us;
    arguments = ffmpeg_export_arguments(command);
    check = std::make_shared<CheckState>();
    start_source_pictures(media);

    encoder = new QProcess(this);
    encoder->setProgram(ffmpeg_path);
    encoder->setArguments(arguments);
    encoder->setStandardInputFile(QProcess::nullDevice());
    tie_to_program_before_start(encoder);
    connect(encoder, &QProcess::started, this, [this] { tie_to_program_after_start(encoder); });
    connect(encoder, &QProcess::readyReadStandardOutput, this, &ExportJob::encoder_output);
    connect(encoder, &QProcess::readyReadStandardError, this, [this] {
        error_output += encoder->readAllStandardError();
        if (error_output.size() > MAX_ERROR_OUTPUT)
            error_output = error_output.right(MAX_ERROR_OUTPUT);
    });
    connect(encoder, &QProcess::finished, this, &ExportJob::encoder_finished);
    connect(encoder, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        process_error(encoder, error);
    });
    encoder->start();
}

void ExportJob::encoder_output()
{
    if (progress && progress->feed(encoder->readAllStandardOutput()) && !cancel_requested)
        emit progress_changed(progress->percent());
}

void ExportJob::encoder_finished(int exit_code, QProcess::ExitStatus status)
{
    if (phase != Phase::Encoding)
        return;
    kill_timer->stop();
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

void ExportJob::start_source_pictures(const MediaInfo &media)
{
    SourcePicturePlan plan;
    plan.first_us = planned.first_us;
    plan.first_seek_us = planned.seek_us;
    plan.last_us = picture_plan_last_us;
    plan.last_seek_us = std::min(seek_for(media, plan.last_us), plan.last_us);
    if (plan.last_seek_us <= plan.first_us && plan.first_seek_us <= plan.last_seek_us)
        plan.last_seek_us = plan.first_seek_us; // one group of frames holds both
    const std::shared_ptr<CheckState> state = check;
    MediaInfo source = media;
    source.frame_times_us.clear(); // not needed by the reader; spares a copy of a long list
    source.key_frame_times_us.clear();
    const PixelCrop crop = encoder_crop(job_request.crop);
    pictures_thread = QThread::create([state, source, plan, crop] {
        QElapsedTimer clock;
        clock.start();
        state->pictures = read_source_pictures(source, plan, crop, &state->cancelled);
        state->pictures_ms = clock.nsecsElapsed() / 1e6;
    });
    pictures_thread->setParent(this);
    connect(pictures_thread, &QThread::finished, this, [this] {
        check->pictures_done = true;
        if (phase == Phase::Checking)
            check_finished();
    });
    pictures_thread->start(QThread::IdlePriority);
}

void ExportJob::start_check()
{
    phase = Phase::Checking;
    check->clock.start();
    // The encoder is done: the source's pictures no longer give way to it.
    if (pictures_thread && pictures_thread->isRunning())
        pictures_thread->setPriority(QThread::NormalPriority);
    const std::shared_ptr<CheckState> state = check;
    const QString clip_path = temp_path;
    clip_thread = QThread::create([state, clip_path] {
        QElapsedTimer clock;
        clock.start();
        try {
            state->clip = read_clip(clip_path, &state->cancelled);
        } catch (const MediaError &e) {
            state->clip_error = e.message();
        }
        state->clip_ms = clock.nsecsElapsed() / 1e6;
    });
    clip_thread->setParent(this);
    connect(clip_thread, &QThread::finished, this, [this] {
        check->clip_done = true;
        check_finished();
    });
    clip_thread->start();
}

void ExportJob::check_finished()
{
    if (phase != Phase::Checking || !check->clip_done || !check->pictures_done)
        return;
    check_elapsed_ms = check->clock.nsecsElapsed() / 1e6;
    clip_read_elapsed_ms = check->clip_ms;
    pictures_elapsed_ms = check->pictures_ms;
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
    if (clip_verdict.kind == ClipVerdict::Kind::Unusable) {
        finish_failure(clip_verdict.message,
                       QStringLiteral("The clip was not put in place: ") + clip_verdict.log);
        return;
    }
    put_in_place();
}

void ExportJob::put_in_place()
{
    std::error_code error;
    if (temp_file)
        temp_file->release_for_rename();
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
    temp_path.clear();
    temp_file.reset();
    applog::info(QStringLiteral("Clip checked in %1 ms (read back in %2 ms; the source's "
                                "pictures read in %3 ms while encoding): ")
                     .arg(check_elapsed_ms, 0, 'f', 1)
                     .arg(clip_read_elapsed_ms, 0, 'f', 1)
                     .arg(pictures_elapsed_ms, 0, 'f', 1)
                 + clip_verdict.log);
    finish_success();
}

void ExportJob::process_error(QProcess *process, QProcess::ProcessError error)
{
    // Only a start failure ends without a finished signal; the other errors are followed by one.
    if (error != QProcess::FailedToStart || phase != Phase::Encoding)
        return;
    finish_failure(QStringLiteral("FFmpeg를 실행할 수 없습니다 (%1): %2")
                       .arg(QDir::toNativeSeparators(process->program()), process->errorString()),
                   command_line(process->program(), process->arguments()));
}

void ExportJob::cancel()
{
    if (!running() || cancel_requested)
        return;
    cancel_requested = true;
    if (phase == Phase::Probing && lookup && lookup->is_started() && !lookup->finished()) {
        lookup->stop(); // its done signal ends the run as cancelled
    } else if (phase == Phase::Checking) {
        check->cancelled = true; // the check's end sees the request
    } else if (encoder && encoder->state() != QProcess::NotRunning) {
        stop_process(encoder);
    } else if (phase == Phase::Encoding) {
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
    kill_timer->start(STOP_GRACE_MS);
}

void ExportJob::finish_success()
{
    phase = Phase::Done;
    emit succeeded();
}

void ExportJob::finish_failure(const QString &message, const QString &details)
{
    if (phase == Phase::Done)
        return;
    if (check)
        check->cancelled = true;
    phase = Phase::Done;
    kill_timer->stop();
    remove_temporary();
    emit failed(message, details);
}

void ExportJob::finish_cancelled()
{
    if (phase == Phase::Done)
        return;
    if (check)
        check->cancelled = true;
    phase = Phase::Done;
    kill_timer->stop();
    remove_temporary();
    emit cancelled();
}

void ExportJob::remove_temporary()
{
    if (temp_path.isEmpty())
        return;
    temp_file.reset(); // a held file cannot be removed on Windows
    QFile::remove(temp_path);
    temp_path.clear();
}
