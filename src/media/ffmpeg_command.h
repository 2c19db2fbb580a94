#pragma once
// Builds FFmpeg's argument list for one export and boils its error output down to a message.
#include "core/crop_mapping.h"
#include "core/media_info.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The encoder's quality settings.
struct EncodeSettings
{
    // veryfast at CRF 20 measured as the best trade-off here: slower presets cost 30-60 % more
    // time for 10-15 % fewer bits at the same quality, and a cut is usually watched, not archived.
    QString preset = QStringLiteral("veryfast");
    int crf = 20;
    QString audio_bitrate = QStringLiteral("192k");
};

struct ExportCommand
{
    QString source;     // local path of the source video
    QString output;     // local path FFmpeg writes (the temporary file)
    qint64 seek_us = 0; // input seek target, in the source's own time stamps
    // The clip's first frame and its end, counted from seek_us: the decoded frames are trimmed
    // to this stretch, so the cut is exact wherever the seek lands before it.
    qint64 start_us = 0;
    qint64 end_us = 0;
    // Non-square pixels: the picture is first scaled to this size with square pixels (the shape
    // players show); empty to keep the stored pixels.
    QSize display_size;
    PixelCrop crop; // even-sized crop in (upright, displayed) pixels
    EncodeSettings settings;
    // Pictures stored as fields are made whole, one frame for each frame of the source: every
    // frame (the stream says it is interlaced), or only the frames flagged so (it does not say).
    enum class Deinterlace { None, All, Flagged };
    Deinterlace deinterlace = Deinterlace::None;
    // A high dynamic range source's transfer ("smpte2084", "arib-std-b67") and primaries and
    // matrix (empty: BT.2020): the picture is tone-mapped to SDR BT.709 and the clip tagged so.
    QString tone_map_from;
    QString tone_map_primaries;
    QString tone_map_matrix;
    // An SDR source's colour tags, kept on the clip (FFmpeg's names; empty when unstated).
    QString color_primaries;
    QString color_transfer;
    QString color_matrix;
    int audio_track = 0; // the sound stream taken, counted among the sound streams
    // The clip's last frame, counted from its first: made a key frame, so that the check (and a
    // player going to the end) decodes it alone. Negative: none forced.
    qint64 last_frame_us = -1;
};

// The command for an export of `info`'s source: deinterlacing, tone mapping, colour tags and
// sound track chosen from what the source says.
void apply_source_traits(ExportCommand &command, const MediaInfo &info);

// Seconds with six decimals, the form FFmpeg reads exactly to the microsecond.
QString microseconds_text(qint64 us);

// The video and audio filter chains: trim to the span and start at 0, deinterlace when asked,
// scale to square pixels when asked, crop, tone-map when asked, 4:2:0; the sound trimmed to the
// same span.
QString video_filters(const ExportCommand &command);
QString audio_filters(const ExportCommand &command);

// FFmpeg's quiet start with machine-readable progress on standard output, and the input: seeking
// in the file's own time stamps to seek_us and reading read_us from there, the file marked as a
// plain file; stored_pictures: the pictures as stored, the rotation not applied.
QStringList ffmpeg_input_arguments(const QString &source,
                                   qint64 seek_us,
                                   qint64 read_us,
                                   bool stored_pictures = false);

// H.264 by x264 at the export's quality: "-c:v libx264 -preset ... -crf ...".
QStringList x264_arguments(const EncodeSettings &settings);

// The full argument list (without the program): an input seek in the file's own time stamps
// before the input with a read limit a little past the span, the first video stream (cover art
// skipped, as the probe does) and the chosen audio stream if any, the filters above, time stamps
// kept, H.264 + AAC in an MP4 with the index first and the colour tags, no metadata from the
// source, machine-readable progress on standard output, and both paths as plain files.
QStringList ffmpeg_export_arguments(const ExportCommand &command);

// The last few lines of FFmpeg's error output that say something: blank lines, repeats, repeat
// notes and the closing "Conversion failed!" dropped, each line shortened.
// ForUser also drops the "[name @ 0x...]" prefix of FFmpeg's internal object; the log keeps
// the lines AsWritten.
enum class ErrorLines { ForUser, AsWritten };
QString meaningful_error_lines(const QByteArray &standard_error,
                               int count = 3,
                               ErrorLines form = ErrorLines::ForUser);
