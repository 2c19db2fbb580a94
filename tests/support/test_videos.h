#pragma once
// Test videos made on demand with ffmpeg's lavfi sources, cached in the build tree.
#include <QString>
#include <QStringList>

namespace test_videos {

struct Spec
{
    QString name; // file name in the media folder, e.g. "basic_640x360.mp4"
    int width = 640;
    int height = 360;
    QString rate = QStringLiteral("30"); // frame rate as ffmpeg takes it ("30", "25", "30000/1001")
    double seconds = 3.0;
    bool audio = true;
    int rotate = 0; // rotation tag in degrees, set by stream copy
    QString pix_fmt = QStringLiteral("yuv420p");
    QString codec = QStringLiteral("libx264");
    QStringList extra_video_args; // inserted before the output
};

// The folder where test media is kept (created on first use).
QString media_dir();
// Makes the file described by spec unless it already exists; returns its absolute path.
// Fails the calling test (QFAIL-style, returns an empty string) when ffmpeg fails.
QString make(const Spec &spec);

// Common fixtures (testsrc2 pattern, sine sound).
QString basic();      // 640x360, 30 fps, 3 s, sine sound
QString silent();     // 640x360, 30 fps, 3 s, no sound
QString odd_size();   // 1001x563, 4:4:4, 30 fps, 2 s
QString rotated();    // 640x360 stored, rotation tag 90 (shown 360x640)
QString portrait();   // 360x640, 30 fps, 2 s
QString long_video(); // 640x360, 30 fps, 60 s
QString broken();     // a file with a video extension that holds no video
QString audio_only(); // sine sound only, 2 s, AAC in .m4a: no video stream

// Runs a command (argument list) and returns its standard output; empty on failure.
QByteArray run(const QString &program,
               const QStringList &arguments,
               int timeout_ms = 120000,
               int *exit_code = nullptr);

// Makes `name` in the media folder with ffmpeg's `arguments` (the output path is appended; the
// command is quiet and overwrites) unless it is there already; returns its path, empty when
// ffmpeg fails. The file appears whole or not at all.
QString made(const QString &name, const QStringList &arguments, int timeout_ms = 600000);
// The filters that turn an SDR picture into 10-bit BT.2020 light of an HDR transfer ("smpte2084",
// "arib-std-b67"), and the tags that say so; a video Spec takes them after its "-vf".
QString hdr_transfer_filter(const QString &transfer);
QStringList hdr_transfer_tags(const QString &transfer);
// The output options that code an SDR picture with an HDR transfer as a phone's 10-bit HEVC,
// tagged so.
QStringList hdr_hevc_coding(const QString &transfer);
// The options that weave 50 moments a second into 25 frames of two fields, top field first, coded
// as interlaced H.264 4:2:0 (broadcast 1080i).
QStringList interlaced_coding();
// ffmpeg's quiet start of a command that overwrites its target and reads one lavfi source.
QStringList lavfi_input(const QString &source);

} // namespace test_videos
