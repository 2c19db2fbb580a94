// Sound and picture on a source that flashes white with a 1 kHz beep once a second. Where a sound
// server runs (PipeWire or PulseAudio answering `pactl info`), the beep is to be recorded from its
// monitor; without one the player plays the picture alone, and this bench measures the picture's
// side only: when each flash reaches the window, against its own time in the file, counted from
// the press of play (the first flash after play starts, and the later ones against the first).
// Sound played from the press on would meet each flash at its own time; so this is the picture's
// share of the offset, the sound device's latency left out.
//   bench_av_sync [seconds]
#include "bench_support.h"
#include "media/mpv_player.h"
#include "media/playhead.h"
#include "shell/video_cut_app.h"
#include "test_main.h"
#include "view/video_surface.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>
#include <vector>

namespace {

QString flash_and_beep_source(int seconds)
{
    const QString path
        = QDir::temp().filePath(QStringLiteral("bench_flash_beep_%1s.mp4").arg(seconds));
    if (QFileInfo::exists(path))
        return path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"),
                  QStringLiteral("error"),
                  QStringLiteral("-y"),
                  QStringLiteral("-f"),
                  QStringLiteral("lavfi"),
                  QStringLiteral("-i"),
                  QStringLiteral("color=c=black:s=640x360:r=30:d=%1").arg(seconds),
                  QStringLiteral("-f"),
                  QStringLiteral("lavfi"),
                  QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=1000:sample_rate=48000:duration=%1").arg(seconds),
                  // The first frame of every second white; the beep the first 50 ms of it.
                  QStringLiteral("-vf"),
                  QStringLiteral("drawbox=c=white:t=fill:enable='lt(mod(n\\,30)\\,1)'"),
                  QStringLiteral("-af"),
                  QStringLiteral("volume=volume=0:enable='gte(mod(t\\,1)\\,0.05)'"),
                  QStringLiteral("-c:v"),
                  QStringLiteral("libx264"),
                  QStringLiteral("-preset"),
                  QStringLiteral("ultrafast"),
                  QStringLiteral("-c:a"),
                  QStringLiteral("aac"),
                  QStringLiteral("file:") + path});
    ffmpeg.waitForFinished(120000);
    return ffmpeg.exitCode() == 0 ? path : QString();
}

bool sound_server_runs()
{
    const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    if (pactl.isEmpty())
        return false;
    QProcess info;
    info.start(pactl, {QStringLiteral("info")});
    return info.waitForFinished(5000) && info.exitCode() == 0;
}

bool bright(const QImage &picture)
{
    if (picture.isNull())
        return false;
    const QRgb centre = picture.pixel(picture.width() / 2, picture.height() / 2);
    return qGray(centre) > 200;
}

} // namespace

int main(int argc, char **argv)
{
    bench::use_display_or_offscreen();
    prepare_test_process();
    QApplication app(argc, argv);
    const int seconds = bench::int_argument(argc, argv, 1, 3, 8);
    const QString path = flash_and_beep_source(seconds);
    if (path.isEmpty())
        return 1;
    const bool server = sound_server_runs();
    std::printf("sound server: %s\n",
                server ? "runs (recording its monitor is not built yet)"
                       : "none here; the picture's side only");

    VideoCutApp window;
    window.resize(1280, 900);
    window.show();
    window.load_video(path);
    if (!bench::run_until(
            [&] {
                return window.duration > 0 && !window.playhead->is_busy()
                       && window.videoItem->painted_frames > 0;
            },
            60000))
        return 1;
    // Each flash's picture: when it reached the window after the press of play, against its own
    // time in the file.
    std::vector<double> late_ms;
    QElapsedTimer since_play;
    bool was_bright = bright(window.videoItem->frame());
    QObject::connect(window.mediaPlayer, &MpvPlayer::frame_shown, &app, [&](qint64 position_us) {
        const bool now = bright(window.videoItem->frame());
        if (now && !was_bright) {
            const qint64 flash_us = (position_us + 500000) / 1000000 * 1000000;
            late_ms.push_back(since_play.nsecsElapsed() / 1e6 - flash_us / 1000.0);
        }
        was_bright = now;
    });
    since_play.start();
    window.play_video();
    bench::run_until([&] { return window.mediaPlayer->position() >= (seconds - 1) * 1000; },
                     (seconds + 30) * 1000);
    window.play_video();
    for (size_t i = 0; i < late_ms.size(); ++i)
        std::printf("flash at %zu s: on screen %+.1f ms after its time from the press of play, "
                    "%+.1f ms against the first flash\n",
                    i + 1,
                    late_ms[i],
                    late_ms[i] - late_ms[0]);
    return late_ms.empty() ? 1 : 0;
}
