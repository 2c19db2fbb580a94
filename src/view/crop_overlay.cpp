/*
 * Draws a crop rectangle over the picture and lets the mouse drag it. The crop is kept as
 * fractions of the overlay's size and turned into pixels for painting and hit tests, so it keeps
 * its place when the widget is resized. A press picks the drag mode, each move applies the
 * distance from the last accepted position, and a release ends the drag. A drag emits no signal;
 * its result is left in crop_rect.
 */
#include "view/crop_overlay.h"

#include "shell/video_drop_rule.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

CropOverlay::CropOverlay(QWidget *parent)
    : QWidget(parent)
{
    // Moves without a button pressed drive the hover cursor.
    setMouseTracking(true);
    // Nothing but paintEvent draws, not even a style sheet background, so the video shows through.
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
    // On an 800 x 450 overlay a crop of (0.25, 0, 0.5, 1) becomes (200, 0, 400, 450).
    return {crop_rect.x() * w, crop_rect.y() * h, crop_rect.width() * w, crop_rect.height() * h};
}

QList<CropHandle> CropOverlay::_get_handles(const QRectF &r) const
{
    return crop_handles(r, handle_size);
}

SimplifiedRatio CropOverlay::_simplify_ratio(double w, double h)
{
    return simplify_ratio(w, h);
}

void CropOverlay::_fix_aspect(QRectF &r, const QString &anchor) const
{
    if (aspect_ratio)
        fix_crop_aspect(r, anchor, *aspect_ratio, QSizeF(size()));
}

void CropOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pixel_rect = get_pixel_rect();

    // Odd-even: the overlay's area minus the crop is dimmed, the crop stays clear.
    QPainterPath dimmed;
    dimmed.setFillRule(Qt::OddEvenFill);
    dimmed.addRect(QRectF(rect()));
    // The crop is now covered twice, an even count, so the fill leaves it out.
    dimmed.addRect(pixel_rect);
    painter.fillPath(dimmed, dim_brush);

    painter.setPen(border_pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(pixel_rect);

    painter.setBrush(handle_brush);
    painter.setPen(QPen(Qt::white, 1));
    for (const CropHandle &handle : _get_handles(pixel_rect))
        painter.drawRect(handle.square);

    // Measured in source pixels, so the label does not depend on the window size: half the width
    // of a 1920 x 1080 video gives 960 x 1080.
    const double source_w = crop_rect.width() * native_res.width();
    const double source_h = crop_rect.height() * native_res.height();
    painter.setPen(Qt::yellow);
    QFont font = painter.font();
    font.setBold(false);
    font.setPointSize(10);
    painter.setFont(font);
    painter.drawText(ratio_label_box(pixel_rect),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     ratio_label_text(_simplify_ratio(source_w, source_h)));
}

// The mouse handlers leave their events accepted: presses on the overlay never reach the
// container or the window.
void CropOverlay::mousePressEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    const QRectF pixel_rect = get_pixel_rect();
    const QString mode = crop_press_mode(pixel_rect, handle_size, pos);
    if (mode.isEmpty())
        return;
    dragging = true;
    drag_mode = mode;
    last_pos = pos;
    // A corner press captures the current pixel ratio and an edge press drops it. Any other mode
    // leaves the ratio of an earlier press in place.
    if (is_corner_key(mode))
        aspect_ratio = pixel_rect.width() / pixel_rect.height();
    else if (is_edge_key(mode))
        aspect_ratio.reset();
}

void CropOverlay::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    if (!dragging) {
        setCursor(crop_hover_cursor(get_pixel_rect(), handle_size, pos));
        return;
    }
    const auto next
        = crop_drag_step(crop_rect, drag_mode, last_pos, pos, QSizeF(size()), aspect_ratio);
    if (!next)
        return;
    // The position advances only together with the rectangle. After a refused step the next move
    // is still measured from the last accepted point, so no distance is lost.
    crop_rect = *next;
    last_pos = pos;
    update();
}

void CropOverlay::mouseReleaseEvent(QMouseEvent *)
{
    dragging = false;
}

void CropOverlay::dragEnterEvent(QDragEnterEvent *event)
{
    handle_video_drag_enter(event);
}

void CropOverlay::dropEvent(QDropEvent *event)
{
    if (const auto path = handle_video_drop(event))
        emit video_dropped(*path);
}
