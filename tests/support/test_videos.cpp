/*
 * Produces media files with ffmpeg and keeps them in one folder, so that later calls and other
 * test processes reuse them. The small fixture functions fill in a Spec and pass it to make(),
 * which puts together the ffmpeg command and hands it to run(). The ffmpeg output goes to a name
 * that holds the process id and is renamed once complete, so parallel suites don't see each
 * other's half-written files. An existing file is accepted by its name alone: a changed recipe
 * needs a new file name or an emptied folder.
 */
#include "test_videos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace test_videos {

QString media_dir()
{
    const QString dir = QStringLiteral(TALONTRIM_TEST_MEDIA_DIR);
    QDir().mkpath(dir);
    return dir;
}

QByteArray run(const QString &program, const QStringList &arguments, int timeout_ms, int *exit_code)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // With the null device as input, a command that reads standard input gets end of file at once
    // instead of waiting on the terminal.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // A command that can't start and one that runs past timeout_ms end the same way: killed, exit
    // code -1, no output.
    if (!process.waitForStarted(10000) || !process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished(2000);
        if (exit_code)
            *exit_code = -1;
        return {};
    }
    // After a crash the process's own exit code means nothing, so -1 stands in and a caller's test
    // for 0 still catches it.
    if (exit_code)
        *exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qWarning("%s failed: %s",
                 qPrintable(program),
                 process.readAllStandardError().right(2000).constData());
    // Empty output alone doesn't prove failure, as a quiet ffmpeg run prints nothing either;
    // callers that must know pass exit_code.
    return process.readAllStandardOutput();
}

QString made(const QString &name, const QStringList &arguments, int timeout_ms)
{
    const QString target = QDir(media_dir()).filePath(name);
    if (QFileInfo::exists(target))
        return target;
    // The process id goes in front so that the name keeps its ending: clip.mp4 becomes
    // part42.clip.mp4, and ffmpeg still picks the container from .mp4.
    const QString partial
        = QDir(media_dir())
              .filePath(QStringLiteral("part%1.").arg(QCoreApplication::applicationPid()) + name);
    int code = -1;
    // Without ffmpeg on the path the program name is empty, the start fails and run() reports -1,
    // so this needs no check of its own.
    run(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
        QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments
            + QStringList{partial},
        timeout_ms,
        &code);
    if (code != 0 || !QFile::rename(partial, target)) {
        QFile::remove(partial);
        return {};
    }
    return target;
}

QString hdr_transfer_filter(const QString &transfer)
{
    // setparams changes no pixels; it labels the input as BT.709 so that zscale knows what it
    // converts from. The first zscale goes to linear light, held as 32-bit float RGB so that dark
    // steps survive, and the second applies the BT.2020 primaries and the wanted transfer. Both
    // use npl=100, so SDR white stays at 100 cd/m² on the way through.
    return QStringLiteral("setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709:"
                          "range=tv,zscale=t=linear:npl=100,format=gbrpf32le,"
                          "zscale=p=bt2020:t=%1:m=bt2020nc:r=tv:npl=100,format=yuv420p10le")
        .arg(transfer);
}

QStringList hdr_transfer_tags(const QString &transfer)
{
    // These options label the stream; the matching change of the pixels comes from
    // hdr_transfer_filter(), so the two must get the same transfer.
    return {QStringLiteral("-color_primaries"),
            QStringLiteral("bt2020"),
            QStringLiteral("-color_trc"),
            transfer,
            QStringLiteral("-colorspace"),
            QStringLiteral("bt2020nc")};
}

QStringList hdr_hevc_coding(const QString &transfer)
{
    // x265 keeps a log of its own that ffmpeg's log level doesn't quiet, hence the separate
    // log-level.
    return QStringList{QStringLiteral("-vf"),
                       QStringLiteral("format=yuv420p,") + hdr_transfer_filter(transfer),
                       QStringLiteral("-c:v"),
                       QStringLiteral("libx265"),
                       QStringLiteral("-x265-params"),
                       QStringLiteral("log-level=error"),
                       QStringLiteral("-tag:v"),
                       QStringLiteral("hvc1")}
           + hdr_transfer_tags(transfer);
}

QStringList interlaced_coding()
{
    // tinterlace takes alternate lines from two successive frames and so halves the rate: a 50 fps
    // source comes out at 25. setfield marks the result as top field first, and the two flags make
    // the encoder code it as interlaced.
    return {QStringLiteral("-vf"),
            QStringLiteral("tinterlace=mode=interleave_top,setfield=tff"),
            QStringLiteral("-flags"),
            QStringLiteral("+ilme+ildct"),
            QStringLiteral("-c:v"),
            QStringLiteral("libx264"),
            QStringLiteral("-preset"),
            QStringLiteral("veryfast"),
            QStringLiteral("-pix_fmt"),
            QStringLiteral("yuv420p")};
}

QStringList lavfi_input(const QString &source)
{
    // The list ends with a complete input, so callers can append a second input or go straight on
    // to output options.
    return {QStringLiteral("-hide_banner"),
            QStringLiteral("-loglevel"),
            QStringLiteral("error"),
            QStringLiteral("-y"),
            QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            source};
}

QString make(const Spec &spec)
{
    const QString target = QDir(media_dir()).filePath(spec.name);
    if (QFileInfo::exists(target))
        return target;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        qWarning("ffmpeg is not installed");
        return {};
    }
    // Each test process makes its own copy under a unique name, then renames it into place.
    const QString partial = target
                            + QStringLiteral(".part%1.").arg(QCoreApplication::applicationPid())
                            + QFileInfo(spec.name).suffix();
    const QString size = QStringLiteral("%1x%2").arg(spec.width).arg(spec.height);
    // The format filter inside the source graph keeps odd sizes: left alone, lavfi hands out
    // 4:2:0 pictures and rounds the size down to even numbers.
    const QString video_source = QStringLiteral("testsrc2=size=%1:rate=%2:duration=%3,format=%4")
                                     .arg(size, spec.rate)
                                     .arg(spec.seconds)
                                     .arg(spec.pix_fmt);
    // For basic() the source reads testsrc2=size=640x360:rate=30:duration=3,format=yuv420p.
    QStringList args = lavfi_input(video_source);
    if (spec.audio) {
        args
            << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
            << QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(spec.seconds);
    }
    args << QStringLiteral("-c:v") << spec.codec << QStringLiteral("-pix_fmt") << spec.pix_fmt;
    // A key frame at least every 30 frames, one second at 30 fps. extra_video_args follow later in
    // the command, so a repeated option there wins.
    if (spec.codec == QLatin1String("libx264"))
        args << QStringLiteral("-preset") << QStringLiteral("ultrafast") << QStringLiteral("-g")
             << QStringLiteral("30");
    if (spec.audio)
        args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-shortest");
    args << spec.extra_video_args;
    // Rotation takes two passes. For rotated_90.mp4 in process 42 the first writes
    // rotated_90.mp4.part42.mp4.norot.mp4, and the second copies that into
    // rotated_90.mp4.part42.mp4.
    const QString encoded
        = spec.rotate ? partial + QStringLiteral(".norot.") + QFileInfo(spec.name).suffix()
                      : partial;
    args << encoded;
    int code = 0;
    run(ffmpeg, args, 300000, &code);
    if (code != 0) {
        QFile::remove(encoded);
        return {};
    }
    // The copy leaves the coded pictures as they are and adds the tag: a 640x360 video stays
    // 640x360 in the file, and turning it is left to the player.
    if (spec.rotate) {
        run(ffmpeg,
            {QStringLiteral("-hide_banner"),
             QStringLiteral("-loglevel"),
             QStringLiteral("error"),
             QStringLiteral("-y"),
             QStringLiteral("-i"),
             encoded,
             QStringLiteral("-c"),
             QStringLiteral("copy"),
             QStringLiteral("-metadata:s:v"),
             QStringLiteral("rotate=%1").arg(spec.rotate),
             partial},
            120000,
            &code);
        // Removed before the result is checked, so the intermediate file goes away on success and
        // failure alike.
        QFile::remove(encoded);
        if (code != 0) {
            QFile::remove(partial);
            return {};
        }
    }
    if (!QFile::rename(partial, target)) {
        // Another test process won the race; its file is the same.
        QFile::remove(partial);
    }
    return target;
}

namespace {

Spec named(const QString &name, int width = 640, int height = 360)
{
    Spec spec;
    spec.name = name;
    spec.width = width;
    spec.height = height;
    return spec;
}

} // namespace

QString basic()
{
    return make(named(QStringLiteral("basic_640x360.mp4")));
}

QString silent()
{
    Spec spec = named(QStringLiteral("silent_640x360.mp4"));
    spec.audio = false;
    return make(spec);
}

QString odd_size()
{
    Spec spec = named(QStringLiteral("odd_1001x563_444.mkv"), 1001, 563);
    // libx264 refuses odd sizes in 4:2:0, where one chroma sample covers two columns and two rows;
    // 4:4:4 has no such limit.
    spec.pix_fmt = QStringLiteral("yuv444p");
    spec.seconds = 2.0;
    return make(spec);
}

QString rotated()
{
    Spec spec = named(QStringLiteral("rotated_90.mp4"));
    spec.rotate = 90;
    spec.seconds = 2.0;
    return make(spec);
}

QString portrait()
{
    Spec spec = named(QStringLiteral("portrait_360x640.mp4"), 360, 640);
    spec.seconds = 2.0;
    return make(spec);
}

QString long_video()
{
    Spec spec = named(QStringLiteral("long_60s.mp4"));
    spec.seconds = 60.0;
    return make(spec);
}

QString broken()
{
    const QString target = QDir(media_dir()).filePath(QStringLiteral("broken.mp4"));
    if (!QFileInfo::exists(target)) {
        QFile file(target);
        if (file.open(QIODevice::WriteOnly))
            file.write("this is not a video file\n");
    }
    return target;
}

QString audio_only()
{
    const QString target = QDir(media_dir()).filePath(QStringLiteral("audio_only.m4a"));
    if (QFileInfo::exists(target))
        return target;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return {};
    const QString partial
        = target + QStringLiteral(".part%1.m4a").arg(QCoreApplication::applicationPid());
    int code = 0;
    run(ffmpeg,
        lavfi_input(QStringLiteral("sine=frequency=440:sample_rate=48000:duration=2"))
            << QStringLiteral("-c:a") << QStringLiteral("aac") << partial,
        120000,
        &code);
    if (code != 0) {
        QFile::remove(partial);
        return {};
    }
    // A failed rename is taken to mean that another process has put its copy there first, so this
    // one is dropped and the target returned.
    if (!QFile::rename(partial, target))
        QFile::remove(partial);
    return target;
}

} // namespace test_videos
