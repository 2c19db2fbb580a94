#pragma once
// What the export takes from the loaded file, and what it tells the user when the clip came out
// shorter than the marked span.
#include "media/media_info.h"

#include <QString>
#include <QtGlobal>

class ExportJob;
class QWidget;

// The loaded file's facts for an export of `path`: `loaded` when it describes that file. Throws
// MediaError with a Korean message when the file is gone or its facts are not known (yet).
MediaInfo export_media_info(const QString &path, const MediaInfo &loaded);

// How a finished export came out.
struct ExportOutcome
{
    QString target;
    qint64 span_us = 0; // the marked span, snapped to the frames
    qint64 clip_us = 0; // the clip as written
    bool short_clip = false;
};
ExportOutcome export_outcome_of(const ExportJob &job);

// The Korean notice for a clip cut short: how much of the span it holds and why; empty when the
// clip is complete.
QString short_export_message(const ExportOutcome &outcome);
// Logs a short clip and tells the user in a warning box over `parent`; nothing for a complete one.
void report_short_export(QWidget *parent, const ExportOutcome &outcome);
