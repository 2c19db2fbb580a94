// Sound and picture on a source that flashes white with a 1 kHz beep once a second, against mpv's
// own command line on the same sound server. The beeps are recorded from the monitor of the
// server's default sink (a null sink is enough: `pactl load-module module-null-sink
// sink_name=bench` and `pactl set-default-sink bench`), each sample timed on this process's
// monotonic clock; each flash is timed when its picture reaches the window's video surface, and
// for mpv (`--vo=x11` on the same X server) when its window's centre turns white on the screen,
// polled about every millisecond. Printed for each flash: the beep's time minus the flash's (sound
// after picture is positive), for the window and for mpv, the first flash after play starts and
// the median and worst of the later ones; both start paused on the first frame and are then told
// to play, so the first flash after play starts is the one at 1 s. Without a sound server, `parec`
// or mpv, the picture's side of the window only: each flash against its own time from the press of
// play. Both rest the same time paused on the first frame before the press (`rest_ms`, 1 s by
// default): a sound server's sink that has been idle may keep a stream opened just before quiet for
// up to about 2 s after it opened, in mpv's command line as much as in the window, so a longer rest
// shows the players' own start.
//   bench_av_sync [seconds] [rest_ms]
#include "bench_support.h"
#include "media/mpv_player.h"
#include "media/playhead.h"
#include "test_main.h"
#include "widgets/video_surface.h"
#include "window/video_cut_app.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int RATE = 48000;

QString flash_and_beep_source(int seconds)
{
    const QString path
        = QDir::temp().filePath(QStringLiteral("bench_flash_beep_pcm_%1s.mkv").arg(seconds));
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
                  // Frames of 1 ms, so that the beep starts within a millisecond of its second.
                  QStringLiteral("sine=frequency=1000:sample_rate=48000:samples_per_frame=48:"
                                 "duration=%1")
                      .arg(seconds),
                  // The first frame of every second white; the beep the first 50 ms of it.
                  QStringLiteral("-vf"),
                  QStringLiteral("drawbox=c=white:t=fill:enable='lt(mod(n\\,30)\\,1)'"),
                  QStringLiteral("-af"),
                  QStringLiteral("volume=volume=0:enable='gte(mod(t\\,1)\\,0.05)'"),
                  QStringLiteral("-c:v"),
                  QStringLiteral("libx264"),
                  QStringLiteral("-preset"),
                  QStringLiteral("ultrafast"),
                  // Uncompressed sound: no encoder delay or pre-echo blurs the beep's start.
                  QStringLiteral("-c:a"),
                  QStringLiteral("pcm_s16le"),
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

// The default sink's monitor, read by `parec` as mono 16-bit samples; each sample's time on the
// bench's clock is the earliest its arrival allows (the least delayed read of all).
class MonitorRecorder
{
public:
    explicit MonitorRecorder(const QElapsedTimer &clock)
        : clock(clock)
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] { read(); });
        process.start(QStringLiteral("parec"),
                      {QStringLiteral("--device=@DEFAULT_MONITOR@"),
                       QStringLiteral("--format=s16le"),
                       QStringLiteral("--rate=%1").arg(RATE),
                       QStringLiteral("--channels=1"),
                       QStringLiteral("--latency-msec=5"),
                       QStringLiteral("--raw")});
    }
    ~MonitorRecorder()
    {
        process.kill();
        process.waitForFinished(2000);
    }
    bool started() { return process.waitForStarted(5000); }
    void read()
    {
        const QByteArray bytes = process.readAllStandardOutput();
        const qint64 now_ns = clock.nsecsElapsed();
        pending.append(bytes);
        const int whole = pending.size() / 2;
        const size_t before = samples.size();
        samples.resize(before + whole);
        std::memcpy(samples.data() + before, pending.constData(), size_t(whole) * 2);
        pending.remove(0, whole * 2);
        const double first_ns = double(now_ns) - double(samples.size()) * 1e9 / RATE;
        if (samples.size() > 0 && (first_sample_ns < 0 || first_ns < first_sample_ns))
            first_sample_ns = first_ns;
    }
    // The start of each beep (after at least 300 ms of silence) in ms on the bench's clock.
    std::vector<double> beeps_ms() const
    {
        std::vector<double> beeps;
        qint64 last_loud = -RATE;
        for (size_t i = 0; i < samples.size(); ++i) {
            if (std::abs(int(samples[i])) < 100)
                continue;
            if (qint64(i) - last_loud > RATE * 3 / 10)
                beeps.push_back((first_sample_ns + double(i) * 1e9 / RATE) / 1e6);
            last_loud = qint64(i);
        }
        return beeps;
    }

private:
    const QElapsedTimer &clock;
    QProcess process;
    QByteArray pending;
    std::vector<qint16> samples;
    double first_sample_ns = -1;
};

// The beep nearest to each flash, minus the flash (ms); NAN where none is within 400 ms.
std::vector<double> offsets(const std::vector<double> &flashes, const std::vector<double> &beeps)
{
    std::vector<double> result;
    for (double flash : flashes) {
        double best = NAN;
        for (double beep : beeps)
            if (std::abs(beep - flash) < 400 && !(std::abs(beep - flash) >= std::abs(best)))
                best = beep - flash;
        result.push_back(best);
    }
    return result;
}

// Prints them and gives the median of the later ones (after the first).
double print_offsets(const char *who, const std::vector<double> &values)
{
    std::vector<double> later;
    for (size_t i = 0; i < values.size(); ++i) {
        std::printf("%s, flash %zu after play starts: sound %+.1f ms after the picture\n",
                    who,
                    i + 1,
                    values[i]);
        if (i > 0 && !std::isnan(values[i]))
            later.push_back(values[i]);
    }
    if (values.empty())
        return NAN;
    double worst = 0;
    for (double value : later)
        worst = std::abs(value) > std::abs(worst) ? value : worst;
    std::printf("%s: first flash %+.1f ms, later median %+.1f ms, worst %+.1f ms (%zu flashes)\n",
                who,
                values[0],
                later.empty() ? NAN : bench::median(later),
                later.empty() ? NAN : worst,
                later.size());
    return later.empty() ? NAN : bench::median(later);
}

// Writes one command to mpv's JSON socket.
bool tell_mpv(const QString &socket_path, const char *command)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(socket_path);
    std::strncpy(address.sun_path, name.constData(), sizeof(address.sun_path) - 1);
    const bool told
        = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0
          && ::write(fd, command, std::strlen(command)) == ssize_t(std::strlen(command));
    ::close(fd);
    return told;
}

// mpv's own command line on the same X server and sound server, started paused on its first frame
// and then told to play (as the window is); its flashes are when the centre of its window (at the
// screen's top left) turns white, and `press_ms` is when it was told to play.
std::vector<double> mpv_flashes_ms(
    const QString &path, int seconds, int rest_ms, const QElapsedTimer &clock, double &press_ms)
{
    std::vector<double> flashes;
    const QString socket_path = QDir::temp().filePath(QStringLiteral("bench_av_sync_mpv.socket"));
    QFile::remove(socket_path);
    QProcess mpv;
    mpv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mpv.start(QStringLiteral("mpv"),
              {QStringLiteral("--no-config"),
               QStringLiteral("--really-quiet"),
               QStringLiteral("--ao=pulse"),
               QStringLiteral("--vo=x11"),
               QStringLiteral("--hwdec=no"),
               QStringLiteral("--no-border"),
               QStringLiteral("--geometry=640x360+0+0"),
               QStringLiteral("--autofit=640x360"),
               QStringLiteral("--keep-open=no"),
               QStringLiteral("--pause"),
               QStringLiteral("--input-ipc-server=") + socket_path,
               QStringLiteral("--"),
               path});
    if (!mpv.waitForStarted(5000))
        return flashes;
    QScreen *screen = QGuiApplication::primaryScreen();
    const auto centre_bright = [&] {
        const QImage pixel = screen->grabWindow(0, 320, 180, 1, 1).toImage();
        return !pixel.isNull() && qGray(pixel.pixel(0, 0)) > 200;
    };
    // The first frame on screen, paused, then the rest.
    if (!bench::run_until(centre_bright, 30000))
        return flashes;
    bench::run_for(rest_ms);
    press_ms = clock.nsecsElapsed() / 1e6;
    if (!tell_mpv(socket_path, "{\"command\": [\"set_property\", \"pause\", false]}\n"))
        return flashes;
    bool was_bright = true;
    QElapsedTimer waited;
    waited.start();
    while (mpv.state() != QProcess::NotRunning && waited.elapsed() < (seconds + 30) * 1000) {
        const bool now = centre_bright();
        const double now_ms = clock.nsecsElapsed() / 1e6;
        if (now && !was_bright)
            flashes.push_back(now_ms);
        was_bright = now;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    mpv.waitForFinished(5000);
    return flashes;
}

} // namespace

int main(int argc, char **argv)
{
    bench::use_display_or_offscreen();
    prepare_test_process();
    QApplication app(argc, argv);
    const int seconds = bench::int_argument(argc, argv, 1, 3, 8);
    const int rest_ms = bench::int_argument(argc, argv, 2, 0, 1000);
    const QString path = flash_and_beep_source(seconds);
    if (path.isEmpty())
        return 1;
    QElapsedTimer clock;
    clock.start();
    const bool with_sound
        = sound_server_runs() && !QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty();
    const bool with_mpv = with_sound && QGuiApplication::platformName() == QLatin1String("xcb")
                          && !QStandardPaths::findExecutable(QStringLiteral("mpv")).isEmpty();
    std::printf("sound server: %s; mpv: %s\n",
                with_sound ? "runs, its monitor recorded" : "none here; the picture's side only",
                with_mpv ? "measured beside" : "not measured (needs the sound server and X)");
    std::unique_ptr<MonitorRecorder> recorder;
    if (with_sound) {
        recorder = std::make_unique<MonitorRecorder>(clock);
        if (!recorder->started())
            return 1;
    }

    auto window = std::make_unique<VideoCutApp>();
    window->resize(1280, 900);
    window->show();
    window->load_video(path);
    if (!bench::run_until(
            [&] {
                return window->duration > 0 && !window->playhead->is_busy()
                       && window->findChild<VideoSurface *>()->painted_frames > 0;
            },
            60000))
        return 1;
    // Each flash's picture: when it reached the window, on the bench's clock and against its own
    // time in the file after the press of play.
    std::vector<double> flashes_ms;
    std::vector<double> late_ms;
    double play_ms = 0;
    bool was_bright = false;
    QObject::connect(window->mediaPlayer, &MpvPlayer::frame_shown, &app, [&](qint64 position_us) {
        // The first frame, on screen before the press of play, is no flash after it.
        const bool now
            = bright(window->findChild<VideoSurface *>()->frame()) && position_us >= 500000;
        if (now && !was_bright) {
            const double now_ms = clock.nsecsElapsed() / 1e6;
            const qint64 flash_us = (position_us + 500000) / 1000000 * 1000000;
            flashes_ms.push_back(now_ms);
            late_ms.push_back(now_ms - play_ms - flash_us / 1000.0);
        }
        was_bright = now;
    });
    // The rest on the first frame before the press, as mpv gets below.
    bench::run_for(rest_ms);
    play_ms = clock.nsecsElapsed() / 1e6;
    window->play_video();
    bench::run_until([&] { return window->mediaPlayer->position() >= (seconds - 1) * 1000; },
                     (seconds + 30) * 1000);
    bench::run_for(300);
    window->play_video();
    const int window_flash_count = int(flashes_ms.size());
    window.reset();
    bench::run_for(500);

    for (size_t i = 0; i < late_ms.size(); ++i)
        std::printf("window flash %zu: picture %+.1f ms after its time from the press of play, "
                    "%+.1f ms against the first flash\n",
                    i + 1,
                    late_ms[i],
                    late_ms[i] - late_ms[0]);
    if (!with_sound)
        return late_ms.empty() ? 1 : 0;

    std::vector<double> mpv_ms;
    double mpv_press_ms = 0;
    if (with_mpv)
        mpv_ms = mpv_flashes_ms(path, seconds, rest_ms, clock, mpv_press_ms);
    if (!mpv_ms.empty())
        std::printf("mpv flash 1: picture %+.1f ms after its time from the press of play\n",
                    mpv_ms[0] - mpv_press_ms - 1000);
    bench::run_for(500);
    const std::vector<double> beeps = recorder->beeps_ms();
    std::printf("beeps recorded: %zu\n", beeps.size());
    const std::vector<double> window_offsets = offsets(flashes_ms, beeps);
    const std::vector<double> mpv_offsets = offsets(mpv_ms, beeps);
    const double window_later = print_offsets("window", window_offsets);
    const double mpv_later = print_offsets("mpv", mpv_offsets);
    if (!window_offsets.empty() && !mpv_offsets.empty()) {
        std::printf("window against mpv: first flash after play %+.1f ms, later medians %+.1f ms\n",
                    window_offsets[0] - mpv_offsets[0],
                    window_later - mpv_later);
    }
    return window_flash_count == 0 || window_offsets.empty() ? 1 : 0;
}
