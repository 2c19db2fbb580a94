#pragma once
// The player's sound output: its level and mute flag, held here and applied to the player it is
// attached to (also to one attached later).
#include <QObject>
#include <QPointer>

class MpvPlayer;

class MpvAudioOutput final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MpvAudioOutput)

public:
    explicit MpvAudioOutput(QObject *parent = nullptr);

    // Linear level from 0.0 to 1.0.
    float volume() const { return level; }
    void setVolume(float volume);
    bool isMuted() const { return muted; }
    void setMuted(bool muted);

signals:
    void volumeChanged(float volume);
    void mutedChanged(bool muted);

private:
    friend class MpvPlayer;
    void attach(MpvPlayer *player);
    void apply() const;

    QPointer<MpvPlayer> player;
    float level = 1.0f;
    bool muted = false;
};
