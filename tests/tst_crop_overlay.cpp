// The crop overlay as a widget: mouse editing with real events, its place over the letterboxed
// picture, and what it paints.
#include "widgets/crop_overlay.h"
#include "widgets/video_container.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// Counts the presses that reach it, to show which ones the overlay keeps.
class PressRecorder final : public QWidget
{
public:
    using QWidget::QWidget;
    // Public so that the tests can read it; a new host starts again at 0.
    int presses = 0;

protected:
    // Qt hands a mouse press that a child ignores on to its parent. As the overlay's parent, this
    // widget therefore counts the presses which the overlay lets through.
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        event->accept();
    }
};

// A move with buttons held, sent straight to the overlay.
void drag_to(QWidget *widget, QPointF pos, Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent event(
        QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, buttons, Qt::NoModifier);
    // Delivered at once and without the window system, so positions outside the widget, such as x
    // = -30, arrive unchanged.
    QCoreApplication::sendEvent(widget, &event);
}

// A move with no button held: the hover path of mouse tracking.
void hover_to(QWidget *widget, QPointF pos)
{
    drag_to(widget, pos, Qt::NoButton);
}

// The limit itself passes. Callers give the tolerance in pixels or in colour levels.
bool near(double a, double b, double tolerance)
{
    return std::abs(a - b) <= tolerance;
}

// Pixels in the area that the yellow text or yellow shapes make up over a grey background.
int yellowish_pixels(const QImage &image, const QRect &area)
{
    // Counts by colour, so the result doesn't depend on the shape of the letters, and QRect's
    // inclusive bottom and right explain the <= in the loops.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Pure yellow has a red-blue gap of 255 and grey has 0. An antialiased pixel half
            // covered over grey 128 is about (191, 191, 64), a gap of 127, and still counts;
            // fainter ones don't.
            if (c.red() - c.blue() > 120 && std::abs(c.red() - c.green()) < 20)
                ++count;
        }
    }
    return count;
}

} // namespace

// Most tests share a host and an overlay of 400x200 px that init makes anew, so no crop, ratio or
// drag carries over between them. Tests of painting use their own unshown overlays and render them
// into an image.
class CropOverlayTest : public QObject
{
    Q_OBJECT

    PressRecorder *host = nullptr;
    // Owned by host as its child; deleting host deletes it.
    CropOverlay *overlay = nullptr;

private slots:
    // Runs before each test function and each data row. At 400x200 px, 4 px across or 2 px down is
    // 0.01 of the picture, and the whole picture has the ratio 2.
    void init()
    {
        host = new PressRecorder;
        host->resize(500, 300);
        overlay = new CropOverlay(host);
        overlay->setGeometry(50, 50, 400, 200);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host));
        overlay->show();
    }
    void cleanup()
    {
        // Takes the overlay along, so the pointer below is only cleared. Qt Test calls cleanup
        // after a failed test as well.
        delete host;
        host = nullptr;
        overlay = nullptr;
    }

    void starts_as_a_transparent_whole_picture_editor()
    {
        CropOverlay fresh;
        QCOMPARE(fresh.crop_rect, QRectF(0, 0, 1, 1));
        QVERIFY(!fresh.dragging);
        QVERIFY(fresh.drag_mode.isEmpty());
        QCOMPARE(fresh.last_pos, QPointF(0, 0));
        QCOMPARE(fresh.handle_size, 10);
        // Not zero: until a video's resolution is known, the size still has sides that can be
        // divided by.
        QCOMPARE(fresh.native_res, QSize(1, 1));
        QCOMPARE(fresh.border_pen.color(), QColor(0xff, 0xff, 0x00));
        QCOMPARE(fresh.border_pen.widthF(), 2.0);
        QCOMPARE(fresh.handle_brush.color(), QColor(0xff, 0xff, 0x00));
        QCOMPARE(fresh.handle_brush.style(), Qt::SolidPattern);
        // An alpha of 150 darkens what lies below without hiding it; the painting test derives its
        // dimmed grey from this value.
        QCOMPARE(fresh.dim_brush.color(), QColor(0, 0, 0, 150));
        QCOMPARE(fresh.dim_brush.style(), Qt::SolidPattern);
        QVERIFY(!fresh.aspect_ratio.has_value());
        // Without tracking, Qt sends moves only while a button is held, and the cursor could not
        // change on hover.
        QVERIFY(fresh.hasMouseTracking());
        QVERIFY(fresh.testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(fresh.testAttribute(Qt::WA_NoSystemBackground));
        QVERIFY(!fresh.autoFillBackground());
        QVERIFY(fresh.acceptDrops());
    }

    void corner_drag_keeps_the_pressed_ratio()
    {
        // The last pixel of the overlay lies within the bottom-right square, which spans 395 to
        // 405 across and 195 to 205 down.
        QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(399, 199));
        QVERIFY(overlay->dragging);
        QCOMPARE(overlay->drag_mode, QStringLiteral("br"));
        // Captured by the press from the crop in pixels: 400 / 200.
        QCOMPARE(*overlay->aspect_ratio, 2.0);
        drag_to(overlay, QPointF(199, 150)); // 200 px left, 49 px up: only the width counts
        QCOMPARE(overlay->crop_rect, QRectF(0, 0, 0.5, 0.5));
        QCOMPARE(overlay->get_pixel_rect(), QRectF(0, 0, 200, 100));
        // Measured from the previous move, not from the press: 100 px more to the left takes
        // another 0.25 of the width. The 100 px left at ratio 2 give a height of 50 px, again
        // 0.25.
        drag_to(overlay, QPointF(99, 10));
        QCOMPARE(overlay->crop_rect, QRectF(0, 0, 0.25, 0.25));
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(99, 10));
        // A release ends the drag and keeps what the drag used.
        QVERIFY(!overlay->dragging);
        // The mode and ratio outlive the drag, so only the dragging flag tells whether one is
        // running.
        QCOMPARE(overlay->drag_mode, QStringLiteral("br"));
        QCOMPARE(*overlay->aspect_ratio, 2.0);
        QCOMPARE(overlay->last_pos, QPointF(99, 10));
        // The overlay's own height rule uses its size and the captured ratio.
        QRectF r(0, 0.2, 0.5, 0.1);
        // A width of 0.5 is 200 px, so the ratio 2 asks for 100 px = 0.5 in height. A bottom
        // corner keeps the top at 0.2, whatever height came in.
        overlay->_fix_aspect(r, QStringLiteral("bl"));
        QCOMPARE(r, QRectF(0, 0.2, 0.5, 0.5));
        r = QRectF(0, 0.2, 0.5, 0.7);
        // A top corner keeps the bottom at 0.2 + 0.7 = 0.9, so the top moves to 0.9 - 0.5 = 0.4.
        overlay->_fix_aspect(r, QStringLiteral("tr"));
        QCOMPARE(r, QRectF(0, 0.4, 0.5, 0.5));
        // Moves after the release only hover.
        hover_to(overlay, QPointF(300, 150));
        QCOMPARE(overlay->crop_rect, QRectF(0, 0, 0.25, 0.25));
    }

    void edge_against_the_border_follows_back_at_once()
    {
        overlay->set_rect(QRectF(0.25, 0.25, 0.5, 0.5)); // pixels (100, 50, 200, 100)
        QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(100, 100));
        QCOMPARE(overlay->drag_mode, QStringLiteral("l"));
        // An edge drag changes one side only, so there is no ratio to keep.
        QVERIFY(!overlay->aspect_ratio.has_value());
        // 80 px to the left is 80/400 = 0.2, so left goes from 0.25 to 0.05 while the right side
        // stays at 0.75.
        drag_to(overlay, QPointF(20, 100));
        QCOMPARE(overlay->crop_rect, QRectF(0.05, 0.25, 0.7, 0.5));
        drag_to(overlay, QPointF(-30, 100)); // beyond the picture: held at 0, excess dropped
        QCOMPARE(overlay->crop_rect, QRectF(0, 0.25, 0.75, 0.5));
        // The pointer's real position is stored although the edge stopped at 0. The next step
        // relies on this: from -30 to -10 is 20 px = 0.05 to the right. If the excess were
        // remembered, the edge would still be stuck at 0.
        QCOMPARE(overlay->last_pos, QPointF(-30, 100));
        drag_to(overlay, QPointF(-10, 100)); // the pointer turns: the edge follows at once
        QCOMPARE(overlay->crop_rect, QRectF(0.05, 0.25, 0.7, 0.5));
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(0, 100));
    }

    void refused_step_carries_the_movement_over()
    {
        QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(399, 100));
        QCOMPARE(overlay->drag_mode, QStringLiteral("r"));
        // 380 of 400 px is 0.95, and 1 - 0.95 in doubles is slightly more than 0.05, so this step
        // is just accepted.
        drag_to(overlay, QPointF(19, 100)); // right edge just above 0.05 from the left
        QVERIFY(overlay->crop_rect.width() > 0.05);
        QCOMPARE(overlay->last_pos, QPointF(19, 100));
        const QRectF kept = overlay->crop_rect;
        drag_to(overlay, QPointF(10, 100)); // would leave exactly 0.05: refused
        QCOMPARE(overlay->crop_rect, kept);
        // Unlike a step stopped at a border, a refused one doesn't update the last position.
        QCOMPARE(overlay->last_pos, QPointF(19, 100));
        // From 19 to 59 is 40 px = 0.1. Had the refused step counted, the distance would be 49 px
        // and the edge would run ahead of the pointer.
        drag_to(overlay, QPointF(59, 100)); // measured from the last accepted position
        QCOMPARE(overlay->crop_rect.right(), kept.right() + 0.1);
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(59, 100));
    }

    void whole_picture_move_stays_put()
    {
        QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(200, 100));
        QVERIFY(overlay->dragging);
        QCOMPARE(overlay->drag_mode, QStringLiteral("move"));
        // Would shift the rectangle by 0.15 both ways, but a crop that fills the picture has no
        // room to move.
        drag_to(overlay, QPointF(260, 130));
        QCOMPARE(overlay->crop_rect, QRectF(0, 0, 1, 1));
        QCOMPARE(overlay->last_pos, QPointF(260, 130)); // pushed back, but accepted
        drag_to(overlay, QPointF(100, 20));
        QCOMPARE(overlay->crop_rect, QRectF(0, 0, 1, 1));
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(100, 20));
        QVERIFY(!overlay->dragging);
    }

    void handle_wins_over_the_inside()
    {
        overlay->set_rect(QRectF(0.25, 0.25, 0.5, 0.5)); // pixels (100, 50, 200, 100)
        // A value no press here would produce, so the 2.0 below proves that the press captured the
        // ratio anew from 200x100 px.
        overlay->aspect_ratio = 7.0;
        QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(105, 55));
        QCOMPARE(overlay->drag_mode, QStringLiteral("tl"));
        QCOMPARE(*overlay->aspect_ratio, 2.0);
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(105, 55));
        // One pixel past the corner's square, which ends at (105, 55), so the same area now counts
        // as inside.
        QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(106, 56));
        QCOMPARE(overlay->drag_mode, QStringLiteral("move"));
        QCOMPARE(*overlay->aspect_ratio, 2.0); // a move leaves the ratio alone
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(106, 56));
        // In a rectangle of 16 px the squares overlap and the corner comes first.
        overlay->set_rect(QRectF(0.25, 0.25, 0.04, 0.08)); // pixels (100, 50, 16, 16)
        QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(104, 50));
        QCOMPARE(overlay->drag_mode, QStringLiteral("tl"));
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(104, 50));
        // Within the bottom square (103 to 113 across, 61 to 71 down) and between the corner
        // squares, which end at 105 and begin again at 111. The point is also inside the crop, yet
        // the handle wins.
        QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(108, 62));
        QCOMPARE(overlay->drag_mode, QStringLiteral("b"));
        // Pressing an edge clears the ratio that the corner press before it had set.
        QVERIFY(!overlay->aspect_ratio.has_value());
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(108, 62));
    }

    void hover_cursors_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("shape");
        // Crop at pixels (100, 50, 200, 100).
        QTest::newRow("top-left") << QPoint(102, 52) << int(Qt::SizeFDiagCursor);
        QTest::newRow("bottom-right") << QPoint(298, 148) << int(Qt::SizeFDiagCursor);
        QTest::newRow("top-right") << QPoint(303, 47) << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom-left") << QPoint(97, 153) << int(Qt::SizeBDiagCursor);
        // Above the crop's top edge at y = 50 but still within the handle, whose square reaches up
        // to 45.
        QTest::newRow("top") << QPoint(200, 46) << int(Qt::SizeVerCursor);
        QTest::newRow("bottom") << QPoint(204, 150) << int(Qt::SizeVerCursor);
        QTest::newRow("left") << QPoint(100, 104) << int(Qt::SizeHorCursor);
        // Exactly on the outer side of the square, which counts as part of it.
        QTest::newRow("right") << QPoint(305, 100) << int(Qt::SizeHorCursor);
        QTest::newRow("inside") << QPoint(150, 120) << int(Qt::SizeAllCursor);
        QTest::newRow("outside") << QPoint(30, 20) << int(Qt::ArrowCursor);
    }
    void hover_cursors()
    {
        QFETCH(QPoint, pos);
        QFETCH(int, shape);
        overlay->set_rect(QRectF(0.25, 0.25, 0.5, 0.5));
        // Starts from a cursor that no row expects, so the row for the plain arrow also proves
        // that the hover set it.
        overlay->setCursor(Qt::WaitCursor);
        hover_to(overlay, pos);
        QCOMPARE(int(overlay->cursor().shape()), shape);
    }

    void cursor_keeps_its_shape_during_a_drag()
    {
        overlay->set_rect(QRectF(0.25, 0.25, 0.5, 0.5));
        // The hover gives the cursor its shape; the press and the drag below are then expected to
        // leave it alone.
        hover_to(overlay, QPointF(300, 150));
        QCOMPARE(overlay->cursor().shape(), Qt::SizeFDiagCursor);
        QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(300, 150));
        drag_to(overlay, QPointF(20, 20)); // over the outside, far from any handle
        QCOMPARE(overlay->cursor().shape(), Qt::SizeFDiagCursor);
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(20, 20));
        // A release doesn't pick the cursor again, even though the pointer is now outside the
        // crop.
        QCOMPARE(overlay->cursor().shape(), Qt::SizeFDiagCursor);
    }

    void right_button_moves_like_the_left()
    {
        overlay->set_rect(QRectF(0.25, 0.25, 0.5, 0.5));
        QTest::mousePress(overlay, Qt::RightButton, {}, QPoint(200, 100));
        QVERIFY(overlay->dragging);
        QCOMPARE(overlay->drag_mode, QStringLiteral("move"));
        // 40 of 400 px and 20 of 200 px are both 0.1, so the crop moves from 0.25 to 0.35 each
        // way.
        drag_to(overlay, QPointF(240, 120), Qt::RightButton);
        QCOMPARE(overlay->crop_rect, QRectF(0.35, 0.35, 0.5, 0.5));
        QTest::mouseRelease(overlay, Qt::RightButton, {}, QPoint(240, 120));
        QVERIFY(!overlay->dragging);
    }

    void presses_stay_with_the_overlay()
    {
        overlay->set_rect(QRectF(0.25, 0.25, 0.5, 0.5));
        // Starts no drag, but the overlay must still accept the press, or Qt would pass it to the
        // host and the count below would not be 0.
        QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(20, 20)); // outside the crop
        QVERIFY(!overlay->dragging);
        QCOMPARE(overlay->crop_rect, QRectF(0.25, 0.25, 0.5, 0.5));
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(200, 100)); // inside
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(200, 100));
        QCOMPARE(host->presses, 0);
        // The control: it shows that the recorder does count, so the 0 above means something.
        QTest::mousePress(host, Qt::LeftButton, {}, QPoint(10, 10)); // beside the overlay
        QCOMPARE(host->presses, 1);
    }

    void second_button_restarts_or_continues_the_drag()
    {
        overlay->set_rect(QRectF(0.25, 0.25, 0.5, 0.5));
        QTest::mousePress(overlay, Qt::LeftButton, {}, QPoint(200, 100));
        drag_to(overlay, QPointF(210, 100));
        // A second press outside keeps the move going.
        QTest::mousePress(overlay, Qt::RightButton, {}, QPoint(20, 20));
        QCOMPARE(overlay->drag_mode, QStringLiteral("move"));
        // Still the position of the last move, not of the second press at (20, 20).
        QCOMPARE(overlay->last_pos, QPointF(210, 100));
        // 20 px from 210 to 230 is 0.05, on top of the 0.025 of the first move: 0.25 + 0.075 =
        // 0.325. Measured from (20, 20), the crop would have leapt by more than half the picture.
        drag_to(overlay, QPointF(230, 100), Qt::LeftButton | Qt::RightButton);
        QCOMPARE(overlay->crop_rect, QRectF(0.325, 0.25, 0.5, 0.5));
        // Any release ends it.
        QTest::mouseRelease(overlay, Qt::RightButton, {}, QPoint(230, 100));
        QVERIFY(!overlay->dragging);
        // The left button is still held here, but its drag has ended, so the crop stays where it
        // was.
        drag_to(overlay, QPointF(300, 100));
        QCOMPARE(overlay->crop_rect, QRectF(0.325, 0.25, 0.5, 0.5));
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(300, 100));
    }

    // The overlay covers the letterboxed picture within a pixel after every resize, and the
    // crop stays on the same part of the picture.
    void lies_over_the_picture_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::newRow("landscape") << QSize(640, 360);
        QTest::newRow("portrait") << QSize(480, 640);
        QTest::newRow("rotated phone video, upright") << QSize(360, 640);
        QTest::newRow("odd size") << QSize(853, 479);
    }
    void lies_over_the_picture()
    {
        QFETCH(QSize, source);
        QWidget window;
        // Larger than the biggest container size below, 1399x999, so the window never cuts the
        // container off.
        window.resize(1400, 1000);
        auto *container = new VideoContainer(&window);
        container->setGeometry(0, 0, 1000, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        container->set_resolution(source.width(), source.height());
        CropOverlay *crop = container->overlay;
        QCOMPARE(crop->native_res, source);
        // Off centre and with unequal sides, so a swapped axis or a crop that was reset on
        // resizing would show.
        const QRectF part(0.2, 0.1, 0.5, 0.6);
        crop->set_rect(part);

        // Wide, tall, tiny and odd sizes, so that the bars fall at the sides for some and above
        // and below for others.
        const QSize sizes[]
            = {{1000, 500}, {1000, 800}, {333, 777}, {1280, 720}, {101, 57}, {1399, 999}};
        for (const QSize &size : sizes) {
            container->resize(size);
            // The smaller of the two scales makes the whole picture fit. For 640x360 in 1000x500
            // that is min(1.5625, 1.389) = 1.389: about 889x500 px, with side bars of some 55.6
            // px.
            const double scale = std::min(double(size.width()) / source.width(),
                                          double(size.height()) / source.height());
            const QRectF picture((size.width() - source.width() * scale) / 2.0,
                                 (size.height() - source.height() * scale) / 2.0,
                                 source.width() * scale,
                                 source.height() * scale);
            const QRect placed = crop->geometry();
            const QString where = QStringLiteral("container %1x%2, overlay (%3, %4, %5x%6)")
                                      .arg(size.width())
                                      .arg(size.height())
                                      .arg(placed.x())
                                      .arg(placed.y())
                                      .arg(placed.width())
                                      .arg(placed.height());
            QVERIFY2(crop->isVisible(), qPrintable(where));
            // Widget geometry is in whole pixels while the picture's is not, so each side may be
            // off by up to one pixel.
            QVERIFY2(near(placed.x(), picture.left(), 1.0), qPrintable(where));
            QVERIFY2(near(placed.y(), picture.top(), 1.0), qPrintable(where));
            // Position plus width, because QRect's right() is one less than the true edge.
            QVERIFY2(near(placed.x() + placed.width(), picture.right(), 1.0), qPrintable(where));
            QVERIFY2(near(placed.y() + placed.height(), picture.bottom(), 1.0), qPrintable(where));
            // childAt returns the topmost visible child at a point, so this proves that nothing in
            // the container covers the overlay.
            QCOMPARE(container->childAt(picture.center().toPoint()), crop);

            QCOMPARE(crop->crop_rect, part);
            // The pixel rectangle is relative to the overlay, so it is shifted by the overlay's
            // position to compare it in the container's coordinates.
            const QRectF on_container = crop->get_pixel_rect().translated(placed.topLeft());
            const QRectF expected(picture.left() + part.left() * picture.width(),
                                  picture.top() + part.top() * picture.height(),
                                  part.width() * picture.width(),
                                  part.height() * picture.height());
            QVERIFY2(near(on_container.left(), expected.left(), 1.0), qPrintable(where));
            QVERIFY2(near(on_container.top(), expected.top(), 1.0), qPrintable(where));
            // The right side depends on both the overlay's rounded position and its rounded size,
            // hence the wider tolerance than for the left.
            QVERIFY2(near(on_container.right(), expected.right(), 1.5), qPrintable(where));
            QVERIFY2(near(on_container.bottom(), expected.bottom(), 1.5), qPrintable(where));
        }
    }

    void paints_dim_outside_clear_inside_border_and_handles()
    {
        CropOverlay canvas;
        canvas.resize(200, 160);
        canvas.set_rect(QRectF(0.25, 0.25, 0.5, 0.5)); // pixels (50, 40, 100, 80)
        QImage image(200, 160, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(128, 128, 128));
        // With no flags set, render leaves out the window background and child widgets, so what
        // the image gains comes from the overlay's own painting.
        canvas.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());

        // What stays of the grey under black with alpha 150: 128 * 105 / 255 = 52.7, so 53.
        const int dimmed = qRound(128 * (255 - 150) / 255.0);
        // One point in each of two opposite corners, one left of the crop and one below it, away
        // from the border and the handles.
        for (const QPoint &p :
             {QPoint(10, 10), QPoint(190, 150), QPoint(20, 100), QPoint(100, 130)}) {
            const QColor c = image.pixelColor(p);
            QVERIFY2(near(c.red(), dimmed, 2) && near(c.green(), dimmed, 2)
                         && near(c.blue(), dimmed, 2),
                     qPrintable(c.name()));
        }
        // The middle and another inner point keep the untouched grey: the dimming must spare the
        // inside.
        QCOMPARE(image.pixelColor(100, 80), QColor(128, 128, 128));
        QCOMPARE(image.pixelColor(60, 60), QColor(128, 128, 128));
        // The border is 2 px wide, centred on the rectangle's edge.
        for (const QPoint &p : {QPoint(49, 100),
                                QPoint(50, 100),
                                QPoint(70, 39),
                                QPoint(70, 40),
                                QPoint(150, 100),
                                QPoint(149, 100),
                                QPoint(120, 119)})
            QCOMPARE(image.pixelColor(p), QColor(255, 255, 0));
        // Handles: yellow squares of 10 px with a white outline.
        for (const QPoint &p : {QPoint(46, 36),
                                QPoint(153, 36),
                                QPoint(46, 123),
                                QPoint(97, 37),
                                QPoint(97, 122),
                                QPoint(46, 82),
                                QPoint(153, 77)})
            QCOMPARE(image.pixelColor(p), QColor(255, 255, 0));
        // Half white over the dimmed 53 comes to about 154 in each channel.
        const QColor outline = image.pixelColor(44, 38); // half of the white pen over the dim
        // Yellow has no blue, so a high blue level close to the red one tells the white outline
        // from the handle's fill.
        QVERIFY2(outline.blue() > 120 && near(outline.red(), outline.blue(), 4),
                 qPrintable(outline.name()));
        QVERIFY(image.pixelColor(100, 60) == QColor(128, 128, 128)); // inside, below the handle
    }

    void paints_the_label_above_or_inside_data()
    {
        QTest::addColumn<QRectF>("crop");
        // Each row names where the label must appear and the other place it could have taken,
        // which must stay free of yellow. Both areas keep clear of the border and the handles,
        // which are yellow too.
        QTest::addColumn<QRect>("text_area");
        QTest::addColumn<QRect>("empty_area");
        // Overlay 200x160; the label box starts 15 px right of the crop's left edge.
        QTest::newRow("room above: label above the top edge")
            << QRectF(0.25, 0.25, 0.5, 0.5) << QRect(66, 21, 80, 13) << QRect(66, 46, 80, 14);
        // 0.125 of 160 px puts the top edge at exactly 20 px, the smallest gap that still holds
        // the label above it.
        QTest::newRow("exactly 20 px below the top: still above")
            << QRectF(0.25, 0.125, 0.5, 0.5) << QRect(66, 1, 80, 13) << QRect(66, 26, 80, 14);
        // One pixel less and the label moves inside, below the edge and its handle; the strip
        // above, from 0 to 12, must then be empty.
        QTest::newRow("19 px below the top: inside")
            << QRectF(0.25, 19 / 160.0, 0.5, 0.5) << QRect(66, 25, 80, 13) << QRect(66, 0, 80, 13);
        // The crop starts at x = 0, so the label's box starts at 15 and the area at 16.
        QTest::newRow("whole picture: inside")
            << QRectF(0, 0, 1, 1) << QRect(16, 6, 80, 13) << QRect(16, 30, 80, 20);
    }
    void paints_the_label_above_or_inside()
    {
        QFETCH(QRectF, crop);
        QFETCH(QRect, text_area);
        QFETCH(QRect, empty_area);
        CropOverlay canvas;
        canvas.resize(200, 160);
        // Set directly, as there is no container here to pass on a resolution.
        canvas.native_res = QSize(640, 360);
        canvas.set_rect(crop);
        QImage image(200, 160, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(128, 128, 128));
        canvas.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        // A low threshold proves that text is there without depending on the font of the machine.
        QVERIFY2(yellowish_pixels(image, text_area) > 15, "no label where it belongs");
        QCOMPARE(yellowish_pixels(image, empty_area), 0);
    }

    void paints_no_background_from_a_style_sheet()
    {
        QWidget parent;
        // Without a selector the sheet applies to the children as well, so the overlay inherits a
        // black background.
        parent.setStyleSheet(QStringLiteral("background-color: #000; border: none;"));
        auto *canvas = new CropOverlay(&parent);
        canvas->resize(200, 160);
        canvas->set_rect(QRectF(0.25, 0.25, 0.5, 0.5));
        // A widget that has never been shown has not been polished, and the style sheet takes
        // effect only then; without this call the test could pass without testing anything.
        canvas->ensurePolished();
        QImage image(200, 160, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(128, 128, 128));
        // Unlike the other painting tests, this one asks for the background, so one that came from
        // the sheet would be drawn.
        canvas->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        // The middle of the crop is neither dimmed nor covered by a border, so it would turn black
        // if the sheet's background were painted.
        QCOMPARE(image.pixelColor(100, 80), QColor(128, 128, 128));
    }

    void whole_picture_border_shows_its_inner_half()
    {
        CropOverlay canvas;
        // The crop is left at its default, the whole picture, so its edges coincide with the
        // widget's. Half of the 2 px border falls outside and is cut off, which leaves a line of 1
        // px.
        canvas.resize(200, 160);
        QImage image(200, 160, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(128, 128, 128));
        canvas.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        QCOMPARE(image.pixelColor(0, 60), QColor(255, 255, 0));
        QCOMPARE(image.pixelColor(199, 60), QColor(255, 255, 0));
        QCOMPARE(image.pixelColor(60, 159), QColor(255, 255, 0));
        // Two pixels in, past the visible line and between the handles, the grey must be
        // untouched.
        QCOMPARE(image.pixelColor(2, 60), QColor(128, 128, 128));
        // The corner's square runs from -5 to 5 both ways, so only its inner quarter is visible.
        QCOMPARE(image.pixelColor(2, 2), QColor(255, 255, 0));    // quarter of the corner handle
        // The bottom handle is centred on (100, 160), so of its rows from 155 to 165 just those
        // above 160 can be seen.
        QCOMPARE(image.pixelColor(98, 157), QColor(255, 255, 0)); // half of the bottom handle
        QCOMPARE(image.pixelColor(60, 100), QColor(128, 128, 128));
    }
};

QTEST_MAIN(CropOverlayTest)
#include "tst_crop_overlay.moc"
