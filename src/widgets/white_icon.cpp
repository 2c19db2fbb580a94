/*
 * Paints white button shapes with QPainter on a transparent pixmap. draw_white_icon picks the
 * shape by name, leaving the gear and the speaker to helpers, and white_icon wraps the result in a
 * QIcon. The coordinates are written for a side of 64, so changing WHITE_ICON_SIZE alone would not
 * scale the shapes.
 */
#include "widgets/white_icon.h"

#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QPolygon>
#include <QRect>

namespace {

void draw_speaker(QPainter &p)
{
    p.drawPolygon(QPolygon({QPoint(10, 24),
                            QPoint(22, 24),
                            QPoint(38, 12),
                            QPoint(38, 52),
                            QPoint(22, 40),
                            QPoint(10, 40)}));
}

// Leaves the painter in clear mode, where further drawing would erase, so it has to come last.
void draw_gear(QPainter &p)
{
    p.save();
    p.translate(32, 32);
    for (int i = 0; i < 8; ++i) {
        p.rotate(45);
        // Each tooth spans 26 to 14 units from the centre; the body's radius of 18 covers its
        // inner end and joins them.
        p.drawRoundedRect(QRect(-6, -26, 12, 12), 2, 2, Qt::AbsoluteSize);
    }
    p.restore();
    p.drawEllipse(QPoint(32, 32), 18, 18);
    // Punch the hole through to full transparency.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setBrush(Qt::transparent);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(32, 32), 8, 8);
}

} // namespace

QPixmap draw_white_icon(const QString &shape)
{
    QPixmap pixmap(WHITE_ICON_SIZE, WHITE_ICON_SIZE);
    pixmap.fill(Qt::transparent);

    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(Qt::white));

    if (shape == QLatin1String("prev")) {
        p.drawRect(QRect(10, 12, 8, 40));
        p.drawPolygon(QPolygon({QPoint(54, 12), QPoint(54, 52), QPoint(22, 32)}));
    } else if (shape == QLatin1String("next")) {
        p.drawRect(QRect(46, 12, 8, 40));
        p.drawPolygon(QPolygon({QPoint(10, 12), QPoint(10, 52), QPoint(42, 32)}));
    } else if (shape == QLatin1String("settings")) {
        draw_gear(p);
    } else if (shape == QLatin1String("volume_high")) {
        draw_speaker(p);
        p.setPen(QPen(QColor(Qt::white), 3));
        p.setBrush(Qt::NoBrush);
        // Angles count in sixteenths of a degree: -720 is -45 degrees and 1440 a span of 90, an
        // arc open to the left.
        p.drawArc(QRect(30, 20, 24, 24), -720, 1440);
    } else if (shape == QLatin1String("volume_mute")) {
        draw_speaker(p);
        p.setPen(QPen(QColor(Qt::white), 3));
        p.drawLine(48, 24, 60, 40);
        p.drawLine(60, 24, 48, 40);
    }
    p.end();
    return pixmap;
}

QIcon white_icon(const QString &shape)
{
    return QIcon(draw_white_icon(shape));
}
