#pragma once
// The crop's aspect-ratio label: the ratio reduced to small whole numbers, its text and its place.
#include <QRectF>
#include <QString>
#include <QtGlobal>

struct SimplifiedRatio
{
    qint64 num = 0;
    qint64 den = 0;

    friend bool operator==(const SimplifiedRatio &a, const SimplifiedRatio &b)
    {
        return a.num == b.num && a.den == b.den;
    }
    friend bool operator!=(const SimplifiedRatio &a, const SimplifiedRatio &b) { return !(a == b); }
};

// The label's numbers for a crop of w × h source pixels. A height of exactly 0 gives 0 : 0. A ratio
// within 0.02 of a common one (1:1, 16:9, 9:16, 4:3, 3:4, 2:3, 3:2, 21:9, 9:21, tried in this
// order) gives that one as listed; otherwise the fraction with a denominator of at most 20 nearest
// to the exact value of w / h (the smaller denominator on a tie), negative when the ratio is. A
// ratio that is not a number, infinite, or too large for a 64-bit numerator (2^63 or more) gives 0
// : 0.
SimplifiedRatio simplify_ratio(double w, double h);

// The nearest fraction to x with a denominator of at most 20, found exactly on the binary value of
// x by its continued fraction. x must be finite and at least 0; values of 2^63 or more give 0 : 0.
SimplifiedRatio nearest_fraction(double x);

// "{num} : {den}", both written as plain decimal whole numbers.
QString ratio_label_text(const SimplifiedRatio &ratio);

// The label's box for a crop rectangle in overlay pixels: above the rectangle, or just inside its
// top edge when there is no room above it.
QRectF ratio_label_box(const QRectF &pixel_rect);

// The dark box drawn under the label's text: the text's width and the box's height, with a small
// margin around both.
QRectF ratio_label_backdrop(const QRectF &label_box, qreal text_width);
