// The drawn white icons: shapes at the right pixels, transparent elsewhere and for unknown names.
#include "widgets/white_icon.h"
#include "window/video_cut_app.h"

#include <QImage>
#include <QTest>
#include <QtMath>

namespace {

// Checks icons by reading single pixels of the 64 by 64 picture each is drawn into. The helpers
// turn a name into an image, sample its alpha by distance and angle, or scan it for visible
// pixels. They return values rather than testing them, so a failed QCOMPARE ends the test slot
// itself. The slots first test what the drawn shapes have in common, then the geometry of each
// kind, and last the route through VideoCutApp, which must give the same pixels and accept unknown
// names.
QImage drawn(const QString &shape)
{
    // ARGB32 keeps colour apart from alpha, so a covered pixel compares directly with qRgba values
    // and two images compare in one format.
    return draw_white_icon(shape).toImage().convertToFormat(QImage::Format_ARGB32);
}

int alpha_at(const QImage &image, double distance, double degrees_from_up)
{
    // Pixel whose centre lies at that distance and angle (clockwise from straight up) from (32,
    // 32).
    const double rad = qDegreesToRadians(degrees_from_up);
    // Rounding down picks the pixel that contains the point. Distance 10 at 90 degrees gives x =
    // 42, y = 32. Distances must stay below 32, or the point can leave the image.
    const int x = qFloor(32 + distance * std::sin(rad));
    // Subtracted because image rows count downwards: distance 10 at 0 degrees is row 22.
    const int y = qFloor(32 - distance * std::cos(rad));
    return qAlpha(image.pixel(x, y));
}

// Colour is ignored and the first visible pixel ends the scan. An image without pixels would pass
// too, so the caller compares the size first.
bool fully_transparent(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

} // namespace

class IconsTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row names a point well inside a solid part, since an antialiased edge pixel would not
    // be fully opaque. The prev and next points mirror each other: columns 13 and 50 add up to 63.
    void every_icon_is_white_on_transparent_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QPoint>("inside");
        QTest::newRow("prev bar") << QStringLiteral("prev") << QPoint(13, 30);
        QTest::newRow("prev triangle") << QStringLiteral("prev") << QPoint(50, 32);
        QTest::newRow("next bar") << QStringLiteral("next") << QPoint(50, 30);
        QTest::newRow("next triangle") << QStringLiteral("next") << QPoint(13, 32);
        // Below the centre, as the gear's middle is a hole: about 14 from (32, 32), within the
        // ring.
        QTest::newRow("settings body") << QStringLiteral("settings") << QPoint(32, 46);
        QTest::newRow("volume_high speaker") << QStringLiteral("volume_high") << QPoint(30, 32);
        QTest::newRow("volume_high arc") << QStringLiteral("volume_high") << QPoint(53, 32);
        QTest::newRow("volume_mute speaker") << QStringLiteral("volume_mute") << QPoint(30, 32);
        QTest::newRow("volume_mute cross") << QStringLiteral("volume_mute") << QPoint(54, 32);
    }
    void every_icon_is_white_on_transparent()
    {
        QFETCH(QString, shape);
        QFETCH(QPoint, inside);
        const QImage image = drawn(shape);
        QCOMPARE(image.size(), QSize(64, 64));
        QCOMPARE(image.pixel(inside), qRgba(255, 255, 255, 255));
        for (const QPoint corner : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 63), QPoint(63, 63)})
            QCOMPARE(qAlpha(image.pixel(corner)), 0);
        // Whatever is drawn is white; antialiasing only varies the coverage.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const QRgb p = image.pixel(x, y);
                if (qAlpha(p) == 255)
                    QCOMPARE(p, qRgba(255, 255, 255, 255));
            }
    }

    void step_icons_have_bar_and_gap()
    {
        const QImage prev = drawn(QStringLiteral("prev"));
        QCOMPARE(qAlpha(prev.pixel(20, 32)), 0); // between bar (10..18) and triangle tip (22)
        QCOMPARE(qAlpha(prev.pixel(13, 10)), 0); // above the bar
        const QImage next = drawn(QStringLiteral("next"));
        // The mirrored gap: a tip at 22 and a bar from 18 become 42 and 46, with column 44 between
        // them.
        QCOMPARE(qAlpha(next.pixel(44, 32)), 0);
        QCOMPARE(qAlpha(next.pixel(50, 54)), 0); // below the bar
    }

    void gear_has_hole_ring_and_teeth()
    {
        const QImage gear = drawn(QStringLiteral("settings"));
        // Sixteen steps of 22.5 degrees go once round, through both the teeth and the spaces
        // between them, so hole and ring must be unbroken in either direction.
        for (int step = 0; step < 16; ++step) {
            const double angle = step * 22.5;
            QCOMPARE(alpha_at(gear, 0.5, angle), 0);
            QCOMPARE(alpha_at(gear, 6.5, angle), 0);
            QCOMPARE(alpha_at(gear, 10, angle), 255);
            QCOMPARE(alpha_at(gear, 16.5, angle), 255);
        }
        for (int tooth = 0; tooth < 8; ++tooth) {
            const double angle = tooth * 45.0;
            QCOMPARE(alpha_at(gear, 21, angle), 255);
            QCOMPARE(alpha_at(gear, 24.5, angle), 255);
            // Beyond the outer edge at 26, so the teeth must have ended.
            QCOMPARE(alpha_at(gear, 28, angle), 0);
            // Between two teeth the body ends at radius 18.
            QCOMPARE(alpha_at(gear, 22, angle + 22.5), 0);
        }
        // Straight up and left the outer edge lies exactly on a pixel border at radius 26.
        QCOMPARE(qAlpha(gear.pixel(32, 6)), 255);
        QCOMPARE(qAlpha(gear.pixel(32, 5)), 0);
        QCOMPARE(qAlpha(gear.pixel(6, 31)), 255);
        QCOMPARE(qAlpha(gear.pixel(5, 31)), 0);
    }

    void volume_icons_share_the_speaker()
    {
        const QImage high = drawn(QStringLiteral("volume_high"));
        const QImage mute = drawn(QStringLiteral("volume_mute"));
        // Without this, two identical icons would pass the comparison of the left part.
        bool differ_right = false;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                if (x <= 40)
                    QVERIFY2(high.pixel(x, y) == mute.pixel(x, y),
                             qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                else if (high.pixel(x, y) != mute.pixel(x, y))
                    differ_right = true;
            }
        QVERIFY(differ_right);
        QCOMPARE(qAlpha(high.pixel(42, 32)), 0); // the arc's centre is left empty
        // Near the cross's upper-left end, inside the arc.
        QVERIFY(qAlpha(mute.pixel(49, 25)) > 200);
        // The same pixel is nearly empty here, so it tells the cross from the arc.
        QVERIFY(qAlpha(high.pixel(49, 25)) < 50);
        QVERIFY(qAlpha(high.pixel(53, 32)) > 200); // on the arc
    }

    // Names must match exactly, including case and blanks.
    void other_names_give_a_transparent_icon_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::newRow("unknown") << QStringLiteral("play");
        QTest::newRow("other letter case") << QStringLiteral("Settings");
        QTest::newRow("upper case") << QStringLiteral("PREV");
        QTest::newRow("empty") << QString();
        QTest::newRow("trailing blank") << QStringLiteral("next ");
    }
    void other_names_give_a_transparent_icon()
    {
        QFETCH(QString, shape);
        const QIcon icon = VideoCutApp::create_white_icon(shape);
        // An unknown name still yields a usable icon holding a 64 by 64 picture, not a null one.
        QVERIFY(!icon.isNull());
        QVERIFY(icon.availableSizes().contains(QSize(64, 64)));
        const QImage image = icon.pixmap(QSize(64, 64)).toImage();
        QCOMPARE(image.size(), QSize(64, 64));
        QVERIFY(image.hasAlphaChannel());
        QVERIFY(fully_transparent(image.convertToFormat(QImage::Format_ARGB32)));
    }

    void window_icon_is_the_drawn_pixmap()
    {
        const QImage via_window = VideoCutApp::create_white_icon(QStringLiteral("settings"))
                                      .pixmap(QSize(64, 64))
                                      .toImage()
                                      .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(via_window, drawn(QStringLiteral("settings")));
    }
};

// QPixmap and QIcon need a GUI application object, which this macro creates before running the
// slots.
QTEST_MAIN(IconsTest)
#include "tst_icons.moc"
