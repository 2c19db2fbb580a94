/*
 * Lets the user edit a crop rectangle with the mouse on top of the picture. The crop is kept as
 * fractions of the overlay's size, so it survives a resize; painting and hit-testing turn it into
 * pixels first, while the ratio arithmetic is left to the core helpers and uses native_res. A
 * press records the mode and the starting state, moves replace crop_rect from that state, and a
 * release ends the drag. Presets, key steps and resets change the same crop_rect, and each change
 * asks for a repaint.
 */
#include "widgets/crop_overlay.h"

#include "core/video_drop_rule.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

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
    // Fractions scale with the current widget size: x 0.25 on an overlay 800 pixels wide gives
    // 200.
    const double w = width();
    const double h = height();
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
    // Without a captured ratio, as before the first corner press or after an edge press, r stays
    // as it is.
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
    dimmed.addRect(pixel_rect);
    painter.fillPath(dimmed, dim_brush);

    painter.setPen(border_pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(pixel_rect);

    painter.setBrush(handle_brush);
    painter.setPen(QPen(Qt::white, 1));
    for (const CropHandle &handle : _get_handles(pixel_rect))
        painter.drawRect(handle.square);

    QFont font = painter.font();
    font.setBold(false);
    font.setPointSize(10);
    painter.setFont(font);
    const QString text = label_text();
    const QRectF box = ratio_label_box(pixel_rect);
    const qreal text_width = QFontMetricsF(font).horizontalAdvance(text);
    // A dark box under the text keeps it legible over white or yellow picture.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 170));
    painter.drawRoundedRect(ratio_label_backdrop(box, text_width), 3, 3);
    painter.setPen(Qt::yellow);
    // The text rectangle grows to the text's own width plus one pixel, so a narrow crop does not
    // cut the label: a box 40 wide with text 90 wide is drawn 91 wide.
    painter.drawText(
        QRectF(box.left(), box.top(), std::max(box.width(), text_width + 1), box.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        text);
}

void CropOverlay::set_preset(const QString &key)
{
    crop_preset = is_crop_preset_key(key) ? key : free_crop_preset();
    // Free-hand has no ratio, so switching to it leaves the crop where it was.
    if (const auto ratio = active_ratio())
        crop_rect = fit_crop_to_ratio(crop_rect, *ratio, native_res);
    update();
}

std::optional<CropRatio> CropOverlay::active_ratio() const
{
    return preset_ratio(crop_preset, native_res);
}

void CropOverlay::reset_crop()
{
    // Ends a running drag as well, or the next move would go on from the old press and undo the
    // reset.
    dragging = false;
    crop_rect = whole_picture_crop(active_ratio(), native_res);
    update();
}

void CropOverlay::apply_key_step(const CropKeyStep &step)
{
    const QRectF next = crop_after_key_step(crop_rect, step, active_ratio(), native_res);
    // A step that changes nothing, for example against a limit, costs no repaint.
    if (next == crop_rect)
        return;
    crop_rect = next;
    update();
}

QString CropOverlay::label_text() const
{
    return crop_label_text(crop_preset, crop_rect, native_res);
}

// The mouse handlers leave their events accepted: presses on the overlay never reach the
// container or the window.
void CropOverlay::mousePressEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    const QRectF pixel_rect = get_pixel_rect();
    const QString mode = crop_press_mode(pixel_rect, handle_size, pos);
    // An empty mode means the press hit nothing that can be dragged, so no drag starts.
    if (mode.isEmpty())
        return;
    dragging = true;
    drag_mode = mode;
    last_pos = pos;
    press_rect = crop_rect;
    press_pos = pos;
    // A corner drag without a preset keeps the shape the box had in overlay pixels at the press,
    // so 320 by 180 gives about 1.78; an edge drag drops that ratio so that one side can move
    // alone.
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
    std::optional<QRectF> next;
    const auto ratio = active_ratio();
    // The size checks guard the divisions below.
    if (ratio && width() > 0 && height() > 0) {
        // The whole movement since the press, as a fraction of the overlay: 64 pixels right on a
        // width of 640 is 0.1. It is applied to press_rect, not to the crop of the previous move.
        const QPointF delta((pos.x() - press_pos.x()) / width(),
                            (pos.y() - press_pos.y()) / height());
        next = preset_drag_step(press_rect, drag_mode, delta, *ratio, native_res);
    } else {
        // Free-hand drags are incremental instead: the step from last_pos to pos is applied to the
        // current crop.
        next = crop_drag_step(crop_rect, drag_mode, last_pos, pos, QSizeF(size()), aspect_ratio);
    }
    // A refused step leaves last_pos alone too, so the next free-hand move is measured from the
    // last accepted position.
    if (!next)
        return;
    crop_rect = *next;
    last_pos = pos;
    update();
}

void CropOverlay::mouseReleaseEvent(QMouseEvent *)
{
    // The button is not looked at: releasing any of them ends the drag.
    dragging = false;
}

void CropOverlay::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double-click inside the box puts it back over the whole picture.
    if (get_pixel_rect().contains(event->position()))
        reset_crop();
}

void CropOverlay::enterEvent(QEnterEvent *)
{
    pointer_inside = true;
}

void CropOverlay::leaveEvent(QEvent *)
{
    pointer_inside = false;
}

void CropOverlay::hideEvent(QHideEvent *)
{
    // A hidden overlay gets no leave event; Qt sends an enter event if it reappears under the
    // pointer.
    pointer_inside = false;
}

void CropOverlay::dragEnterEvent(QDragEnterEvent *event)
{
    handle_video_drag_enter(event);
}

void CropOverlay::dropEvent(QDropEvent *event)
{
    // Drops that yield no path are not announced.
    if (const auto path = handle_video_drop(event))
        emit video_dropped(*path);
}
