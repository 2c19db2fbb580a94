// The letterboxed picture and the overlay that must lie exactly over it.
#include "view/crop_overlay.h"
#include "view/letterbox.h"
#include "view/video_container.h"

#include <QGraphicsScene>
#include <QGraphicsVideoItem>
#include <QGraphicsView>
#include <QScrollBar>
#include <QTest>

class VideoContainerTest : public QObject
{
    Q_OBJECT

private slots:
    void letterbox_rule_data()
    {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QSize>("video");
        QTest::addColumn<QRectF>("picture");
        QTest::addColumn<QSize>("item_size");
        QTest::addColumn<QRect>("overlay");
        QTest::newRow("wider area: bars left and right")
            << QSize(1000, 500) << QSize(640, 360) << QRectF(500.0 / 9.0, 0, 8000.0 / 9.0, 500)
            << QSize(888, 500) << QRect(56, 0, 889, 500);
        QTest::newRow("taller area: bars above and below")
            << QSize(1000, 800) << QSize(640, 360) << QRectF(0, 118.75, 1000, 562.5)
            << QSize(1000, 562) << QRectF(0, 118.75, 1000, 562.5).toRect();
        QTest::newRow("equal ratios take the full width")
            << QSize(1000, 500) << QSize(1000, 500) << QRectF(0, 0, 1000, 500) << QSize(1000, 500)
            << QRect(0, 0, 1000, 500);
        QTest::newRow("portrait video")
            << QSize(1000, 600) << QSize(360, 640) << QRectF(331.25, 0, 337.5, 600)
            << QSize(337, 600) << QRectF(331.25, 0, 337.5, 600).toRect();
        QTest::newRow("odd video size")
            << QSize(1140, 412) << QSize(1001, 563)
            << QRectF((1140 - 412 * 1001.0 / 563) / 2, 0, 412 * 1001.0 / 563, 412)
            << QSize(732, 412)
            << QRectF((1140 - 412 * 1001.0 / 563) / 2, 0, 412 * 1001.0 / 563, 412).toRect();
        QTest::newRow("one-pixel area")
            << QSize(1, 1) << QSize(640, 360) << QRectF(0, 0.21875, 1, 0.5625) << QSize(1, 0)
            << QRectF(0, 0.21875, 1, 0.5625).toRect();
    }
    void letterbox_rule()
    {
        QFETCH(QSize, area);
        QFETCH(QSize, video);
        QFETCH(QRectF, picture);
        QFETCH(QSize, item_size);
        QFETCH(QRect, overlay);
        const LetterboxLayout layout = letterbox(area, video);
        QCOMPARE(layout.picture, picture);
        QCOMPARE(layout.item_pos, picture.topLeft());
        QCOMPARE(layout.item_size, item_size);
        QCOMPARE(layout.overlay, overlay);
        // One offset is always 0: the picture touches two opposite sides.
        QVERIFY(qFuzzyIsNull(layout.picture.x()) || qFuzzyIsNull(layout.picture.y()));
    }

    void construction()
    {
        VideoContainer container;
        QCOMPARE(container.styleSheet(), QStringLiteral("background-color: #000; border: none;"));
        QCOMPARE(container.video_res, QSize(0, 0));
        QCOMPARE(container.view->frameStyle(), int(QFrame::NoFrame));
        QCOMPARE(container.view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(container.view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(container.video_item->scene(), container.scene);
        QVERIFY(container.overlay->isHidden());
        // The overlay was created after the view, so it is stacked above it.
        const QObjectList children = container.children();
        QVERIFY(children.indexOf(container.view) < children.indexOf(container.overlay));
        // Drags over the picture reach the container, not the view or its viewport.
        QVERIFY(container.acceptDrops());
        QVERIFY(!container.view->acceptDrops());
        QVERIFY(!container.view->viewport()->acceptDrops());
    }

    void set_resolution_places_item_and_overlay()
    {
        VideoContainer container;
        container.resize(1000, 500);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        container.set_resolution(640, 360);
        QCOMPARE(container.video_res, QSize(640, 360));
        QCOMPARE(container.overlay->native_res, QSize(640, 360));
        QCOMPARE(container.view->geometry(), QRect(0, 0, 1000, 500));
        QCOMPARE(container.video_item->pos(), QPointF(500.0 / 9.0, 0));
        QCOMPARE(container.video_item->size(), QSizeF(888, 500));
        QCOMPARE(container.overlay->geometry(), QRect(56, 0, 889, 500));
        QVERIFY(container.overlay->isVisible());
    }

    // A side of 0 (or less) is no frame size: the picture and the overlay fill the container.
    void degenerate_resolution_fills_container_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("height 0") << QSize(640, 0);
        QTest::newRow("width 0") << QSize(0, 360);
        QTest::newRow("negative") << QSize(-640, 360);
    }
    void degenerate_resolution_fills_container()
    {
        QFETCH(QSize, size);
        VideoContainer container;
        container.resize(800, 400);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        container.set_resolution(size.width(), size.height());
        QCOMPARE(container.video_res, size);
        QCOMPARE(container.overlay->native_res, size);
        QCOMPARE(container.video_item->pos(), QPointF(0, 0));
        QCOMPARE(container.video_item->size(), QSizeF(800, 400));
        QCOMPARE(container.overlay->geometry(), QRect(0, 0, 800, 400));
        QVERIFY(container.overlay->isHidden());
    }

    // The picture follows every resize, and what the view shows stays under the overlay even after
    // the window has grown and shrunk again.
    void picture_stays_under_overlay_through_resizes()
    {
        VideoContainer container;
        container.resize(1000, 500);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        container.set_resolution(640, 360);
        const QList<QSize> sizes = {{1400, 600}, {900, 700}, {1000, 500}, {600, 900}, {1920, 400}};
        for (const QSize &size : sizes) {
            container.resize(size);
            QTRY_COMPARE(container.view->size(), size);
            const LetterboxLayout expected = letterbox(size, QSize(640, 360));
            QCOMPARE(container.video_item->pos(), expected.item_pos);
            QCOMPARE(container.video_item->size(), QSizeF(expected.item_size));
            QCOMPARE(container.overlay->geometry(), expected.overlay);
            // Where the view actually draws the item, in container pixels.
            const QPoint shown = container.view->mapFromScene(container.video_item->pos());
            const QPoint overlay_at = container.overlay->geometry().topLeft();
            QVERIFY2((shown - overlay_at).manhattanLength() <= 1,
                     qPrintable(QStringLiteral("size %1x%2: picture at %3,%4, overlay at %5,%6")
                                    .arg(size.width())
                                    .arg(size.height())
                                    .arg(shown.x())
                                    .arg(shown.y())
                                    .arg(overlay_at.x())
                                    .arg(overlay_at.y())));
        }
    }

    void empty_container_is_left_alone()
    {
        VideoContainer container;
        container.resize(0, 300);
        container.video_item->setSize(QSizeF(10, 10));
        container.set_resolution(640, 360);
        QCOMPARE(container.video_res, QSize(640, 360));
        QCOMPARE(container.video_item->size(), QSizeF(10, 10));
        QVERIFY(container.overlay->isHidden());
    }
};

QTEST_MAIN(VideoContainerTest)
#include "tst_video_container.moc"
