/*
 * Paints the latest frame it was handed, or black without one, and reports its size in device
 * pixels whenever it is resized. The setters store state and request a repaint; paintEvent() does
 * the drawing and counts each new frame once. A busy request passes through a single-shot timer
 * before the mark appears, so a short wait shows none.
 */
#include "widgets/video_surface.h"

#include "core/letterbox.h"
#include "widgets/busy_mark.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

VideoSurface::VideoSurface(QWidget *parent)
    : QWidget(parent)
{
    // Every pixel is painted each time: no background erase under the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

QSize VideoSurface::pixel_size() const
{
    // Rounded to whole pixels: a width of 101 at ratio 1.5 gives 151.5, so 152.
    return (QSizeF(size()) * devicePixelRatioF()).toSize();
}

void VideoSurface::show_frame(const QImage &picture)
{
    shown = picture;
    frame_is_new = !picture.isNull();
    update();
}

void VideoSurface::set_stretched(bool value)
{
    if (stretched == value)
        return;
    stretched = value;
    update();
}

void VideoSurface::clear()
{
    shown = QImage();
    frame_is_new = false;
    update();
}

void VideoSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    emit pixel_size_changed(pixel_size());
}

QRect VideoSurface::picture_rect() const
{
    const QRect area = rect();
    if (stretched || shown.isNull() || area.isEmpty())
        return area;
    return letterbox(area.size(), shown.size()).overlay;
}

void VideoSurface::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (shown.isNull()) {
        painter.fillRect(event->rect(), Qt::black);
        if (busy_mark_on)
            paint_busy_mark(painter, rect());
        return;
    }
    const QRect target = picture_rect();
    if (target != rect()) {
        // The bars beside a picture that keeps its own proportions.
        const QRegion bars = QRegion(event->rect()).subtracted(QRegion(target));
        for (const QRect &bar : bars)
            painter.fillRect(bar, Qt::black);
    }
    // An image that already has the target's device pixels is drawn one to one, without the blur
    // of scaling. The size is worked out as in pixel_size(), so the rounding agrees.
    if (shown.size() == (QSizeF(target.size()) * devicePixelRatioF()).toSize()) {
        QImage at_ratio = shown;
        at_ratio.setDevicePixelRatio(devicePixelRatioF());
        painter.drawImage(target.topLeft(), at_ratio);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, shown);
    }
    // The flag is dropped after the first painting, so repainting the same frame does not count
    // again.
    if (frame_is_new)
        ++painted_frames;
    frame_is_new = false;
    if (busy_mark_on)
        paint_busy_mark(painter, target);
}

void VideoSurface::set_busy(bool busy)
{
    if (!busy) {
        // Ends a pending delay too, so the mark cannot appear after the wait is over.
        if (busy_delay)
            busy_delay->stop();
        show_busy_mark(false);
        return;
    }
    if (busy_mark_on)
        return;
    if (!busy_delay) {
        busy_delay = new QTimer(this);
        busy_delay->setSingleShot(true);
        // Never early (a coarse timer may fire 5 % before its time).
        busy_delay->setTimerType(Qt::PreciseTimer);
        busy_delay->setInterval(BUSY_MARK_DELAY_MS);
        connect(busy_delay, &QTimer::timeout, this, [this] { show_busy_mark(true); });
    }
    // A repeated call does not restart a running delay: the mark is timed from the first request.
    if (!busy_delay->isActive())
        busy_delay->start();
}

void VideoSurface::show_busy_mark(bool shown)
{
    if (busy_mark_on == shown)
        return;
    busy_mark_on = shown;
    setAccessibleDescription(shown ? busy_mark_text() : QString());
    update(busy_mark_rect(picture_rect()));
    emit busy_mark_changed(shown);
}
