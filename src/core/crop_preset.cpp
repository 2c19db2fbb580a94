/*
 * Holds a crop to a preset ratio by working in whole source pixels. A preset key becomes a
 * whole-number ratio; an even height is chosen between a minimum and what fits, the width is
 * derived from it, the box is placed, and its edges are turned back into a normalised rectangle.
 * Drags, key steps and fitting share this path, so their boxes obey the same rounding. Without a
 * ratio, key steps work directly on the normalised rectangle instead. The label reports the size
 * after the same mapping the export uses.
 */
#include "core/crop_preset.h"

#include "core/aspect_ratio.h"
#include "core/crop_geometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

const QString SOURCE_KEY = QStringLiteral("source");

// The fixed ratio a key names ("16:9"), if it names one of the presets.
std::optional<CropRatio> fixed_ratio(const QString &key)
{
    // A well-formed ratio that is not in the preset list, such as "3:2", is refused here before
    // any parsing.
    if (!is_crop_preset_key(key))
        return std::nullopt;
    const qsizetype colon = key.indexOf(QLatin1Char(':'));
    // "free" and "source" are preset keys without a colon; for "free" this is how it ends up with
    // no ratio.
    if (colon < 0)
        return std::nullopt;
    bool num_ok = false;
    bool den_ok = false;
    const qint64 num = key.left(colon).toLongLong(&num_ok);
    const qint64 den = key.mid(colon + 1).toLongLong(&den_ok);
    // The size calculations divide by both numbers, so neither may be 0.
    if (!num_ok || !den_ok || num <= 0 || den <= 0)
        return std::nullopt;
    return CropRatio{num, den};
}

// If the range is empty (high below low), low wins. Callers wrap the upper bound in a max where
// that could otherwise happen, or test the range first.
int clamp_int(qint64 value, qint64 low, qint64 high)
{
    return int(std::max(low, std::min(value, high)));
}

// A box of the given even height and the ratio's width, centred as near (cx, cy) as the picture
// allows.
PixelCrop centred_box(int height, CropRatio ratio, QPointF centre, QSize source)
{
    const int width = preset_width(height, ratio);
    PixelCrop box;
    // Clamping the near edge and adding the size afterwards shifts the box without resizing it. A
    // box 608 wide on a 1920 picture centred at x = 1800 would start at 1496 and is moved back to
    // 1312.
    box.x1
        = clamp_int(std::lround(centre.x() - width / 2.0), 0, std::max(0, source.width() - width));
    box.y1 = clamp_int(
        std::lround(centre.y() - height / 2.0), 0, std::max(0, source.height() - height));
    box.x2 = box.x1 + width;
    box.y2 = box.y1 + height;
    return box;
}

QPointF pixel_centre(const QRectF &crop, QSize source)
{
    return {(crop.left() + crop.right()) / 2.0 * source.width(),
            (crop.top() + crop.bottom()) / 2.0 * source.height()};
}

} // namespace

const QList<CropPreset> &crop_presets()
{
    static const QList<CropPreset> presets = {
        {QStringLiteral("free"), QStringLiteral("자유")},
        {SOURCE_KEY, QStringLiteral("원본")},
        {QStringLiteral("16:9"), QStringLiteral("16:9")},
        {QStringLiteral("9:16"), QStringLiteral("9:16")},
        {QStringLiteral("1:1"), QStringLiteral("1:1")},
        {QStringLiteral("4:5"), QStringLiteral("4:5")},
        {QStringLiteral("4:3"), QStringLiteral("4:3")},
    };
    return presets;
}

QString free_crop_preset()
{
    return QStringLiteral("free");
}

bool is_crop_preset_key(const QString &key)
{
    return std::any_of(crop_presets().cbegin(), crop_presets().cend(), [&](const CropPreset &p) {
        return p.key == key;
    });
}

bool picture_size_known(QSize source)
{
    return source.width() > 1 && source.height() > 1;
}

std::optional<CropRatio> preset_ratio(const QString &key, QSize source)
{
    if (!picture_size_known(source))
        return std::nullopt;
    if (key == SOURCE_KEY) {
        // 1920 × 1080 has the divisor 120 and gives 16:9. The size check above also rules out a
        // divisor of 0.
        const qint64 g = std::gcd(qint64(source.width()), qint64(source.height()));
        return CropRatio{source.width() / g, source.height() / g};
    }
    return fixed_ratio(key);
}

// Height 1080 at 9:16 gives t = 9720, then (9720 + 16) / 32 = 304 in whole numbers, doubled to
// 608. The product is formed in 64 bits so that it cannot overflow an int.
int preset_width(int height, CropRatio ratio)
{
    // The nearest even number to t / den is 2 × round(t / (2 den)).
    const qint64 t = qint64(height) * ratio.num;
    return int((t + ratio.den) / (2 * ratio.den) * 2);
}

int preset_min_height(CropRatio ratio, QSize source)
{
    // Wider and higher than a twentieth of the picture, with a pixel to spare: 20 × side ≥ n + 20.
    const auto above_minimum = [](qint64 side, qint64 n) {
        // This is MIN_CROP_SIZE in whole numbers (20 = 1 / 0.05); the two have to change together.
        return 20 * side >= n + 20;
    };
    // Starts at or just below the bound for the height and climbs in twos until the width passes
    // as well. On 1920 × 1080, 16:9 stops at 56, but 9:16 needs 174 because only there does the
    // width reach 98. The search ends at the picture's height even if no box qualifies, so callers
    // compare the result with preset_max_height.
    int height = std::max(2, (source.height() / 20) & ~1);
    while (height < source.height()
           && !(above_minimum(height, source.height())
                && above_minimum(preset_width(height, ratio), source.width())))
        height += 2;
    return height;
}

int preset_max_height(CropRatio ratio, int avail_w, int avail_h)
{
    if (avail_w < 2 || avail_h < 2)
        return 0;
    int height = avail_h & ~1;
    if (preset_width(height, ratio) > avail_w) {
        // Start just above the height the width allows and step down.
        const qint64 estimate = qint64(avail_w) * ratio.den / ratio.num + 2;
        // The 2 added to the estimate matters because the width is rounded: for 16:9 in 1080 ×
        // 1920 the exact height is 607.5, yet 608 still gives a width of 1080. Starting from the
        // bare quotient would settle for 606.
        height = int(std::min<qint64>(height, estimate)) & ~1;
    }
    while (height > 0 && preset_width(height, ratio) > avail_w)
        height -= 2;
    return height;
}

// Rounds where map_crop_to_source truncates. Rectangles from crop_rect_for_box sit a
// ten-thousandth of a pixel past the edge at most, so both ways lead back to the same box.
PixelCrop crop_pixel_box(const QRectF &crop, QSize source)
{
    const int vw = source.width();
    const int vh = source.height();
    PixelCrop box;
    box.x1 = clamp_int(std::lround(crop.left() * vw), 0, vw);
    box.y1 = clamp_int(std::lround(crop.top() * vh), 0, vh);
    box.x2 = clamp_int(std::lround(crop.right() * vw), 0, vw);
    box.y2 = clamp_int(std::lround(crop.bottom() * vh), 0, vh);
    return box;
}

QRectF crop_rect_for_box(const PixelCrop &box, QSize source)
{
    return QRectF(
        QPointF(edge_for_pixel(box.x1, source.width()), edge_for_pixel(box.y1, source.height())),
        QPointF(edge_for_pixel(box.x2, source.width()), edge_for_pixel(box.y2, source.height())));
}

QRectF fit_crop_to_ratio(const QRectF &crop, CropRatio ratio, QSize source)
{
    const int height = preset_max_height(ratio, source.width(), source.height());
    // With no box that fits, the crop stays as it was, whereas whole_picture_crop falls back to
    // the full picture.
    if (height <= 0)
        return crop;
    return crop_rect_for_box(centred_box(height, ratio, pixel_centre(crop, source), source),
                             source);
}

QRectF whole_picture_crop(std::optional<CropRatio> ratio, QSize source)
{
    if (!ratio || !picture_size_known(source))
        return {0.0, 0.0, 1.0, 1.0};
    const int height = preset_max_height(*ratio, source.width(), source.height());
    if (height <= 0)
        return {0.0, 0.0, 1.0, 1.0};
    const QPointF centre(source.width() / 2.0, source.height() / 2.0);
    return crop_rect_for_box(centred_box(height, *ratio, centre, source), source);
}

std::optional<QRectF> preset_drag_step(
    const QRectF &press_crop, const QString &mode, QPointF delta, CropRatio ratio, QSize source)
{
    const int vw = source.width();
    const int vh = source.height();
    // Each step starts again from the box at the press instead of the previous result, so rounding
    // to pixels does not add up during a drag.
    const PixelCrop press = crop_pixel_box(press_crop, source);
    const double ddx = delta.x() * vw;
    const double ddy = delta.y() * vh;

    if (mode == crop_move_mode()) {
        PixelCrop moved = press;
        moved.x1 = clamp_int(press.x1 + std::lround(ddx), 0, std::max(0, vw - press.width()));
        moved.y1 = clamp_int(press.y1 + std::lround(ddy), 0, std::max(0, vh - press.height()));
        moved.x2 = moved.x1 + press.width();
        moved.y2 = moved.y1 + press.height();
        return crop_rect_for_box(moved, source);
    }
    // Has to come before the letter tests below, which would also find their letters in unrelated
    // words.
    if (!is_corner_key(mode) && !is_edge_key(mode))
        return std::nullopt;

    const bool drags_left = mode.contains(QLatin1Char('l'));
    const bool drags_right = mode.contains(QLatin1Char('r'));
    const bool drags_top = mode.contains(QLatin1Char('t'));
    const bool drags_bottom = mode.contains(QLatin1Char('b'));
    const bool horizontal = drags_left || drags_right; // corners, left and right edges
    const QPointF centre = pixel_centre(press_crop, source);

    // The size the pointer asks for, and the room on the side it grows to.
    double wanted_height = 0.0;
    int avail_w = vw;
    int avail_h = vh;
    // Both sizes are measured from the edge that stays put. For "t" and "b" the width is
    // calculated as if the right edge moved, but is not used.
    const double wanted_width
        = drags_left ? press.x2 - (press.x1 + ddx) : (press.x2 + ddx) - press.x1;
    const double pointer_height
        = drags_top ? press.y2 - (press.y1 + ddy) : (press.y2 + ddy) - press.y1;
    if (is_corner_key(mode)) {
        // The pointer's corner projected onto the box's diagonal: both directions of the movement
        // count, so a tall box follows a mostly vertical drag as well as a wide one a horizontal.
        const double w0 = press.width();
        const double h0 = press.height();
        const double diagonal = w0 * w0 + h0 * h0;
        // A 160 × 90 box dragged 16 pixels to the right at "br" asks for 176 × 90, a scale of
        // about 1.076. The height of 96.8 becomes 96 and the width 170. An empty press box has no
        // diagonal; its wanted height is 0 and the minimum takes over.
        const double scale
            = diagonal > 0 ? (wanted_width * w0 + pointer_height * h0) / diagonal : 1.0;
        wanted_height = h0 * scale;
    } else if (horizontal) {
        wanted_height = wanted_width * double(ratio.den) / double(ratio.num);
    } else {
        wanted_height = pointer_height;
    }
    // Room counts from the fixed edge to the border the box grows towards. A direction that is not
    // dragged keeps the full picture side, since the box may be shifted along it.
    if (horizontal)
        avail_w = drags_left ? press.x2 : vw - press.x1;
    if (drags_top)
        avail_h = press.y2;
    else if (drags_bottom)
        avail_h = vh - press.y1;

    const int min_height = preset_min_height(ratio, source);
    const int max_height = preset_max_height(ratio, avail_w, avail_h);
    // Too little room beside the fixed edge for even the smallest box. Going on would let the
    // minimum win in clamp_int and push the box out of the picture.
    if (max_height < min_height)
        return std::nullopt;
    // Both limits are even, so the clamped height stays even.
    const int height = clamp_int(2 * std::lround(wanted_height / 2.0), min_height, max_height);
    const int width = preset_width(height, ratio);

    PixelCrop box;
    // The width fits the room counted from the fixed edge, so this needs no clamping. The
    // undragged direction is centred on the press crop, which lets the box return to its line
    // after a border has shifted it.
    if (horizontal)
        box.x1 = drags_left ? press.x2 - width : press.x1;
    else
        box.x1 = clamp_int(std::lround(centre.x() - width / 2.0), 0, std::max(0, vw - width));
    if (drags_top)
        box.y1 = press.y2 - height;
    else if (drags_bottom)
        box.y1 = press.y1;
    else
        box.y1 = clamp_int(std::lround(centre.y() - height / 2.0), 0, std::max(0, vh - height));
    box.x2 = box.x1 + width;
    box.y2 = box.y1 + height;
    return crop_rect_for_box(box, source);
}

std::optional<CropKeyStep> crop_key_step(int key, Qt::KeyboardModifiers modifiers)
{
    // Arrows on the keypad carry the keypad flag; they count like the others.
    modifiers &= ~Qt::KeypadModifier;
    // Any other modifier, Ctrl for example, makes the key no crop step at all.
    if (modifiers & ~(Qt::ShiftModifier | Qt::AltModifier))
        return std::nullopt;
    const int amount = (modifiers & Qt::ShiftModifier) ? 10 : 1;
    const bool resize = modifiers & Qt::AltModifier;
    CropKeyStep step;
    switch (key) {
    case Qt::Key_Left:
        (resize ? step.grow_w : step.dx) = -amount;
        break;
    case Qt::Key_Right:
        (resize ? step.grow_w : step.dx) = amount;
        break;
    // y grows downwards, so moving up is negative, while growing with Alt is positive for the same
    // key.
    case Qt::Key_Up:
        (resize ? step.grow_h : step.dy) = resize ? amount : -amount;
        break;
    case Qt::Key_Down:
        (resize ? step.grow_h : step.dy) = resize ? -amount : amount;
        break;
    default:
        return std::nullopt;
    }
    // A size step takes as much off or on each side.
    step.grow_w *= 2;
    // Alt+Shift+Right thus ends as grow_w = 20, ten pixels on each side.
    step.grow_h *= 2;
    return step;
}

QRectF crop_after_key_step(const QRectF &crop,
                           const CropKeyStep &step,
                           std::optional<CropRatio> ratio,
                           QSize source)
{
    if (!picture_size_known(source))
        return crop;
    const int vw = source.width();
    const int vh = source.height();
    // A step with any size change is treated as a resize, and its dx and dy are then ignored.
    const bool resize = step.grow_w != 0 || step.grow_h != 0;

    if (ratio) {
        const PixelCrop box = crop_pixel_box(crop, source);
        if (!resize) {
            PixelCrop moved = box;
            moved.x1 = clamp_int(box.x1 + step.dx, 0, std::max(0, vw - box.width()));
            moved.y1 = clamp_int(box.y1 + step.dy, 0, std::max(0, vh - box.height()));
            moved.x2 = moved.x1 + box.width();
            moved.y2 = moved.y1 + box.height();
            // At a border the original rectangle is returned, not one rebuilt from rounded pixels,
            // so a blocked step leaves the crop exactly equal.
            return moved == box ? crop : crop_rect_for_box(moved, source);
        }
        // Under a ratio there is only one size to change, so a horizontal step also goes into the
        // height and the width follows.
        const int grow = step.grow_w != 0 ? step.grow_w : step.grow_h;
        const int min_height = preset_min_height(*ratio, source);
        const int max_height = preset_max_height(*ratio, vw, vh);
        // Clearing the lowest bit brings an odd height onto the even grid: 101 + 2 becomes 102.
        // The inner max keeps the range valid when the minimum exceeds what fits; the test below
        // then rejects that height.
        const int height
            = clamp_int((box.height() + grow) & ~1, min_height, std::max(min_height, max_height));
        if (height == box.height() || height > max_height)
            return crop;
        return crop_rect_for_box(centred_box(height, *ratio, pixel_centre(crop, source), source),
                                 source);
    }

    if (!resize) {
        QRectF moved = crop.translated(double(step.dx) / vw, double(step.dy) / vh);
        push_crop_inside(moved);
        return moved;
    }
    // Limiting the sides to 1 meets what push_crop_inside expects.
    const double width = std::min(1.0, crop.width() + double(step.grow_w) / vw);
    const double height = std::min(1.0, crop.height() + double(step.grow_h) / vh);
    if (!(width > MIN_CROP_SIZE && height > MIN_CROP_SIZE))
        return crop;
    // The new size is spread evenly about the old centre; only a border shifts it afterwards.
    const QPointF centre = crop.center();
    QRectF resized(centre.x() - width / 2.0, centre.y() - height / 2.0, width, height);
    push_crop_inside(resized);
    return resized;
}

PixelCrop exported_crop(const QRectF &crop, QSize source)
{
    // Mapping grows an odd side where the frame has room, so 101 becomes 102; a side filling a
    // frame of 101 stays odd and is trimmed to 100.
    return encoder_crop(map_crop_to_source(crop, source.width(), source.height()));
}

QString crop_label_text(const QString &preset_key, const QRectF &crop, QSize source)
{
    QString text;
    // Without a known picture size there is no ratio even for a preset key, so the label then
    // describes the crop's own shape.
    const std::optional<CropRatio> ratio = preset_ratio(preset_key, source);
    // Dividing by the common divisor alone can leave unwieldy numbers, such as 683:384 for 1366 ×
    // 768, so the picture's size goes through simplify_ratio here.
    if (ratio && preset_key == SOURCE_KEY)
        text = ratio_label_text(simplify_ratio(source.width(), source.height()));
    else if (ratio)
        text = ratio_label_text({ratio->num, ratio->den});
    else
        text = ratio_label_text(
            simplify_ratio(crop.width() * source.width(), crop.height() * source.height()));
    if (!picture_size_known(source))
        return text;
    const PixelCrop size = exported_crop(crop, source);
    return text + QStringLiteral(" · %1×%2").arg(size.width()).arg(size.height());
}
