#pragma once
// Reads the frame and key-frame times of a video around given source times with FFmpeg's
// libraries in the process, as a background job, so the export can cut on the frames the player
// showed when the load did not read them.
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <memory>

// A stretch of source time, in microseconds of the file's own time stamps.
struct TimeWindow
{
    qint64 from_us = 0;
    qint64 to_us = 0;
};

struct FrameTimes
{
    // Presentation times of the first video stream's frames (cover art skipped), sorted, in whole
    // microseconds (rounded as the load's frame index has them): every frame of each window, and
    // back to the key frame at or before the window's start.
    QList<qint64> frame_times_us;
    QList<qint64> key_frame_times_us;
};

// Demuxes (does not decode) the packets around each window. Stops early, with what it has, when
// `cancelled` becomes true or after timeout_ms without progress; a file that cannot be read gives
// no times.
FrameTimes read_frame_times(const QString &path,
                            const QList<TimeWindow> &windows,
                            const std::atomic<bool> *cancelled = nullptr,
                            int timeout_ms = 10000);

class FrameTimeLookup final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FrameTimeLookup)

public:
    FrameTimeLookup(const QString &source, const QList<TimeWindow> &windows, QObject *parent);
    // Stops a read that still runs and waits for it.
    ~FrameTimeLookup() override;

    // Starts the read in the background; done follows from the event loop.
    void start();
    // Asks a running read to stop; done follows with what was read so far.
    void stop();
    bool is_started() const { return started; }
    bool finished() const { return is_finished; }
    const FrameTimes &result() const { return times; }

signals:
    void done();

private:
    QString source_path;
    QList<TimeWindow> time_windows;
    bool started = false;
    QFuture<void> job;
    std::shared_ptr<std::atomic<bool>> cancel_flag = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<FrameTimes> shared_result = std::make_shared<FrameTimes>();
    FrameTimes times;
    bool is_finished = false;
};
