#pragma once
// Where the save dialog of an export starts and what name it proposes.
#include <QString>

class QWidget;

// The folder of the last export while it still exists, else the source video's folder, else the
// home folder.
QString proposed_export_folder(const QString &last_export_folder, const QString &source_path);

// "{stem}_cut.mp4" for the source's name, or "{stem}_cut_2.mp4", "{stem}_cut_3.mp4"... when the
// names before are taken in folder, so the proposal never replaces a file.
QString proposed_export_name(const QString &folder, const QString &source_path);

// A path whose file name has no extension gets ".mp4"; one with an extension is kept.
QString with_mp4_extension(const QString &path);

// Qt's own save dialog (the same on every desktop, in the program's language) opened in folder
// with name proposed; a name typed without an extension gets ".mp4" before the dialog checks for
// an existing file, so replacing one is always confirmed. Empty when cancelled.
QString ask_export_target(QWidget *parent, const QString &folder, const QString &name);
