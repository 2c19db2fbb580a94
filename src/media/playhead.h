#pragma once
// The playhead of the loaded file: its position, play and pause, frame steps, seeks with at most
// one in flight, and playback of a marked range. It names the frame on screen by the file's frame
// index (index and position), so the readouts, the markers and the timeline all follow one frame.
//
// Paused, the frame on screen at a position is the last frame that starts at or before it. The
// player's exact seek shows the first frame that starts at or after its target, so a seek goes to
// that frame's own start. Until the frame index is read the playhead goes by plain positions.
#include "core/media_info.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <optional>

class FrameStepper;
class MpvPlayer;

class Playhead final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Playhead)

public:
    explicit Playhead(MpvPlayer *player, QObject *parent = nullptr);

    // Loads a file into the player, paused on its first frame; forgets the file before.
    void load(const QString &path);
    QString path() const { return current_path; }
    bool is_loaded() const { return !current_path.isEmpty(); }
    // What the reader learned of the loaded file (the header first, the frame index later).
    void set_media(const MediaInfo &info);
    const MediaInfo &media() const { return info; }

    void play();
    void pause();
    bool is_playing() const;
    // Moves to the frame on screen at `position_ms`, clamped to the timeline.
    void seek_to(qint64 position_ms);
    // One frame forward (+1) or back (-1). A step goes from the seek in flight, not from one
    // waiting behind it, so holding a key never runs ahead of the pictures by more than a frame.
    void step(int direction);
    // Plays start_ms..end_ms: no frame after the end marker's frame is shown, and the playhead
    // rests on that frame at the end. False (and nothing done) for an empty range.
    bool play_range(qint64 start_ms, qint64 end_ms);
    // Range playback ends where it is (the user took over).
    void end_range();
    bool is_range_playing() const { return range_playing; }

    // The timeline's length: the end of the last frame once the frames are known.
    qint64 length_ms() const;
    // The frame on screen, or the one a seek in flight goes to (-1 while the frames are unknown).
    int frame_index() const { return shown_index; }
    // The first position of that frame (a plain position while the frames are unknown).
    qint64 position_ms() const { return shown_ms; }
    // A seek of the player is in flight.
    bool is_busy() const { return busy_us.has_value(); }
    // The frame on screen's picture has not come yet, from the player nor from the decoder.
    bool is_picture_pending() const { return picture_pending; }
    // The largest still picture wanted (the video area's size in device pixels).
    void set_still_size(const QSize &size) { still_size = size; }

signals:
    void frame_changed(int index, qint64 position_ms);
    void length_changed(qint64 length_ms);
    void busy_changed(bool busy);
    // Range playback reached the end marker's frame and rests there.
    void range_finished();
    // While paused, the frame on screen decoded in the process: shown over the player's picture
    // until still_cleared, when the player's own picture is that frame.
    void still_picture(const QImage &picture);
    void still_cleared();

private:
    // Moves to the frame at a position without touching range playback.
    void go_to(qint64 position_ms);
    void start_seek(qint64 target_us, int target_index, bool hold = false);
    // The player is asked for the held seek in flight.
    void release_held_seek();
    void play_when_sought();
    void open_stepper();
    void request_still(int index);
    void still_ready(qint64 requested_us, const QImage &picture);
    void player_frame_shown();
    void clear_still();
    void seek_done();
    void player_moved(qint64 position_ms);
    void player_reached_end();
    void update_length();
    void set_shown(int index, qint64 position_ms);
    bool frames_known() const { return !info.frame_times_us.isEmpty(); }

    MpvPlayer *player;
    QString current_path;
    MediaInfo info;
    int shown_index = -1;
    qint64 shown_ms = 0;
    qint64 length = 0;
    std::optional<qint64> busy_us; // the seek in flight
    int busy_index = -1;
    std::optional<qint64> next_us; // the seek waiting behind it
    int next_index = -1;
    // The player's seek for the seek in flight waits for the decoder's picture.
    bool seek_held = false;
    bool stepping = false;
    // The decoder of paused frames, and its request for the frame on screen.
    FrameStepper *stepper = nullptr;
    bool stepper_failed = false;
    qint64 still_request_us = -1;
    bool still_up = false;
    bool picture_pending = false;
    bool player_landed = false;  // the player's seek for the frame on screen has ended
    int pending_base_index = -1; // the frame of the step in flight
    int frames_since_seek = 0;   // pictures the player drew since its last seek was asked
    QSize still_size;
    bool range_playing = false;
    bool play_after_seek = false; // play once the seek in flight has landed
    bool play_end_active = false; // the player's play end is set (playing a range, or resting)
    int range_end_index = -1;
    qint64 range_end_ms = 0;
};
