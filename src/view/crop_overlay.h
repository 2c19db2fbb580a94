#pragma once
// The crop rectangle editor that lies over the displayed picture.
#include "view/aspect_ratio.h"
#include "view/crop_geometry.h"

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

signals:
    // A file was dropped here; the window loads it.
    void video_dropped(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
