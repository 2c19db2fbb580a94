#pragma once
// Tunes the media player's own GStreamer pipelines where Qt offers no setting for it.

// The picture converters that the player puts between a decoder and the window run on every
// core instead of one. Without it a 4K picture in a format the window does not take as it comes
// (10-bit HEVC from phones, for one) is converted on a single thread at fewer frames a second
// than the video has. Call it once before the first player is made; it does nothing where the
// player does not use GStreamer.
void tune_player_pipelines();
