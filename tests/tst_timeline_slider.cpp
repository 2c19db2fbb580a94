// The timeline bar: where a press seeks to, the real mouse handling, and what gets drawn where.
#include "core/timeline_math.h"
#include "widgets/modern_slider.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

using timeline_math::bar_geometry;
using timeline_math::click_seek_value;

namespace {

// A shown bar 500 pixels wide with the range 0..600.
struct ShownBar
{
    // Owned by value, so each test gets a fresh bar that goes away with the ShownBar at the end of
    // the test.
    ModernSlider slider{Qt::Horizontal};
    // The fixed size keeps pixel positions predictable. With 10 pixels of inset on each side, the
    // default bar has 480 usable pixels for 600 values: one pixel is 1.25 values, and one value is
    // 0.8 pixels.
    explicit ShownBar(int maximum = 600, int width = 500)
    {
        slider.setRange(0, maximum);
        slider.setFixedSize(width, 40);
        slider.show();
    }
    // show() only asks for the window, so tests check this before they send mouse events or grab
    // the picture. It returns false if the window does not appear within Qt's default timeout,
    // hence the QVERIFY around each call.
    bool exposed() { return QTest::qWaitForWindowExposed(&slider); }
};

} // namespace

// Tests the bar in three layers. The first checks the plain functions click_seek_value and
// bar_geometry with tables of numbers, without a widget. The second sends real mouse events to a
// shown ModernSlider and watches its signals and value. The third grabs the painted widget and
// compares single pixels with the positions that the geometry predicts. All three rest on the same
// mapping with a 10-pixel inset at each end, so a change to it shows up in several tests at once.
class TimelineSliderTest : public QObject
{
    Q_OBJECT

private slots:
    // The expected value is (x - 10) / (width - 20) * maximum, cut to a whole number and held
    // within 0..maximum. At x 489 that is 479 / 480 * 600 = 598.75, so 598; at x 10.79 it is
    // 0.9875, so 0. Without a range, or with no pixels left between the insets, there is nothing
    // to map and the result is empty.
    void seek_value_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value"); // -1: the press does not seek
        QTest::newRow("middle") << 250.0 << 500 << 600 << 300;
        QTest::newRow("left edge") << 0.0 << 500 << 600 << 0;
        QTest::newRow("at the left inset") << 10.0 << 500 << 600 << 0;
        QTest::newRow("just inside the left inset") << 11.0 << 500 << 600 << 1;
        QTest::newRow("truncated, not rounded") << 10.79 << 500 << 600 << 0;
        QTest::newRow("at the right inset") << 490.0 << 500 << 600 << 600;
        QTest::newRow("right of the inset") << 499.0 << 500 << 600 << 600;
        QTest::newRow("just inside the right inset") << 489.0 << 500 << 600 << 598;
        QTest::newRow("no range") << 250.0 << 500 << 0 << -1;
        QTest::newRow("20 pixels wide") << 10.0 << 20 << 600 << -1;
        QTest::newRow("narrower than the insets") << 5.0 << 8 << 600 << -1;
        // The narrowest bar that can seek: one usable pixel, and 0.5 of it is half of 600.
        QTest::newRow("21 pixels wide") << 10.5 << 21 << 600 << 300;
        QTest::newRow("long video") << 250.0 << 500 << 7200000 << 3600000;
    }
    void seek_value()
    {
        QFETCH(double, x);
        QFETCH(int, width);
        QFETCH(int, maximum);
        QFETCH(int, value);
        const auto result = click_seek_value(x, width, maximum);
        QCOMPARE(result.has_value(), value >= 0);
        // Rows expecting -1 get here with an empty result, which must not be dereferenced.
        if (result)
            QCOMPARE(*result, value);
    }

    // A value stands at 10 + value * 480 / 600, so 300 lands at 250 and 600 at 490. The groove is
    // 10 pixels high and centred: (40 - 10) / 2 is 15, and for height 41 the 15.5 is cut to 15.
    // The maximum is 600 in all rows, passed directly by the test.
    void geometry_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("range_width");
        QTest::addColumn<int>("playhead");
        QTest::newRow("whole range, playhead at 0")
            << 500 << 40 << qint64(0) << qint64(600) << 0 << 10 << 15 << 480 << 10;
        QTest::newRow("playhead at the maximum stands at W - 10")
            << 500 << 40 << qint64(0) << qint64(600) << 600 << 10 << 15 << 480 << 490;
        QTest::newRow("empty range has no width")
            << 500 << 40 << qint64(300) << qint64(300) << 300 << 250 << 15 << 0 << 250;
        // 10.8 .. 11.6: the truncated difference is 0, the difference of truncated ends 1.
        QTest::newRow("width is the truncated difference")
            << 500 << 40 << qint64(1) << qint64(2) << 0 << 10 << 15 << 0 << 10;
        QTest::newRow("odd height rounds the groove top down")
            << 500 << 41 << qint64(0) << qint64(600) << 0 << 10 << 15 << 480 << 10;
    }
    // QTEST compares a result with the named column of the current row. The groove height and the
    // 6 pixels on either side of the playhead do not depend on the row, so they are compared with
    // constants.
    void geometry()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(int, value);
        const auto g = bar_geometry(width, height, start, end, value, 600);
        QTEST(g.range_left, "left");
        QTEST(g.range_top, "top");
        QTEST(g.range_width, "range_width");
        QCOMPARE(g.range_height, 10);
        QTEST(g.playhead_x, "playhead");
        QCOMPARE(g.triangle_left, g.playhead_x - 6);
        QCOMPARE(g.triangle_right, g.playhead_x + 6);
    }

    // Widget-level counterpart of the seek_value rows: x 130 is 120 / 480 * 600 = 150, and presses
    // outside the insets go to the nearer end.
    void left_click_seeks_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("value");
        QTest::newRow("middle") << 250 << 300;
        QTest::newRow("left end") << 2 << 0;
        QTest::newRow("at the left inset") << 10 << 0;
        QTest::newRow("quarter") << 130 << 150;
        QTest::newRow("at the right inset") << 490 << 600;
        QTest::newRow("right end") << 498 << 600;
    }
    void left_click_seeks()
    {
        QFETCH(int, x);
        QFETCH(int, value);
        ShownBar bar;
        QVERIFY(bar.exposed());
        // Both signals write into one list, because two separate spies would count them without
        // telling which came first.
        QStringList order;
        connect(&bar.slider, &QSlider::sliderMoved, &bar.slider, [&](int v) {
            order << QStringLiteral("moved %1").arg(v);
        });
        connect(&bar.slider, &QSlider::sliderPressed, &bar.slider, [&] {
            order << QStringLiteral("pressed");
        });

        QTest::mousePress(&bar.slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, 20));
        // Guards the two at() calls below, which need an existing index. It is a lower bound, so
        // further reports after the first two are allowed.
        QVERIFY(order.size() >= 2);
        QCOMPARE(order.at(0), QStringLiteral("moved %1").arg(value));
        QCOMPARE(order.at(1), QStringLiteral("pressed"));
        QTest::mouseRelease(&bar.slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, 20));
        // The value is read after the release, so neither the standard press handling nor the
        // release may shift it away from the clicked spot.
        QCOMPARE(bar.slider.value(), value);
    }

    // A press must both jump to the pointer and leave the slider in a normal drag. That works only
    // if the handle is already at the new value, 300 for x 250, when the standard handling looks
    // for it.
    void drag_after_press_follows_pointer()
    {
        ShownBar bar;
        QVERIFY(bar.exposed());
        QSignalSpy moved(&bar.slider, &QSlider::sliderMoved);
        QTest::mousePress(&bar.slider, Qt::LeftButton, Qt::NoModifier, QPoint(250, 20));
        // The standard handling grabbed the handle that now lies under the pointer.
        QVERIFY(bar.slider.isSliderDown());
        QTest::mouseMove(&bar.slider, QPoint(400, 20));
        // One report comes from the press and at least one more from the move. Only a value above
        // 300 is required, because during the drag the standard handling does the mapping, with
        // its own handle metrics.
        QVERIFY(moved.size() >= 2);
        QVERIFY(moved.last().at(0).toInt() > 300);
        QTest::mouseRelease(&bar.slider, Qt::LeftButton, Qt::NoModifier, QPoint(400, 20));
        QVERIFY(!bar.slider.isSliderDown());
    }

    void presses_that_do_not_seek_data()
    {
        // The button travels as an int and is cast back to Qt::MouseButton for the event.
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("width");
        QTest::newRow("right button") << int(Qt::RightButton) << 600 << 500;
        QTest::newRow("no range yet") << int(Qt::LeftButton) << 0 << 500;
        QTest::newRow("20 pixels wide") << int(Qt::LeftButton) << 600 << 20;
    }
    void presses_that_do_not_seek()
    {
        QFETCH(int, button);
        QFETCH(int, maximum);
        QFETCH(int, width);
        ShownBar bar(maximum, width);
        QVERIFY(bar.exposed());
        // Starts a third of the way in while the press lands at three quarters. On the 500-pixel
        // bar that is 200 against x 375, which would seek to 456, so an unwanted seek could not go
        // unnoticed. With maximum 0 the value cannot differ, and the signal counts carry the
        // check.
        bar.slider.setValue(maximum / 3);
        const int before = bar.slider.value();
        QSignalSpy moved(&bar.slider, &QSlider::sliderMoved);
        QSignalSpy pressed(&bar.slider, &QSlider::sliderPressed);
        QTest::mousePress(
            &bar.slider, Qt::MouseButton(button), Qt::NoModifier, QPoint(width * 3 / 4, 20));
        QCOMPARE(moved.size(), 0);
        // Only the standard handling saw it; on a 20-pixel bar that may grab the handle.
        if (width > 20)
            QCOMPARE(pressed.size(), 0);
        QTest::mouseRelease(
            &bar.slider, Qt::MouseButton(button), Qt::NoModifier, QPoint(width * 3 / 4, 20));
        if (width > 20)
            QCOMPARE(bar.slider.value(), before);
    }

    // Marker 120 is painted at 10 + 96 = 106 and marker 360 at 10 + 288 = 298. The playhead value
    // 480 lies beyond the end marker, so its white line at 394 does not cover the coloured range.
    void paints_range_and_playhead()
    {
        ShownBar bar;
        QVERIFY(bar.exposed());
        bar.slider.set_range_markers(120, 360); // x 106 .. 298
        bar.slider.setValue(480);               // x 394
        // Pixels are addressed in widget coordinates, which match the image at a device pixel
        // ratio of 1.
        const QImage image = bar.slider.grab().toImage();
        const int mid = 20; // groove rows 15..24
        QCOMPARE(QColor(image.pixel(200, mid)), QColor(QStringLiteral("#ff4757")));
        // 107 and 297 lie just inside the two ends of the range; 300 and 100 lie just outside and
        // must show another colour.
        QCOMPARE(QColor(image.pixel(107, mid)), QColor(QStringLiteral("#ff4757")));
        QCOMPARE(QColor(image.pixel(297, mid)), QColor(QStringLiteral("#ff4757")));
        QVERIFY(QColor(image.pixel(300, mid)) != QColor(QStringLiteral("#ff4757")));
        QVERIFY(QColor(image.pixel(100, mid)) != QColor(QStringLiteral("#ff4757")));
        // Playhead line over the whole height and its triangle at the top.
        QCOMPARE(QColor(image.pixel(394, 30)), QColor(Qt::white));
        QCOMPARE(QColor(image.pixel(394, 38)), QColor(Qt::white));
        // x 398 is 4 pixels right of the line, within the triangle's reach of 6. It is white near
        // the top edge but not at row 30, which shows that the triangle has ended there and only
        // the line goes on.
        QCOMPARE(QColor(image.pixel(398, 1)), QColor(Qt::white));
        QVERIFY(QColor(image.pixel(398, 30)) != QColor(Qt::white));
    }

    // Equal markers give a range of zero width, and not even a one-pixel sliver may appear. The
    // loop scans the whole groove row of the 500-pixel bar and names the first offending column in
    // the failure message.
    void empty_range_draws_no_bar()
    {
        ShownBar bar;
        QVERIFY(bar.exposed());
        bar.slider.set_range_markers(300, 300);
        const QImage image = bar.slider.grab().toImage();
        for (int x = 0; x < 500; ++x)
            QVERIFY2(QColor(image.pixel(x, 20)) != QColor(QStringLiteral("#ff4757")),
                     qPrintable(QString::number(x)));
    }
};

// Unlike the appless variant, this creates the application object that widgets, windows and
// simulated mouse events need.
QTEST_MAIN(TimelineSliderTest)
#include "tst_timeline_slider.moc"
