#pragma once
// The crop rectangle editor that lies over the displayed picture.
#include "core/aspect_ratio.h"
#include "core/crop_geometry.h"
#include "core/crop_preset.h"

#include <QBrush>
#include <QColor>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>

class CropOverlay final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CropOverlay)

public:
    explicit CropOverlay(QWidget *parent = nullptr);

    // Stores the normalised rectangle as it is and repaints.
    void set_rect(const QRectF &rect);
    // The crop rectangle in overlay pixels.
    QRectF get_pixel_rect() const;
    // The eight handle squares of a rectangle in overlay pixels, in key order.
    QList<CropHandle> _get_handles(const QRectF &r) const;
    // The numbers of the ratio label for a crop of w × h source pixels.
    static SimplifiedRatio _simplify_ratio(double w, double h);
    // Makes the height of `r` follow its width at the ratio captured by the corner press.
    void _fix_aspect(QRectF &r, const QString &anchor) const;

    // Holds the crop to a preset (a key of crop_presets()); a ratio preset fits the largest box of
    // its ratio around the crop's centre. Unknown keys count as free-hand.
    void set_preset(const QString &key);
    // The ratio the active preset holds on the current picture, if any.
    std::optional<CropRatio> active_ratio() const;
    // Back to the whole picture, or under a ratio preset the largest box of that ratio.
    void reset_crop();
    // Moves or resizes the crop by an arrow-key step (see crop_key_step).
    void apply_key_step(const CropKeyStep &step);
    // The label's text for the current crop: ratio and exported size.
    QString label_text() const;

    QRectF crop_rect{0.0, 0.0, 1.0, 1.0};
    bool dragging = false;
    QString drag_mode;
    QPointF last_pos{0.0, 0.0};
    int handle_size = 10;
    QSize native_res{1, 1};
    QPen border_pen{QColor(QStringLiteral("#ffff00")), 2};
    QBrush handle_brush{QColor(QStringLiteral("#ffff00"))};
    QBrush dim_brush{QColor(0, 0, 0, 150)};
    std::optional<double> aspect_ratio;
    // The active preset's key.
    QString crop_preset = free_crop_preset();
    // The crop and pointer position at the press that started the drag: drags under a ratio
    // preset are measured from there, so no movement is lost to whole-pixel rounding.
    QRectF press_rect;
    QPointF press_pos;
    // The pointer is over the picture (the arrow keys edit the crop only then).
    bool pointer_inside = false;

signals:
    // A file was dropped here; the window loads it.
    void video_dropped(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
