#include "window/load_watchdog.h"

#include "media/mpv_player.h"

LoadWatchdog::LoadWatchdog(MpvPlayer *player_in, int timeout_ms, QObject *parent)
    : QObject(parent)
    , player(player_in)
{
    timer.setSingleShot(true);
    timer.setInterval(timeout_ms);
    connect(&timer, &QTimer::timeout, this, &LoadWatchdog::timed_out);
    connect(player, &MpvPlayer::errorOccurred, this, [this](const QString &text) {
        // Without a sound output the player ends a file that has no picture to play: the reader's
        // answer (a sound-only file) or the time limit tells the user, not this error.
        if (player->error_is_sound_output())
            return;
        fail(QStringLiteral("the player cannot play this media: ") + text);
    });
    connect(player, &MpvPlayer::frame_shown, this, [this] {
        if (path.isEmpty())
            return;
        saw_frame = true;
        // Shown with a length: the load worked; a later error is no load failure.
        if (player->duration() > 0)
            disarm();
    });
    connect(player, &MpvPlayer::durationChanged, this, [this](qint64 length) {
        if (!path.isEmpty() && saw_frame && length > 0)
            disarm();
    });
}

void LoadWatchdog::arm(const QString &watched)
{
    path = watched;
    saw_frame = false;
    timer.start();
}

void LoadWatchdog::disarm()
{
    path.clear();
    timer.stop();
}

void LoadWatchdog::timed_out()
{
    if (path.isEmpty() || saw_frame)
        return;
    if ((player->duration() > 0 || player->error_is_sound_output()) && !player->hasVideo())
        fail(QStringLiteral("the file has no video stream (sound only)"));
    else if (player->duration() <= 0)
        fail(QStringLiteral("no length and no picture within %1 ms of the load")
                 .arg(timer.interval()));
}

void LoadWatchdog::fail(const QString &reason)
{
    if (path.isEmpty())
        return;
    const QString failed_path = path;
    disarm();
    emit load_failed(failed_path, reason);
}
