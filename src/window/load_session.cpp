/*
 * Runs one load at a time through two helpers made on the first start: the reader supplies the
 * file's facts, and the watchdog follows the player. Facts are stored before they are announced,
 * so a slot that asks media_info sees the new ones. Failures from both sides meet in
 * report_failure, which lets one through per load.
 */
#include "window/load_session.h"

#include "core/log.h"
#include "media/media_loader.h"
#include "window/load_watchdog.h"

#include <QByteArray>
#include <cstdio>

namespace {

// A file whose header cannot be read goes to the log and, as the same line, to standard output.
void report_probe_failure(const QString &message)
{
    const QString text = QStringLiteral("Error getting resolution: ") + message;
    applog::error(text);
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    // Flushed so the line is out at once even when standard output is a buffered pipe.
    std::fflush(stdout);
}

} // namespace

LoadSession::LoadSession(MpvPlayer *watched_player, int watch_timeout_ms, QObject *parent)
    : QObject(parent)
    , player(watched_player)
    , watch_ms(watch_timeout_ms)
{}

bool LoadSession::header_pending() const
{
    return reader && reader->header_pending();
}

void LoadSession::start(const QString &path)
{
    current_path = path;
    info = MediaInfo{};
    if (!watchdog) {
        watchdog = new LoadWatchdog(player, watch_ms, this);
        connect(watchdog,
                &LoadWatchdog::load_failed,
                this,
                &LoadSession::report_failure,
                // Reported once the load that noticed it has finished its own steps.
                Qt::QueuedConnection);
    }
    // Lets a second load of the same file report its failure again.
    failure_reported_path.clear();
    watchdog->arm(path);

    if (!reader) {
        reader = new MediaLoader(this);
        connect(reader, &MediaLoader::header_ready, this, [this](quint64, const MediaInfo &read) {
            applog::info(
                QStringLiteral("Video resolution: %1x%2").arg(read.width).arg(read.height));
            info = read;
            emit header_read(info);
        });
        connect(reader, &MediaLoader::frames_ready, this, [this](quint64, const MediaInfo &read) {
            info = read;
            emit frames_read(info);
        });
        connect(reader,
                &MediaLoader::failed,
                this,
                [this](quint64, const QString &failed_path, const QString &message) {
                    report_probe_failure(message);
                    report_failure(failed_path, message);
                });
    }
    reader->load(path);
}

void LoadSession::report_failure(const QString &path, const QString &reason)
{
    // Logged before the test below, so reports that are then dropped still leave a trace.
    applog::warning(QStringLiteral("Could not show %1: %2").arg(path, reason));
    // Only the file in the window is reported, and only once, whoever notices first.
    if ((current_path && *current_path != path) || failure_reported_path == path)
        return;
    // Everything is cleared before failed is emitted: a slot may call start for another file, and
    // clearing afterwards would wipe that new load. Once current_path is empty,
    // failure_reported_path is what stops a second report of the same file.
    failure_reported_path = path;
    watchdog->disarm();
    current_path.reset();
    info = MediaInfo{};
    emit failed(path, reason);
}
