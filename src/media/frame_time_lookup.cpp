#include "media/frame_time_lookup.h"

#include "media/ffmpeg_tools.h"
#include "media/frame_span.h"

#include <QProcess>

FrameTimeLookup::FrameTimeLookup(
    const QString &source, qint64 start_ms, qint64 end_ms, qint64 first_frame_ms, QObject *parent)
    : QObject(parent)
    , source_path(source)
    , start_marker(start_ms)
    , end_marker(end_ms)
    , first_frame(first_frame_ms)
{}

FrameTimeLookup::~FrameTimeLookup()
{
    if (process && process->state() != QProcess::NotRunning) {
        process->disconnect(this);
        process->kill();
        process->waitForFinished(2000);
    }
}

QStringList frame_time_probe_arguments(const QString &source, const QString &intervals)
{
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-select_streams"),
            QStringLiteral("V:0"),
            QStringLiteral("-show_entries"),
            QStringLiteral("packet=pts:stream=time_base:format=start_time"),
            QStringLiteral("-of"),
            QStringLiteral("compact"),
            QStringLiteral("-read_intervals"),
            intervals,
            ffmpeg_file_argument(source)};
}

void FrameTimeLookup::start()
{
    if (started)
        return;
    started = true;
    const QString ffprobe = ffprobe_executable();
    if (ffprobe.isEmpty()) {
        QMetaObject::invokeMethod(this, &FrameTimeLookup::finish, Qt::QueuedConnection);
        return;
    }
    process = new QProcess(this);
    process->setProgram(ffprobe);
    process->setArguments(frame_time_probe_arguments(
        source_path,
        QString::fromLatin1(frame_time_intervals(start_marker, end_marker, first_frame))));
    process->setStandardInputFile(QProcess::nullDevice());
    connect(process, &QProcess::readyReadStandardOutput, this, [this] {
        output += process->readAllStandardOutput();
    });
    connect(process, &QProcess::finished, this, &FrameTimeLookup::finish);
    connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish();
    });
    process->start();
}

void FrameTimeLookup::stop()
{
    if (process && process->state() != QProcess::NotRunning)
        process->kill(); // finished follows
}

void FrameTimeLookup::finish()
{
    if (is_finished)
        return;
    is_finished = true;
    if (process)
        output += process->readAllStandardOutput();
    frame_times = parse_frame_times(output);
    emit done();
}
