#pragma once
// Reads what the program needs to know of a video file, with FFmpeg's libraries in the process.
#include "core/media_info.h"

#include <QString>
#include <atomic>
#include <functional>

struct MediaReadOptions
{
    // Gives up when the file makes no progress for this long (a hung or endless source).
    int timeout_ms = 5000;
    // Also demuxes every packet of the video stream (no decoding) for the frame times.
    bool frame_index = false;
    // Set from another thread to stop the read early; the read then throws.
    const std::atomic<bool> *cancelled = nullptr;
    // Called once the header is read (frame size, rate, duration), before the frame index.
    std::function<void(const MediaInfo &)> on_header;
};

// Reads the file's header: frame size, rotation, pixel aspect, rate, duration, start time, format,
// sound. Throws MediaError with a clear message on any failure, and after timeout_ms without
// progress.
MediaInfo probe_media(const QString &path, int timeout_ms = 5000);
// The same read with the options above; with frame_index the result also holds every frame's
// presentation time and the key frames' times.
MediaInfo read_media(const QString &path, const MediaReadOptions &options);
// The message of a read given up after timeout_ms.
QString read_timeout_message(int timeout_ms);
