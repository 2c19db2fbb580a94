/*
 * Does the crop editor's rectangle arithmetic in two coordinate systems: handles and hit tests
 * work in overlay pixels, drag steps on a crop normalised to 0..1. A pointer position is matched
 * against the handle squares, and the resulting key both chooses the cursor and serves as the mode
 * that selects which edges a drag step moves. A step first moves those edges freely, then restores
 * the aspect ratio for corners, and last forces the result into the picture, so later stages may
 * override earlier ones. Nothing is remembered between calls.
 */
#include "core/crop_geometry.h"

#include <algorithm>

const QList<QString> &crop_handle_keys()
{
    // The order matters twice: crop_handles pairs these keys by index with its array of centres,
    // and crop_press_mode takes the first match.
    static const QList<QString> keys = {QStringLiteral("tl"),
                                        QStringLiteral("tr"),
                                        QStringLiteral("bl"),
                                        QStringLiteral("br"),
                                        QStringLiteral("t"),
                                        QStringLiteral("b"),
                                        QStringLiteral("l"),
                                        QStringLiteral("r")};
    return keys;
}

bool is_corner_key(const QString &key)
{
    return key == QLatin1String("tl") || key == QLatin1String("tr") || key == QLatin1String("bl")
           || key == QLatin1String("br");
}

bool is_edge_key(const QString &key)
{
    return key == QLatin1String("t") || key == QLatin1String("b") || key == QLatin1String("l")
           || key == QLatin1String("r");
}

QList<CropHandle> crop_handles(const QRectF &pixel_rect, int handle_size)
{
    const double left = pixel_rect.left();
    const double top = pixel_rect.top();
    const double right = pixel_rect.right();
    const double bottom = pixel_rect.bottom();
    const double cx = left + pixel_rect.width() / 2.0;
    const double cy = top + pixel_rect.height() / 2.0;
    const double half = handle_size / 2.0;
    // Must list the centres in the order of crop_handle_keys and have one for every key, since the
    // loop below indexes both with the same i.
    const QPointF centres[] = {{left, top},
                               {right, top},
                               {left, bottom},
                               {right, bottom},
                               {cx, top},
                               {cx, bottom},
                               {left, cy},
                               {right, cy}};

    QList<CropHandle> handles;
    handles.reserve(8);
    const QList<QString> &keys = crop_handle_keys();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QPointF &c = centres[i];
        handles.append({keys.at(i), QRectF(c.x() - half, c.y() - half, handle_size, handle_size)});
    }
    return handles;
}

QString crop_press_mode(const QRectF &pixel_rect, int handle_size, QPointF pos)
{
    // On a small crop the squares overlap and the earlier key wins: with a 10 × 10 rectangle at
    // the origin and handles of 12, a press at (5, 5) lies in both "tl" and "tr" and yields "tl".
    for (const CropHandle &handle : crop_handles(pixel_rect, handle_size)) {
        if (handle.square.contains(pos))
            return handle.key;
    }
    if (pixel_rect.contains(pos))
        return crop_move_mode();
    return {};
}

Qt::CursorShape crop_hover_cursor(const QRectF &pixel_rect, int handle_size, QPointF pos)
{
    // Asking the press logic itself keeps the cursor in step with what a press would start.
    const QString mode = crop_press_mode(pixel_rect, handle_size, pos);
    if (mode == QLatin1String("tl") || mode == QLatin1String("br"))
        return Qt::SizeFDiagCursor;
    if (mode == QLatin1String("tr") || mode == QLatin1String("bl"))
        return Qt::SizeBDiagCursor;
    if (mode == QLatin1String("t") || mode == QLatin1String("b"))
        return Qt::SizeVerCursor;
    if (mode == QLatin1String("l") || mode == QLatin1String("r"))
        return Qt::SizeHorCursor;
    if (mode == crop_move_mode())
        return Qt::SizeAllCursor;
    return Qt::ArrowCursor;
}

// For example, a width of 0.5 on an 800 × 400 overlay is 400 pixels; at 16:9 that makes 225 pixels
// of height, or 0.5625 normalised.
void fix_crop_aspect(QRectF &r, const QString &anchor, double aspect_ratio, QSizeF overlay_size)
{
    // The width in overlay pixels divided by the ratio is the height in overlay pixels.
    const double target_height
        = ((r.width() * overlay_size.width()) / aspect_ratio) / overlay_size.height();
    if (anchor == QLatin1String("tl") || anchor == QLatin1String("tr"))
        r.setTop(r.bottom() - target_height);
    else
        r.setBottom(r.top() + target_height);
    if (r.top() < 0)
        r.moveTop(0);
    // Cutting changes the height alone, so here staying inside the picture takes precedence over
    // the ratio.
    if (r.bottom() > 1)
        r.setBottom(1);
}

// Expects sides of at most 1. A wider rectangle would first get its left edge at 0 and then be
// moved back out by the right-edge test: a width of 1.2 ends with left at -0.2.
void push_crop_inside(QRectF &r)
{
    if (r.left() < 0)
        r.moveLeft(0);
    if (r.top() < 0)
        r.moveTop(0);
    if (r.right() > 1)
        r.moveRight(1);
    if (r.bottom() > 1)
        r.moveBottom(1);
}

namespace {

// Sets the edges back inside the picture and at least the minimum apart, each line reading what
// the previous one left; a dragged left or top edge stops before its opposite edge, a dragged right
// or bottom edge pushes it ahead.
void clamp_edges(QRectF &r)
{
    // A left edge dragged to 0.7 with the right one at 0.6 stops at 0.55.
    r.setLeft(std::max(0.0, std::min(r.left(), r.right() - MIN_CROP_SIZE)));
    r.setTop(std::max(0.0, std::min(r.top(), r.bottom() - MIN_CROP_SIZE)));
    // Restores the minimum where the picture's border stopped the left edge: left 0 and right 0.02
    // give right 0.05.
    r.setRight(std::min(1.0, std::max(r.right(), r.left() + MIN_CROP_SIZE)));
    r.setBottom(std::min(1.0, std::max(r.bottom(), r.top() + MIN_CROP_SIZE)));
}

} // namespace

std::optional<QRectF> crop_drag_step(const QRectF &crop,
                                     const QString &mode,
                                     QPointF last_pos,
                                     QPointF pos,
                                     QSizeF overlay_size,
                                     std::optional<double> aspect_ratio)
{
    // An overlay without area has no normalised movement (and would divide by zero).
    if (!(overlay_size.width() > 0) || !(overlay_size.height() > 0))
        return std::nullopt;
    const double dx = (pos.x() - last_pos.x()) / overlay_size.width();
    const double dy = (pos.y() - last_pos.y()) / overlay_size.height();
    const QPointF delta(dx, dy);

    // The set functions of QRectF move the named edges and leave the opposite ones, so a drag
    // across the opposite edge gives a negative size here, which clamp_edges later resolves.
    QRectF next = crop;
    if (mode == crop_move_mode())
        next.translate(delta);
    else if (mode == QLatin1String("tl"))
        next.setTopLeft(crop.topLeft() + delta);
    else if (mode == QLatin1String("tr"))
        next.setTopRight(crop.topRight() + delta);
    else if (mode == QLatin1String("bl"))
        next.setBottomLeft(crop.bottomLeft() + delta);
    else if (mode == QLatin1String("br"))
        next.setBottomRight(crop.bottomRight() + delta);
    else if (mode == QLatin1String("t"))
        next.setTop(crop.top() + dy);
    else if (mode == QLatin1String("b"))
        next.setBottom(crop.bottom() + dy);
    else if (mode == QLatin1String("l"))
        next.setLeft(crop.left() + dx);
    else if (mode == QLatin1String("r"))
        next.setRight(crop.right() + dx);
    else
        return std::nullopt;

    // The height is derived from the width, so the vertical part of a corner drag does not affect
    // the size. This has to precede the clamping, which has the last word on borders and minimum
    // size.
    if (is_corner_key(mode) && aspect_ratio && *aspect_ratio != 0.0)
        fix_crop_aspect(next, mode, *aspect_ratio, overlay_size);

    if (mode == crop_move_mode())
        push_crop_inside(next);
    else
        clamp_edges(next);

    // The comparison is strict: a side of exactly the minimum is refused.
    if (!(next.width() > MIN_CROP_SIZE && next.height() > MIN_CROP_SIZE))
        return std::nullopt;
    return next;
}
