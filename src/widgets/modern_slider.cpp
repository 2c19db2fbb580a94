/*
 * Draws a timeline over a styled slider and makes a left click jump straight to the clicked
 * position. Values, limits and markers feed both the painting and a text for screen readers, which
 * is refreshed whenever one of them changes. Pixel arithmetic comes from timeline_math, so clicks
 * and drawing depend on the widget's current size.
 */
#include "widgets/modern_slider.h"

#include "core/readouts.h"
#include "core/timeline_math.h"

#include <QColor>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPolygon>

namespace {

// The handle is transparent because paintEvent draws the playhead itself; it still has a width so
// that it can be grabbed.
const char SLIDER_STYLE_SHEET[] = R"(
QSlider::groove:horizontal {
    border: 0px;
    height: 10px;
    background: #1e1e1e;
    margin: 10px 0;
    border-radius: 5px;
}
QSlider::handle:horizontal {
    background: transparent;
    width: 20px;
    margin: -10px -10px; /* Expand hit area */
}
)";

} // namespace

ModernSlider::ModernSlider(Qt::Orientation orientation, QWidget *parent)
    : QSlider(orientation, parent)
{
    setStyleSheet(QString::fromUtf8(SLIDER_STYLE_SHEET));
    update_position_text();
}

QString timeline_position_text(qint64 value, qint64 maximum, qint64 start, qint64 end)
{
    QString text
        = readouts::format_time(value) + QStringLiteral(" / ") + readouts::format_time(maximum);
    // An empty or reversed range is left out, as with the initial markers 0 and 0.
    if (end > start)
        text += QStringLiteral(", 구간 %1 ~ %2")
                    .arg(readouts::format_time(start), readouts::format_time(end));
    return text;
}

QString ModernSlider::position_text() const
{
    return timeline_position_text(value(), maximum(), start_pos, end_pos);
}

void ModernSlider::update_position_text()
{
    const QString text = position_text();
    // sliderChange also reports changes that do not affect the text, such as a new step size.
    if (accessibleDescription() != text)
        setAccessibleDescription(text);
}

void ModernSlider::sliderChange(SliderChange change)
{
    QSlider::sliderChange(change);
    update_position_text();
}

void ModernSlider::set_range_markers(qint64 start, qint64 end)
{
    start_pos = start;
    end_pos = end;
    // Markers are no slider property, so sliderChange does not run for them; text and picture are
    // refreshed here.
    update_position_text();
    update();
}

void ModernSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const auto target
            = timeline_math::click_seek_value(event->position().x(), width(), maximum());
        if (target) {
            // The value is set before the signals, so a slot that reads value() already sees the
            // new position.
            setValue(*target);
            emit sliderMoved(*target);
            emit sliderPressed();
        }
    }
    // The standard handling then grabs the handle, which now lies under the pointer.
    QSlider::mousePressEvent(event);
}

void ModernSlider::paintEvent(QPaintEvent *event)
{
    QSlider::paintEvent(event);
    // With no length there is nothing to scale against, and only the groove shows.
    if (maximum() <= 0)
        return;

    const auto g
        = timeline_math::bar_geometry(width(), height(), start_pos, end_pos, value(), maximum());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QStringLiteral("#ff4757")));
    // Drawn first, so the playhead stays visible on top of the range.
    painter.drawRect(g.range_left, g.range_top, g.range_width, g.range_height);

    painter.setPen(QPen(QColor(QStringLiteral("#ffffff")), 2));
    painter.drawLine(g.playhead_x, 0, g.playhead_x, height());

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QStringLiteral("#ffffff")));
    const QPolygon triangle({QPoint(g.triangle_left, 0),
                             QPoint(g.triangle_right, 0),
                             QPoint(g.playhead_x, timeline_math::PLAYHEAD_HEIGHT)});
    painter.drawPolygon(triangle);
    painter.end();
}
