#pragma once
// Reads what the program needs to know of a video file through ffprobe.
#include "media/media_info.h"

#include <QString>

// Probes the file; throws MediaError with a clear message on any failure.
// Gives up (and stops ffprobe) after timeout_ms.
MediaInfo probe_media(const QString &path, int timeout_ms = 5000);
