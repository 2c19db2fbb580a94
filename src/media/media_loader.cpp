#include "media/media_loader.h"

#include "core/background_jobs.h"
#include "media/heap_release.h"
#include "media/media_error.h"
#include "media/media_probe.h"

#include <QMetaObject>
#include <mutex>

// The worker's way back to the loader: cleared when the loader goes, so a late worker (a read
// stuck in the system) posts nothing to a destroyed object.
struct MediaLoader::Channel
{
    std::mutex mutex;
    MediaLoader *loader = nullptr;

    void post(std::function<void(MediaLoader *)> call)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (loader)
            QMetaObject::invokeMethod(
                loader,
                [self = loader, call = std::move(call)] { call(self); },
                Qt::QueuedConnection);
    }
};

MediaLoader::MediaLoader(QObject *parent)
    : QObject(parent)
    , channel(std::make_shared<Channel>())
{
    channel->loader = this;
    fix_heap_thresholds();
    header_watch.setSingleShot(true);
    connect(&header_watch, &QTimer::timeout, this, &MediaLoader::header_timed_out);
    reader = [](const QString &path,
                const std::atomic<bool> &cancelled,
                const std::function<void(const MediaInfo &)> &header) {
        MediaReadOptions options;
        options.frame_index = true;
        options.cancelled = &cancelled;
        options.on_header = header;
        return read_media(path, options);
    };
}

MediaLoader::~MediaLoader()
{
    cancel();
    const std::lock_guard<std::mutex> lock(channel->mutex);
    channel->loader = nullptr;
}

void MediaLoader::cancel()
{
    ++generation;
    if (current_cancel)
        current_cancel->store(true);
    current_cancel.reset();
    waiting_for_header = false;
    waiting_for_index = false;
    header_watch.stop();
}

quint64 MediaLoader::load(const QString &path)
{
    cancel();
    const quint64 load = generation;
    current_path = path;
    waiting_for_header = true;
    waiting_for_index = true;
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    current_cancel = cancelled;
    header_watch.start(timeout_ms);

    const auto read = [channel = channel, reader = reader, path, load, cancelled] {
        const auto header = [&](const MediaInfo &info) {
            channel->post([info, load](MediaLoader *self) { self->deliver_header(load, info); });
        };
        try {
            const MediaInfo info = reader(path, *cancelled, header);
            channel->post([info, load](MediaLoader *self) { self->deliver_frames(load, info); });
        } catch (const MediaError &e) {
            const QString message = e.message();
            channel->post([path, message, load](MediaLoader *self) {
                self->deliver_failure(load, path, message);
            });
        } catch (const std::exception &e) {
            const QString message = QString::fromLocal8Bit(e.what());
            channel->post([path, message, load](MediaLoader *self) {
                self->deliver_failure(load, path, message);
            });
        }
    };
    // Not waited for here: a newer load or the loader's end only makes it stale. A read stuck in
    // the system (a FIFO's open, which no interrupt callback reaches) holds up neither the window
    // nor, beyond the program's wait for its jobs, its exit.
    background_jobs::run(read, cancelled);
    return load;
}

void MediaLoader::deliver_header(quint64 load, const MediaInfo &info)
{
    if (load != generation || !waiting_for_header)
        return;
    waiting_for_header = false;
    header_watch.stop();
    emit header_ready(load, info);
}

void MediaLoader::deliver_frames(quint64 load, const MediaInfo &info)
{
    if (load != generation || !waiting_for_index)
        return;
    if (waiting_for_header)
        deliver_header(load, info);
    waiting_for_index = false;
    current_cancel.reset();
    emit frames_ready(load, info);
    release_free_heap();
}

void MediaLoader::deliver_failure(quint64 load, const QString &path, const QString &message)
{
    if (load != generation)
        return;
    const bool before_header = waiting_for_header;
    waiting_for_header = false;
    waiting_for_index = false;
    header_watch.stop();
    current_cancel.reset();
    // A failure after the header only loses the frame index: what is known stays usable.
    if (before_header)
        emit failed(load, path, message);
    release_free_heap();
}

void MediaLoader::header_timed_out()
{
    if (!waiting_for_header)
        return;
    const quint64 load = generation;
    const QString path = current_path;
    cancel(); // the stuck read is stopped where the library lets it, and is stale either way
    emit failed(load, path, read_timeout_message(timeout_ms));
    release_free_heap();
}
