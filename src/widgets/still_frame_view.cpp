/*
 * Paints one image, letterboxed on black, over its parent widget and lets mouse events through. An
 * event filter on the parent keeps the two the same size, and picture_rect() places both the image
 * and the busy mark.
 */
#include "widgets/still_frame_view.h"

#include "core/letterbox.h"
#include "widgets/busy_mark.h"

#include <QEvent>
#include <QPainter>

StillFrameView::StillFrameView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The parent is dereferenced here, so it must not be null.
    setGeometry(parent->rect());
    parent->installEventFilter(this);
}

void StillFrameView::set_picture(const QImage &picture)
{
    shown = picture;
    busy_mark_on = false;
    update();
}

void StillFrameView::set_busy_mark(bool shown_now)
{
    if (busy_mark_on == shown_now)
        return;
    busy_mark_on = shown_now;
    update();
}

QRect StillFrameView::picture_rect() const
{
    // Without a picture or an area there are no proportions to fit.
    if (shown.isNull() || width() <= 0 || height() <= 0)
        return rect();
    return letterbox(size(), shown.size()).overlay;
}

bool StillFrameView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The resize is not consumed, so the parent still handles it.
    return QWidget::eventFilter(watched, event);
}

void StillFrameView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (shown.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(picture_rect(), shown);
    if (busy_mark_on)
        paint_busy_mark(painter, picture_rect());
}
