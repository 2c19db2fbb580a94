/*
 * Decides whether loading a file has failed and reports that with one signal. arm() starts a watch
 * for one path, with a timer and a connection to the video sink; disarm() ends it. Player errors,
 * unplayable media and the timeout all go through fail(), which does nothing when no watch is
 * running. A non-empty path is the mark of a running watch, so arm() must be given one.
 */
#include "shell/load_watchdog.h"

#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

// Connects to the player once for its whole life. Both handlers may fire for the same broken file,
// but the first one ends the watch in fail(), so the second is ignored. The player must not be
// null, since it is used without a check.
LoadWatchdog::LoadWatchdog(QMediaPlayer *player_in, int timeout_ms, QObject *parent)
    : QObject(parent)
    , player(player_in)
{
    timer.setSingleShot(true);
    timer.setInterval(timeout_ms);
    connect(&timer, &QTimer::timeout, this, &LoadWatchdog::timed_out);
    connect(player,
            &QMediaPlayer::errorOccurred,
            this,
            [this](QMediaPlayer::Error error, const QString &text) {
                if (error != QMediaPlayer::NoError)
                    fail(QStringLiteral("the player reported an error (%1): %2")
                             .arg(int(error))
                             .arg(text));
            });
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::InvalidMedia)
            fail(QStringLiteral("the player cannot play this media: ") + player->errorString());
    });
}

// Starts a new watch and replaces one still running: the flag is cleared, the old sink connection
// is dropped so that frames are not handled twice, and starting the timer again restarts its full
// interval.
void LoadWatchdog::arm(const QString &watched)
{
    path = watched;
    saw_frame = false;
    disconnect(frame_connection);
    // The sink belongs to whatever output the player draws into; take it anew for every load.
    if (QVideoSink *sink = player->videoSink()) {
        frame_connection
            = connect(sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &f) {
                  if (!f.isValid())
                      return;
                  // Remembered even while the length is still unknown, because it also keeps
                  // timed_out() from reporting a failure. In that case the watch goes on, and a
                  // later frame with a known length ends it.
                  saw_frame = true;
                  // Shown with a length: the load worked; a later error is no load failure.
                  if (player->duration() > 0)
                      disarm();
              });
    }
    timer.start();
}

void LoadWatchdog::disarm()
{
    path.clear();
    timer.stop();
    disconnect(frame_connection);
}

// Tells two failures apart: a length but no video means sound only, and no length means nothing
// was loaded. A file with both a length and video but no frame yet is not reported; the watch
// stays on without a timer, so a later player error still counts.
void LoadWatchdog::timed_out()
{
    if (path.isEmpty() || saw_frame)
        return;
    if (player->duration() > 0 && !player->hasVideo())
        fail(QStringLiteral("the file has no video stream (sound only)"));
    else if (player->duration() <= 0)
        fail(QStringLiteral("no length and no picture within %1 ms of the load")
                 .arg(timer.interval()));
}

void LoadWatchdog::fail(const QString &reason)
{
    if (path.isEmpty())
        return;
    // disarm() clears the path, so it is copied first. The watch ends before the signal goes out,
    // so a receiver may call arm() for another file without having that watch cancelled here.
    const QString failed_path = path;
    disarm();
    emit load_failed(failed_path, reason);
}
