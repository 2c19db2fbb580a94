#pragma once
// The media player: libmpv decoding the file with FFmpeg, its own sound output and A/V sync,
// exact seeks, and pictures drawn in software off the GUI thread. Shaped like the player the
// window was built around: play, pause, stop, setPosition, position, playbackState and their
// signals. Nothing here waits for the player on the GUI thread: its reports arrive as queued
// calls.
//
// Positions are on the player's timeline: milliseconds (or microseconds where named) from the
// container's start time, the same 0 as the file's own time stamps minus its start time.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

struct mpv_handle;
struct mpv_event;
#include "media/mpv_audio_output.h"
class MpvRenderThread;

class MpvPlayer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MpvPlayer)

public:
    enum PlaybackState { StoppedState, PlayingState, PausedState };
    Q_ENUM(PlaybackState)
    enum MediaStatus { NoMedia, LoadingMedia, LoadedMedia, EndOfMedia, InvalidMedia };
    Q_ENUM(MediaStatus)

    explicit MpvPlayer(QObject *parent = nullptr);
    ~MpvPlayer() override;

    // False when libmpv could not be started; the player then does nothing.
    bool is_valid() const { return handle != nullptr; }

    // Loads a local file, paused at its start; an empty URL unloads.
    void setSource(const QUrl &source);
    QUrl source() const { return current_source; }

    void play();
    void pause();
    // Pauses and goes back to the start.
    void stop();
    // An exact seek: the player shows the first frame that starts at or after the position.
    void setPosition(qint64 position_ms);
    void seek_exact_us(qint64 position_us);
    // Playback pauses before the first frame that starts after `end_us` (the player's timeline);
    // nothing lets it play to the file's end.
    void set_play_end_us(std::optional<qint64> end_us);
    // Demuxing starts this many seconds before an exact seek's target (more on streams whose
    // seeks land late). Applies to the seeks asked for after it.
    void set_seek_lead_seconds(double seconds);
    // The file's own time (microseconds) at position 0: the container's start time as FFmpeg's
    // reader states it. The player counts from its own idea of the start, which differs in some
    // containers; positions, seeks and the play end are moved by the difference.
    void set_timeline_origin_us(qint64 origin_us);
    // The clockwise display rotation of the loaded file's video (0, 90, 180 or 270 degrees).
    void set_picture_rotation(int degrees);
    // The video filter chain of the loaded file (libmpv's "vf"; see preview_video_filters); an
    // empty text shows the pictures as decoded. A new file starts without one.
    void set_video_filters(const QString &filters);
    QString video_filters() const { return filter_chain; }

    qint64 position() const;
    qint64 position_us() const { return current_us; }
    qint64 duration() const { return duration_ms; }
    PlaybackState playbackState() const { return state; }
    MediaStatus mediaStatus() const { return status; }
    bool hasVideo() const { return has_video; }
    QString errorString() const { return error_text; }
    // The last error was the sound output's: the player gives up on a file only when it has
    // nothing else to play, so what the file holds is for the reader to tell.
    bool error_is_sound_output() const { return sound_output_error; }
    // A seek was asked for and the player has not restarted after it yet.
    bool is_seeking() const { return seeks_in_flight > 0; }

    void setAudioOutput(MpvAudioOutput *output);
    MpvAudioOutput *audioOutput() const { return audio; }
    // The object that shows the pictures: it has a slot show_frame(QImage) and a signal
    // pixel_size_changed(QSize), and an invokable pixel_size(), in device pixels.
    void setVideoOutput(QObject *output);
    QObject *videoOutput() const { return video.data(); }

    // Frames dropped by the output and by the decoder since the file was loaded.
    qint64 dropped_frames() const { return output_drops + decoder_drops; }
    // Pictures drawn since the player was made.
    quint64 rendered_frames() const;

    // Used by the audio output.
    void apply_sound(double volume_percent, bool muted);

signals:
    void positionChanged(qint64 position);
    void durationChanged(qint64 duration);
    void playbackStateChanged(MpvPlayer::PlaybackState state);
    void mediaStatusChanged(MpvPlayer::MediaStatus status);
    void errorOccurred(const QString &text);
    // A seek has ended: playback restarted at position_us.
    void seek_done(qint64 position_us);
    // A picture went to the video output; position_us is the player's time as last reported.
    void frame_shown(qint64 position_us);
    // Playback reached the end of the file or the play end and paused there.
    void reached_end();

private slots:
    void set_render_size(const QSize &size);

private:
    void drain_events();
    void handle_event(const mpv_event &event);
    void set_state(PlaybackState new_state);
    void set_status(MediaStatus new_status);
    void take_picture(const QImage &picture);
    void command(std::initializer_list<const char *> args, uint64_t reply = 0);
    void send_seek(qint64 position_us);
    void send_seek_after_load();
    void set_player_time(double seconds);
    qint64 offset_us() const;
    void set_flag(const char *name, bool value);
    void set_text(const char *name, const QByteArray &value);

    mpv_handle *handle = nullptr;
    std::unique_ptr<MpvRenderThread> renderer;
    std::atomic<bool> drain_posted{false};
    QPointer<MpvAudioOutput> audio;
    QPointer<QObject> video;
    QUrl current_source;
    PlaybackState state = StoppedState;
    MediaStatus status = NoMedia;
    qint64 current_us = 0;
    qint64 duration_ms = 0;
    bool has_video = false;
    bool paused = true;
    bool eof_reached = false;
    bool play_end_set = false;
    int seeks_in_flight = 0;
    // Seek commands sent whose reply has not come yet, and whether the player has begun a seek
    // since the last of them was taken: only the restart that follows that seek ends it (a
    // restart still on its way from the load or an earlier seek does not).
    int seek_replies_due = 0;
    bool seek_begun = false;
    std::optional<qint64> seek_after_load; // asked for while the file was still loading
    std::optional<qint64> origin_us;       // set_timeline_origin_us
    std::optional<qint64> player_start_us; // the player's own start of the file
    double player_seconds = 0.0;           // the player's own time
    qint64 output_drops = 0;
    qint64 decoder_drops = 0;
    QString error_text;
    bool sound_output_error = false;
    QString filter_chain;
};
