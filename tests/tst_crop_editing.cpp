// Editing the crop rectangle: handles, what a press starts, cursors, drag steps and their limits.
#include "core/crop_geometry.h"
#include "widgets/crop_overlay.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <random>

using OptionalRect = std::optional<QRectF>;
using OptionalRatio = std::optional<double>;
// The data tables keep each cell behind a Qt meta type, so the two optional types are registered
// here, at global scope, before addColumn and QFETCH use them.
Q_DECLARE_METATYPE(OptionalRect)
Q_DECLARE_METATYPE(OptionalRatio)

namespace {

// Builds the event on the stack and delivers it with sendEvent, which returns only after the
// widget has handled it, so the caller can check the widget's state on its next line. For a move,
// button is NoButton and the held ones go in buttons; for a release, buttons is what remains held.
void send_mouse(QWidget *widget,
                QEvent::Type type,
                QPointF pos,
                Qt::MouseButton button,
                Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// The borders have no tolerance: a right side of 1.0000000000000002 fails, so clamping has to land
// exactly on the border. The size test is strict, so a side of exactly MIN_CROP_SIZE fails too.
bool inside_picture(const QRectF &r)
{
    return r.left() >= 0 && r.top() >= 0 && r.right() <= 1 && r.bottom() <= 1
           && r.width() > MIN_CROP_SIZE && r.height() > MIN_CROP_SIZE;
}

// 17 significant digits tell any two doubles apart, so a failure message shows a tiny overshoot of
// 1 that a shorter format would print as plain 1.
QString describe(const QRectF &r)
{
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(r.x(), 0, 'g', 17)
        .arg(r.y(), 0, 'g', 17)
        .arg(r.width(), 0, 'g', 17)
        .arg(r.height(), 0, 'g', 17);
}

} // namespace

// Slots ending in _data fill a table, and Qt Test runs the slot of the same name once for each
// row. The early slots check the free functions with exact numbers; the last one drives a real
// CropOverlay with random events and checks rules instead of values.
class CropEditingTest : public QObject
{
    Q_OBJECT

private slots:
    void handles_sit_on_corners_and_edge_middles()
    {
        // The rectangle spans 100 to 300 across and 50 to 150 down. A 10 px square centred on a
        // point starts 5 px before it: the top-left one at (95, 45), the top middle one at (200 -
        // 5, 50 - 5) = (195, 45).
        const QList<CropHandle> handles = crop_handles(QRectF(100, 50, 200, 100), 10);
        // The order is part of the contract: corners come before edges, because where squares
        // overlap the press tests expect the corner to win. The random test also picks handles by
        // their index in a list of eight.
        const QList<QPair<QString, QRectF>> expected = {
            {QStringLiteral("tl"), QRectF(95, 45, 10, 10)},
            {QStringLiteral("tr"), QRectF(295, 45, 10, 10)},
            {QStringLiteral("bl"), QRectF(95, 145, 10, 10)},
            {QStringLiteral("br"), QRectF(295, 145, 10, 10)},
            {QStringLiteral("t"), QRectF(195, 45, 10, 10)},
            {QStringLiteral("b"), QRectF(195, 145, 10, 10)},
            {QStringLiteral("l"), QRectF(95, 95, 10, 10)},
            {QStringLiteral("r"), QRectF(295, 95, 10, 10)},
        };
        // A failed QCOMPARE leaves the function, so the loop below can't index past the end of a
        // shorter list.
        QCOMPARE(handles.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(handles.at(i).key, expected.at(i).first);
            // Comparing two QRectF values is approximate in Qt, so rounding in the last digits
            // doesn't fail the test.
            QCOMPARE(handles.at(i).square, expected.at(i).second);
        }
        // An odd side halves in floating point.
        QCOMPARE(crop_handles(QRectF(0, 0, 10, 10), 7).first().square, QRectF(-3.5, -3.5, 7, 7));
    }

    void press_mode_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<QString>("mode");
        // With handles of 10 px, the top-left square covers 95 to 105 across and 45 to 55 down,
        // its edges included. The rows probe just on and just past those limits.
        const QRectF big(100, 50, 200, 100);
        QTest::newRow("top-left corner") << big << QPointF(100, 50) << QStringLiteral("tl");
        QTest::newRow("handle reaches 5 px inside, beats inside")
            << big << QPointF(105, 55) << QStringLiteral("tl");
        QTest::newRow("just past the handle is inside")
            << big << QPointF(105.01, 55) << QStringLiteral("move");
        QTest::newRow("handle reaches 5 px outside")
            << big << QPointF(95, 45) << QStringLiteral("tl");
        // This point is 0.1 px left of the handle's square and also outside the rectangle, so no
        // drag starts and the mode is empty.
        QTest::newRow("beyond the handle outside") << big << QPointF(94.9, 50) << QString();
        QTest::newRow("top-right") << big << QPointF(302, 48) << QStringLiteral("tr");
        QTest::newRow("bottom-left") << big << QPointF(97, 154) << QStringLiteral("bl");
        QTest::newRow("bottom-right") << big << QPointF(300, 150) << QStringLiteral("br");
        QTest::newRow("top middle") << big << QPointF(200, 52) << QStringLiteral("t");
        QTest::newRow("bottom middle") << big << QPointF(196, 150) << QStringLiteral("b");
        QTest::newRow("left middle") << big << QPointF(98, 100) << QStringLiteral("l");
        QTest::newRow("right middle") << big << QPointF(303, 104) << QStringLiteral("r");
        // The top-left square ends at x = 105 and the top middle one begins at 195, so x = 150
        // meets only the border line, which belongs to the inside.
        QTest::newRow("on the border between handles counts as inside")
            << big << QPointF(150, 50) << QStringLiteral("move");
        QTest::newRow("just above the border") << big << QPointF(150, 49.9) << QString();
        QTest::newRow("far outside") << big << QPointF(10, 10) << QString();
        // At 16 px the squares collide: the top-left one ends at x = 105 while the top middle one,
        // centred on 108, already begins at 103. A press at x = 104 lies in both.
        const QRectF small(100, 50, 16, 16);
        QTest::newRow("overlap: corner before top edge")
            << small << QPointF(104, 50) << QStringLiteral("tl");
        // The left square covers y from 53 to 63 and the bottom-left one from 61 to 71, so y = 62
        // is in both.
        QTest::newRow("overlap: corner before left edge")
            << small << QPointF(100, 62) << QStringLiteral("bl");
        QTest::newRow("overlap: top-right before top edge")
            << small << QPointF(112, 54) << QStringLiteral("tr");
        // At x = 108 the top-left square has ended (105) and the top-right one has not begun
        // (111), which leaves the top edge alone.
        QTest::newRow("overlap: top edge where no corner reaches")
            << small << QPointF(108, 46) << QStringLiteral("t");
    }
    void press_mode()
    {
        // QFETCH looks the column up by this variable's name and type, so both must match the
        // addColumn calls.
        QFETCH(QRectF, rect);
        QFETCH(QPointF, pos);
        QFETCH(QString, mode);
        QCOMPARE(crop_press_mode(rect, 10, pos), mode);
    }

    // Opposite corners share a diagonal cursor, since they stretch the rectangle along the same
    // line. The shapes are held as int on both sides of the comparison.
    void hover_cursor_data()
    {
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<int>("shape");
        QTest::newRow("tl") << QPointF(100, 50) << int(Qt::SizeFDiagCursor);
        QTest::newRow("br") << QPointF(300, 150) << int(Qt::SizeFDiagCursor);
        QTest::newRow("tr") << QPointF(300, 50) << int(Qt::SizeBDiagCursor);
        QTest::newRow("bl") << QPointF(100, 150) << int(Qt::SizeBDiagCursor);
        QTest::newRow("t") << QPointF(200, 50) << int(Qt::SizeVerCursor);
        QTest::newRow("b") << QPointF(200, 150) << int(Qt::SizeVerCursor);
        QTest::newRow("l") << QPointF(100, 100) << int(Qt::SizeHorCursor);
        QTest::newRow("r") << QPointF(300, 100) << int(Qt::SizeHorCursor);
        QTest::newRow("inside") << QPointF(150, 80) << int(Qt::SizeAllCursor);
        QTest::newRow("outside") << QPointF(20, 20) << int(Qt::ArrowCursor);
    }
    void hover_cursor()
    {
        QFETCH(QPointF, pos);
        QFETCH(int, shape);
        QCOMPARE(int(crop_hover_cursor(QRectF(100, 50, 200, 100), 10, pos)), shape);
    }

    // A movement in pixels is divided by the overlay's size to give a share of the picture: 50 px
    // on the 200 px wide overlay is 0.25. An empty expected value means that the step is refused
    // and the caller keeps its old crop.
    void drag_step_data()
    {
        QTest::addColumn<QRectF>("crop");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QPointF>("movement"); // in overlay pixels
        QTest::addColumn<QSizeF>("overlay");
        QTest::addColumn<OptionalRatio>("aspect");
        QTest::addColumn<OptionalRect>("expected");
        const QRectF whole(0, 0, 1, 1);
        const QSizeF wide(200, 100);
        const QSizeF square(100, 100);
        const QString move = crop_move_mode();
        // Streamed cells must have the column's exact type, so an empty ratio is written as a
        // typed OptionalRatio and results are wrapped in OptionalRect.
        const OptionalRatio none;

        // The step is accepted with an unchanged rectangle, which differs from a refusal: the
        // caller still gets a value.
        QTest::newRow("whole picture is pushed back to where it was")
            << whole << move << QPointF(50, 20) << wide << none << OptionalRect(whole);
        QTest::newRow("move keeps the size")
            << QRectF(0.1, 0.1, 0.5, 0.5) << move << QPointF(20, -5) << wide << none
            << OptionalRect(QRectF(0.2, 0.05, 0.5, 0.5));
        // Left goes to 0.4 + 60/200 = 0.7, which puts the right side at 1.2, so the rectangle is
        // pushed back by 0.2 to 0.5. Top goes to 0.2 - 0.5 = -0.3 and is set to 0. The size stays
        // 0.5 by 0.5.
        QTest::newRow("move against the right and top borders stays there")
            << QRectF(0.4, 0.2, 0.5, 0.5) << move << QPointF(60, -50) << wide << none
            << OptionalRect(QRectF(0.5, 0, 0.5, 0.5));
        QTest::newRow("move: left border wins over right for an oversized rectangle")
            << QRectF(-0.1, 0, 1.2, 1) << move << QPointF(0, 0) << wide << none
            << OptionalRect(QRectF(-0.2, 0, 1.2, 1));
        // Left would be 0.2 - 0.5 = -0.3 and stops at 0. The right side stays at 0.7, so the width
        // grows to 0.7, and the 30 px of vertical movement don't count.
        QTest::newRow("left edge beyond the picture stops at 0")
            << QRectF(0.2, 0.2, 0.5, 0.5) << QStringLiteral("l") << QPointF(-100, 30) << wide
            << none << OptionalRect(QRectF(0, 0.2, 0.7, 0.5));
        QTest::newRow("bottom edge beyond the picture stops at 1")
            << QRectF(0.2, 0.2, 0.5, 0.5) << QStringLiteral("b") << QPointF(40, 90) << wide << none
            << OptionalRect(QRectF(0.2, 0.2, 0.5, 0.8));
        QTest::newRow("top edge moves only vertically")
            << QRectF(0.2, 0.2, 0.5, 0.5) << QStringLiteral("t") << QPointF(40, 10) << wide << none
            << OptionalRect(QRectF(0.2, 0.3, 0.5, 0.4));
        QTest::newRow("right edge moves only horizontally")
            << QRectF(0.2, 0.2, 0.5, 0.5) << QStringLiteral("r") << QPointF(-20, 40) << wide << none
            << OptionalRect(QRectF(0.2, 0.2, 0.4, 0.5));
        // Left would reach 0.99 and is held at 0.95. In doubles 1 - 0.95 comes out a trace above
        // 0.05, so this step passes where the next row, with a width of exactly 0.05, is refused.
        QTest::newRow("left edge is held 0.05 before the right one")
            << whole << QStringLiteral("l") << QPointF(198, 0) << wide << none
            << OptionalRect(QRectF(0.95, 0, 0.05, 1));
        QTest::newRow("right edge at exactly 0.05 from left 0 is refused")
            << whole << QStringLiteral("r") << QPointF(-198, 0) << wide << none << OptionalRect();
        QTest::newRow("top edge past the bottom is held 0.05 before it")
            << QRectF(0, 0.5, 1, 0.4) << QStringLiteral("t") << QPointF(0, 80) << square << none
            << OptionalRect(QRectF(0, 0.85, 1, 0.05));
        // Bottom goes from 0.9 to 0.05, so the top edge can retreat no further than 0. The height
        // left is 0.05, which is not enough.
        QTest::newRow("bottom edge pushes the top edge ahead, then is refused at 0.05")
            << QRectF(0, 0.1, 1, 0.8) << QStringLiteral("b") << QPointF(0, -85) << square << none
            << OptionalRect();

        // Width becomes 0.5 of 200 px = 100 px, and the ratio 2 gives a height of 50 px = 0.5 of
        // 100 px. Had the vertical movement counted, the height would be 0.3.
        QTest::newRow("corner keeps the ratio, vertical movement dropped")
            << whole << QStringLiteral("br") << QPointF(-100, -70) << wide << OptionalRatio(2.0)
            << OptionalRect(QRectF(0, 0, 0.5, 0.5));
        // Left moves to 0.35 with the right side fixed at 0.75, so the width is 0.4 = 80 px and
        // the height 40 px = 0.4. A bottom corner keeps the top, here 0.25.
        QTest::newRow("corner on a wide overlay keeps the ratio in pixels")
            << QRectF(0.25, 0.25, 0.5, 0.5) << QStringLiteral("bl") << QPointF(20, 0) << wide
            << OptionalRatio(2.0) << OptionalRect(QRectF(0.35, 0.25, 0.4, 0.4));
        QTest::newRow("top corner keeps the bottom")
            << QRectF(0.2, 0.4, 0.4, 0.4) << QStringLiteral("tr") << QPointF(10, 50) << square
            << OptionalRatio(1.0) << OptionalRect(QRectF(0.2, 0.3, 0.5, 0.5));
        // The width grows to 0.6 and the height with it. Measured up from the bottom at 0.5 the
        // top would be -0.1, so the rectangle slides down to 0 and its bottom ends at 0.6.
        QTest::newRow("top corner above the picture slides down")
            << QRectF(0.2, 0.1, 0.4, 0.4) << QStringLiteral("tl") << QPointF(-20, 0) << square
            << OptionalRatio(1.0) << OptionalRect(QRectF(0, 0, 0.6, 0.6));
        // A width of 0.9 at ratio 0.5 asks for a height of 1.8, more than the picture has. After
        // the slide to 0 the bottom is cut at 1, and the ratio is given up.
        QTest::newRow("slid down past the bottom is cut at 1")
            << QRectF(0.1, 0.3, 0.3, 0.6) << QStringLiteral("tr") << QPointF(60, 0) << square
            << OptionalRatio(0.5) << OptionalRect(QRectF(0.1, 0, 0.9, 1));
        // Left would be -0.3, so the width 0.9 yields the height 0.9, cut to 0.8 at the bottom
        // border. Only then is left set to 0 and the width reduced to 0.6, so the result is no
        // longer square.
        QTest::newRow("left border clamps the width after the height was derived")
            << QRectF(0.2, 0.2, 0.4, 0.4) << QStringLiteral("bl") << QPointF(-50, 0) << square
            << OptionalRatio(1.0) << OptionalRect(QRectF(0, 0.2, 0.6, 0.8));
        QTest::newRow("corner without a ratio moves freely")
            << whole << QStringLiteral("br") << QPointF(-100, -70) << wide << none
            << OptionalRect(QRectF(0, 0, 0.5, 0.3));
        // Gives the same result as the row above: a ratio of 0 counts as none, since a height
        // can't be derived by dividing by it.
        QTest::newRow("a ratio of 0 is not kept")
            << whole << QStringLiteral("br") << QPointF(-100, -70) << wide << OptionalRatio(0.0)
            << OptionalRect(QRectF(0, 0, 0.5, 0.3));
        QTest::newRow("corner dragged past its opposite corner is refused")
            << QRectF(0.2, 0.2, 0.4, 0.4) << QStringLiteral("br") << QPointF(-60, 0) << square
            << OptionalRatio(1.0) << OptionalRect();
    }
    void drag_step()
    {
        QFETCH(QRectF, crop);
        QFETCH(QString, mode);
        QFETCH(QPointF, movement);
        QFETCH(QSizeF, overlay);
        QFETCH(OptionalRatio, aspect);
        QFETCH(OptionalRect, expected);
        // The drag starts at an arbitrary point that isn't the origin, so a result that depended
        // on the position and not on the difference would show.
        const QPointF start(37, 21);
        const OptionalRect got
            = crop_drag_step(crop, mode, start, start + movement, overlay, aspect);
        // Must come before the values are compared: it leaves the function when only one side has
        // a value, so neither optional is read while empty.
        QCOMPARE(got.has_value(), expected.has_value());
        if (got)
            QCOMPARE(*got, *expected);
    }

    void refuses_steps_it_cannot_measure()
    {
        const QRectF crop(0.2, 0.2, 0.5, 0.5);
        // A side of 0 px can't turn pixels into a share of the picture, so the step is refused
        // whatever the mode. The third call has a measurable overlay but an empty mode.
        QVERIFY(!crop_drag_step(crop, crop_move_mode(), {0, 0}, {5, 5}, QSizeF(0, 100), {}));
        QVERIFY(!crop_drag_step(crop, QStringLiteral("br"), {0, 0}, {5, 5}, QSizeF(100, 0), 1.0));
        QVERIFY(!crop_drag_step(crop, QString(), {0, 0}, {5, 5}, QSizeF(100, 100), {}));
    }

    // Random press, move and release sequences with any button, starting from the whole picture,
    // through the overlay's own handlers.
    void random_editing_keeps_the_crop_valid_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("landscape") << QSize(640, 360);
        QTest::newRow("portrait") << QSize(270, 480);
        QTest::newRow("small") << QSize(90, 60);
    }
    void random_editing_keeps_the_crop_valid()
    {
        QFETCH(QSize, size);
        // The overlay is never shown; it only needs a size, as the events are sent to it directly.
        CropOverlay overlay;
        overlay.resize(size);
        const double w = size.width();
        const double h = size.height();
        // The fixed seed makes the same build repeat the same sequences, so a failure can be
        // reproduced.
        std::mt19937 random(4242);
        // Half of the 10 px handle to either side, so the press stays within the chosen handle's
        // square.
        std::uniform_real_distribution<double> jitter(-5.0, 5.0);
        std::uniform_real_distribution<double> anywhere_x(-0.3 * w, 1.3 * w);
        std::uniform_real_distribution<double> anywhere_y(-0.3 * h, 1.3 * h);
        std::uniform_real_distribution<double> step(-0.08, 0.08); // of the overlay's size
        // Of ten equally likely values, 0 to 7 pick a handle by index, 8 the middle of the crop
        // and 9 a point anywhere, up to 30% of the size beyond the overlay.
        std::uniform_int_distribution<int> pick(0, 9);
        std::uniform_int_distribution<int> count(1, 12);
        const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
        std::uniform_int_distribution<int> button_pick(0, 2);
        constexpr double eps = 1e-9;

        int corner_checks = 0;
        for (int sequence = 0; sequence < 2000; ++sequence) {
            // Only the start of a sequence resets the crop. The four presses within it build on
            // each other, which is how small and off-centre rectangles come about.
            overlay.set_rect(QRectF(0, 0, 1, 1));
            for (int press = 0; press < 4; ++press) {
                const QRectF pixel_rect = overlay.get_pixel_rect();
                const int target = pick(random);
                QPointF pos;
                if (target < 8) { // on a handle, anywhere in its square
                    pos = overlay._get_handles(pixel_rect).at(target).square.center()
                          + QPointF(jitter(random), jitter(random));
                } else if (target == 8) { // inside
                    pos = QPointF(pixel_rect.left() + pixel_rect.width() * 0.5 + jitter(random),
                                  pixel_rect.top() + pixel_rect.height() * 0.5 + jitter(random));
                } else {
                    pos = QPointF(anywhere_x(random), anywhere_y(random));
                }
                const Qt::MouseButton button = buttons[button_pick(random)];
                send_mouse(&overlay, QEvent::MouseButtonPress, pos, button, button);
                // Asks the overlay which drag began instead of trusting the target: on a small
                // crop the squares overlap, so another handle may have taken the press. If no drag
                // began, the moves that follow must still leave the crop valid.
                const bool corner = overlay.dragging && is_corner_key(overlay.drag_mode);
                const int moves = count(random);
                for (int m = 0; m < moves; ++m) {
                    // The moves with m = 3, 7 and 11 jump anywhere, to push hard against the
                    // borders; the others are small steps from the last position.
                    pos = (m % 4 == 3) ? QPointF(anywhere_x(random), anywhere_y(random))
                                       : pos + QPointF(step(random) * w, step(random) * h);
                    send_mouse(&overlay, QEvent::MouseMove, pos, Qt::NoButton, button);
                    const QRectF r = overlay.crop_rect;
                    QVERIFY2(inside_picture(r), qPrintable(describe(r)));
                    // At a border or at the minimum size, clamping may give up the ratio, as the
                    // rows cut at 1 show, so the ratio is checked only when the rectangle is clear
                    // of both.
                    const bool free = r.left() > eps && r.top() > eps && r.right() < 1 - eps
                                      && r.bottom() < 1 - eps && r.width() > MIN_CROP_SIZE + eps
                                      && r.height() > MIN_CROP_SIZE + eps;
                    if (corner && free) {
                        // The ratio is one of pixels, not of shares: a crop of 0.5 by 0.5 on
                        // 640x360 is 320 by 180 px, or 1.78.
                        const double ratio = (r.width() * w) / (r.height() * h);
                        QVERIFY2(qAbs(ratio / *overlay.aspect_ratio - 1.0) < 1e-9,
                                 qPrintable(describe(r)));
                        ++corner_checks;
                    }
                }
                send_mouse(&overlay, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
                QVERIFY(!overlay.dragging);
            }
        }
        // The sequences must really have exercised corner drags away from the borders.
        QVERIFY(corner_checks > 1000);
    }
};

// Supplies main with a QApplication, which the widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(CropEditingTest)
#include "tst_crop_editing.moc"
