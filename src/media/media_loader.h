#pragma once
// Reads a video file off the GUI thread and hands the result back by queued calls: first the
// header (frame size, rate, duration), then the frame index. A newer load makes every result of
// an older one stale, and a read that does not answer in time ends in the timeout message.
#include "core/media_info.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

class MediaLoader final : public QObject
{
    Q_OBJECT

public:
    // Reads one file on the worker thread; the default is read_media with the frame index.
    using Reader = std::function<MediaInfo(const QString &path,
                                           const std::atomic<bool> &cancelled,
                                           const std::function<void(const MediaInfo &)> &header)>;

    explicit MediaLoader(QObject *parent = nullptr);
    ~MediaLoader() override;

    // Starts reading path; returns the load's number, which the signals carry.
    quint64 load(const QString &path);
    // Makes the current load stale (nothing more is reported for it).
    void cancel();
    quint64 current_load() const { return generation; }
    bool busy() const { return waiting_for_header || waiting_for_index; }
    // The current load has not yet told its frame size (nor failed).
    bool header_pending() const { return waiting_for_header; }

    // The header must arrive within this time, else the load fails with the timeout message.
    int timeout_ms = 5000;
    Reader reader;

signals:
    void header_ready(quint64 load, const MediaInfo &info);
    void frames_ready(quint64 load, const MediaInfo &info);
    void failed(quint64 load, const QString &path, const QString &message);

private:
    struct Channel;
    void deliver_header(quint64 load, const MediaInfo &info);
    void deliver_frames(quint64 load, const MediaInfo &info);
    void deliver_failure(quint64 load, const QString &path, const QString &message);
    void header_timed_out();

    quint64 generation = 0;
    QString current_path;
    bool waiting_for_header = false;
    bool waiting_for_index = false;
    QTimer header_watch;
    std::shared_ptr<Channel> channel;
    std::shared_ptr<std::atomic<bool>> current_cancel;
};
