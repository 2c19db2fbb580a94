#pragma once
// The video drop rule shared by the window, the video container, the crop overlay and the banner.
#include <QString>
#include <QStringList>
#include <optional>

class QDragEnterEvent;
class QDropEvent;
class QMimeData;

// The lower-cased extension of a path's last component (".mp4"), or empty when it has none.
// A dot counts only when something other than a dot stands before it in the name.
QString drop_extension(const QString &path);
// The video extensions the open dialog offers and a drag may carry (lower case, with the dot).
const QStringList &video_extensions();
// The open dialog's video filter: "비디오 파일 (*.mp4 …)" over video_extensions().
QString video_name_filter();
// True for one of video_extensions().
bool is_video_extension(const QString &extension);
// The local path of the first URL when the drag may be accepted, else nothing.
std::optional<QString> accepted_drag_path(const QMimeData *data);
// The local path of the first URL when it is a local file (a drop does not test the extension).
std::optional<QString> dropped_path(const QMimeData *data);

// Event handling used by every drop area: accept or ignore the drag; the path a drop carries,
// which the area hands to the window (each area signals it, the window loads it).
void handle_video_drag_enter(QDragEnterEvent *event);
std::optional<QString> handle_video_drop(QDropEvent *event);
