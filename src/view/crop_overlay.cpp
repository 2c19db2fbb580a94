#include "view/crop_overlay.h"

#include "shell/video_drop_rule.h"

#include <QDragEnterEvent>
#include <QDropEvent>

CropOverlay::CropOverlay(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setAcceptDrops(true);
}

void CropOverlay::set_rect(const QRectF &rect)
{
    crop_rect = rect;
    update();
}

QRectF CropOverlay::get_pixel_rect() const
{
    const double w = width();
    const double h = height();
    return {crop_rect.x() * w, crop_rect.y() * h, crop_rect.width() * w, crop_rect.height() * h};
}

void CropOverlay::dragEnterEvent(QDragEnterEvent *event)
{
    handle_video_drag_enter(event);
}

void CropOverlay::dropEvent(QDropEvent *event)
{
    handle_video_drop(event, this);
}
