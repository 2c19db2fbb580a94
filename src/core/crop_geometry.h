#pragma once
// The crop editor's arithmetic on plain rectangles: handles, hit tests, cursors and drag steps.
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <Qt>
#include <optional>

// The drag mode for the whole rectangle; the other modes are the handle keys.
inline QString crop_move_mode()
{
    return QStringLiteral("move");
}

// The smallest width and height an edited crop may have, as a share of the picture (exclusive).
constexpr double MIN_CROP_SIZE = 0.05;

struct CropHandle
{
    QString key;   // "tl", "tr", "bl", "br", "t", "b", "l" or "r"
    QRectF square; // in overlay pixels
};

// The handle keys in the order of drawing and hit testing: corners first, then edges.
const QList<QString> &crop_handle_keys();
bool is_corner_key(const QString &key);
bool is_edge_key(const QString &key);

// The eight handle squares of a rectangle in overlay pixels, in key order, each centred on its
// corner or edge middle with the side `handle_size`.
QList<CropHandle> crop_handles(const QRectF &pixel_rect, int handle_size);

// What a press at `pos` starts: the first handle in key order whose square contains it, else
// "move" when the rectangle contains it, else an empty text (no drag). Edges count as inside.
QString crop_press_mode(const QRectF &pixel_rect, int handle_size, QPointF pos);

// The pointer shape that tells what a press at `pos` would do.
Qt::CursorShape crop_hover_cursor(const QRectF &pixel_rect, int handle_size, QPointF pos);

// Makes the height of the normalised rectangle `r` follow its width so that its shape in overlay
// pixels has the ratio `aspect_ratio`, keeping the edge opposite to the dragged corner `anchor`,
// then slides it down below the picture's top and cuts it at the picture's bottom.
void fix_crop_aspect(QRectF &r, const QString &anchor, double aspect_ratio, QSizeF overlay_size);

// Moves the normalised rectangle `r`, size kept, back inside the picture: left, top, right and
// bottom edge in turn.
void push_crop_inside(QRectF &r);

// One drag step of `crop` (normalised) in mode `mode` for a pointer that went from `last_pos` to
// `pos` (overlay pixels) on an overlay of `overlay_size`: the new rectangle, kept inside the
// picture, or nothing when the step is refused (too small a result, no overlay area or no mode).
// Corner modes keep `aspect_ratio` when it holds a value other than 0.
std::optional<QRectF> crop_drag_step(const QRectF &crop,
                                     const QString &mode,
                                     QPointF last_pos,
                                     QPointF pos,
                                     QSizeF overlay_size,
                                     std::optional<double> aspect_ratio);
