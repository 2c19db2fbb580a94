// The crop overlay inside the main window: every load lays the whole crop over the letterboxed
// picture, presses on it stay with it, and videos dropped on it load.
#include "test_main.h"
#include "test_videos.h"
#include "widgets/crop_overlay.h"
#include "widgets/video_container.h"
#include "window/load_session.h"
#include "window/video_cut_app.h"
#include "window_helpers.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cmath>

using window_helpers::controls_of;

namespace {

// True when the overlay covers the letterboxed picture of `source` in the container within a pixel.
bool covers_picture(const VideoContainer *container, const CropOverlay *overlay, QSize source)
{
    const QSize area = container->size();
    // The smaller of the two ratios lets the picture fit both ways, and the space left over is
    // split evenly. A 640x360 picture in a 1000x600 area gets the scale 1.5625, so it is 1000 by
    // 562.5 and starts at x = 0, y = 18.75.
    const double scale
        = std::min(double(area.width()) / source.width(), double(area.height()) / source.height());
    const double w = source.width() * scale;
    const double h = source.height() * scale;
    const double x = (area.width() - w) / 2.0;
    const double y = (area.height() - h) / 2.0;
    const QRect g = overlay->geometry();
    // Widget geometry is in whole pixels while the computed edges may be fractions, hence the
    // slack of one. The far edges use x + width because QRect::right() is one less than that.
    return std::abs(g.x() - x) <= 1 && std::abs(g.y() - y) <= 1
           && std::abs(g.x() + g.width() - (x + w)) <= 1
           && std::abs(g.y() + g.height() - (y + h)) <= 1;
}

// Counts the mouse presses delivered to the object it watches.
class PressCounter final : public QObject
{
public:
    int presses = 0;

protected:
    // Returning false lets each event go on to the watched object, so counting does not change how
    // the window behaves.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        return false;
    }
};

} // namespace

// Drives a real VideoCutApp, built anew in each test, through its overlay, container and title
// label. Loading finishes later through the event loop, so the tests wait for the overlay's
// native_res to take the new video's size before they check what depends on it.
class CropWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void load_lays_the_whole_crop_over_the_picture_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("upright");
        QTest::addColumn<QString>("label");
        QTest::newRow("landscape")
            << test_videos::basic() << QSize(640, 360) << QStringLiteral("16 : 9");
        QTest::newRow("portrait") << test_videos::portrait() << QSize(360, 640)
                                  << QStringLiteral("9 : 16");
        // The rotated clip must report its size as displayed, so it expects the same size and
        // label as the portrait one.
        QTest::newRow("rotated") << test_videos::rotated() << QSize(360, 640)
                                 << QStringLiteral("9 : 16");
    }
    void load_lays_the_whole_crop_over_the_picture()
    {
        QFETCH(QString, path);
        QFETCH(QSize, upright);
        QFETCH(QString, label);
        // An empty path ends the row here instead of after a 20 second wait for a video that
        // cannot load.
        QVERIFY(!path.isEmpty());
        VideoCutApp window;
        window.resize(1100, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        CropOverlay *overlay = controls_of(window).cropOverlay;
        overlay->set_rect(QRectF(0.3, 0.3, 0.2, 0.2)); // an edit left from before
        window.load_video(path);
        // The checks below read the overlay once without waiting, so this wait has to come first.
        // The crop compared next must be whole again, which shows that the load replaced the
        // earlier edit.
        QTRY_COMPARE_WITH_TIMEOUT(overlay->native_res, upright, 20000);
        QCOMPARE(overlay->crop_rect, QRectF(0, 0, 1, 1));
        QVERIFY(overlay->isVisible());
        QVERIFY(covers_picture(controls_of(window).videoContainer, overlay, upright));
        const QRectF whole = overlay->crop_rect;
        // crop_rect holds fractions of the picture, so it is multiplied by the pixel size before
        // the ratio is taken. Using the fractions alone would give 1 : 1 for any whole crop.
        QCOMPARE(ratio_label_text(CropOverlay::_simplify_ratio(whole.width() * upright.width(),
                                                               whole.height() * upright.height())),
                 label);

        // Read before the resize so the wait below can tell that the new layout has arrived.
        // Without it, the overlay check could pass on the old geometry.
        const QSize before = controls_of(window).videoContainer->size();
        window.resize(1600, 1000);
        QTRY_VERIFY_WITH_TIMEOUT(controls_of(window).videoContainer->size() != before, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            covers_picture(controls_of(window).videoContainer, overlay, upright), 20000);
    }

    void presses_on_the_overlay_do_not_reach_the_window()
    {
        VideoCutApp window;
        window.resize(1100, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.load_video(test_videos::basic());
        CropOverlay *overlay = controls_of(window).cropOverlay;
        overlay->set_rect(QRectF(0.25, 0.25, 0.5, 0.5));
        PressCounter counter;
        // The filter sees what is delivered to the window itself, which includes presses a child
        // widget ignored and Qt passed up to its parents.
        window.installEventFilter(&counter);

        // With a crop from 0.25 to 0.75 both ways, the overlay's centre lies inside it.
        const QPoint inside = overlay->rect().center();
        QTest::mousePress(overlay, Qt::LeftButton, {}, inside);
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, inside);
        QTest::mousePress(overlay, Qt::RightButton, {}, QPoint(3, 3)); // outside the crop
        QTest::mouseRelease(overlay, Qt::RightButton, {}, QPoint(3, 3));
        QCOMPARE(counter.presses, 0);
        // A press on a label, which passes it on, does reach the window.
        QTest::mousePress(controls_of(window).title_label,
                          Qt::LeftButton,
                          {},
                          controls_of(window).title_label->rect().center());
        // Proves that the counter works, so the zero above means the overlay kept its presses and
        // not that nothing was being counted.
        QCOMPARE(counter.presses, 1);
    }

    void video_dropped_on_the_picture_loads()
    {
        VideoCutApp window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.load_video(test_videos::basic());
        CropOverlay *overlay = controls_of(window).cropOverlay;

        QMimeData refused;
        // Only the name matters at this stage, so the file does not have to exist.
        refused.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/notes.txt"))});
        QDragEnterEvent refused_enter(QPoint(10, 10), Qt::CopyAction, &refused, Qt::LeftButton, {});
        // sendEvent delivers the event before it returns, so the accepted flag can be read on the
        // next line.
        QCoreApplication::sendEvent(overlay, &refused_enter);
        QVERIFY(!refused_enter.isAccepted());

        const QString path = test_videos::portrait();
        QMimeData video;
        video.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &video, Qt::LeftButton, {});
        QCoreApplication::sendEvent(overlay, &enter);
        QVERIFY(enter.isAccepted());
        // The event only points to the MIME data, which therefore has to outlive it; both are
        // locals of this test.
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &video, Qt::LeftButton, {});
        QCoreApplication::sendEvent(overlay, &drop);
        // The path must be set by the time the drop returns, while the picture size follows later.
        // The portrait size differs from that of the first clip, so the wait cannot be met by the
        // earlier video.
        QCOMPARE(window.video_path(), std::optional<QString>(path));
        QTRY_COMPARE_WITH_TIMEOUT(overlay->native_res, QSize(360, 640), 20000);
    }
};

TALONTRIM_TEST_MAIN(CropWindowTest)
#include "tst_crop_window.moc"
