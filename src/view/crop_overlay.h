#pragma once
// The crop rectangle editor that lies over the displayed picture.
#include <QBrush>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QWidget>

class CropOverlay final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CropOverlay)

public:
    explicit CropOverlay(QWidget *parent = nullptr);

    void set_rect(const QRectF &rect);
    QRectF get_pixel_rect() const;

    QRectF crop_rect{0.0, 0.0, 1.0, 1.0};
    QSize native_res{1, 1};

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
