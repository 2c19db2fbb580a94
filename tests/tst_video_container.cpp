// The letterboxed picture and the overlay that must lie exactly over it; the frames drawn upright
// at their display shape.
#include "core/letterbox.h"
#include "media/mpv_player.h"
#include "test_videos.h"
#include "timeline_sources.h"
#include "widgets/crop_overlay.h"
#include "widgets/video_container.h"
#include "widgets/video_surface.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cstring>

namespace {

// A picture of `size` filled with a bright grey, as the player draws it.
QImage bright_picture(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(qRgb(235, 235, 235));
    return picture;
}

bool bright(QRgb pixel)
{
    return qGray(pixel) > 128;
}

// The bounding box of the bright pixels of an image.
QRect bright_bounds(const QImage &image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (bright(image.pixel(x, y)))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

bool near(const QRect &a, const QRect &b, int tolerance)
{
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance
           && std::abs(a.right() - b.right()) <= tolerance
           && std::abs(a.bottom() - b.bottom()) <= tolerance;
}

// The mean colour of each of `bands` horizontal strips (their middle half) of an image.
QList<QColor> band_colours(const QImage &image, int bands)
{
    QList<QColor> colours;
    for (int band = 0; band < bands; ++band) {
        const int top = image.height() * (4 * band + 1) / (4 * bands);
        const int bottom = image.height() * (4 * band + 3) / (4 * bands);
        qint64 r = 0, g = 0, b = 0, n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                r += qRed(pixel);
                g += qGreen(pixel);
                b += qBlue(pixel);
                ++n;
            }
        colours << QColor(int(r / n), int(g / n), int(b / n));
    }
    return colours;
}

} // namespace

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
        QVERIFY(container.overlay->isHidden());
        // The player finds the surface's size and hand-over by name.
        QSize found;
        QVERIFY(QMetaObject::invokeMethod(
            container.video_item, "pixel_size", Q_RETURN_ARG(QSize, found)));
        QCOMPARE(found, container.video_item->pixel_size());
        QVERIFY(QMetaObject::invokeMethod(
            container.video_item, "show_frame", Q_ARG(QImage, bright_picture(QSize(4, 4)))));
        QCOMPARE(container.video_item->frame().size(), QSize(4, 4));
        // The overlay was created after the surface, so it is stacked above it.
        const QObjectList children = container.children();
        QVERIFY(children.indexOf(container.video_item) < children.indexOf(container.overlay));
        // Drags over the picture reach the container, not the surface.
        QVERIFY(container.acceptDrops());
        QVERIFY(!container.video_item->acceptDrops());
    }

    void set_resolution_places_surface_and_overlay()
    {
        VideoContainer container;
        container.resize(1000, 500);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        container.set_resolution(640, 360);
        QCOMPARE(container.video_res, QSize(640, 360));
        QCOMPARE(container.overlay->native_res, QSize(640, 360));
        QCOMPARE(container.overlay->geometry(), QRect(56, 0, 889, 500));
        QCOMPARE(container.video_item->geometry(), container.overlay->geometry());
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
        QCOMPARE(container.video_item->geometry(), QRect(0, 0, 800, 400));
        QCOMPARE(container.overlay->geometry(), QRect(0, 0, 800, 400));
        QVERIFY(container.overlay->isHidden());
    }

    // What is drawn follows every resize and stays under the overlay: grabbed pixels, not geometry.
    void picture_stays_under_overlay_through_resizes()
    {
        VideoContainer container;
        container.resize(1000, 500);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        container.set_resolution(640, 360);
        container.video_item->show_frame(bright_picture(QSize(640, 360)));
        const QList<QSize> sizes = {{1400, 600}, {900, 700}, {1000, 500}, {600, 900}, {1920, 400}};
        for (const QSize &size : sizes) {
            container.resize(size);
            QTRY_COMPARE(container.size(), size);
            const LetterboxLayout expected = letterbox(size, QSize(640, 360));
            QCOMPARE(container.overlay->geometry(), expected.overlay);
            container.overlay->hide(); // only the picture is measured
            const QRect drawn = bright_bounds(container.grab().toImage());
            container.overlay->show();
            QVERIFY2(
                drawn == expected.overlay,
                qPrintable(QStringLiteral("size %1x%2: drawn %3,%4 %5x%6, overlay %7,%8 %9x%10")
                               .arg(size.width())
                               .arg(size.height())
                               .arg(drawn.x())
                               .arg(drawn.y())
                               .arg(drawn.width())
                               .arg(drawn.height())
                               .arg(expected.overlay.x())
                               .arg(expected.overlay.y())
                               .arg(expected.overlay.width())
                               .arg(expected.overlay.height())));
        }
    }

    // Non-square pixels: a 720 x 576 stored frame shown at the 1024 x 576 display size handed
    // to set_resolution fills the wider letterbox rectangle, not its stored shape.
    void anamorphic_frame_takes_the_display_shape()
    {
        VideoContainer container;
        container.resize(800, 400);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        container.set_resolution(1024, 576);
        container.video_item->show_frame(bright_picture(QSize(720, 576)));
        container.overlay->hide();
        const QRect drawn = bright_bounds(container.grab().toImage());
        const QRect expected = letterbox(QSize(800, 400), QSize(1024, 576)).overlay;
        QVERIFY2(near(drawn, expected, 1),
                 qPrintable(QStringLiteral("drawn %1 wide, expected %2")
                                .arg(drawn.width())
                                .arg(expected.width())));
        QVERIFY(drawn.width() > 700); // the stored shape would be 500 wide
    }

    // Without a display size the frame keeps its own proportions inside the area.
    void frame_without_display_size_keeps_its_shape()
    {
        VideoContainer container;
        container.resize(800, 400);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        container.video_item->show_frame(bright_picture(QSize(400, 400)));
        const QRect drawn = bright_bounds(container.grab().toImage());
        QVERIFY2(near(drawn, QRect(200, 0, 400, 400), 1),
                 qPrintable(QStringLiteral("%1 wide at %2").arg(drawn.width()).arg(drawn.x())));
    }

    void empty_container_is_left_alone()
    {
        VideoContainer container;
        container.resize(0, 300);
        container.video_item->setGeometry(QRect(0, 0, 10, 10));
        container.set_resolution(640, 360);
        QCOMPARE(container.video_res, QSize(640, 360));
        QCOMPARE(container.video_item->geometry(), QRect(0, 0, 10, 10));
        QVERIFY(container.overlay->isHidden());
    }

    // The empty area invites a video; a loaded one hides the hint, clearing brings it back along
    // with a black picture.
    void hint_shown_only_without_a_video()
    {
        VideoContainer container;
        container.resize(900, 500);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        QVERIFY(container.hint->isVisible());
        QVERIFY(container.hint->text().contains(QStringLiteral("영상 열기")));
        QVERIFY(container.hint->text().contains(QStringLiteral("끌어다 놓")));
        QVERIFY(container.hint->testAttribute(Qt::WA_TransparentForMouseEvents));
        // Its text is drawn in the middle of the area.
        const QImage empty = container.grab().toImage();
        bool drew_text = false;
        for (int x = 0; x < empty.width() && !drew_text; ++x)
            drew_text = qGray(empty.pixel(x, empty.height() / 2)) > 60;
        QVERIFY(drew_text);

        container.set_resolution(640, 360);
        container.video_item->show_frame(bright_picture(QSize(640, 360)));
        QVERIFY(container.hint->isHidden());

        container.clear_video();
        QVERIFY(container.hint->isVisible());
        QVERIFY(container.overlay->isHidden());
        container.hint->hide(); // the picture alone is black again
        QVERIFY(bright_bounds(container.grab().toImage()).isEmpty());
    }

    // A phone video stored on its side, played for real: its colour bars are shown in the order
    // ffmpeg's own upright picture has them (a frame drawn unturned, or turned the wrong way,
    // gives other colours in the strips), stretched over exactly the overlay's rectangle.
    void rotated_source_shown_upright()
    {
        const QString path = test_videos::rotated();
        QVERIFY(!path.isEmpty());
        QTemporaryDir dir;
        const QString still = dir.filePath(QStringLiteral("upright.png"));
        test_videos::run(QStringLiteral("ffmpeg"),
                         {QStringLiteral("-v"),
                          QStringLiteral("error"),
                          QStringLiteral("-i"),
                          path,
                          QStringLiteral("-frames:v"),
                          QStringLiteral("1"),
                          still});
        const QImage expected(still);
        QCOMPARE(expected.size(), QSize(360, 640));

        VideoContainer container;
        container.resize(800, 700);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        container.set_resolution(360, 640);
        MpvPlayer player;
        // The turn the file states, as the playhead hands it on.
        player.set_picture_rotation(timeline_sources::read_with_frames(path).rotation);
        player.setVideoOutput(container.video_item);
        player.setSource(QUrl::fromLocalFile(path));
        // The video's first frame, drawn at the surface's size (the player draws black before).
        const auto drawn_picture = [&] {
            const QImage frame = container.video_item->frame();
            return frame.size() == container.video_item->pixel_size()
                   && bright_bounds(frame).isValid();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(drawn_picture(),
                                  qPrintable(QStringLiteral("%1x%2 drawn for %3x%4")
                                                 .arg(container.video_item->frame().width())
                                                 .arg(container.video_item->frame().height())
                                                 .arg(container.video_item->pixel_size().width())
                                                 .arg(container.video_item->pixel_size().height())),
                                  30000);
        QTRY_VERIFY_WITH_TIMEOUT(container.video_item->painted_frames > 0, 30000);
        container.overlay->hide();
        const QRect picture = container.overlay->geometry();
        const QImage shown = container.grab(picture).toImage().scaled(expected.size());
        const QList<QColor> want = band_colours(expected, 6);
        const QList<QColor> got = band_colours(shown, 6);
        for (int band = 0; band < 6; ++band) {
            const QColor a = want.at(band);
            const QColor b = got.at(band);
            QVERIFY2(std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40
                         && std::abs(a.blue() - b.blue()) < 40,
                     qPrintable(QStringLiteral("strip %1: shown %2, upright %3")
                                    .arg(band)
                                    .arg(b.name(), a.name())));
        }
    }
};

QTEST_MAIN(VideoContainerTest)
#include "tst_video_container.moc"
