#pragma once
// Pure arithmetic of the timeline bar: where a click seeks to and where the range and playhead go.
#include <QtGlobal>
#include <optional>

namespace timeline_math {

// Pixels kept free at each end of the bar; the track runs from INSET to width - INSET.
constexpr int INSET = 10;
// Height of the groove and of the range bar drawn over it.
constexpr int GROOVE_HEIGHT = 10;
// Half the width and the height of the playhead triangle.
constexpr int PLAYHEAD_HALF_WIDTH = 6;
constexpr int PLAYHEAD_HEIGHT = 12;

// Value a left press at x (widget pixels) seeks to on a bar of the given width and maximum;
// no value when the bar has no range or no track to press on.
std::optional<int> click_seek_value(double x, int width, int maximum);

// Where the paint step puts things, in widget pixels.
struct BarGeometry
{
    int range_left = 0;
    int range_top = 0;
    int range_width = 0;
    int range_height = GROOVE_HEIGHT;
    int playhead_x = 0;
    int triangle_left = 0;
    int triangle_right = 0;
};

// Geometry for a bar of width x height with the marked range start..end and the playhead at
// value, all in value units; maximum must be greater than 0.
BarGeometry bar_geometry(int width, int height, qint64 start, qint64 end, int value, int maximum);

} // namespace timeline_math
