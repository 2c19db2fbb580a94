/*
 * Turns libmpv's log messages into records of the application's log. A message is first formatted,
 * and a blank one ends there; otherwise its level is worked out and both go to the log. No state
 * is kept between messages.
 */
#include "media/player_log.h"

#include <QString>
#include <QStringList>

LogLevel player_log_record_level(mpv_log_level level)
{
    // libmpv's numbers grow as severity falls, so the tests must run from the most severe down; a
    // value between two levels takes the less severe one.
    if (level <= MPV_LOG_LEVEL_FATAL)
        return LogLevel::Critical;
    if (level <= MPV_LOG_LEVEL_ERROR)
        return LogLevel::Error;
    if (level <= MPV_LOG_LEVEL_WARN)
        return LogLevel::Warning;
    if (level <= MPV_LOG_LEVEL_INFO)
        return LogLevel::Info;
    return LogLevel::Debug;
}

namespace {

// The parts of the player that look for a hardware decoder and a sound output. What they find
// missing on the way is no failure: the player decodes in software, tries the next sound output,
// or plays without sound.
bool is_probing_part(const QString &prefix)
{
    static const QStringList parts{QStringLiteral("vaapi"),
                                   QStringLiteral("vdpau"),
                                   QStringLiteral("cuda"),
                                   QStringLiteral("drm"),
                                   QStringLiteral("ao")};
    for (const QString &part : parts) {
        // The slash keeps the match to whole names: "ao" and "ao/alsa" match, "aox" does not.
        if (prefix == part || prefix.startsWith(part + QLatin1Char('/')))
            return true;
    }
    return prefix.startsWith(QLatin1String("hwdec"));
}

} // namespace

LogLevel player_log_record_level(const mpv_event_log_message &message)
{
    const LogLevel own = player_log_record_level(message.log_level);
    // Only errors can be lowered, so a fatal message from a probing part stays Critical.
    if (own != LogLevel::Error)
        return own;
    const QString prefix = QString::fromUtf8(message.prefix ? message.prefix : "");
    const QString text = QString::fromUtf8(message.text ? message.text : "");
    // "cplayer" also reports other errors, so here the text must match too.
    if (is_probing_part(prefix)
        || (prefix == QLatin1String("cplayer")
            && text.startsWith(QLatin1String("Could not open/initialize audio device"))))
        return LogLevel::Warning;
    return own;
}

QString player_log_message(const mpv_event_log_message &message)
{
    const QString text = QString::fromUtf8(message.text ? message.text : "").trimmed();
    if (text.isEmpty())
        return {};
    // Both values go into one arg() call, so a "%1" or "%2" inside the player's text is left as it
    // is.
    return QStringLiteral("Player [%1]: %2")
        .arg(QString::fromUtf8(message.prefix ? message.prefix : ""), text);
}

void log_player_message(const mpv_event_log_message &message)
{
    const QString text = player_log_message(message);
    if (!text.isEmpty())
        applog::write(player_log_record_level(message), text);
}
