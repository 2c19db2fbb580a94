#include "widgets/crop_preset_box.h"

#include <QAccessible>
#include <QAccessibleWidget>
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

// Qt's own combo box reads as its current item alone on Linux ("자유"); this one says what it is
// as well: "자르기 비율: 자유".
class CropPresetBoxAccessible final : public QAccessibleWidget
{
public:
    explicit CropPresetBoxAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::ComboBox)
    {}

    QString text(QAccessible::Text kind) const override
    {
        const auto *box = static_cast<const QComboBox *>(widget());
        if (kind == QAccessible::Value)
            return box->currentText();
        if (kind == QAccessible::Name) {
            const QString name = box->accessibleName();
            return name.isEmpty() ? box->currentText()
                                  : name + QStringLiteral(": ") + box->currentText();
        }
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface *crop_preset_box_accessible(const QString &class_name, QObject *object)
{
    if (class_name == QLatin1String("CropPresetBox") && object && object->isWidgetType())
        return new CropPresetBoxAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

CropPresetBox::CropPresetBox(QWidget *parent)
    : QComboBox(parent)
{
    static const bool factory_installed = [] {
        QAccessible::installFactory(crop_preset_box_accessible);
        return true;
    }();
    Q_UNUSED(factory_installed)
    setStyleSheet(QString::fromUtf8(CROP_PRESET_BOX_STYLE));
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    });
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
