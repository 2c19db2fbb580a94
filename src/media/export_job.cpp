#include "media/export_job.h"

#include "media/ffmpeg_tools.h"
#include "media/frame_span.h"
#include "media/timeline_map.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>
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

} // namespace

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
    const qint64 known_end_ms = job_request.media.duration_us / 1000;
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
    start_encoder(plan_span(media, job_request.start_ms, job_request.end_ms));
}

void ExportJob::start_encoder(const FrameSpan &span)
{
    phase = Phase::Encoding;
    planned = span;
    const QFileInfo target(job_request.target);
    const QString folder = target.absolutePath();
    QFile temp;
    for (int attempt = 0; attempt < 20 && temp_path.isEmpty(); ++attempt) {
        const QString name
            = QStringLiteral(".%1.%2.part")
                  .arg(target.fileName())
                  .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        temp.setFileName(QDir(folder).filePath(name));
        if (temp.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            temp_path = temp.fileName();
        else if (temp.error() != QFileDevice::OpenError || !QFileInfo::exists(temp.fileName()))
            break; // not a name clash: the folder refuses new files
    }
    if (temp_path.isEmpty()) {
        finish_failure(QStringLiteral("폴더에 쓸 수 없습니다: %1 (%2)")
                           .arg(QDir::toNativeSeparators(folder), temp.errorString()),
                       QStringLiteral("Creating a temporary file in %1 failed: %2")
                           .arg(folder, temp.errorString()));
        return;
    }
    temp.close();

    ExportCommand command;
    command.source = job_request.source;
    command.output = temp_path;
    command.seek_us = span.seek_us;
    command.start_us = span.first_us - span.seek_us;
    command.end_us = span.stop_us - span.seek_us;
    const MediaInfo &media = job_request.media;
    if (media.sar_num > 0 && media.sar_den > 0 && media.sar_num != media.sar_den)
        command.display_size = media.frame_size(); // square pixels, the shape players show
    command.crop = encoder_crop(job_request.crop);
    command.settings = job_request.settings;
    arguments = ffmpeg_export_arguments(command);
    progress = std::make_unique<ExportProgress>(span.duration_us());

    encoder = new QProcess(this);
    encoder->setProgram(ffmpeg_path);
    encoder->setArguments(arguments);
    encoder->setStandardInputFile(QProcess::nullDevice());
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
    const QString details = QStringLiteral("Command: %1\nExit: %2 (%3)\nFFmpeg said:\n%4")
                                .arg(command_line(ffmpeg_path, arguments))
                                .arg(exit_code)
                                .arg(status == QProcess::NormalExit ? QStringLiteral("normal")
                                                                    : QStringLiteral("crashed"))
                                .arg(readable(meaningful_error_lines(error_output, 20)));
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
    if (progress->frames() <= 0) {
        finish_failure(QStringLiteral("선택한 구간에 영상 프레임이 없어 파일을 만들지 않았습니다."),
                       details);
        return;
    }
    if (QFileInfo(temp_path).size() <= 0) {
        finish_failure(QStringLiteral("FFmpeg가 빈 파일을 만들었습니다."), details);
        return;
    }
    std::error_code error;
    std::filesystem::rename(native_path(temp_path), native_path(job_request.target), error);
    if (error) {
        const QString reason = QString::fromStdString(error.message());
        finish_failure(QStringLiteral("영상을 %1(으)로 저장하지 못했습니다: %2")
                           .arg(QDir::toNativeSeparators(job_request.target), reason),
                       QStringLiteral("Renaming %1 to %2 failed: %3")
                           .arg(temp_path, job_request.target, reason));
        return;
    }
    temp_path.clear();
    // The last packet written starts one frame before the clip's end.
    clip_length_us = std::min(progress->out_time_us() + nominal_frame_us(job_request.media),
                              planned.duration_us());
    finish_success();
}

bool ExportJob::clip_is_short() const
{
    return phase == Phase::Done && clip_length_us > 0
           && planned.duration_us() - clip_length_us > nominal_frame_us(job_request.media);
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
    phase = Phase::Done;
    kill_timer->stop();
    remove_temporary();
    emit failed(message, details);
}

void ExportJob::finish_cancelled()
{
    if (phase == Phase::Done)
        return;
    phase = Phase::Done;
    kill_timer->stop();
    remove_temporary();
    emit cancelled();
}

void ExportJob::remove_temporary()
{
    if (temp_path.isEmpty())
        return;
    QFile::remove(temp_path);
    temp_path.clear();
}
