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
    // What a screen reader hears besides the value: "00:05 / 01:30, 구간 00:01 ~ 00:09".
    QString position_text() const;

    qint64 start_pos = 0;
    qint64 end_pos = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void sliderChange(SliderChange change) override;

private:
    void update_position_text();
};

// The timeline's position as text: "00:05 / 01:30", with the marked range when it has one.
QString timeline_position_text(qint64 value, qint64 maximum, qint64 start, qint64 end);
