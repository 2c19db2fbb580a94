/*
 * Clamps and stores the sound settings, hands a real change to the attached player before
 * signalling it, and sends both settings again on attach.
 */
#include "media/mpv_audio_output.h"

#include "media/mpv_player.h"

#include <algorithm>

MpvAudioOutput::MpvAudioOutput(QObject *parent)
    : QObject(parent)
{}

void MpvAudioOutput::setVolume(float volume)
{
    volume = std::clamp(volume, 0.0f, 1.0f);
    if (volume == level)
        return;
    level = volume;
    apply();
    emit volumeChanged(level);
}

void MpvAudioOutput::setMuted(bool value)
{
    if (value == muted)
        return;
    muted = value;
    apply();
    emit mutedChanged(muted);
}

void MpvAudioOutput::attach(MpvPlayer *new_player)
{
    player = new_player;
    apply();
}

void MpvAudioOutput::apply() const
{
    // A level of 0.5 goes out as 50.0.
    if (player)
        player->apply_sound(double(level) * 100.0, muted);
}
