#include "core/crop_mapping.h"

#include <cmath>

namespace {

int truncated(double value)
{
    return static_cast<int>(std::trunc(value));
}

// Grows an odd extent [low, high) within [0, limit) by one pixel, far edge first.
void make_even(int &low, int &high, int limit)
{
    if ((high - low) % 2 == 0)
        return;
    if (high < limit)
        ++high;
    else if (low > 0)
        --low;
}

} // namespace

PixelCrop map_crop_to_source(const QRectF &crop, int vw, int vh)
{
    PixelCrop pixels;
    pixels.x1 = truncated(crop.x() * vw);
    pixels.y1 = truncated(crop.y() * vh);
    pixels.x2 = truncated((crop.x() + crop.width()) * vw);
    pixels.y2 = truncated((crop.y() + crop.height()) * vh);
    make_even(pixels.x1, pixels.x2, vw);
    make_even(pixels.y1, pixels.y2, vh);
    return pixels;
}

PixelCrop encoder_crop(const PixelCrop &crop)
{
    PixelCrop even = crop;
    if (even.width() % 2 != 0)
        --even.x2;
    if (even.height() % 2 != 0)
        --even.y2;
    return even;
}

double edge_for_pixel(int p, int n)
{
    if (n <= 0 || p <= 0)
        return p <= 0 ? 0.0 : 1.0;
    if (p >= n)
        return 1.0;
    // A ten-thousandth of a pixel is far above the rounding error of x + width and far below
    // anything the picture shows.
    return (double(p) + 1e-4) / double(n);
}
