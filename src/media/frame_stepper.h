#pragma once
// Decodes the pictures of paused frame steps in the process, in the background: it decodes
// forward from the frame on screen and keeps the decoded frames around it, so a step forward
// costs one frame's decode and a step back decodes from the previous key frame at most once per
// group of frames.
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>

class FrameStepper final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FrameStepper)

public:
    explicit FrameStepper(QObject *parent = nullptr);
    ~FrameStepper() override;

    // Starts reading the first video stream of a file (in the background); drops every request and
    // decoded frame of the file before. `rotation` is the clockwise display rotation in degrees,
    // `sar_num`/`sar_den` the stored pixels' aspect.
    void open(const QString &path, int rotation = 0, int sar_num = 1, int sar_den = 1);
    void close();
    QString path() const { return current_path; }

    // Asks for the picture the video shows at `source_us` (the file's own time stamps): the last
    // frame that starts at or before it. A newer request replaces one the worker has not taken
    // up yet. Answered by frame_ready, or by unavailable when the file can't be decoded.
    void request(qint64 source_us);

    // Largest picture handed out (scaled down to fit, keeping the display aspect); empty for the
    // picture's own size.
    void set_max_picture_size(const QSize &size);

signals:
    void frame_ready(qint64 requested_us, qint64 frame_us, const QImage &picture);
    void unavailable(qint64 requested_us);

private:
    struct Worker;
    // Starts the job that takes the requests up, unless it runs; with the worker's mutex held.
    void take_up_work();
    // The job: opens and decodes what is asked until nothing more is.
    void drain();

    std::unique_ptr<Worker> worker;
    QString current_path;
    std::atomic<quint64> generation{0};
};
