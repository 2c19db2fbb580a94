/*
 * Runs one thread that sleeps until the player reports a frame or a setting changes, then renders
 * the current frame in software and passes it to the callback. The player's callback and the
 * setters only raise flags under one mutex and wake the thread, so several requests made during a
 * drawing merge into one pass. The render calls and the hand-over run without that mutex.
 */
#include "media/mpv_render_thread.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <QTransform>

#include <cstdlib>

namespace {

// The renderer is fastest with lines and the picture start on 64 bytes.
constexpr size_t ALIGNMENT = 64;

void free_aligned(void *data)
{
    std::free(data);
}

// A 32-bit picture whose memory and lines are aligned for the renderer; null when out of memory.
QImage aligned_image(const QSize &size, size_t *stride)
{
    *stride = (size_t(size.width()) * 4 + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;
    // The stride is a multiple of 64, so the total is too, as aligned_alloc expects. A width of
    // 1366 needs 5464 bytes a line and gets 5504.
    const size_t bytes = *stride * size_t(size.height());
    void *data = std::aligned_alloc(ALIGNMENT, bytes);
    if (!data)
        return {};
    // The image owns the buffer: free_aligned runs when its last copy goes, so a receiver may keep
    // the picture after the loop moves on.
    return QImage(static_cast<uchar *>(data),
                  size.width(),
                  size.height(),
                  qsizetype(*stride),
                  QImage::Format_RGB32,
                  free_aligned,
                  data);
}

} // namespace

MpvRenderThread::MpvRenderThread(mpv_handle *handle, Deliver deliver_in)
    : deliver(std::move(deliver_in))
{
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    // On failure no thread starts and is_valid() stays false; the destructor then has nothing to
    // undo.
    if (mpv_render_context_create(&context, handle, params) < 0) {
        context = nullptr;
        return;
    }
    mpv_render_context_set_update_callback(
        context, [](void *self) { static_cast<MpvRenderThread *>(self)->wake(); }, this);
    // Started last, when every member it uses is ready. A wake that came earlier is kept in
    // update_due.
    thread = std::thread([this] { run(); });
}

MpvRenderThread::~MpvRenderThread()
{
    if (!context)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    woken.notify_one();
    thread.join();
    // The thread is joined before the context it renders with is freed; the callback is removed
    // first, so none reaches this object afterwards.
    mpv_render_context_set_update_callback(context, nullptr, nullptr);
    mpv_render_context_free(context);
}

void MpvRenderThread::set_size(const QSize &new_size)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (size == new_size)
            return;
        size = new_size;
        redraw_due = true;
    }
    woken.notify_one();
}

void MpvRenderThread::set_rotation(int degrees)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (rotation == degrees)
            return;
        rotation = degrees;
        redraw_due = true;
    }
    woken.notify_one();
}

void MpvRenderThread::redraw()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        redraw_due = true;
    }
    woken.notify_one();
}

quint64 MpvRenderThread::rendered_frames() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return rendered;
}

void MpvRenderThread::wake()
{
    // Called from the player's own threads: no player call may be made here.
    {
        std::lock_guard<std::mutex> lock(mutex);
        update_due = true;
    }
    woken.notify_one();
}

void MpvRenderThread::run()
{
    for (;;) {
        QSize target;
        int turn = 0;
        bool redraw = false;
        {
            std::unique_lock<std::mutex> lock(mutex);
            woken.wait(lock, [this] { return stopping || update_due || redraw_due; });
            if (stopping)
                return;
            update_due = false;
            redraw = redraw_due;
            redraw_due = false;
            target = size;
            turn = rotation;
        }
        // Asked on every pass, even for a bare redraw or an empty size, so the player's update is
        // acknowledged.
        const uint64_t flags = mpv_render_context_update(context);
        if (!(flags & MPV_RENDER_UPDATE_FRAME) && !redraw)
            continue;
        if (target.isEmpty())
            continue;
        // Drawn as stored, then turned upright.
        const bool quarter_turn = turn == 90 || turn == 270;
        // For a 1080x1920 target turned by 90 degrees, the frame is drawn at 1920x1080 and the
        // turn restores 1080x1920.
        if (quarter_turn)
            target.transpose();
        size_t stride = 0;
        QImage picture = aligned_image(target, &stride);
        if (picture.isNull())
            continue;
        int sw_size[2] = {target.width(), target.height()};
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SW_SIZE, sw_size},
            {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>("bgr0")},
            {MPV_RENDER_PARAM_SW_STRIDE, &stride},
            {MPV_RENDER_PARAM_SW_POINTER, picture.bits()},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_render(context, params) < 0)
            continue;
        if (turn != 0)
            picture = picture.transformed(QTransform().rotate(turn));
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++rendered;
        }
        // The mutex is free here, so a receiver that calls a setter does not deadlock.
        deliver(picture);
    }
}
