#pragma once
// Reads FFmpeg's machine-readable progress ("key=value" lines from -progress) as it arrives.
#include <QByteArray>
#include <QtGlobal>

class ExportProgress final
{
public:
    // total_us: the length of the span being written; the percentage is measured against it.
    explicit ExportProgress(qint64 total_us)
        : total(total_us)
    {}

    // Takes the next piece of output, which may end in the middle of a line.
    // Returns true when the percentage or the end state changed.
    bool feed(const QByteArray &chunk);

    // 0..100, never going back: the audio runs ahead of the picture and the last report may
    // overshoot or stop short.
    int percent() const { return current_percent; }
    qint64 frames() const { return frame_count; }
    // The furthest output time reported: where the last packet written starts.
    qint64 out_time_us() const { return written_us; }
    // FFmpeg reported "progress=end": it has written its last frame.
    bool ended() const { return saw_end; }

private:
    void take_line(const QByteArray &line);

    qint64 total = 0;
    QByteArray pending;
    int current_percent = 0;
    qint64 frame_count = 0;
    qint64 written_us = 0;
    bool saw_end = false;
};
