#pragma once
// Watches the player after a load and says when the file cannot be shown: the player's own
// errors, and a load that brings neither a length nor a picture within a few seconds.
#include <QObject>
#include <QString>
#include <QTimer>

class MpvPlayer;

class LoadWatchdog final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoadWatchdog)

public:
    LoadWatchdog(MpvPlayer *player, int timeout_ms, QObject *parent);

    // Starts watching the load of path; an earlier load is forgotten.
    void arm(const QString &path);
    // Stops watching (the load was reported, or the window dropped the video).
    void disarm();
    QString watched_path() const { return path; }
    bool saw_picture() const { return saw_frame; }

signals:
    // The reason is English, for the log; the window turns it into Korean for the user.
    void load_failed(const QString &path, const QString &reason);

private:
    void timed_out();
    void fail(const QString &reason);

    MpvPlayer *player;
    QTimer timer;
    QString path;
    bool saw_frame = false;
};
