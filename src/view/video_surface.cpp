#include "view/video_surface.h"

#include "view/frame_scaler.h"
#include "view/letterbox.h"

#include <QPaintEvent>
#include <QPainter>
#include <QVideoSink>

VideoSurface::VideoSurface(QWidget *parent)
    : QWidget(parent)
{
    // Every pixel is painted each time: no background erase under the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    sink = new QVideoSink(this);
    connect(sink, &QVideoSink::videoFrameChanged, this, &VideoSurface::take_frame);
}

void VideoSurface::set_stretched(bool value)
{
    if (stretched == value)
        return;
    stretched = value;
    shown = QImage();
    frame_is_new = frame.isValid();
    update();
}

void VideoSurface::clear()
{
    frame = QVideoFrame();
    shown = QImage();
    frame_is_new = false;
    update();
}

void VideoSurface::take_frame(const QVideoFrame &new_frame)
{
    // Only the newest frame counts: when painting falls behind, the frames in between are never
    // converted at all.
    frame = new_frame;
    frame_is_new = new_frame.isValid();
    update();
}

QRect VideoSurface::picture_rect() const
{
    const QRect area = rect();
    if (stretched || !frame.isValid() || area.isEmpty())
        return area;
    const QSize upright = upright_frame_size(frame);
    if (upright.isEmpty())
        return area;
    return letterbox(area.size(), upright).overlay;
}

void VideoSurface::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect target = picture_rect();
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(target.size()) * ratio).toSize();
    if (frame.isValid() && !pixels.isEmpty() && (frame_is_new || shown.size() != pixels)) {
        if (frame_scaler_supports(frame.pixelFormat())) {
            // Sampled straight at the shown size: the cost follows the window, not the source.
            shown = scale_video_frame(frame, pixels);
        } else {
            // Formats the scaler does not read (packed YUV, RGB) take Qt's own conversion.
            shown = frame.toImage().scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        shown.setDevicePixelRatio(ratio);
        if (frame_is_new)
            ++painted_frames;
        frame_is_new = false;
    }
    if (shown.isNull() || !frame.isValid()) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    if (target != rect()) {
        // The bars beside a picture that keeps its own proportions.
        const QRegion bars = QRegion(event->rect()).subtracted(QRegion(target));
        for (const QRect &bar : bars)
            painter.fillRect(bar, Qt::black);
    }
    painter.drawImage(target.topLeft(), shown);
}
