/*
 * Compares the two aspect ratios to choose which side fills the area, then centres the picture and
 * derives the other geometry from it.
 */
#include "core/letterbox.h"

LetterboxLayout letterbox(QSize area, QSize video)
{
    const double cw = area.width();
    const double ch = area.height();
    const double ar = double(video.width()) / double(video.height());
    const double tr = cw / ch;
    double target_w = cw;
    double target_h = ch;
    // A 1920x1080 video in a 1000x1000 area: 1.0 < 1.78, so the height becomes 562.5 and y 218.75.
    if (tr > ar)
        target_w = ch * ar; // bars left and right
    else
        target_h = cw / ar; // bars above and below (equal ratios too)
    const double x = (cw - target_w) / 2.0;
    const double y = (ch - target_h) / 2.0;

    LetterboxLayout layout;
    layout.picture = QRectF(x, y, target_w, target_h);
    layout.item_pos = QPointF(x, y);
    layout.item_size = QSize(int(target_w), int(target_h));
    layout.overlay = layout.picture.toRect();
    return layout;
}
