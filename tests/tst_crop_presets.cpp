// Crop ratio presets: fitting, drags that keep the ratio in source pixels, key steps, the label
// with the exported size, the window's controls, the remembered preset and real exports.
#include "core/action_table.h"
#include "core/crop_mapping.h"
#include "core/crop_preset.h"
#include "export_checks.h"
#include "test_main.h"
#include "test_videos.h"
#include "widgets/crop_overlay.h"
#include "widgets/video_container.h"
#include "window/crop_controls.h"
#include "window/export_controller.h"
#include "window/load_session.h"
#include "window/video_cut_app.h"
#include "window_helpers.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <nlohmann/json.hpp>

using window_helpers::controls_of;

// QTest::addColumn and QFETCH carry their values in a QVariant, so PixelCrop has to be declared as
// a metatype before the first table uses it. The macro belongs at global scope, outside the
// anonymous namespace.
Q_DECLARE_METATYPE(PixelCrop)

namespace {

// sendEvent delivers the event synchronously, so the overlay has finished handling it when this
// returns. That also works on a widget that was never shown, as most tests here have.
void send_mouse(QWidget *widget, QEvent::Type type, QPointF pos)
{
    // The event carries the buttons held after it: none once the left button is released, the left
    // one during a press or a move.
    const Qt::MouseButtons buttons
        = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Sends an enter event without moving the real cursor. The arrow key test uses it to switch the
// crop keys on, and pointer_leaves() to switch them off again.
void pointer_enters(QWidget *widget)
{
    const QPointF centre = QRectF(widget->rect()).center();
    QEnterEvent enter(centre, centre, widget->mapToGlobal(centre));
    QCoreApplication::sendEvent(widget, &enter);
}

void pointer_leaves(QWidget *widget)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &leave);
}

// One drag with the mouse: a press on a random handle or inside the box, a few random moves, a
// release.
void random_drag(CropOverlay *overlay, QRandomGenerator &random)
{
    // The rectangle is read anew for every drag, because the drags before it have moved the
    // handles.
    const QRectF pixel_rect = overlay->get_pixel_rect();
    QPointF press = pixel_rect.center();
    // bounded(9) gives 0 to 8. The values 0 to 7 pick a handle, so the overlay must offer at least
    // eight, and 8 leaves the press in the centre of the box, which makes the drag a move.
    const int choice = random.bounded(9);
    if (choice < 8)
        press = overlay->_get_handles(pixel_rect).at(choice).square.center();
    send_mouse(overlay, QEvent::MouseButtonPress, press);
    QPointF pos = press;
    const int steps = 1 + random.bounded(4);
    for (int i = 0; i < steps; ++i) {
        // Each step adds up to 40 % of the overlay's size in either direction, and the steps add
        // up. Four of them can lead far outside the overlay, which is how the limits at the
        // borders and at the minimum size get exercised.
        pos += QPointF((random.bounded(0.8) - 0.4) * overlay->width(),
                       (random.bounded(0.8) - 0.4) * overlay->height());
        send_mouse(overlay, QEvent::MouseMove, pos);
    }
    send_mouse(overlay, QEvent::MouseButtonRelease, pos);
}

// What is wrong with a crop under a ratio (empty when nothing is): inside the picture, above the
// minimum, the ratio kept within a pixel in source pixels, and exported at exactly that size.
QString ratio_fault(const QRectF &crop, CropRatio ratio, QSize source)
{
    // Width over height, so the ideal width for a height h is h * ratio_value: 1080 at 9:16 gives
    // 607.5.
    const double ratio_value = double(ratio.num) / double(ratio.den);
    // Written as a negated "all of these hold" so that a NaN coordinate, for which each comparison
    // is false, is reported and does not slip through.
    if (!(crop.left() >= 0 && crop.top() >= 0 && crop.right() <= 1 && crop.bottom() <= 1))
        return QStringLiteral("outside the picture");
    // Crop sides are fractions of the picture, and so is the minimum. A side exactly at the
    // minimum already counts as too small.
    if (!(crop.width() > MIN_CROP_SIZE && crop.height() > MIN_CROP_SIZE))
        return QStringLiteral("under the minimum");
    const double w = crop.width() * source.width();
    const double h = crop.height() * source.height();
    // An even width is at most one pixel from the ideal one, for example 608 for 607.5 or 1216 for
    // 1215. The extra 0.001 absorbs the error of turning fractions back into pixels.
    if (std::abs(w - h * ratio_value) > 1.001)
        return QStringLiteral("box %1x%2 off the ratio").arg(w).arg(h);
    const PixelCrop out = exported_crop(crop, source);
    if (out.x1 < 0 || out.y1 < 0 || out.x2 > source.width() || out.y2 > source.height())
        return QStringLiteral("export outside the frame");
    if (out.width() % 2 != 0 || out.height() % 2 != 0)
        return QStringLiteral("odd export %1x%2").arg(out.width()).arg(out.height());
    // The exported sides are whole numbers, so the plain limit of one pixel is enough here.
    if (std::abs(out.width() - out.height() * ratio_value) > 1.0)
        return QStringLiteral("export %1x%2 off the ratio").arg(out.width()).arg(out.height());
    // The box itself must already have the exported size; exporting may not round it to something
    // the user did not see. 0.01 only covers floating point error.
    if (std::abs(out.width() - w) > 0.01 || std::abs(out.height() - h) > 0.01)
        return QStringLiteral("export %1x%2 differs from the box %3x%4")
            .arg(out.width())
            .arg(out.height())
            .arg(w)
            .arg(h);
    return {};
}

// Reads the size back from the end of the label: "9 : 16 · 608×1080" gives 608x1080. The pattern
// is anchored at the end, so the ratio's own numbers cannot match. A label without a size gives an
// invalid QSize, which callers can test.
QSize size_in_label(const QString &label)
{
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("· (\\d+)×(\\d+)$")).match(label);
    return match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
}

// The text lists the edges, not a size. The right and bottom edges are exclusive: (656, 0, 1264,
// 1080) is 1264 - 656 = 608 pixels wide.
QString describe(const PixelCrop &c)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(c.x1).arg(c.y1).arg(c.x2).arg(c.y2);
}

// The crop's whole pixels as text, for comparisons that print what they found.
QString pixels_of(const CropOverlay *overlay)
{
    return describe(crop_pixel_box(overlay->crop_rect, overlay->native_res));
}

// Goes through describe() as well, so expected and actual boxes compare as equal strings and a
// failing QCOMPARE prints both.
QString box_text(int x1, int y1, int x2, int y2)
{
    return describe(PixelCrop{x1, y1, x2, y2});
}

// Has to run before the window is constructed, as the tests expect the window to come up with
// these settings. The file is closed when the function returns, so nothing stays in its buffer.
bool write_settings(const QByteArray &json)
{
    QFile file(QString::fromLatin1(CONFIG_FILE));
    return file.open(QIODevice::WriteOnly) && file.write(json) == json.size();
}

nlohmann::json read_settings()
{
    QFile file(QString::fromLatin1(CONFIG_FILE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // With exceptions turned off, broken JSON yields a discarded value and no throw. A file that
    // cannot be opened gives a null value above.
    return nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
}

// Closes every message box that comes up, so a failing export cannot hang the test.
class BoxCloser final : public QObject
{
public:
    BoxCloser()
    {
        // A modal message box runs its own event loop, in which this timer keeps firing. That is
        // why polling can close a box while the code that opened it is still waiting.
        timer.setInterval(100);
        connect(&timer, &QTimer::timeout, this, [this] {
            // Other modal widgets fail the cast and are left alone; no active modal widget gives
            // null, which fails it as well.
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                // The text is kept before the box is closed, so that the export test can print it
                // as the reason for its failure.
                texts << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        timer.start();
    }
    QStringList texts;

private:
    QTimer timer;
};

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once per row, with init() before and cleanup() after each
// run.
class CropPresetsTest : public QObject
{
    Q_OBJECT

    // A shown window with the video loaded, its length known and the end marker set.
    static bool load(VideoCutApp &window, const QString &path)
    {
        // The window gets a fixed size because the overlay's size follows from it, and the random
        // drags are measured in overlay pixels.
        window.resize(1100, 820);
        window.show();
        window.load_video(path);
        // Loading continues in the event loop, which qWaitFor keeps running while it polls. After
        // 60 seconds it gives up and returns false, which the callers turn into a failure with
        // QVERIFY.
        return QTest::qWaitFor(
            [&] {
                return window.duration > 0 && window.end_time > 0
                       && window.load_session()->media_info().is_valid();
            },
            60000);
    }

private slots:
    // Windows remember the chosen preset in this file, so a leftover would change the start of the
    // next test. Removing a file that does not exist merely returns false, which is ignored.
    void init() { QFile::remove(QString::fromLatin1(CONFIG_FILE)); }
    void cleanup() { QFile::remove(QString::fromLatin1(CONFIG_FILE)); }

    void preset_width_is_the_nearest_even_width()
    {
        QCOMPARE(preset_width(1080, {9, 16}), 608);  // 607.5
        // 1215 lies exactly between 1214 and 1216; the tie goes up.
        QCOMPARE(preset_width(2160, {9, 16}), 1216); // 1215
        QCOMPARE(preset_width(1080, {4, 5}), 864);
        // 562 * 1001 / 563 = 999.2, which is 0.8 from 1000 but 1.2 from 998.
        QCOMPARE(preset_width(562, {1001, 563}), 1000); // 999.2
        QCOMPARE(preset_width(100, {1, 1}), 100);
    }

    void fitting_a_preset_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QRectF>("crop");
        QTest::addColumn<PixelCrop>("expected");
        const QRectF whole(0, 0, 1, 1);
        // The height stays 1080 and the width becomes 608, so centring leaves (1920 - 608) / 2 =
        // 656 pixels on the left.
        QTest::newRow("9:16 on 1920x1080: full height")
            << QStringLiteral("9:16") << QSize(1920, 1080) << whole
            << PixelCrop{656, 0, 1264, 1080};
        // 2160 * 9 / 16 = 1215 is rounded to 1216, and (3840 - 1216) / 2 = 1312.
        QTest::newRow("9:16 on 4K") << QStringLiteral("9:16") << QSize(3840, 2160) << whole
                                    << PixelCrop{1312, 0, 2528, 2160};
        QTest::newRow("16:9 on 1920x1080: the whole picture")
            << QStringLiteral("16:9") << QSize(1920, 1080) << whole << PixelCrop{0, 0, 1920, 1080};
        // Here the width is the limit: a square of 1080 leaves (1920 - 1080) / 2 = 420 pixels
        // above it.
        QTest::newRow("1:1 on a rotated 1080x1920")
            << QStringLiteral("1:1") << QSize(1080, 1920) << whole << PixelCrop{0, 420, 1080, 1500};
        // 1001:563 cannot be reduced. The largest even height is 562 and the width for it 1000,
        // which leaves one spare pixel in each direction; it ends up on the left and at the top.
        QTest::newRow("own ratio of an odd frame: even sides")
            << QStringLiteral("source") << QSize(1001, 563) << whole << PixelCrop{1, 1, 1001, 563};
        // Centred on the box's centre (1100, 540).
        QTest::newRow("1:1 around a box right of the middle")
            << QStringLiteral("1:1") << QSize(1920, 1080) << QRectF(0.5, 0.4, 0.1458333, 0.2)
            << PixelCrop{560, 0, 1640, 1080};
        // A centre 10 px from the left border: the box as near to it as the picture allows.
        QTest::newRow("centre at the border: shifted inside")
            << QStringLiteral("4:5") << QSize(1920, 1080) << QRectF(0, 0.25, 20 / 1920.0, 0.5)
            << PixelCrop{0, 0, 864, 1080};
    }
    void fitting_a_preset()
    {
        QFETCH(QString, preset);
        QFETCH(QSize, source);
        QFETCH(QRectF, crop);
        QFETCH(PixelCrop, expected);
        // The ratio is optional and must be checked before it is dereferenced below.
        const auto ratio = preset_ratio(preset, source);
        QVERIFY(ratio);
        const QRectF fitted = fit_crop_to_ratio(crop, *ratio, source);
        const PixelCrop out = exported_crop(fitted, source);
        QVERIFY2(out == expected, qPrintable(describe(out)));
        // The expected edges are compared after export; this also checks the fitted box itself,
        // which could be off and still export to the right pixels.
        QVERIFY2(ratio_fault(fitted, *ratio, source).isEmpty(),
                 qPrintable(ratio_fault(fitted, *ratio, source)));
    }

    void no_ratio_without_a_preset_or_a_picture_size()
    {
        QVERIFY(!preset_ratio(QStringLiteral("free"), QSize(1920, 1080)));
        QVERIFY(!preset_ratio(QStringLiteral("21:9"), QSize(1920, 1080))); // not a preset
        QVERIFY(!preset_ratio(QStringLiteral("9:16"), QSize(1, 1)));       // size not yet known
        // Without a ratio the whole picture is the crop, with nothing rounded.
        QCOMPARE(whole_picture_crop(std::nullopt, QSize(1920, 1080)), QRectF(0, 0, 1, 1));
        // The source's ratio is reduced: 1920 and 1080 share the divisor 120, which gives 16:9.
        const auto own = preset_ratio(QStringLiteral("source"), QSize(1920, 1080));
        QVERIFY(own && own->num == 16 && own->den == 9);
    }

    // delta_px is the way from the press in source pixels. The first row pulls the left edge from
    // 656 to 756: the width becomes 508, the height 508 * 16 / 9 = 903.1 goes to the even 904, and
    // 540 - 452 = 88 is the new top.
    void preset_drags_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QPointF>("delta_px");
        QTest::addColumn<PixelCrop>("expected");
        // From the 9:16 box (656, 0, 1264, 1080) on 1920x1080.
        QTest::newRow("left edge in: the height follows about the centre line")
            << QStringLiteral("l") << QPointF(100, 37) << PixelCrop{756, 88, 1264, 992};
        // A height of 540 asks for a width of 303.75, rounded to 304 and laid around the centre
        // line at 960. The sideways part of the drag has no effect on a horizontal edge.
        QTest::newRow("bottom edge up: the width follows about the centre line")
            << QStringLiteral("b") << QPointF(-50, -540) << PixelCrop{808, 0, 1112, 540};
        // The top-left corner stays where it is and the box already fills the height, so it cannot
        // grow although there is room on the right.
        QTest::newRow("corner out: held at the full height")
            << QStringLiteral("br") << QPointF(300, 300) << PixelCrop{656, 0, 1264, 1080};
        // (304, 540) is half of the diagonal (608, 1080), so the box halves to 304x540 and keeps
        // its corner at (1264, 1080).
        QTest::newRow("top-left corner in along the diagonal, opposite corner kept")
            << QStringLiteral("tl") << QPointF(304, 540) << PixelCrop{960, 540, 1264, 1080};
        // Projected onto the diagonal (608, 1080): a height of 670, the width 376.
        QTest::newRow("corner moved only upwards: the box follows")
            << QStringLiteral("br") << QPointF(0, -540) << PixelCrop{656, 0, 1032, 670};
        // The corner (656, 1080) stays. A height of 174 gives a width of 97.875, rounded to 98;
        // the next even height, 172, would give only 96, which the minimum rules out.
        QTest::newRow("corner far in: held at the minimum")
            << QStringLiteral("tr") << QPointF(-600, 1000) << PixelCrop{656, 1080 - 174, 754, 1080};
        // The box can go left by no more than 656 pixels, and it fills the height, so the 20
        // pixels downwards are lost.
        QTest::newRow("move: whole pixels, stopped at the border")
            << QStringLiteral("move") << QPointF(-1000.4, 20) << PixelCrop{0, 0, 608, 1080};
    }
    void preset_drags()
    {
        QFETCH(QString, mode);
        QFETCH(QPointF, delta_px);
        QFETCH(PixelCrop, expected);
        const QSize source(1920, 1080);
        const CropRatio ratio{9, 16};
        const QRectF press = whole_picture_crop(ratio, source);
        // Crops and drag deltas are fractions of the picture: 100 pixels on a width of 1920 become
        // 100 / 1920.
        const QPointF delta(delta_px.x() / source.width(), delta_px.y() / source.height());
        const auto next = preset_drag_step(press, mode, delta, ratio, source);
        QVERIFY(next);
        const PixelCrop out = exported_crop(*next, source);
        QVERIFY2(out == expected, qPrintable(describe(out)));
        QVERIFY2(ratio_fault(*next, ratio, source).isEmpty(),
                 qPrintable(ratio_fault(*next, ratio, source)));
    }

    void random_drags_keep_the_ratio_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("overlay");
        QList<QPair<QString, QSize>> sources = {
            {QStringLiteral("1920x1080"), QSize(1920, 1080)},
            {QStringLiteral("odd 1001x563"), QSize(1001, 563)},
            {QStringLiteral("odd portrait 719x1283"), QSize(719, 1283)},
            {QStringLiteral("rotated 1080x1920"), QSize(1080, 1920)},
            {QStringLiteral("4K"), QSize(3840, 2160)},
            {QStringLiteral("small 96x54"), QSize(96, 54)},
        };
        // And a few sizes drawn at random (fixed seed, so a failure can be repeated).
        QRandomGenerator sizes(20261218);
        for (int i = 0; i < 3; ++i) {
            // The upper bound is exclusive, so the sides run from 64 to 4096, odd ones included.
            const QSize size(sizes.bounded(64, 4097), sizes.bounded(64, 4097));
            sources.append(
                {QStringLiteral("random %1x%2").arg(size.width()).arg(size.height()), size});
        }
        for (const CropPreset &preset : crop_presets()) {
            // Free-hand has no ratio to keep, and the test insists on an active one.
            if (preset.key == free_crop_preset())
                continue;
            for (const auto &[name, source] : sources) {
                // The overlay is the letterboxed picture in a 900 x 560 area.
                const double scale = std::min(900.0 / source.width(), 560.0 / source.height());
                // Cutting to whole pixels makes the overlay's shape differ slightly from the
                // source's: 1001x563 scales to a height of 506.19, which becomes 506. A ratio kept
                // only in overlay pixels would therefore drift in the source.
                const QSize overlay(int(source.width() * scale), int(source.height() * scale));
                // The row name must stay unique and stable, since the test derives its random seed
                // from it.
                QTest::addRow("%s on %s", qPrintable(preset.key), qPrintable(name))
                    << preset.key << source << overlay;
            }
        }
    }
    void random_drags_keep_the_ratio()
    {
        QFETCH(QString, preset);
        QFETCH(QSize, source);
        QFETCH(QSize, overlay);
        // Each row gets its own sequence from its name. qHash without a seed argument does not
        // vary between runs of the same build, so a failing row repeats its steps.
        const quint32 seed = qHash(QString::fromLatin1(QTest::currentDataTag()));
        QRandomGenerator random(seed);
        CropOverlay canvas;
        canvas.resize(overlay);
        // The source size has to be set before the preset, because a preset has no ratio until the
        // picture size is known.
        canvas.native_res = source;
        // The offsets stay below 0.3, so the right edge is under 0.8 and the bottom under 0.9: the
        // start box is always inside the picture.
        canvas.set_rect(QRectF(random.bounded(0.3), random.bounded(0.3), 0.5, 0.6));
        canvas.set_preset(preset);
        const auto ratio = canvas.active_ratio();
        QVERIFY(ratio);
        for (int i = 0; i < 40; ++i) {
            // Steps 4, 9, 14 and so on use the keys: 8 of the 40, leaving 32 drags.
            if (i % 5 == 4) {
                // Key steps mixed in: moves and size changes, some against the borders.
                const int keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
                const Qt::KeyboardModifiers mods[] = {Qt::NoModifier,
                                                      Qt::ShiftModifier,
                                                      Qt::AltModifier,
                                                      Qt::AltModifier | Qt::ShiftModifier};
                // The result is dereferenced without a check, so only arrow keys and modifiers
                // that crop_key_step() accepts may stand in the two arrays.
                canvas.apply_key_step(
                    *crop_key_step(keys[random.bounded(4)], mods[random.bounded(4)]));
            } else {
                random_drag(&canvas, random);
            }
            // Checked after every step, not just at the end, so the message names the first step
            // that broke a rule.
            const QString fault = ratio_fault(canvas.crop_rect, *ratio, source);
            QVERIFY2(
                fault.isEmpty(),
                qPrintable(QStringLiteral("seed %1, step %2: %3").arg(seed).arg(i).arg(fault)));
            // The size in the label is read back and must be the exported one after each edit, not
            // only for a freshly fitted box.
            const PixelCrop out = exported_crop(canvas.crop_rect, source);
            QCOMPARE(size_in_label(canvas.label_text()), QSize(out.width(), out.height()));
        }
    }

    void free_hand_drags_are_unchanged()
    {
        // Without a preset a corner keeps the ratio the box had at the press, in overlay pixels.
        CropOverlay canvas;
        canvas.resize(640, 360);
        canvas.native_res = QSize(1920, 1080);
        canvas.set_rect(QRectF(0.25, 0.25, 0.5, 0.25));
        canvas.set_preset(QStringLiteral("free"));
        // Choosing free-hand must leave the box as it was.
        QCOMPARE(canvas.crop_rect, QRectF(0.25, 0.25, 0.5, 0.25));
        const QPointF corner = canvas.get_pixel_rect().bottomRight();
        send_mouse(&canvas, QEvent::MouseButtonPress, corner);
        send_mouse(&canvas, QEvent::MouseMove, corner + QPointF(-64.3, 11));
        send_mouse(&canvas, QEvent::MouseButtonRelease, corner + QPointF(-64.3, 11));
        // The expected box comes from calling crop_drag_step() directly with the box at the press.
        // In the overlay that box is 0.5 * 640 = 320 by 0.25 * 360 = 90 pixels, hence the ratio
        // 320 / 90.
        const auto expected = crop_drag_step(QRectF(0.25, 0.25, 0.5, 0.25),
                                             QStringLiteral("br"),
                                             corner,
                                             corner + QPointF(-64.3, 11),
                                             QSizeF(640, 360),
                                             320.0 / 90.0);
        QVERIFY(expected);
        QCOMPARE(canvas.crop_rect, *expected);
    }

    void key_steps_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QRectF>("crop");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<PixelCrop>("expected");
        // On 640x360; the free-hand box (160, 90, 480, 270).
        const QRectF quarter(0.25, 0.25, 0.5, 0.5);
        // The columns are declared as int, and a row value must have exactly the column's type, so
        // the Qt enums are converted first.
        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        const int alt = Qt::AltModifier;
        QTest::newRow("right: one pixel") << QStringLiteral("free") << quarter << int(Qt::Key_Right)
                                          << none << PixelCrop{161, 90, 481, 270};
        QTest::newRow("shift+up: ten pixels")
            << QStringLiteral("free") << quarter << int(Qt::Key_Up) << shift
            << PixelCrop{160, 80, 480, 260};
        // Alt resizes about the centre: 160 goes to 159 and 480 to 481, two pixels more in all.
        QTest::newRow("alt+right: a pixel wider on each side")
            << QStringLiteral("free") << quarter << int(Qt::Key_Right) << alt
            << PixelCrop{159, 90, 481, 270};
        // Down with Alt makes the box lower: the top goes from 90 to 100 and the bottom from 270
        // to 260.
        QTest::newRow("alt+shift+down: ten pixels lower on each side")
            << QStringLiteral("free") << quarter << int(Qt::Key_Down) << (alt | shift)
            << PixelCrop{160, 100, 480, 260};
        QTest::newRow("whole picture cannot move")
            << QStringLiteral("free") << QRectF(0, 0, 1, 1) << int(Qt::Key_Left) << none
            << PixelCrop{0, 0, 640, 360};
        // The box is 34 pixels wide. A step would take one from each side and leave 32 of 640,
        // which is not above the minimum, so nothing changes.
        QTest::newRow("at the minimum: no smaller")
            << QStringLiteral("free") << QRectF(0.25, 0.25, 34 / 640.0, 0.5) << int(Qt::Key_Left)
            << alt << PixelCrop{160, 90, 194, 270};
        // A 216 px square at the top.
        const QRectF upper = crop_rect_for_box(PixelCrop{212, 0, 428, 216}, QSize(640, 360));
        // The side grows from 216 to 218 and stays centred on x = 320, from 211 to 429. There is
        // no room above, so both new rows are added at the bottom.
        QTest::newRow("1:1, alt+up: two pixels larger, still square, held at the top")
            << QStringLiteral("1:1") << upper << int(Qt::Key_Up) << alt
            << PixelCrop{211, 0, 429, 218};
        QTest::newRow("1:1, shift+left: ten pixels")
            << QStringLiteral("1:1") << upper << int(Qt::Key_Left) << shift
            << PixelCrop{202, 0, 418, 216};
        QTest::newRow("1:1 at full height: no larger")
            << QStringLiteral("1:1")
            << crop_rect_for_box(PixelCrop{140, 0, 500, 360}, QSize(640, 360)) << int(Qt::Key_Up)
            << alt << PixelCrop{140, 0, 500, 360};
    }
    void key_steps()
    {
        QFETCH(QString, preset);
        QFETCH(QRectF, crop);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(PixelCrop, expected);
        CropOverlay canvas;
        canvas.resize(640, 360);
        // Overlay and source have the same size here, so one overlay pixel is one source pixel.
        canvas.native_res = QSize(640, 360);
        canvas.set_preset(preset);
        // Set after the preset, so that a fit made by choosing the preset cannot alter the row's
        // start box.
        canvas.set_rect(crop);
        const auto step = crop_key_step(key, Qt::KeyboardModifiers(modifiers));
        QVERIFY(step);
        canvas.apply_key_step(*step);
        // Free-hand boxes are not on whole pixels; round them for the comparison.
        const PixelCrop out = crop_pixel_box(canvas.crop_rect, canvas.native_res);
        QVERIFY2(out == expected, qPrintable(describe(out)));
        // ratio_fault() needs a ratio, which the free-hand rows lack, so the borders and the
        // minimum are checked directly.
        const QRectF r = canvas.crop_rect;
        QVERIFY(r.left() >= 0 && r.top() >= 0 && r.right() <= 1 && r.bottom() <= 1);
        QVERIFY(r.width() > MIN_CROP_SIZE && r.height() > MIN_CROP_SIZE);
    }

    void keys_that_are_no_crop_step()
    {
        QVERIFY(!crop_key_step(Qt::Key_Right, Qt::ControlModifier));
        QVERIFY(!crop_key_step(Qt::Key_Space, Qt::NoModifier));
        QVERIFY(crop_key_step(Qt::Key_Right, Qt::KeypadModifier)); // keypad arrows count
    }

    void label_shows_ratio_and_exported_size_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QString>("label");
        QTest::newRow("9:16 on 1920x1080")
            << QStringLiteral("9:16") << QSize(1920, 1080) << QStringLiteral("9 : 16 · 608×1080");
        QTest::newRow("4:5 on 4K")
            << QStringLiteral("4:5") << QSize(3840, 2160) << QStringLiteral("4 : 5 · 1728×2160");
        // The label names a familiar ratio near the size, not 1001:563: 1000 / 562 is 1.779, and
        // 16 / 9 is 1.778.
        QTest::newRow("own ratio of an odd frame")
            << QStringLiteral("source") << QSize(1001, 563) << QStringLiteral("16 : 9 · 1000×562");
        QTest::newRow("free on an odd frame: the size the encoder gets")
            << QStringLiteral("free") << QSize(1001, 563) << QStringLiteral("16 : 9 · 1000×562");
        // With a size of 1x1 there is no ratio to fit, so the crop is the whole picture, and the
        // label ends without a size.
        QTest::newRow("no picture size yet: the ratio alone")
            << QStringLiteral("9:16") << QSize(1, 1) << QStringLiteral("1 : 1");
    }
    void label_shows_ratio_and_exported_size()
    {
        QFETCH(QString, preset);
        QFETCH(QSize, source);
        QFETCH(QString, label);
        const QRectF crop = whole_picture_crop(preset_ratio(preset, source), source);
        QCOMPARE(crop_label_text(preset, crop, source), label);
    }

    void label_sits_on_a_dark_box_data()
    {
        QTest::addColumn<QRectF>("crop");
        // Overlay 200x160: the label box starts 15 px right of the crop's left edge.
        QTest::newRow("above the box") << QRectF(0.25, 0.25, 0.5, 0.5);
        // This crop touches the top of the overlay, so there is no room for a label above it.
        QTest::newRow("inside the box") << QRectF(0, 0, 1, 1);
    }
    void label_sits_on_a_dark_box()
    {
        QFETCH(QRectF, crop);
        CropOverlay canvas;
        canvas.resize(200, 160);
        canvas.native_res = QSize(640, 360);
        canvas.set_rect(crop);
        QImage image(200, 160, QImage::Format_ARGB32_Premultiplied);
        // White stands for the brightest possible picture, against which yellow text without a
        // backdrop would be hard to read.
        image.fill(Qt::white);
        // Empty render flags leave out the window background, which would otherwise be painted
        // over the white.
        canvas.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        const QRectF box = ratio_label_box(canvas.get_pixel_rect());
        // Just left of the text, inside the backdrop's margin: dark even over white picture.
        const QColor margin = image.pixelColor(int(box.left()) - 2, int(box.center().y()));
        QVERIFY2(margin.lightness() < 100, qPrintable(margin.name()));
        // The text itself is still yellow on it.
        int yellow = 0;
        for (int x = int(box.left()); x < int(box.left()) + 80; ++x) {
            for (int y = int(box.top()); y < int(box.bottom()); ++y) {
                const QColor c = image.pixelColor(x, y);
                // Counts a pixel as yellow when red and green are high and blue is low. The white
                // picture fails on blue and the dark backdrop on red and green.
                yellow += c.red() > 150 && c.green() > 150 && c.blue() < 100;
            }
        }
        QVERIFY(yellow > 15);
    }

    void window_controls_choose_and_reset_the_preset()
    {
        VideoCutApp window;
        QVERIFY(load(window, test_videos::basic())); // 640x360
        CropOverlay *overlay = controls_of(window).cropOverlay;
        // init() removed the settings file, so the window starts with its default.
        QCOMPARE(
            window_helpers::control<QComboBox>(window, "cropPresetBox")->currentData().toString(),
            QStringLiteral("free"));
        QCOMPARE(window_helpers::control<QComboBox>(window, "cropPresetBox")->count(), 7);
        QCOMPARE(window_helpers::control<QComboBox>(window, "cropPresetBox")->itemText(0),
                 QStringLiteral("자유"));
        QCOMPARE(window_helpers::control<QComboBox>(window, "cropPresetBox")->itemText(1),
                 QStringLiteral("원본"));
        QCOMPARE(overlay->crop_rect, QRectF(0, 0, 1, 1));

        // Choosing from the menu fits the box and remembers the choice.
        window_helpers::control<QComboBox>(window, "cropPresetBox")
            ->setCurrentIndex(window_helpers::control<QComboBox>(window, "cropPresetBox")
                                  ->findData(QStringLiteral("9:16")));
        QCOMPARE(overlay->crop_preset, QStringLiteral("9:16"));
        // 360 * 9 / 16 = 202.5 goes to the nearest even width, 202, and (640 - 202) / 2 = 219.
        QCOMPARE(describe(exported_crop(overlay->crop_rect, overlay->native_res)),
                 box_text(219, 0, 421, 360));
        QCOMPARE(overlay->label_text(), QStringLiteral("9 : 16 · 202×360"));
        QVERIFY(window.config["crop_preset"] == "9:16");

        // A double-click inside the box after an edit: back to the whole picture of that ratio.
        overlay->set_rect(QRectF(0.05, 0.1, 0.2, 0.5));
        QTest::mouseDClick(
            overlay, Qt::LeftButton, {}, overlay->get_pixel_rect().center().toPoint());
        QCOMPARE(describe(exported_crop(overlay->crop_rect, overlay->native_res)),
                 box_text(219, 0, 421, 360));
        QCOMPARE(overlay->crop_preset, QStringLiteral("9:16"));
        // A double-click also delivers ordinary presses, which can begin a drag inside the box;
        // none may be left open after the reset.
        QVERIFY(!overlay->dragging);

        // The button does the same; free-hand, the whole picture is all of it.
        overlay->set_rect(QRectF(0.05, 0.1, 0.2, 0.5));
        window_helpers::control<QPushButton>(window, "cropResetBtn")->click();
        QCOMPARE(describe(exported_crop(overlay->crop_rect, overlay->native_res)),
                 box_text(219, 0, 421, 360));
        // A preset applied from code, not from the menu, must show up in the menu too.
        window.crop_controls()->apply_preset(QStringLiteral("free"));
        QCOMPARE(
            window_helpers::control<QComboBox>(window, "cropPresetBox")->currentData().toString(),
            QStringLiteral("free"));
        window_helpers::control<QPushButton>(window, "cropResetBtn")->click();
        QCOMPARE(overlay->crop_rect, QRectF(0, 0, 1, 1));
    }

    void arrow_keys_edit_the_crop_only_over_the_picture()
    {
        // Key presses only trigger shortcuts in an active window, so this test needs more than a
        // shown one.
        const auto window = make_active_window();
        QVERIFY(window);
        window->load_video(test_videos::basic());
        // The key steps are counted in source pixels, so the media information has to be there
        // first.
        QTRY_VERIFY_WITH_TIMEOUT(window->load_session()->media_info().is_valid(), 30000);
        CropOverlay *overlay = controls_of(*window).cropOverlay;
        overlay->set_rect(QRectF(0.25, 0.25, 0.5, 0.5));
        const QRectF start = overlay->crop_rect;

        QTest::keyClick(window.get(), Qt::Key_Right);
        QCOMPARE(overlay->crop_rect, start); // the pointer is not over the picture

        pointer_enters(overlay);
        QTest::keyClick(window.get(), Qt::Key_Right);
        QCOMPARE(pixels_of(overlay), box_text(161, 90, 481, 270));
        // The volume button may hold the focus: the keys still reach the crop.
        controls_of(*window).volumeBtn->setFocus();
        // The key goes to the button itself. Shift makes the step ten pixels: 90 becomes 100 and
        // 270 becomes 280.
        QTest::keyClick(controls_of(*window).volumeBtn, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(pixels_of(overlay), box_text(161, 100, 481, 280));

        // A key the user bound to an action stays that action's; the other arrows still work.
        window->shortcuts[QStringLiteral("next_frame")] = QStringLiteral("Right");
        // Changing the map alone does not rebind anything; the new key counts once the shortcuts
        // are applied.
        window->apply_shortcuts();
        const QRectF before = overlay->crop_rect;
        QTest::keyClick(window.get(), Qt::Key_Right);
        QCOMPARE(overlay->crop_rect, before);
        QTest::keyClick(window.get(), Qt::Key_Left);
        QCOMPARE(pixels_of(overlay), box_text(160, 100, 480, 280));

        // An arrow that starts a bound sequence stays with the sequence too.
        window->shortcuts[QStringLiteral("next_frame")] = QStringLiteral("Up, P");
        window->apply_shortcuts();
        // Only the first key of "Up, P" is pressed. Had the crop taken it, the top edge would have
        // gone from 100 to 99.
        QTest::keyClick(window.get(), Qt::Key_Up);
        QCOMPARE(pixels_of(overlay), box_text(160, 100, 480, 280));

        pointer_leaves(overlay);
        QTest::keyClick(window.get(), Qt::Key_Left);
        QCOMPARE(pixels_of(overlay), box_text(160, 100, 480, 280));
    }

    void preset_is_remembered_and_unknown_members_kept()
    {
        // The adjacent literals join into one JSON object. "later_member" is a key the program
        // does not know and must write back untouched.
        QVERIFY(write_settings(R"({"shortcuts": {"play_pause": "Space"}, "crop_preset": "4:5", )"
                               R"("later_member": {"kept": [1, 2]}})"));
        {
            VideoCutApp window;
            // Checked before a video is loaded: the menu already shows the stored preset when the
            // window is constructed.
            QCOMPARE(window_helpers::control<QComboBox>(window, "cropPresetBox")
                         ->currentData()
                         .toString(),
                     QStringLiteral("4:5"));
            QVERIFY(load(window, test_videos::basic()));
            // The load lays the largest 4:5 box over the picture.
            QCOMPARE(controls_of(window).cropOverlay->label_text(),
                     QStringLiteral("4 : 5 · 288×360"));
            window_helpers::control<QComboBox>(window, "cropPresetBox")
                ->setCurrentIndex(window_helpers::control<QComboBox>(window, "cropPresetBox")
                                      ->findData(QStringLiteral("1:1")));
            // The window is closed and then destroyed at the end of the block, so the settings are
            // read only when it can no longer write them.
            window.close();
        }
        const nlohmann::json saved = read_settings();
        // value() falls back to an empty text when the key is missing, so the check fails without
        // an exception.
        QVERIFY(saved.value("crop_preset", "") == "1:1");
        QVERIFY(saved["later_member"] == nlohmann::json::parse(R"({"kept": [1, 2]})"));
        // The file held one shortcut; the saved one has an entry for every action in the table.
        QCOMPARE(saved["shortcuts"].size(), ACTION_TABLE.size());
    }

    void stored_values_that_are_no_preset_give_free_hand_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("unknown ratio") << QByteArray(R"({"crop_preset": "21:9"})");
        // A number where a text is expected must be treated like an unknown preset and not throw
        // while the window is constructed.
        QTest::newRow("not a text") << QByteArray(R"({"crop_preset": 916})");
        QTest::newRow("missing") << QByteArray(R"({"shortcuts": {}})");
    }
    void stored_values_that_are_no_preset_give_free_hand()
    {
        QFETCH(QByteArray, json);
        QVERIFY(write_settings(json));
        VideoCutApp window;
        QCOMPARE(
            window_helpers::control<QComboBox>(window, "cropPresetBox")->currentData().toString(),
            QStringLiteral("free"));
        // The menu and the overlay each hold the preset, so both are checked.
        QCOMPARE(controls_of(window).cropOverlay->crop_preset, QStringLiteral("free"));
    }

    void export_has_the_size_the_label_showed_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<int>("drags");
        QTest::addColumn<QString>("label");
        // Without drags the result is known in advance, so the label is spelled out. The other
        // rows leave it empty and only check that label, ratio and export agree.
        QTest::newRow("9:16 from 1920x1080: full height")
            << QStringLiteral("full_hd") << QStringLiteral("9:16") << 0
            << QStringLiteral("9 : 16 · 608×1080");
        QTest::newRow("4:5 on an odd frame after drags")
            << QStringLiteral("odd") << QStringLiteral("4:5") << 12 << QString();
        QTest::newRow("1:1 on a rotated video after drags")
            << QStringLiteral("rotated") << QStringLiteral("1:1") << 12 << QString();
    }
    void export_has_the_size_the_label_showed()
    {
        QFETCH(QString, source);
        QFETCH(QString, preset);
        QFETCH(int, drags);
        QFETCH(QString, label);
        QString path;
        // The table holds just a name and the video is made here, so a run of a single row makes
        // only the video it needs.
        if (source == QLatin1String("full_hd")) {
            test_videos::Spec full_hd;
            full_hd.name = QStringLiteral("full_hd_1920x1080.mp4");
            full_hd.width = 1920;
            full_hd.height = 1080;
            full_hd.seconds = 1.0;
            path = test_videos::make(full_hd);
        } else if (source == QLatin1String("odd")) {
            path = test_videos::odd_size();
        } else {
            path = test_videos::rotated();
        }
        QVERIFY(!path.isEmpty());
        VideoCutApp window;
        QVERIFY(load(window, path));
        window.crop_controls()->apply_preset(preset);
        QRandomGenerator random(qHash(QString::fromLatin1(QTest::currentDataTag())));
        for (int i = 0; i < drags; ++i)
            random_drag(controls_of(window).cropOverlay, random);
        // The label is read before the export starts; it is the promise that the file is measured
        // against at the end.
        const QString shown = controls_of(window).cropOverlay->label_text();
        if (!label.isEmpty())
            QCOMPARE(shown, label);
        const QSize size = size_in_label(shown);
        // A label without a size gives an invalid QSize here, and the message then shows the whole
        // label.
        QVERIFY2(size.isValid(), qPrintable(shown));
        const auto ratio = controls_of(window).cropOverlay->active_ratio();
        QVERIFY(ratio);
        // The height is multiplied as a double before the division, so no integer division cuts
        // the ideal width short.
        QVERIFY(std::abs(size.width() - size.height() * double(ratio->num) / ratio->den) <= 1.0);

        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("clip.mp4"));
        // Replaces the question for a file name, so no dialog opens and waits for input. The
        // lambda refers to target and dir, so both have to live until the export is over.
        window.exporter()->ask_export_path = [&] {
            return target;
        };
        // Must exist before save_cut(), because a message box opened inside that call would
        // otherwise block it for good.
        BoxCloser boxes;
        window.save_cut();
        // The export runs on after save_cut() returns. The wait covers both its end and the moment
        // the window is ready for the next one.
        QTRY_VERIFY_WITH_TIMEOUT(!window.exporter()->export_running()
                                     && controls_of(window).saveBtn->isEnabled(),
                                 180000);
        // Any message box during the export counts as a failure, and its text becomes the test's
        // message.
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(QLatin1Char('\n'))));
        // The size is taken from the video stream of the written file, independently of what the
        // window believes it exported.
        const QJsonObject video
            = export_checks::stream_of(export_checks::probe(target), QStringLiteral("video"));
        QCOMPARE(QSize(video.value(QLatin1String("width")).toInt(),
                       video.value(QLatin1String("height")).toInt()),
                 size);
    }
};

// The test class uses Q_OBJECT inside a .cpp file, so the generated moc file has to be included
// here, after the class is complete.
TALONTRIM_TEST_MAIN(CropPresetsTest)
#include "tst_crop_presets.moc"
