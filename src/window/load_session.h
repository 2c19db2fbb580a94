#pragma once
// The file in the window and what its load has learned of it: the reader's answers (frame size
// first, then the frame index) and a failure to show it, from the reader or the player, told once.
#include "core/media_info.h"

#include <QObject>
#include <QString>
#include <optional>

class LoadWatchdog;
class MediaLoader;
class MpvPlayer;

class LoadSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoadSession)

public:
    // Watches player for loads that never show; watch_ms is how long a load may take to show.
    LoadSession(MpvPlayer *player, int watch_ms, QObject *parent);

    // Starts the load of path: the file is read off the GUI thread and the player is watched.
    void start(const QString &path);

    // The loaded file's path; none before the first load and after a failed one.
    std::optional<QString> path() const { return current_path; }
    // What the load learned of the file; its path is empty until the header is read.
    const MediaInfo &media_info() const { return info; }
    // The current load has not yet told its frame size (nor failed).
    bool header_pending() const;

signals:
    // The file's frame size, rate and length are known.
    void header_read(const MediaInfo &info);
    // Its frame index is read too: the timeline's length is the end of the last frame.
    void frames_read(const MediaInfo &info);
    // The file in the window cannot be shown; the session has forgotten it. reason is English.
    void failed(const QString &path, const QString &reason);

private:
    void report_failure(const QString &path, const QString &reason);

    MpvPlayer *player;
    int watch_ms;
    MediaLoader *reader = nullptr;
    LoadWatchdog *watchdog = nullptr;
    std::optional<QString> current_path;
    MediaInfo info;
    QString failure_reported_path; // the load whose failure has been told already
};
