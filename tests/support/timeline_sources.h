#pragma once
// Generated sources whose pictures carry their own frame number, in the containers and time bases
// people bring: rates, a variable rate, files whose time stamps start late, MPEG transport and
// program streams, and non-square pixels. A test reads the numbers back by pixels.
#include "core/media_info.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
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
    QString pixel_format = QStringLiteral("yuv420p"); // "yuv420p10le" as phones record HEVC
    int gop = 30;               // key-frame interval in frames; 0 for the encoder's default
    int b_frames = 0;           // frames stored after the ones they are shown before
    QString sar;                // "64/45" for non-square pixels; empty for square ones
    double ts_offset_s = 0.0;   // the file's time stamps start this late
    bool variable_rate = false; // irregular frame intervals, with a long gap before 2 s
    double first_frame_s = 0.0; // about where the first frame's time stamp lies (muxers delay)
    // Cut this far into the encoded file without encoding again, as a quick trim in another tool
    // or a phone's editor makes it: an edit list that starts between key frames. 0: not cut.
    double copy_cut_s = 0.0;
};

// Every source of the table, in a fixed order.
QList<Source> all();
// The source with that key; an empty Source when there is none.
Source by_key(const QString &key);
// Makes the file unless it is there already; returns its absolute path, empty when ffmpeg fails.
QString make(const Source &source);

// What the program's reader learns of a file, frame index included.
MediaInfo read_with_frames(const QString &path);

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

// Where the higher beeps of the sources' sound begin (one at the start of every second of the
// source's sound), in the file's own time stamps, to a few milliseconds.
QList<qint64> beep_times_us(const QString &path);
// The first sound track decoded to mono signed 16-bit samples at `rate`.
QByteArray mono_samples(const QString &path, int rate);

// A second family of numbered sources, 640x360 on black: the number drawn as sixteen black or
// white columns over the upper half (bit i in column i, lowest bit on the left), grey below.
// frame_number_of reads these too.
struct NumberedSpec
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
QString make_numbered(const NumberedSpec &spec);

// The frame number drawn into a picture of this family; -1 when the picture carries none (its
// grey lower half is checked too).
int drawn_frame_number(const QImage &picture);

// The common sources of this family, all 640x360 with sound unless said otherwise.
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
