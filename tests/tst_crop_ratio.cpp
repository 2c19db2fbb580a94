// The crop's ratio label: common ratios, the nearest small fraction, the label's text and place.
#include "core/aspect_ratio.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <random>

namespace {

// Checks three functions on their own: simplify_ratio against fixed tables and a slow reference
// search, ratio_label_text through the text it makes from that result, and ratio_label_box against
// known rectangles. The helpers up here form the reference: reference_ratio tries the common
// ratios first and falls back to brute_force_nearest, and both hand back a plain numerator and
// denominator. The random test sends the same width and height to the reference and to
// simplify_ratio and compares the two pairs. No state is shared between tests.
struct Fraction
{
    qint64 num;
    qint64 den;
};

// Nearest p/q (1 <= q <= 20) to a positive finite x in [2^-6, 2^40], by trying every
// denominator. x is written as n / 2^k by doubling it until it is whole, which is exact.
Fraction brute_force_nearest(double x)
{
    double whole = x;
    int k = 0;
    // Doubling changes only the exponent of a double, so no bit is lost. For 1.25 the loop gives
    // 2.5 and then 5, leaving k = 2, n = 5 and d = 4.
    while (whole != std::floor(whole)) {
        whole *= 2.0;
        ++k;
    }
    const __int128 n = static_cast<__int128>(whole);
    // The pixel sizes in the random test reach 1/8191, which needs k = 65, so this shift and the
    // products below need more than 64 bits.
    const __int128 d = static_cast<__int128>(1) << k;
    __int128 best_distance = -1; // |n*q - p*d|, the distance scaled by d*q
    qint64 best_p = 0, best_q = 1;
    for (qint64 q = 1; q <= 20; ++q) {
        // n and d are positive, so the division rounds down and the nearest numerator for this q
        // is either this value or the next. For 5/4, q = 1 keeps 1/1, q = 3 improves it to 4/3
        // with distance 1, and q = 4 reaches 5/4 with distance 0, which nothing later can beat.
        const __int128 below = n * q / d;
        for (const __int128 p : {below, below + 1}) {
            __int128 distance = n * q - p * d;
            if (distance < 0)
                distance = -distance;
            // distance/(d*q) < best/(d*best_q), strictly: equal distances keep the smaller q.
            if (best_distance < 0 || distance * best_q < best_distance * q) {
                best_distance = distance;
                best_p = static_cast<qint64>(p);
                best_q = q;
            }
        }
    }
    return {best_p, best_q};
}

Fraction reference_ratio(double w, double h)
{
    // Comparing with == also catches -0.0. The pair 0, 0 stands for "no ratio" and must come
    // before the division.
    if (h == 0.0)
        return {0, 0};
    const double ratio = w / h;
    // The tolerance bands of these nine ratios do not overlap, so their order has no effect. 21:9
    // and 9:21 are returned as written, not reduced to 7:3 and 3:7.
    const int common[][2]
        = {{1, 1}, {16, 9}, {9, 16}, {4, 3}, {3, 4}, {2, 3}, {3, 2}, {21, 9}, {9, 21}};
    for (const auto &c : common) {
        if (std::abs(ratio - double(c[0]) / double(c[1])) < 0.02)
            return {c[0], c[1]};
    }
    return brute_force_nearest(ratio);
}

} // namespace

// Qt Test runs each slot ending in _data first and then calls the slot of the same name without
// the suffix once per row. The names must stay paired, and the column names and types must match
// what QFETCH asks for.
class CropRatioTest : public QObject
{
    Q_OBJECT

private slots:
    void label_for_crop_sizes_data()
    {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::addColumn<QString>("label");
        QTest::newRow("whole 640x360") << 640.0 << 360.0 << QStringLiteral("16 : 9");
        QTest::newRow("half of 640x360") << 320.0 << 180.0 << QStringLiteral("16 : 9");
        // 900/500 is 1.8, which is 0.0222 from 16/9 and so misses the 0.02 tolerance; the search
        // then finds 9/5 exactly.
        QTest::newRow("1.8 just outside 16:9") << 900.0 << 500.0 << QStringLiteral("9 : 5");
        // 640/270 is about 2.3704, or 0.037 from 21/9. The closest fraction with a denominator up
        // to 20 is 45/19, about 2.3684.
        QTest::newRow("2.37 outside 21:9") << 640.0 << 270.0 << QStringLiteral("45 : 19");
        QTest::newRow("2.333 inside 21:9, not 7:3") << 700.0 << 300.0 << QStringLiteral("21 : 9");
        QTest::newRow("1.25 exact quarter") << 640.0 << 512.0 << QStringLiteral("5 : 4");
        QTest::newRow("0.8") << 400.0 << 500.0 << QStringLiteral("4 : 5");
        QTest::newRow("1.41") << 1.41 << 1.0 << QStringLiteral("24 : 17");
        // 16/9 is about 1.77778, so 1.7576 is 0.02018 away and 1.7578 in the next row is 0.01998
        // away. The pair pins the tolerance from both sides.
        QTest::newRow("1.7576 just outside 16:9") << 1.7576 << 1.0 << QStringLiteral("30 : 17");
        QTest::newRow("1.7578 just inside 16:9") << 1.7578 << 1.0 << QStringLiteral("16 : 9");
        QTest::newRow("height 0") << 640.0 << 0.0 << QStringLiteral("0 : 0");
        QTest::newRow("height -0") << 640.0 << -0.0 << QStringLiteral("0 : 0");
        QTest::newRow("no frame size, whole crop") << 1.0 << 1.0 << QStringLiteral("1 : 1");
        QTest::newRow("portrait 9:16") << 360.0 << 640.0 << QStringLiteral("9 : 16");
        QTest::newRow("9:21 kept unreduced") << 9.0 << 21.0 << QStringLiteral("9 : 21");
    }
    void label_for_crop_sizes()
    {
        QFETCH(double, w);
        QFETCH(double, h);
        QFETCH(QString, label);
        QCOMPARE(ratio_label_text(simplify_ratio(w, h)), label);
    }

    // Values the picture never produces still give a defined, bounded answer.
    void degenerate_ratios_data()
    {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::addColumn<qint64>("num");
        QTest::addColumn<qint64>("den");
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("width 0") << 0.0 << 360.0 << qint64(0) << qint64(1);
        QTest::newRow("1e-300") << 1e-300 << 1.0 << qint64(0) << qint64(1);
        QTest::newRow("smallest subnormal") << 5e-324 << 1.0 << qint64(0) << qint64(1);
        // The smallest positive fraction on offer is 1/20, so 1/40 is the halfway point between it
        // and 0/1. Values below that round to zero, which is written 0 : 1 and not 0 : 0.
        QTest::newRow("just below 1/40") << 0.0249 << 1.0 << qint64(0) << qint64(1);
        QTest::newRow("just above 1/40") << 0.0251 << 1.0 << qint64(1) << qint64(20);
        QTest::newRow("just below 2^-6")
            << std::nextafter(0x1p-6, 0.0) << 1.0 << qint64(0) << qint64(1);
        QTest::newRow("whole number") << 1e15 << 1.0 << qint64(1000000000000000) << qint64(1);
        QTest::newRow("half") << 12345.5 << 1.0 << qint64(24691) << qint64(2);
        // Doubles just under 2^63 are 1024 apart, so this is 2^63 - 1024, the largest double that
        // still fits a qint64.
        QTest::newRow("largest 64-bit")
            << std::nextafter(0x1p63, 0.0) << 1.0 << qint64(0x7ffffffffffffc00) << qint64(1);
        QTest::newRow("2^63 does not fit") << 0x1p63 << 1.0 << qint64(0) << qint64(0);
        QTest::newRow("1e300") << 1e300 << 1.0 << qint64(0) << qint64(0);
        // The division itself overflows here although both inputs are finite, so checking only the
        // inputs would not catch it.
        QTest::newRow("overflow to infinity") << 1e300 << 1e-300 << qint64(0) << qint64(0);
        QTest::newRow("infinite width") << inf << 1.0 << qint64(0) << qint64(0);
        QTest::newRow("infinite both") << inf << inf << qint64(0) << qint64(0);
        QTest::newRow("not a number") << nan << 1.0 << qint64(0) << qint64(0);
        // The sign goes to the numerator and the denominator stays positive, whichever input was
        // negative. Two negative inputs cancel out.
        QTest::newRow("negative width") << -640.0 << 360.0 << qint64(-16) << qint64(9);
        QTest::newRow("negative height") << 640.0 << -270.0 << qint64(-45) << qint64(19);
        QTest::newRow("both negative") << -640.0 << -360.0 << qint64(16) << qint64(9);
        QTest::newRow("negative infinity") << -inf << 1.0 << qint64(0) << qint64(0);
        QTest::newRow("tiny negative") << -1e-300 << 1.0 << qint64(0) << qint64(1);
    }
    void degenerate_ratios()
    {
        QFETCH(double, w);
        QFETCH(double, h);
        QFETCH(qint64, num);
        QFETCH(qint64, den);
        // Compares the numbers and not the label, so a wrong pair shows up without the text
        // formatting in between.
        const SimplifiedRatio r = simplify_ratio(w, h);
        QCOMPARE(r.num, num);
        QCOMPARE(r.den, den);
    }

    // The continued fraction against trying every denominator, on exact binary values.
    void matches_brute_force_search()
    {
        // A fixed seed repeats the same sequence on each run with the same standard library, so a
        // mismatch can be reproduced.
        std::mt19937_64 random(20261218);
        std::uniform_real_distribution<double> exponent(-6.0, 40.0);
        std::uniform_int_distribution<int> pixels(1, 8192);
        std::uniform_int_distribution<int> common_pick(0, 8);
        std::uniform_int_distribution<int> small(1, 20);
        std::uniform_int_distribution<int> ulps(-4, 4);
        const int common[][2]
            = {{1, 1}, {16, 9}, {9, 16}, {4, 3}, {3, 4}, {2, 3}, {3, 2}, {21, 9}, {9, 21}};

        // Moves x by up to four neighbouring doubles up or down, or leaves it alone, to land on
        // both sides of a decision boundary. It expects a positive x, since the downward direction
        // aims at 0.
        auto jitter = [&](double x) {
            const int steps = ulps(random);
            for (int i = 0; i < std::abs(steps); ++i)
                x = std::nextafter(x, steps > 0 ? 1e300 : 0.0);
            return x;
        };
        QString first_mismatch;
        // Keeps only the first mismatch and lets the slot report it at the end, because a QVERIFY
        // inside a lambda would return from the lambda and not from the test. Seventeen
        // significant digits are enough to restore the exact double.
        auto check = [&](double w, double h) {
            const Fraction expected = reference_ratio(w, h);
            const SimplifiedRatio got = simplify_ratio(w, h);
            if ((got.num != expected.num || got.den != expected.den) && first_mismatch.isEmpty()) {
                first_mismatch = (QStringLiteral("%1 / %2: got %3 : %4, expected %5 : %6")
                                      .arg(w, 0, 'g', 17)
                                      .arg(h, 0, 'g', 17)
                                      .arg(got.num)
                                      .arg(got.den)
                                      .arg(expected.num)
                                      .arg(expected.den));
            }
        };

        // Drawing the exponent evenly gives small and huge ratios the same share; drawing the
        // value itself would leave almost only huge ones.
        for (int i = 0; i < 40000; ++i) // spread over many magnitudes
            check(std::exp2(exponent(random)), 1.0);
        for (int i = 0; i < 30000; ++i) // frame and crop sizes in pixels
            check(pixels(random), pixels(random));
        for (int i = 0; i < 20000; ++i) { // around the 0.02 tolerance of the common ratios
            const auto &c = common[common_pick(random)];
            const double centre = double(c[0]) / double(c[1]);
            // Even rounds probe the upper edge of the band and odd rounds the lower one. The
            // outcome there can hang on the last bit, so simplify_ratio has to round its
            // comparison as the reference does.
            const double side = (i % 2 == 0) ? 0.02 : -0.02;
            check(jitter(centre + side), 1.0);
        }
        // When the two are neighbouring fractions, their midpoint is where the nearest one
        // changes, so an error of a few last bits would pick the wrong side.
        for (int i = 0; i < 20000; ++i) { // near the midpoint of two small fractions
            const double a = double(small(random)) / small(random);
            const double b = double(small(random)) / small(random);
            check(jitter((a + b) / 2.0), 1.0);
        }
        QVERIFY2(first_mismatch.isEmpty(), qPrintable(first_mismatch));
    }

    void label_box_placement_data()
    {
        QTest::addColumn<QRectF>("pixel_rect");
        QTest::addColumn<QRectF>("box");
        // The box is 100 by 15 and starts 15 right of the crop. Its top is 20 above the crop when
        // that much room exists, here 100 - 20 = 80, and otherwise 5 below the crop's top edge, as
        // in 19.5 + 5 = 24.5.
        QTest::newRow("room above") << QRectF(50, 100, 200, 100) << QRectF(65, 80, 100, 15);
        QTest::newRow("exactly 20 below the top stays above")
            << QRectF(50, 20, 200, 100) << QRectF(65, 0, 100, 15);
        QTest::newRow("less than 20 goes inside")
            << QRectF(50, 19.5, 200, 100) << QRectF(65, 24.5, 100, 15);
        QTest::newRow("whole picture") << QRectF(0, 0, 640, 360) << QRectF(15, 5, 100, 15);
    }
    void label_box_placement()
    {
        QFETCH(QRectF, pixel_rect);
        QFETCH(QRectF, box);
        QCOMPARE(ratio_label_box(pixel_rect), box);
    }
};

// The functions under test need no application object or event loop, so none is created.
QTEST_APPLESS_MAIN(CropRatioTest)
#include "tst_crop_ratio.moc"
