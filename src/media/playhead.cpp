#include "media/playhead.h"

#include "core/frame_step.h"
#include "core/timeline_map.h"
#include "media/frame_stepper.h"
#include "media/mpv_player.h"
#include "media/preview_filters.h"

#include <QThread>
#include <QUrl>

#include <algorithm>

namespace {

// An exact seek aims this far before a frame's start, so that rounding never lets it skip the
// frame (the frame before starts a whole frame earlier).
constexpr qint64 SEEK_EARLY_US = 100;
// Where a container's seeks land late (no seek index: MPEG transport and program streams, FLV,
// Windows Media) or frames shown before a key frame come after it in the file (open groups of
// frames), the player starts reading this far before the key frame before the target.
constexpr qint64 LATE_SEEK_MARGIN_US = 1000000;
// Before the frame index is read, such seeks start this far before the target.
constexpr qint64 UNKNOWN_KEY_LEAD_US = 2000000;

// With this many cores or fewer the player and the decoder share them: a paused seek asks them
// one after the other. With more, both go at once and the first picture is shown (measured on
// 1080p, a key frame every 250 frames: seek / FFmpeg 1.9 at once against 1.05 in turn on 2 cores;
// 1.1–1.25 either way on 15, and at once the worst seek is quicker).
constexpr int SHARED_CORES_MAX = 4;

bool cores_shared()
{
    static const bool shared = QThread::idealThreadCount() <= SHARED_CORES_MAX;
    return shared;
}

bool seeks_land_late(const MediaInfo &info)
{
    return info.leading_frames
           || format_is_one_of(info.format_name, {"mpeg", "mpegts", "flv", "asf"});
}

// How far before the target (player timeline, microseconds) the player starts reading.
qint64 seek_lead_us(const MediaInfo &info, qint64 target_us)
{
    if (!seeks_land_late(info))
        return 0;
    const QList<qint64> &keys = info.key_frame_times_us;
    const qint64 source = target_us + info.player_origin_us;
    const auto after = std::upper_bound(keys.begin(), keys.end(), source);
    if (after == keys.begin())
        return UNKNOWN_KEY_LEAD_US;
    return source - *(after - 1) + LATE_SEEK_MARGIN_US;
}

} // namespace

Playhead::Playhead(MpvPlayer *player_in, QObject *parent)
    : QObject(parent)
    , player(player_in)
{
    connect(player, &MpvPlayer::seek_done, this, &Playhead::seek_done);
    connect(player, &MpvPlayer::positionChanged, this, &Playhead::player_moved);
    connect(player, &MpvPlayer::reached_end, this, &Playhead::player_reached_end);
    connect(player, &MpvPlayer::durationChanged, this, &Playhead::update_length);
    connect(player, &MpvPlayer::frame_shown, this, &Playhead::player_frame_shown);
    connect(player, &MpvPlayer::mediaStatusChanged, this, [this](MpvPlayer::MediaStatus status) {
        // A seek the player could not take (the file failed) is no longer in flight.
        if (status == MpvPlayer::InvalidMedia && busy_us) {
            play_after_seek = false;
            seek_held = false;
            busy_us.reset();
            next_us.reset();
            emit busy_changed(false);
        }
    });
}

void Playhead::load(const QString &file_path)
{
    current_path = file_path;
    info = MediaInfo{};
    range_playing = false;
    play_end_active = false;
    play_after_seek = false;
    picture_pending = false;
    stepper_failed = false;
    clear_still();
    if (stepper)
        stepper->close();
    const bool was_busy = busy_us.has_value();
    seek_held = false;
    busy_us.reset();
    next_us.reset();
    player->set_play_end_us(std::nullopt);
    player->set_picture_rotation(0);
    player->setSource(file_path.isEmpty() ? QUrl() : QUrl::fromLocalFile(file_path));
    if (!file_path.isEmpty())
        player->pause(); // paused on the first frame
    if (was_busy)
        emit busy_changed(false);
    set_shown(-1, 0);
    // Told anew for every load, also when the new file's length is the old one's.
    length = -1;
    update_length();
}

void Playhead::set_media(const MediaInfo &new_info)
{
    if (new_info.path != current_path)
        return;
    const bool frames_arrived = !frames_known() && !new_info.frame_times_us.isEmpty();
    info = new_info;
    player->set_timeline_origin_us(info.player_origin_us);
    player->set_picture_rotation(info.rotation);
    player->set_video_filters(preview_video_filters(info));
    update_length();
    if (frames_arrived) {
        set_shown(frame_index_at(info, shown_ms), shown_ms);
        // Opened now, the decoder is ready when the first seek comes.
        if (!stepper_failed)
            open_stepper();
    }
}

bool Playhead::is_playing() const
{
    return play_after_seek || player->playbackState() == MpvPlayer::PlayingState;
}

void Playhead::play()
{
    if (!is_loaded())
        return;
    end_range();
    clear_still();
    release_held_seek();
    // Rested on the end marker: play on from there (the seek lifts the play end).
    if (play_end_active)
        go_to(shown_ms);
    play_when_sought();
}

void Playhead::pause()
{
    play_after_seek = false;
    const bool was_playing = is_playing();
    end_range();
    player->pause();
    // The player stops a frame or so after its last report: go back to the frame the readouts
    // show, so the picture is that frame.
    if (was_playing)
        go_to(shown_ms);
}

void Playhead::seek_to(qint64 position_ms)
{
    end_range();
    go_to(position_ms);
}

void Playhead::go_to(qint64 position_ms)
{
    if (!is_loaded())
        return;
    position_ms = std::clamp<qint64>(position_ms, 0, std::max<qint64>(0, length_ms()));
    if (frames_known()) {
        const int index = frame_index_at(info, position_ms);
        set_shown(index, frame_position_ms(info, index));
        if (!picture_pending)
            pending_base_index = index;
        picture_pending = true;
        player_landed = false;
        // Paused, a seek (not a step) mostly decodes from a key frame: on few cores the player's
        // seek waits until the decoder's picture is on screen, so the two never decode the same
        // stretch at once on the same cores (the decoder shows the exact frame sooner). A step's
        // frame is mostly held by the decoder already, and both go at once.
        bool hold = false;
        if (!is_playing()) {
            hold = !stepping && !stepper_failed && cores_shared();
            request_still(index);
        }
        start_seek(std::max<qint64>(0, frame_player_us(info, index) - SEEK_EARLY_US), index, hold);
    } else {
        set_shown(-1, position_ms);
        start_seek(position_ms * 1000, -1);
    }
}

void Playhead::step(int direction)
{
    if (!is_loaded())
        return;
    end_range();
    // From the frame whose picture is on its way (the step in flight): the one waiting behind
    // it is replaced.
    qint64 base = shown_ms;
    if (picture_pending && frames_known() && pending_base_index >= 0)
        base = frame_position_ms(info, pending_base_index);
    stepping = true;
    go_to(frame_step_target_ms(info, base, length_ms(), direction));
    stepping = false;
}

void Playhead::release_held_seek()
{
    if (!seek_held || !busy_us)
        return;
    seek_held = false;
    player->seek_exact_us(*busy_us);
}

bool Playhead::play_range(qint64 start_ms, qint64 end_ms)
{
    if (!is_loaded() || start_ms >= end_ms)
        return false;
    std::optional<qint64> end_us;
    if (frames_known()) {
        range_end_index = frame_index_at(info, end_ms);
        range_end_ms = frame_position_ms(info, range_end_index);
        // Just after the end marker frame's start: the frame after it never shows.
        if (range_end_index + 1 < info.frame_times_us.size())
            end_us = frame_player_us(info, range_end_index) + 1;
    } else {
        range_end_index = -1;
        range_end_ms = end_ms;
        end_us = end_ms * 1000;
    }
    range_playing = true;
    player->set_play_end_us(end_us);
    play_end_active = true;
    go_to(start_ms);
    play_when_sought();
    return true;
}

void Playhead::play_when_sought()
{
    // Started before its seek has landed, the player would show a frame from before the seek.
    if (busy_us)
        play_after_seek = true;
    else
        player->play();
}

void Playhead::open_stepper()
{
    if (!stepper) {
        stepper = new FrameStepper(this);
        connect(stepper,
                &FrameStepper::frame_ready,
                this,
                [this](qint64 requested_us, qint64, const QImage &picture) {
                    still_ready(requested_us, picture);
                });
        connect(stepper, &FrameStepper::unavailable, this, [this] {
            stepper_failed = true;
            release_held_seek();
        });
    }
    if (stepper->path() != info.path)
        stepper->open(info.path, info.rotation, info.sar_num, info.sar_den);
}

void Playhead::request_still(int index)
{
    if (stepper_failed || index < 0 || index >= info.frame_times_us.size())
        return;
    open_stepper();
    stepper->set_max_picture_size(still_size);
    still_request_us = info.frame_times_us[index];
    stepper->request(still_request_us);
}

void Playhead::still_ready(qint64 requested_us, const QImage &picture)
{
    if (requested_us == still_request_us)
        release_held_seek();
    // Only the frame on screen, while the player has not shown it yet, and never while playing.
    if (requested_us != still_request_us || !picture_pending || is_playing())
        return;
    picture_pending = false;
    still_up = true;
    emit still_picture(picture);
}

void Playhead::player_frame_shown()
{
    ++frames_since_seek;
    if (!player_landed)
        return;
    picture_pending = false;
    clear_still();
}

void Playhead::clear_still()
{
    if (!still_up)
        return;
    still_up = false;
    emit still_cleared();
}

void Playhead::end_range()
{
    // The play end stays until the next seek has started: lifted before, the player would show
    // the frames after it.
    range_playing = false;
}

qint64 Playhead::length_ms() const
{
    // Without a file there is no timeline, whatever the player still reports of the one before.
    if (!is_loaded())
        return 0;
    return frames_known() ? player_end_ms(info, player->duration()) : player->duration();
}

void Playhead::start_seek(qint64 target_us, int target_index, bool hold)
{
    if (busy_us && seek_held) {
        // The player has not been asked yet: it goes straight to the newer frame.
        busy_us = target_us;
        busy_index = target_index;
        player->set_seek_lead_seconds(double(seek_lead_us(info, target_us)) / 1e6);
        if (!hold)
            release_held_seek();
        return;
    }
    if (busy_us) {
        next_us = target_us;
        next_index = target_index;
        return;
    }
    busy_us = target_us;
    busy_index = target_index;
    frames_since_seek = 0;
    player->set_seek_lead_seconds(double(seek_lead_us(info, target_us)) / 1e6);
    seek_held = hold;
    if (!hold)
        player->seek_exact_us(target_us);
    if (play_end_active && !range_playing) {
        play_end_active = false;
        player->set_play_end_us(std::nullopt);
    }
    emit busy_changed(true);
}

void Playhead::seek_done()
{
    if (!busy_us)
        return;
    busy_us.reset();
    if (next_us) {
        const qint64 target = *next_us;
        const int index = next_index;
        next_us.reset();
        start_seek(target, index);
        return;
    }
    emit busy_changed(false);
    if (busy_index == shown_index) {
        player_landed = true;
        // Its picture may have come before the report.
        if (frames_since_seek > 0)
            player_frame_shown();
    }
    if (play_after_seek) {
        play_after_seek = false;
        player->play();
    }
}

void Playhead::player_moved(qint64 position_ms)
{
    // While a seek is in flight the frame on screen is the one it goes to; paused, the player's
    // own reports only repeat it.
    if (busy_us || (!is_playing() && !range_playing))
        return;
    set_shown(frames_known() ? frame_index_at(info, position_ms) : -1, position_ms);
}

void Playhead::player_reached_end()
{
    if (range_playing) {
        // Rests on the end marker's frame, where the player stopped.
        end_range();
        if (frames_known())
            set_shown(range_end_index, range_end_ms);
        emit range_finished();
        return;
    }
    // The end of the file: the last frame stays on screen.
    if (frames_known())
        set_shown(int(info.frame_times_us.size()) - 1,
                  frame_position_ms(info, int(info.frame_times_us.size()) - 1));
}

void Playhead::update_length()
{
    const qint64 now = length_ms();
    if (now == length)
        return;
    length = now;
    emit length_changed(now);
}

void Playhead::set_shown(int index, qint64 position_ms)
{
    if (index == shown_index && position_ms == shown_ms)
        return;
    shown_index = index;
    shown_ms = position_ms;
    emit frame_changed(index, position_ms);
}
