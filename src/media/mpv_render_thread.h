#pragma once
// Draws the player's pictures off the GUI thread: woken by the player whenever a new frame is due,
// it renders the current frame in software into an image of the wanted size and hands the image
// over. One image at a time is drawn; frames that come faster than they are drawn are skipped.
//
// The thread makes no player call but the render ones, and waits for nothing that does: the player
// waits for it (a paused seek ends only once its frame is drawn), so a call that waited for the
// player in turn would hold both until the player gave up (200 ms) and took the frame as dropped.
#include <QImage>
#include <QSize>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

struct mpv_handle;
struct mpv_render_context;

class MpvRenderThread final
{
public:
    // Called on the render thread with every finished picture; it must not call the player.
    using Deliver = std::function<void(const QImage &picture)>;

    // Creates the software render context on `handle` (before the first file is loaded).
    MpvRenderThread(mpv_handle *handle, Deliver deliver);
    ~MpvRenderThread();
    MpvRenderThread(const MpvRenderThread &) = delete;
    MpvRenderThread &operator=(const MpvRenderThread &) = delete;

    bool is_valid() const { return context != nullptr; }
    // The size of the pictures in device pixels; an empty size draws nothing. A new size draws
    // the current frame again.
    void set_size(const QSize &size);
    // Turns the pictures clockwise by 0, 90, 180 or 270 degrees (the player's own turning is
    // off: its software renderer fails on turned video).
    void set_rotation(int degrees);
    // Draws the current frame again (after a seek has landed: the frame it landed on).
    void redraw();
    // Frames drawn since the start.
    quint64 rendered_frames() const;

private:
    void run();
    void wake();

    mpv_render_context *context = nullptr;
    Deliver deliver;
    mutable std::mutex mutex;
    std::condition_variable woken;
    bool update_due = false;
    bool redraw_due = false;
    bool stopping = false;
    QSize size;
    int rotation = 0;
    quint64 rendered = 0;
    // A thread of its own, not a background job: it lives as long as the player and is woken for
    // every frame, where a job per frame would add a hand-over to each; the destructor joins it.
    std::thread thread;
};
