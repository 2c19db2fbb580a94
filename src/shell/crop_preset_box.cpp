#include "shell/crop_preset_box.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The style sheet gives the drop-down part no look of its own (it would draw a square button
// over the rounded border), so the arrow is drawn in the right padding instead.
const char CROP_PRESET_BOX_STYLE[] = R"(
QComboBox { background-color: #1a1a1a; border: 1px solid #333; border-radius: 8px; padding: 6px 24px 6px 10px; font-size: 15px; font-weight: 600; color: #e0e0e0; min-width: 44px; }
QComboBox:hover { border-color: #ffff00; color: #ffffff; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 20px; border: none; background-color: transparent; }
QComboBox QAbstractItemView { background-color: #1a1a1a; color: #e0e0e0; border: 1px solid #333; selection-background-color: #333; selection-color: #ffff00; outline: none; }
)";

} // namespace

CropPresetBox::CropPresetBox(QWidget *parent)
    : QComboBox(parent)
{
    setStyleSheet(QString::fromUtf8(CROP_PRESET_BOX_STYLE));
}

void CropPresetBox::paintEvent(QPaintEvent *event)
{
    QComboBox::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() - 15.0, height() / 2.0 + 1.0);
    QPainterPath arrow;
    arrow.moveTo(centre + QPointF(-4.5, -2.5));
    arrow.lineTo(centre + QPointF(4.5, -2.5));
    arrow.lineTo(centre + QPointF(0.0, 2.5));
    arrow.closeSubpath();
    painter.fillPath(arrow, underMouse() ? QColor(0xff, 0xff, 0x00) : QColor(0x99, 0x99, 0x99));
}
