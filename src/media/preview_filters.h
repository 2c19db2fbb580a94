#pragma once
// The filters the player puts between its decoder and the picture on screen, chosen per file from
// what the stream says of itself: fields woven back into whole frames, and HDR pictures brought
// down to SDR (the player's software renderer shows PQ and HLG code values as they are: grey and
// dim).
#include "core/media_info.h"

#include <QString>

// The player's video filter chain for the file (libmpv's "vf" option); empty when the pictures
// are shown as decoded. Keeps one picture per frame, with the frame's own time.
QString preview_video_filters(const MediaInfo &info);
