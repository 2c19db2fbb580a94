#include "core/aspect_ratio.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr qint64 MAX_DENOMINATOR = 20;

struct CommonRatio
{
    int a;
    int b;
};

constexpr CommonRatio COMMON_RATIOS[]
    = {{1, 1}, {16, 9}, {9, 16}, {4, 3}, {3, 4}, {2, 3}, {3, 2}, {21, 9}, {9, 21}};

// |x - p/q| scaled by d*q, where x = n/d: exact, since every factor is far below 2^64 here.
unsigned __int128
scaled_distance(std::uint64_t n, std::uint64_t d, std::uint64_t p, std::uint64_t q)
{
    const unsigned __int128 a = static_cast<unsigned __int128>(n) * q;
    const unsigned __int128 b = static_cast<unsigned __int128>(p) * d;
    return a > b ? a - b : b - a;
}

} // namespace

SimplifiedRatio nearest_fraction(double x)
{
    // Below 1/40 the nearest fraction is 0/1 (1/20 lies farther away); with the bound 2^-6 the
    // exact value's denominator stays at or below 2^58, so everything below fits in 64 bits.
    if (!(x >= 0x1p-6))
        return {0, 1};
    if (!(x < 0x1p63))
        return {0, 0};

    // x = m * 2^e exactly, with a 53-bit whole number m; then strip common factors of two.
    int exponent = 0;
    const double mantissa = std::frexp(x, &exponent);
    std::uint64_t m = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
    int e = exponent - 53;
    while (e < 0 && (m & 1U) == 0) {
        m >>= 1;
        ++e;
    }
    if (e >= 0)
        return {static_cast<qint64>(m << e), 1};

    const std::uint64_t n0 = m;
    const std::uint64_t d0 = std::uint64_t(1) << (-e);
    if (d0 <= std::uint64_t(MAX_DENOMINATOR))
        return {static_cast<qint64>(n0), static_cast<qint64>(d0)};

    // Continued fraction of n0/d0, keeping the last two convergents. Since d0 > 20 is the
    // denominator of the last convergent, the loop leaves before the remainder can become 0.
    std::uint64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    std::uint64_t n = n0, d = d0;
    while (d != 0) {
        const std::uint64_t a = n / d;
        if (q0 + a * q1 > std::uint64_t(MAX_DENOMINATOR))
            break;
        const std::uint64_t p2 = p0 + a * p1;
        const std::uint64_t q2 = q0 + a * q1;
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
        const std::uint64_t rest = n - a * d;
        n = d;
        d = rest;
    }

    const std::uint64_t k = (std::uint64_t(MAX_DENOMINATOR) - q0) / q1;
    const std::uint64_t ps = p0 + k * p1;
    const std::uint64_t qs = q0 + k * q1;
    // Compare |x - p1/q1| = D1/(d0*q1) with |x - ps/qs| = Ds/(d0*qs) by cross-multiplying.
    const unsigned __int128 convergent = scaled_distance(n0, d0, p1, q1) * qs;
    const unsigned __int128 semiconvergent = scaled_distance(n0, d0, ps, qs) * q1;
    if (convergent <= semiconvergent)
        return {static_cast<qint64>(p1), static_cast<qint64>(q1)};
    return {static_cast<qint64>(ps), static_cast<qint64>(qs)};
}

SimplifiedRatio simplify_ratio(double w, double h)
{
    if (h == 0.0)
        return {0, 0};
    const double ratio = w / h;
    for (const CommonRatio &common : COMMON_RATIOS) {
        if (std::abs(ratio - double(common.a) / double(common.b)) < 0.02)
            return {common.a, common.b};
    }
    if (!std::isfinite(ratio))
        return {0, 0};
    if (ratio < 0.0) {
        const SimplifiedRatio mirrored = nearest_fraction(-ratio);
        return {-mirrored.num, mirrored.den};
    }
    return nearest_fraction(ratio);
}

QString ratio_label_text(const SimplifiedRatio &ratio)
{
    return QStringLiteral("%1 : %2").arg(ratio.num).arg(ratio.den);
}

QRectF ratio_label_box(const QRectF &pixel_rect)
{
    QRectF box(pixel_rect.left() + 15, pixel_rect.top() - 20, 100, 15);
    if (box.top() < 0)
        box.moveTop(pixel_rect.top() + 5);
    return box;
}

QRectF ratio_label_backdrop(const QRectF &label_box, qreal text_width)
{
    return {label_box.left() - 4, label_box.top() - 1, text_width + 8, label_box.height() + 2};
}
