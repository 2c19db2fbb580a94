#pragma once
// What the program knows of one loaded video file, read once per load and shared by every user.
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <initializer_list>

struct MediaInfo
{
    QString path;        // the file this describes; empty while nothing is known
    QString format_name; // the demuxer's short names, e.g. "mov,mp4,m4a,3gp,3g2,mj2", "mpegts"

    int width = 0;  // as shown: swapped for a rotation of 90 or 270 degrees, and for non-square
    int height = 0; //  pixels the width scaled to the display aspect
    int coded_width = 0; // as stored in the stream
    int coded_height = 0;
    int rotation = 0; // clockwise display rotation in degrees: 0, 90, 180 or 270
    int sar_num = 1;  // sample (pixel) aspect ratio of the stored pixels; 1:1 when unknown
    int sar_den = 1;
    int fps_num = 0; // average frame rate as a fraction; 0/0 when unknown
    int fps_den = 0;
    qint64 duration_us = 0; // length of the file, 0 when unknown
    qint64 start_us = 0;    // source time stamp of the first video frame
    bool has_audio = false;

    // Every video frame's presentation time in display order, in microseconds of source time
    // (the file's own time stamps), and the subset that are key frames. Empty until read.
    QList<qint64> frame_times_us;
    QList<qint64> key_frame_times_us;
    // Some frames come after a key frame in the file yet are shown before it (open groups of
    // frames, as many HEVC and MPEG-2 encoders write): a decoder that starts at that key frame
    // cannot show them. Known with the frame times.
    bool leading_frames = false;
    // The source time at position 0 of the timeline: the container's start time.
    qint64 player_origin_us = 0;
    // Source time at which the last video frame ends (its start plus one frame); 0 until the
    // frame times are read. Unlike duration_us it does not depend on how a container states its
    // length (Matroska files cut from a longer recording state their end time there).
    qint64 end_us = 0;
    // The earliest time stamp of any stream (sound included), as the container states it.
    qint64 container_start_us = 0;

    // Read with the header for the export (media/source_traits.cpp).
    bool interlaced = false; // the stream says its frames are stored as fields
    bool scan_known = false; // the stream states its field order (progressive or fields)
    QString color_transfer;  // FFmpeg's names ("smpte2084", "arib-std-b67", "bt709"); empty
    QString color_primaries; //  when the stream does not say
    QString color_matrix;
    QString color_range;       // "tv" or "pc"
    int audio_track = -1;      // the sound the clip takes, counted among the sound streams: the one
                               //  flagged default, else the first; -1 without sound
    qint64 audio_start_us = 0; // that track's first and end time in source time; 0 when unknown
    qint64 audio_end_us = 0;

    bool is_valid() const { return !path.isEmpty() && width > 0 && height > 0; }
    QSize frame_size() const { return {width, height}; }
};

// Whether the demuxer that read a file answers to one of these short names (a demuxer has several,
// comma-separated: "mov,mp4,m4a,3gp,3g2,mj2").
inline bool format_is_one_of(const QString &format_name, std::initializer_list<const char *> names)
{
    const QStringList own = format_name.split(QLatin1Char(','));
    for (const char *name : names)
        if (own.contains(QLatin1String(name)))
            return true;
    return false;
}
