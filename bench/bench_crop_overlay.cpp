// Cost of the crop overlay's work per pointer move: one drag step (free hand and held to a ratio
// on a 4K picture), the ratio label's numbers and one full repaint of a full-HD overlay. Runs
// offscreen unless a platform is set.
#include "core/aspect_ratio.h"
#include "core/crop_geometry.h"
#include "core/crop_preset.h"
#include "widgets/crop_overlay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <cstdio>
#include <random>

namespace {

// Mean time of one call, loop included: 200 calls in 400 ms give 400,000,000 ns / 1000 / 200 =
// 2000 us. `calls` must be above zero, as it is the divisor.
template<typename Work> double microseconds_per_call(int calls, Work work)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < calls; ++i)
        work(i);
    return double(timer.nsecsElapsed()) / 1000.0 / calls;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to come before the QApplication, whose constructor picks the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // A fixed seed gives the same sizes on each run; they are drawn here so that the timed loop
    // holds no random number work.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> sizes(1.0, 8000.0);
    std::vector<double> values(4096);
    for (double &v : values)
        v = sizes(random);
    // Volatile, so the compiler must keep the writes and cannot drop the calls whose results feed
    // them.
    volatile qint64 sink = 0;
    const double ratio_us = microseconds_per_call(1000000, [&](int i) {
        // The two indices never meet: they differ by 6i + 1, which is odd, so no size is paired
        // with itself.
        sink = sink + simplify_ratio(values[i % 4096], values[(i * 7 + 1) % 4096]).num;
    });

    QRectF crop(0.1, 0.1, 0.6, 0.6);
    // Each step starts from the crop the last one left; a step without a result leaves it as it
    // was.
    const double step_us = microseconds_per_call(1000000, [&](int i) {
        const double x = (i % 200) - 100.0;
        if (const auto next = crop_drag_step(crop,
                                             QStringLiteral("br"),
                                             QPointF(0, 0),
                                             QPointF(x * 0.01, 0.5),
                                             QSizeF(1920, 1080),
                                             1.7))
            crop = *next;
    });

    const QSize uhd(3840, 2160);
    const CropRatio vertical{9, 16};
    const QRectF press = whole_picture_crop(vertical, uhd);
    const QString modes[] = {QStringLiteral("br"), QStringLiteral("l"), QStringLiteral("t")};
    // Here each step starts from the same `press` instead, with a delta of -0.2 to 0.198 across
    // and -0.14 to 0.136 down.
    const double preset_step_us = microseconds_per_call(1000000, [&](int i) {
        const QPointF delta(((i % 200) - 100.0) * 0.002, ((i % 70) - 35.0) * 0.004);
        if (const auto next = preset_drag_step(press, modes[i % 3], delta, vertical, uhd))
            sink = sink + qint64(next->width() * 1000);
    });

    CropOverlay overlay;
    overlay.resize(1920, 1080);
    overlay.native_res = QSize(3840, 2160);
    overlay.set_rect(QRectF(0.2, 0.2, 0.5, 0.5));
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::gray);
    // The empty region means the whole widget, and the empty flags leave out the window background
    // and child widgets.
    const double paint_us = microseconds_per_call(
        200, [&](int) { overlay.render(&frame, QPoint(), QRegion(), QWidget::RenderFlags()); });

    std::printf("ratio label numbers: %.3f us per call\n", ratio_us);
    std::printf("drag step: %.3f us per call\n", step_us);
    std::printf("drag step held to 9:16 on 3840x2160: %.3f us per call\n", preset_step_us);
    std::printf("repaint 1920x1080: %.1f us per frame\n", paint_us);
    return 0;
}
