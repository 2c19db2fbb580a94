#pragma once
// Turns the normalised crop rectangle into whole source pixels the encoder can take.
#include <QRectF>

// A crop in source pixels: x1, y1 are the first column and row taken, x2, y2 lie one past the last.
struct PixelCrop
{
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;

    int width() const { return x2 - x1; }
    int height() const { return y2 - y1; }
    bool operator==(const PixelCrop &other) const
    {
        return x1 == other.x1 && y1 == other.y1 && x2 == other.x2 && y2 == other.y2;
    }
    bool operator!=(const PixelCrop &other) const { return !(*this == other); }
};

// Maps crop (normalised to the picture) onto a vw x vh frame: every corner truncated toward zero,
// then an odd width or height grown by one pixel toward the far edge, or else the near edge, when
// the frame leaves room. A size that fills an odd frame stays odd.
PixelCrop map_crop_to_source(const QRectF &crop, int vw, int vh);

// The crop handed to the encoder: a width or height left odd loses its last column or row,
// because 4:2:0 pictures need even sizes.
PixelCrop encoder_crop(const PixelCrop &crop);

// The normalised position of the pixel edge p on a side of n pixels, a hair past p itself, so that
// map_crop_to_source truncates it back to p whatever the rounding of the arithmetic on the
// rectangle; the far edge n is exactly 1.
double edge_for_pixel(int p, int n);
