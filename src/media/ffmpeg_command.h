#pragma once
// Builds FFmpeg's argument list for one export and boils its error output down to a message.
#include "media/crop_mapping.h"

#include <QByteArray>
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
    qint64 seek_us = 0; // where the span starts, from the start of the file
    qint64 duration_us = 0;
    PixelCrop crop; // even-sized crop in (upright) source pixels
    EncodeSettings settings;
};

// Seconds with six decimals, the form FFmpeg reads exactly to the microsecond.
QString microseconds_text(qint64 us);

// The full argument list (without the program): input seeking before the input, the length as a
// duration, the first video stream (cover art skipped, as the probe does) and the first audio
// stream if any, crop then 4:2:0, timestamps kept, H.264 + AAC in an MP4 with the index first,
// no metadata from the source, machine-readable progress on standard output, and both paths as
// plain files.
QStringList ffmpeg_export_arguments(const ExportCommand &command);

// The last few lines of FFmpeg's error output that say something: blank lines, repeats, repeat
// notes and the closing "Conversion failed!" dropped, each line shortened.
// ForUser also drops the "[name @ 0x...]" prefix of FFmpeg's internal object; the log keeps
// the lines AsWritten.
enum class ErrorLines { ForUser, AsWritten };
QString meaningful_error_lines(const QByteArray &standard_error,
                               int count = 3,
                               ErrorLines form = ErrorLines::ForUser);
