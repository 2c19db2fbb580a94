#pragma once
// What the export takes from the loaded file, and what it tells the user when the clip came out
// other than the marked span.
#include "core/media_info.h"

#include <QString>
#include <QtGlobal>

class ExportJob;
class QWidget;

// The loaded file's facts for an export of `path`: `loaded` when it describes that file. Throws
// MediaError with a Korean message when the file is gone or its facts are not known (yet).
MediaInfo export_media_info(const QString &path, const MediaInfo &loaded);

// How a finished export came out, as the check of the clip found it.
struct ExportOutcome
{
    QString target;
    qint64 span_us = 0; // the marked span, snapped to the frames
    qint64 clip_us = 0; // the clip's picture as written
    int frames = 0;     // the clip's frames
    bool differs = false;
    QString how;       // Korean: how the clip differs from the span and why; empty when it does not
    QString log;       // English: what the check found
    bool fast = false; // the ends re-encoded and the middle copied
};
ExportOutcome export_outcome_of(const ExportJob &job);

// The Korean notice for a clip that differs from the span: what it holds, how and why, and where
// it was saved; empty when the clip is complete.
QString differing_export_message(const ExportOutcome &outcome);
// Logs a clip that differs and tells the user in a warning box over `parent`; nothing for a
// complete one.
void report_differing_export(QWidget *parent, const ExportOutcome &outcome);
