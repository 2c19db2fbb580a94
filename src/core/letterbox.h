#pragma once
// The letterbox rule: the largest rectangle with the video's proportions centred in an area.
#include <QRect>
#include <QRectF>
#include <QSize>

struct LetterboxLayout
{
    QRectF picture;   // floating-point picture rectangle
    QPointF item_pos; // where the video item goes (fractions kept)
    QSize item_size;  // video item size, truncated
    QRect overlay;    // overlay geometry, picture.toRect()
};

// The layout of a video of size `video` in an area of size `area`. Both must be non-empty.
LetterboxLayout letterbox(QSize area, QSize video);
