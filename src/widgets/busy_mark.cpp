/*
 * Draws a small translucent pill with a loading text in the top right corner of a picture.
 * Measuring and painting both take their font from mark_font, so the text fits the pill computed
 * for it.
 */
#include "widgets/busy_mark.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int MARGIN = 10;
constexpr int PADDING_X = 12;
constexpr int PADDING_Y = 5;
constexpr int POINT_SIZE = 10;

QFont mark_font(const QFont &base)
{
    QFont font = base;
    font.setPointSize(POINT_SIZE);
    return font;
}

} // namespace

QString busy_mark_text()
{
    return QStringLiteral("불러오는 중…");
}

QRect busy_mark_rect(const QRect &picture)
{
    const QFontMetrics metrics(mark_font(QFont()));
    const QSize size(metrics.horizontalAdvance(busy_mark_text()) + 2 * PADDING_X,
                     metrics.height() + 2 * PADDING_Y);
    // A picture too small for the pill and a margin on both sides gets an empty rectangle, which
    // makes paint_busy_mark draw nothing.
    if (picture.width() < size.width() + 2 * MARGIN
        || picture.height() < size.height() + 2 * MARGIN)
        return {};
    // QRect::right() is the last column inside, hence the + 1: with right() 639 and a 100 wide
    // pill, x is 530 and columns 630 to 639 stay free.
    return QRect(QPoint(picture.right() - MARGIN - size.width() + 1, picture.top() + MARGIN), size);
}

void paint_busy_mark(QPainter &painter, const QRect &picture)
{
    const QRect pill = busy_mark_rect(picture);
    if (pill.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 150));
    painter.drawRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
    painter.setFont(mark_font(QFont()));
    painter.setPen(QColor(255, 255, 255, 230));
    painter.drawText(pill, Qt::AlignCenter, busy_mark_text());
    painter.restore();
}
