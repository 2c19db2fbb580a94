/*
 * Stores the marked range as given and schedules a repaint whenever it is set.
 */
#include "playback/modern_slider.h"

ModernSlider::ModernSlider(Qt::Orientation orientation, QWidget *parent)
    : QSlider(orientation, parent)
{}

void ModernSlider::set_range_markers(qint64 start, qint64 end)
{
    start_pos = start;
    end_pos = end;
    update();
}
