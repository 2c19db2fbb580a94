#include "media/mpv_player.h"

#include "core/background_jobs.h"
#include "core/log.h"
#include "media/av_log_bridge.h"
#include "media/mpv_audio_output.h"
#include "media/mpv_render_thread.h"
#include "media/player_log.h"

#include <mpv/client.h>

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

#include <clocale>
#include <cmath>
#include <cstring>

namespace {

enum Observed : uint64_t {
    TIME_POS = 1,
    DURATION,
    PAUSE,
    EOF_REACHED,
    OUTPUT_DROPS,
    DECODER_DROPS,
    VIDEO_TRACK,
    START_TIME,
};

// Reply number of seek commands, whose failure ends the seek.
constexpr uint64_t SEEK_REPLY = 1;
// Reply number of the question for a freshly opened file's start.
constexpr uint64_t START_REPLY = 2;

// Told to the player before it starts; every one is known to libmpv 0.35.
const char *const OPTIONS[][2] = {
    {"vo", "libmpv"},
    {"hr-seek", "yes"},
    // The last frame stays on screen at the end (and can be stepped to and marked).
    {"keep-open", "always"},
    {"pause", "yes"},
    {"idle", "yes"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"osc", "no"},
    {"osd-level", "0"},
    {"config", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"terminal", "no"},
    {"audio-display", "no"},
    {"rebase-start-time", "yes"},
    // The pictures are turned upright after drawing (see MpvRenderThread).
    {"video-rotate", "no"},
    // The graphics chip decodes where it can and is known to decode right; its frames are copied
    // back, for the software renderer and the filters. Without one (or its driver) the player
    // decodes in software after a probe of a few milliseconds.
    {"hwdec", "auto-copy-safe"},
#ifdef Q_OS_LINUX
    // The sound servers and the sound cards, never SDL's output: on a machine without sound its
    // probe can hang the player for good when a second player in the process probes it too.
    // Without any of them the file plays without sound.
    {"ao", "pipewire,pulse,alsa"},
#endif
};

QString seconds_text(qint64 us)
{
    return QString::number(double(us) / 1e6, 'f', 6);
}

} // namespace

MpvPlayer::MpvPlayer(QObject *parent)
    : QObject(parent)
{
    // libmpv refuses to start under a locale whose numbers are not written as in C.
    std::setlocale(LC_NUMERIC, "C");
    handle = mpv_create();
    if (!handle) {
        applog::error(QStringLiteral("The media player (libmpv) could not be created."));
        return;
    }
    for (const auto &option : OPTIONS) {
        const int result = mpv_set_option_string(handle, option[0], option[1]);
        if (result < 0)
            applog::warning(QStringLiteral("Player option %1=%2 refused: %3")
                                .arg(QString::fromUtf8(option[0]),
                                     QString::fromUtf8(option[1]),
                                     QString::fromUtf8(mpv_error_string(result))));
    }
    // The player's messages come as events, into the log (it prints nothing itself).
    mpv_request_log_messages(handle, PLAYER_LOG_THRESHOLD);
    if (mpv_initialize(handle) < 0) {
        applog::error(QStringLiteral("The media player (libmpv) could not be started."));
        mpv_terminate_destroy(handle);
        handle = nullptr;
        return;
    }
    // The player makes its own log FFmpeg's callback; FFmpeg's messages go to the log, the
    // player's decoders' included.
    install_av_log_bridge();
    mpv_observe_property(handle, TIME_POS, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(handle, DURATION, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(handle, PAUSE, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(handle, EOF_REACHED, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(handle, OUTPUT_DROPS, "frame-drop-count", MPV_FORMAT_INT64);
    mpv_observe_property(handle, DECODER_DROPS, "decoder-frame-drop-count", MPV_FORMAT_INT64);
    mpv_observe_property(handle, VIDEO_TRACK, "vid", MPV_FORMAT_STRING);
    mpv_observe_property(handle, START_TIME, "demuxer-start-time", MPV_FORMAT_DOUBLE);

    renderer = std::make_unique<MpvRenderThread>(handle, [this](const QImage &p) {
        // On the render thread, which must not ask the player anything (see MpvRenderThread).
        QMetaObject::invokeMethod(
            this, [this, p] { take_picture(p); }, Qt::QueuedConnection);
    });
    if (!renderer->is_valid())
        applog::error(QStringLiteral("The player's software renderer could not be created."));

    mpv_set_wakeup_callback(
        handle,
        [](void *self) {
            // Called on the player's threads: only a queued call back to the GUI thread here.
            auto *player = static_cast<MpvPlayer *>(self);
            if (!player->drain_posted.exchange(true))
                QMetaObject::invokeMethod(
                    player, [player] { player->drain_events(); }, Qt::QueuedConnection);
        },
        this);
}

MpvPlayer::~MpvPlayer()
{
    if (!handle)
        return;
    mpv_set_wakeup_callback(handle, nullptr, nullptr);
    // Stopping first cancels an open that waits on a source which does not answer.
    const char *stop_args[] = {"stop", nullptr};
    mpv_command_async(handle, 0, stop_args);
    renderer.reset();
    // The player's end may still wait for its threads (one stuck in a source's open waits until
    // the source answers): never on the GUI thread, and waited for with the program's other jobs.
    mpv_handle *const ending = handle;
    handle = nullptr;
    background_jobs::run([ending] {
        mpv_terminate_destroy(ending);
        // The player's end hands FFmpeg's messages back to standard error; they stay in the log.
        install_av_log_bridge();
    });
}

void MpvPlayer::command(std::initializer_list<const char *> args, uint64_t reply)
{
    if (!handle)
        return;
    const char *list[8] = {};
    size_t i = 0;
    for (const char *arg : args)
        if (i + 1 < std::size(list))
            list[i++] = arg;
    mpv_command_async(handle, reply, list);
}

void MpvPlayer::set_flag(const char *name, bool value)
{
    if (!handle)
        return;
    int flag = value ? 1 : 0;
    mpv_set_property_async(handle, 0, name, MPV_FORMAT_FLAG, &flag);
}

void MpvPlayer::set_text(const char *name, const QByteArray &value)
{
    if (!handle)
        return;
    const char *text = value.constData();
    mpv_set_property_async(handle, 0, name, MPV_FORMAT_STRING, &text);
}

void MpvPlayer::setSource(const QUrl &source)
{
    current_source = source;
    error_text.clear();
    sound_output_error = false;
    seeks_in_flight = 0;
    seek_replies_due = 0;
    seek_begun = false;
    seek_after_load.reset();
    origin_us.reset();
    player_start_us.reset();
    player_seconds = 0.0;
    eof_reached = false;
    has_video = false;
    play_end_set = false;
    output_drops = 0;
    decoder_drops = 0;
    if (current_us != 0) {
        current_us = 0;
        emit positionChanged(0);
    }
    // A new file's length is its own, reported once it is open.
    if (duration_ms != 0) {
        duration_ms = 0;
        emit durationChanged(0);
    }
    if (!handle)
        return;
    if (source.isEmpty()) {
        command({"stop"});
        set_state(StoppedState);
        set_status(NoMedia);
        return;
    }
    // A plain path from the root: never taken for a protocol or an option.
    const QByteArray path
        = QDir::toNativeSeparators(QFileInfo(source.toLocalFile()).absoluteFilePath()).toUtf8();
    set_text("end", "none");
    set_video_filters(QString());
    set_flag("pause", true);
    paused = true;
    command({"loadfile", path.constData(), "replace"});
    set_state(StoppedState);
    set_status(LoadingMedia);
}

void MpvPlayer::play()
{
    if (!handle || current_source.isEmpty())
        return;
    // At the end a new play starts from the beginning.
    if (eof_reached && !play_end_set)
        seek_exact_us(0);
    set_flag("pause", false);
    paused = false;
    set_state(PlayingState);
}

void MpvPlayer::pause()
{
    if (!handle || current_source.isEmpty())
        return;
    set_flag("pause", true);
    paused = true;
    set_state(PausedState);
}

void MpvPlayer::stop()
{
    if (!handle || current_source.isEmpty())
        return;
    set_flag("pause", true);
    paused = true;
    seek_exact_us(0);
    set_state(StoppedState);
}

void MpvPlayer::setPosition(qint64 position_ms)
{
    seek_exact_us(position_ms * 1000);
}

void MpvPlayer::seek_exact_us(qint64 position_us)
{
    if (!handle || current_source.isEmpty())
        return;
    position_us = std::max<qint64>(0, position_us);
    ++seeks_in_flight;
    eof_reached = false;
    // The player takes seeks only once the file is open and its start is known.
    if (status == LoadingMedia || !player_start_us)
        seek_after_load = position_us;
    else
        send_seek(position_us);
    const qint64 before = position();
    current_us = position_us;
    if (position() != before)
        emit positionChanged(position());
}

void MpvPlayer::send_seek(qint64 position_us)
{
    // Never below 0: the player counts negative targets from the end.
    const QByteArray target = seconds_text(std::max<qint64>(0, position_us - offset_us())).toUtf8();
    ++seek_replies_due;
    seek_begun = false;
    command({"seek", target.constData(), "absolute+exact"}, SEEK_REPLY);
}

void MpvPlayer::send_seek_after_load()
{
    if (!seek_after_load || status == LoadingMedia || !player_start_us)
        return;
    send_seek(*seek_after_load);
    seek_after_load.reset();
}

void MpvPlayer::set_play_end_us(std::optional<qint64> end_us)
{
    if (!handle)
        return;
    play_end_set = end_us.has_value();
    set_text("end", end_us ? seconds_text(*end_us - offset_us()).toUtf8() : QByteArray("none"));
}

void MpvPlayer::set_timeline_origin_us(qint64 origin)
{
    origin_us = origin;
    set_player_time(player_seconds);
}

qint64 MpvPlayer::offset_us() const
{
    return origin_us && player_start_us ? *player_start_us - *origin_us : 0;
}

void MpvPlayer::set_player_time(double seconds)
{
    player_seconds = seconds;
    if (seeks_in_flight > 0)
        return; // the seek's target stands until the player has restarted
    const qint64 before = position();
    current_us = std::llround(seconds * 1e6) + offset_us();
    if (position() != before)
        emit positionChanged(position());
}

void MpvPlayer::set_seek_lead_seconds(double seconds)
{
    if (!handle)
        return;
    mpv_set_property_async(handle, 0, "hr-seek-demuxer-offset", MPV_FORMAT_DOUBLE, &seconds);
}

qint64 MpvPlayer::position() const
{
    // Rounded up: a frame is shown from its own start on, never a millisecond before.
    return current_us >= 0 ? (current_us + 999) / 1000 : -(-current_us / 1000);
}

quint64 MpvPlayer::rendered_frames() const
{
    return renderer ? renderer->rendered_frames() : 0;
}

void MpvPlayer::setAudioOutput(MpvAudioOutput *output)
{
    audio = output;
    if (output)
        output->attach(this);
}

void MpvPlayer::apply_sound(double volume_percent, bool muted)
{
    if (!handle)
        return;
    mpv_set_property_async(handle, 0, "volume", MPV_FORMAT_DOUBLE, &volume_percent);
    set_flag("mute", muted);
}

void MpvPlayer::setVideoOutput(QObject *output)
{
    if (video)
        disconnect(video, nullptr, this, nullptr);
    video = output;
    if (!output) {
        set_render_size(QSize());
        return;
    }
    connect(output, SIGNAL(pixel_size_changed(QSize)), this, SLOT(set_render_size(QSize)));
    QSize size;
    QMetaObject::invokeMethod(
        output, "pixel_size", Qt::DirectConnection, Q_RETURN_ARG(QSize, size));
    set_render_size(size);
}

void MpvPlayer::set_picture_rotation(int degrees)
{
    if (renderer)
        renderer->set_rotation(degrees);
}

void MpvPlayer::set_video_filters(const QString &filters)
{
    if (!handle || filters == filter_chain)
        return;
    filter_chain = filters;
    applog::info(QStringLiteral("Player video filters: %1")
                     .arg(filters.isEmpty() ? QStringLiteral("none") : filters));
    set_text("vf", filters.toUtf8());
}

void MpvPlayer::set_render_size(const QSize &size)
{
    if (renderer)
        renderer->set_size(size);
}

void MpvPlayer::take_picture(const QImage &picture)
{
    if (!video)
        return;
    QMetaObject::invokeMethod(video, "show_frame", Qt::DirectConnection, Q_ARG(QImage, picture));
    emit frame_shown(current_us);
}

void MpvPlayer::set_state(PlaybackState new_state)
{
    if (state == new_state)
        return;
    state = new_state;
    emit playbackStateChanged(state);
}

void MpvPlayer::set_status(MediaStatus new_status)
{
    if (status == new_status)
        return;
    status = new_status;
    emit mediaStatusChanged(status);
}

void MpvPlayer::drain_events()
{
    drain_posted = false;
    while (handle) {
        mpv_event *event = mpv_wait_event(handle, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handle_event(*event);
    }
}

void MpvPlayer::handle_event(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_LOG_MESSAGE:
        log_player_message(*static_cast<const mpv_event_log_message *>(event.data));
        break;
    case MPV_EVENT_FILE_LOADED:
        set_status(LoadedMedia);
        // Asked as well as observed: an unchanged start brings no report of its own.
        if (!player_start_us)
            mpv_get_property_async(handle, START_REPLY, "demuxer-start-time", MPV_FORMAT_DOUBLE);
        send_seek_after_load();
        break;
    case MPV_EVENT_GET_PROPERTY_REPLY:
        if (event.reply_userdata == START_REPLY && !player_start_us) {
            const auto *property = static_cast<const mpv_event_property *>(event.data);
            const bool known = event.error >= 0 && property && property->format == MPV_FORMAT_DOUBLE
                               && property->data;
            player_start_us
                = known ? std::llround(*static_cast<double *>(property->data) * 1e6) : 0;
            set_player_time(player_seconds);
            send_seek_after_load();
        }
        break;
    case MPV_EVENT_COMMAND_REPLY:
        // A seek the player refused: no restart follows it.
        if (event.reply_userdata != SEEK_REPLY)
            break;
        seek_replies_due = std::max(0, seek_replies_due - 1);
        if (event.error < 0 && seeks_in_flight > 0 && seek_replies_due == 0 && !seek_begun) {
            applog::warning(QStringLiteral("The player refused a seek to %1 s: %2")
                                .arg(seconds_text(current_us),
                                     QString::fromUtf8(mpv_error_string(event.error))));
            seeks_in_flight = 0;
            emit seek_done(current_us);
        }
        break;
    case MPV_EVENT_SEEK:
        // Begun after the last seek command was taken: that seek (or one the player merged it
        // with) is under way.
        if (seeks_in_flight > 0 && seek_replies_due == 0)
            seek_begun = true;
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        if (seeks_in_flight > 0 && seek_begun) {
            seek_begun = false;
            seeks_in_flight = 0;
            // A paused player draws the frame it landed on once; a busy render thread may have
            // missed the player's one call for it, so the frame is drawn again.
            if (renderer && state != PlayingState && hasVideo())
                renderer->redraw();
            emit seek_done(current_us);
        }
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        if (end && end->reason == MPV_END_FILE_REASON_ERROR) {
            error_text = QString::fromUtf8(mpv_error_string(end->error));
            sound_output_error = end->error == MPV_ERROR_AO_INIT_FAILED;
            seeks_in_flight = 0;
            seek_replies_due = 0;
            seek_begun = false;
            set_state(StoppedState);
            set_status(InvalidMedia);
            emit errorOccurred(error_text);
        }
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *property = static_cast<const mpv_event_property *>(event.data);
        const bool known = property->format != MPV_FORMAT_NONE && property->data;
        switch (event.reply_userdata) {
        case TIME_POS:
            if (known && !current_source.isEmpty())
                set_player_time(*static_cast<double *>(property->data));
            break;
        case START_TIME:
            if (known) {
                player_start_us = std::llround(*static_cast<double *>(property->data) * 1e6);
                set_player_time(player_seconds);
                send_seek_after_load();
            }
            break;
        case DURATION: {
            const qint64 ms
                = known ? std::llround(*static_cast<double *>(property->data) * 1000) : 0;
            if (ms != duration_ms) {
                duration_ms = ms;
                emit durationChanged(ms);
            }
            break;
        }
        case PAUSE:
            if (known) {
                // A report may still be of an earlier request; the player pauses on its own only
                // at the end, which eof-reached tells.
                paused = *static_cast<int *>(property->data) != 0;
            }
            break;
        case EOF_REACHED: {
            const bool reached = known && *static_cast<int *>(property->data) != 0;
            if (reached && !eof_reached) {
                eof_reached = true;
                // At the end (or the play end) the player keeps the last frame, paused.
                if (state == PlayingState)
                    set_state(PausedState);
                emit reached_end();
            } else if (!reached) {
                eof_reached = false;
            }
            break;
        }
        case OUTPUT_DROPS: {
            const qint64 drops = known ? *static_cast<int64_t *>(property->data) : 0;
            // A frame the render thread was too late for (a busy machine) became the current one
            // without being drawn; paused, no later frame would replace the picture before it.
            if (drops > output_drops && renderer && state != PlayingState && hasVideo())
                renderer->redraw();
            output_drops = drops;
            break;
        }
        case DECODER_DROPS:
            decoder_drops = known ? *static_cast<int64_t *>(property->data) : 0;
            break;
        case VIDEO_TRACK: {
            // A track's number; "no" without one, and "auto" (the option) once no file is open.
            const char *track = known ? *static_cast<char **>(property->data) : "no";
            has_video = std::strcmp(track, "no") != 0 && std::strcmp(track, "auto") != 0;
            break;
        }
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
}
