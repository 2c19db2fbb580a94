#pragma once
// What the export must know of a source besides its frames: how its pictures are scanned, their
// colours, and which sound track it takes.
#include "core/media_info.h"

struct AVFormatContext;

// Fills the export's fields of info (scan, colour tags, the default sound track and its times)
// from an opened file whose stream information has been read.
void read_source_traits(const AVFormatContext *format, int video_index, MediaInfo &info);

// The colour transfers of high dynamic range pictures: PQ ("smpte2084") and HLG ("arib-std-b67").
bool is_hdr_transfer(const QString &transfer);
