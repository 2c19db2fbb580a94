#pragma once
// Reads what the program needs to know of a video file through ffprobe.
#include <QSize>
#include <QString>

struct MediaInfo
{
    int width = 0; // as shown: swapped for a rotation of 90 or 270 degrees
    int height = 0;
    int coded_width = 0; // as stored in the stream
    int coded_height = 0;
    int rotation = 0; // clockwise display rotation in degrees: 0, 90, 180 or 270
    int fps_num = 0;  // average frame rate as a fraction; 0/0 when unknown
    int fps_den = 0;
    double duration_s = 0.0;
    double start_time_s = 0.0; // first timestamp of the video stream
    bool has_audio = false;

    QSize frame_size() const { return {width, height}; }
};

// Probes the file; throws MediaError with a clear message on any failure.
// Gives up (and stops ffprobe) after timeout_ms.
MediaInfo probe_media(const QString &path, int timeout_ms = 5000);
