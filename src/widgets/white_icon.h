#pragma once
// The five white button icons, drawn at run time on a transparent 64 x 64 pixmap.
#include <QIcon>
#include <QPixmap>
#include <QString>

// Side of every icon pixmap, in pixels.
constexpr int WHITE_ICON_SIZE = 64;

// Draws the shape "prev", "next", "settings", "volume_high" or "volume_mute" (names compared
// exactly); any other name gives a fully transparent pixmap. Every call draws afresh.
QPixmap draw_white_icon(const QString &shape);

// The drawn pixmap as an icon.
QIcon white_icon(const QString &shape);
