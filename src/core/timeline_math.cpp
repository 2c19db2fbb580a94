/*
 * Turns a press into a timeline value and timeline values into pixels, both over the track between
 * the two insets. Nothing is kept between calls.
 */
#include "core/timeline_math.h"

#include <algorithm>
#include <cmath>

namespace timeline_math {

namespace {

// Horizontal pixel of a value: divide first, then scale to the track.
double track_x(double value, int maximum, int available)
{
    return INSET + value / maximum * available;
}

int trunc_to_int(double v)
{
    return static_cast<int>(v); // truncation toward zero
}

} // namespace

std::optional<int> click_seek_value(double x, int width, int maximum)
{
    if (maximum <= 0)
        return std::nullopt;
    const int track = width - 2 * INSET;
    if (track <= 0)
        return std::nullopt;
    // Clamping sends presses in the insets to the ends of the range. At width 220 and maximum
    // 1000, x = 5 gives 0 and x = 110 gives 500.
    const double n = std::clamp((x - INSET) / track, 0.0, 1.0);
    return trunc_to_int(n * maximum);
}

BarGeometry bar_geometry(int width, int height, qint64 start, qint64 end, int value, int maximum)
{
    const int available = width - 2 * INSET;
    const double start_x = track_x(static_cast<double>(start), maximum, available);
    const double end_x = track_x(static_cast<double>(end), maximum, available);
    const double curr_x = track_x(value, maximum, available);

    BarGeometry g;
    g.range_left = trunc_to_int(start_x);
    // Floor differs from truncation once the bar is lower than the groove: height 5 gives -3, not
    // -2.
    g.range_top = static_cast<int>(std::floor((height - GROOVE_HEIGHT) / 2.0));
    g.range_width = trunc_to_int(end_x - start_x);
    g.playhead_x = trunc_to_int(curr_x);
    g.triangle_left = trunc_to_int(curr_x - PLAYHEAD_HALF_WIDTH);
    g.triangle_right = trunc_to_int(curr_x + PLAYHEAD_HALF_WIDTH);
    return g;
}

} // namespace timeline_math
