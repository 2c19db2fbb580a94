#pragma once
// Crop ratio presets: the shapes the crop can be held to, and the whole-pixel boxes that keep them.
//
// With a preset active the crop is a box of whole source pixels with even sides, so the export's
// even rule leaves it as it is and the exported size has the preset's ratio as exactly as even
// sizes allow: the width is the even number nearest to height × ratio (within one pixel).
#include "core/crop_mapping.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <Qt>
#include <optional>

// A width : height ratio of whole numbers, both greater than 0.
struct CropRatio
{
    qint64 num = 0;
    qint64 den = 0;
};

struct CropPreset
{
    QString key;   // stored in the settings file: "free", "source", "16:9", ...
    QString label; // shown in the preset menu
};

// The presets in menu order: free, the picture's own ratio, 16:9, 9:16, 1:1, 4:5, 4:3.
const QList<CropPreset> &crop_presets();
// The key of the free-hand preset (no ratio kept), also used for unknown keys.
QString free_crop_preset();
bool is_crop_preset_key(const QString &key);

// Whether a frame size is known: the overlay holds 1 × 1 until the first picture size arrives.
bool picture_size_known(QSize source);

// The ratio a preset holds on a picture of `source` pixels: nothing for the free preset, an
// unknown key or an unknown picture size; the picture's own ratio, reduced, for "source".
std::optional<CropRatio> preset_ratio(const QString &key, QSize source);

// The even width nearest to height × ratio (halves rounded up).
int preset_width(int height, CropRatio ratio);

// The smallest even height whose box is wider and higher than the editing minimum of the picture,
// with a pixel to spare against rounding.
int preset_min_height(CropRatio ratio, QSize source);
// The largest even height whose box fits into avail_w × avail_h pixels, or 0 when none does.
int preset_max_height(CropRatio ratio, int avail_w, int avail_h);

// The normalised crop as whole source pixels (each edge rounded to the nearest pixel).
PixelCrop crop_pixel_box(const QRectF &crop, QSize source);
// The normalised rectangle whose edges map exactly onto the pixel box.
QRectF crop_rect_for_box(const PixelCrop &box, QSize source);

// The largest box of the ratio that fits into the picture, centred on the crop's centre, or as
// near to it as the picture allows (a 9:16 box on a landscape picture always has the full
// height, wherever the crop was).
QRectF fit_crop_to_ratio(const QRectF &crop, CropRatio ratio, QSize source);
// The whole picture: all of it without a ratio, else the largest box of the ratio, centred.
QRectF whole_picture_crop(std::optional<CropRatio> ratio, QSize source);

// One drag step under a preset, measured from the press: `press_crop` is the crop at the press,
// `delta` the pointer's movement since the press in normalised units. Moves shift the box by
// whole pixels; corners keep the opposite corner, their size following the pointer projected onto
// the box's diagonal; edges keep the opposite edge, the size following the horizontal (left,
// right) or vertical (top, bottom) movement, and grow the other direction about the centre line,
// shifted inside the picture as needed.
// The size is held between the editing minimum and what fits. Nothing for an unknown mode.
std::optional<QRectF> preset_drag_step(
    const QRectF &press_crop, const QString &mode, QPointF delta, CropRatio ratio, QSize source);

// What an arrow key does to the crop: a move by dx, dy source pixels or a change of the size by
// grow_w, grow_h pixels about the centre.
struct CropKeyStep
{
    int dx = 0;
    int dy = 0;
    int grow_w = 0;
    int grow_h = 0;
};

// Arrows move by one pixel, with Shift by ten; with Alt they grow (right, up) or shrink (left,
// down) the box by that much on each side. Nothing for other keys or other modifiers.
std::optional<CropKeyStep> crop_key_step(int key, Qt::KeyboardModifiers modifiers);

// The crop after a key step, kept inside the picture and above the editing minimum. Under a
// ratio the box stays on whole pixels and a size step changes the height by two pixels per step,
// the width following; without one, moves and size changes are exact in source pixels. The crop
// comes back unchanged when the step is not possible (at a border or at the minimum).
QRectF crop_after_key_step(const QRectF &crop,
                           const CropKeyStep &step,
                           std::optional<CropRatio> ratio,
                           QSize source);

// The size the export will have: the crop mapped to source pixels with the even rule, then what
// the encoder takes.
PixelCrop exported_crop(const QRectF &crop, QSize source);

// The ratio label: the preset's ratio (the picture's own ratio reduced to small numbers for
// "source") or, free-hand, the crop's reduced ratio, then the exported size, e.g.
// "9 : 16 · 608×1080". Without a known picture size only the ratio.
QString crop_label_text(const QString &preset_key, const QRectF &crop, QSize source);
