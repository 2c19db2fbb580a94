#pragma once
// The timeline bar: click-to-seek, the marked range and the playhead drawn over a dark groove.
#include <QSlider>

class ModernSlider final : public QSlider
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModernSlider)

public:
    explicit ModernSlider(Qt::Orientation orientation, QWidget *parent = nullptr);

    void set_range_markers(qint64 start, qint64 end);

    qint64 start_pos = 0;
    qint64 end_pos = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
