#pragma once
// Test videos for the timeline: each picture carries its own frame number, drawn as sixteen
// black or white columns in the upper half (bit i in column i, lowest bit on the left), so a test
// can tell which frame a player or a clip shows. Made with ffmpeg's lavfi sources, cached.
#include <QImage>
#include <QString>
#include <QStringList>

namespace timeline_sources {

struct Source
{
    QString name; // file name in the media folder; its extension picks the container
    int width = 640;
    int height = 360;
    QString rate = QStringLiteral("30"); // as ffmpeg takes it ("30", "30000/1001")
    double seconds = 4.0;
    QString codec = QStringLiteral("libx264");
    int gop = 30;            // key-frame interval in frames
    bool vfr = false;        // drops every third frame of the rate: frames of uneven length
    QString sar;             // pixel aspect such as "16/15"; empty for square pixels
    bool audio = true;       // a sine tone along
    QStringList output_args; // before the output, e.g. {"-output_ts_offset", "10"}
};

// Makes the file unless it exists; returns its absolute path, empty when ffmpeg fails.
QString make(const Source &source);

// The frame number drawn into a picture; -1 when the picture carries none.
int drawn_frame_number(const QImage &picture);

// The common sources, all 640x360 with sound unless said otherwise.
QString mp4_30();       // 30 fps, 4 s
QString mp4_2997();     // 30000/1001 fps, 4 s
QString mp4_25();       // 25 fps, 4 s
QString mp4_60();       // 60 fps, 4 s
QString mkv_vfr();      // frames of 1/60 and 2/60 s alternating, 4 s
QString mkv_from_10s(); // 30 fps, 4 s, time stamps from 10 s
QString flv_from_10s(); // 30 fps, 4 s, time stamps from 10 s
QString mp4_from_10s(); // 30 fps, 4 s, start offset 10 s in the container
QString ts_default();   // MPEG-TS, 30 fps, default muxer delay, key frame every 250
QString ts_short_gop(); // MPEG-TS, 30 fps, key frame every 36 (1.2 s)
QString mpeg_ps();      // MPEG-PS with MPEG-2 video and MP2 sound, 25 fps
QString anamorphic();   // 720x576 stored, pixel aspect 16:15 (shown 768x576), 25 fps

} // namespace timeline_sources
