#pragma once
// Generated sources whose pictures carry their own frame number, in the containers and time bases
// people bring: rates, a variable rate, files whose time stamps start late, MPEG transport and
// program streams, and non-square pixels. A test reads the numbers back by pixels.
#include <QImage>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace timeline_sources {

struct Source
{
    QString key;       // short row name, e.g. "ts_short_gop"
    QString file_name; // in the test media folder
    int width = 320;   // stored picture size
    int height = 180;
    QString rate = QStringLiteral("30"); // as ffmpeg takes it ("30000/1001")
    double seconds = 8.0;
    QString container; // ffmpeg's muxer name ("mp4", "matroska", "flv", "mpegts", "vob")
    QString video_codec = QStringLiteral("libx264");
    int gop = 30;               // key-frame interval in frames; 0 for the encoder's default
    QString sar;                // "64/45" for non-square pixels; empty for square ones
    double ts_offset_s = 0.0;   // the file's time stamps start this late
    bool variable_rate = false; // irregular frame intervals, with a long gap before 2 s
    double first_frame_s = 0.0; // about where the first frame's time stamp lies (muxers delay)
};

// Every source of the table, in a fixed order.
QList<Source> all();
// The source with that key; an empty Source when there is none.
Source by_key(const QString &key);
// Makes the file unless it is there already; returns its absolute path, empty when ffmpeg fails.
QString make(const Source &source);

// The frame number drawn into a picture (the top eighth of the picture carries it as 16
// black/white bands, lowest bit on the left); -1 when the bands are not clearly black or white.
// Works at any scale of the picture, as long as its whole width and top are there.
int frame_number_of(const QImage &image);

// One decoded frame of a file: its presentation time as FFmpeg reads it (the file's own time
// stamps, microseconds) and the number drawn into it.
struct DecodedFrame
{
    qint64 pts_us = 0;
    int number = -1;
};
// Every frame of the file's first video stream in display order, each once.
QList<DecodedFrame> decode_frames(const QString &path);

} // namespace timeline_sources
