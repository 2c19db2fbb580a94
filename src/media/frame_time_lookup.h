#pragma once
// Reads the frame times around both markers with ffprobe, in the background, so the export can
// snap its span to them; it can start while the user is still choosing the target file.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

// ffprobe's arguments that list the packet times of the first video stream in `intervals`.
QStringList frame_time_probe_arguments(const QString &source, const QString &intervals);

class FrameTimeLookup final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FrameTimeLookup)

public:
    // first_frame_ms: the time stamp of the file's first frame, when known (the markers count from
    // it).
    FrameTimeLookup(const QString &source,
                    qint64 start_ms,
                    qint64 end_ms,
                    qint64 first_frame_ms,
                    QObject *parent);
    ~FrameTimeLookup() override;

    // Starts ffprobe; done follows from the event loop, also when ffprobe is missing or fails.
    void start();
    // Stops a look-up that still runs; done follows with what was read so far.
    void stop();
    bool is_started() const { return started; }
    bool finished() const { return is_finished; }
    // Frame start times in microseconds from the start of the file; empty when none could be read.
    QList<qint64> times() const { return frame_times; }

signals:
    void done();

private:
    void finish();

    QString source_path;
    qint64 start_marker = 0;
    qint64 end_marker = 0;
    qint64 first_frame = 0;
    QProcess *process = nullptr;
    QByteArray output;
    QList<qint64> frame_times;
    bool started = false;
    bool is_finished = false;
};
