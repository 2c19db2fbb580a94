#include "timeline_sources.h"

#include "test_videos.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace timeline_sources {

namespace {

// The number goes into the top eighth as 16 bands; the rest of the picture stays testsrc2's.
// X, Y, W and H are the plane's own, so the chroma planes get the same region.
const char NUMBER_BANDS[]
    = "geq=lum='if(lt(Y,H/8),255*mod(floor(N/pow(2,floor(X*16/W))),2),lum(X,Y))'"
      ":cb='if(lt(Y,H/8),128,cb(X,Y))':cr='if(lt(Y,H/8),128,cr(X,Y))'";

// Two of every three frames and every seventh, and none from 1.95 s to 2.15 s: a phone's
// irregular intervals with one long gap just before a round marker.
const char IRREGULAR[]
    = "select='(gt(mod(n\\,3)\\,0)+eq(mod(n\\,7)\\,0))*not(between(t\\,1.95\\,2.15))'";

Source row(const QString &key,
           const QString &file_name,
           const QString &container,
           const QString &rate = QStringLiteral("30"))
{
    Source source;
    source.key = key;
    source.file_name = file_name;
    source.container = container;
    source.rate = rate;
    return source;
}

} // namespace

QList<Source> all()
{
    QList<Source> sources;
    sources << row(
        QStringLiteral("mp4_30"), QStringLiteral("span_30fps.mp4"), QStringLiteral("mp4"));
    sources << row(QStringLiteral("mp4_2997"),
                   QStringLiteral("span_2997fps.mp4"),
                   QStringLiteral("mp4"),
                   QStringLiteral("30000/1001"));
    sources << row(QStringLiteral("mp4_25"),
                   QStringLiteral("span_25fps.mp4"),
                   QStringLiteral("mp4"),
                   QStringLiteral("25"));
    Source sixty = row(QStringLiteral("mp4_60"),
                       QStringLiteral("span_60fps.mp4"),
                       QStringLiteral("mp4"),
                       QStringLiteral("60"));
    sixty.gop = 60;
    sources << sixty;
    Source vfr
        = row(QStringLiteral("mp4_vfr"), QStringLiteral("span_vfr.mp4"), QStringLiteral("mp4"));
    vfr.variable_rate = true;
    sources << vfr;
    Source mkv = row(QStringLiteral("mkv_at_10s"),
                     QStringLiteral("span_at_10s.mkv"),
                     QStringLiteral("matroska"));
    mkv.ts_offset_s = 10.0;
    mkv.first_frame_s = 10.0;
    sources << mkv;
    Source flv = row(
        QStringLiteral("flv_at_10s"), QStringLiteral("span_at_10s.flv"), QStringLiteral("flv"));
    flv.ts_offset_s = 10.0;
    flv.first_frame_s = 10.0;
    sources << flv;
    // A transport stream starts at 1.4 s of its own clock (the muxer's default delay).
    Source ts_short = row(QStringLiteral("ts_short_gop"),
                          QStringLiteral("span_gop12.ts"),
                          QStringLiteral("mpegts"),
                          QStringLiteral("25"));
    ts_short.gop = 30; // 1.2 s
    ts_short.first_frame_s = 1.4;
    sources << ts_short;
    Source ts_long = row(QStringLiteral("ts_long_gop"),
                         QStringLiteral("span_gop_default.ts"),
                         QStringLiteral("mpegts"),
                         QStringLiteral("25"));
    ts_long.gop = 0; // the encoder's default: 250 frames, 10 s
    ts_long.seconds = 12.0;
    ts_long.first_frame_s = 1.4;
    sources << ts_long;
    Source ps = row(QStringLiteral("mpeg_ps"),
                    QStringLiteral("span_program_stream.mpg"),
                    QStringLiteral("vob"),
                    QStringLiteral("25"));
    ps.video_codec = QStringLiteral("mpeg2video");
    ps.gop = 15;
    ps.first_frame_s = 0.5; // the program stream muxer's delay
    sources << ps;
    Source wide = row(QStringLiteral("anamorphic"),
                      QStringLiteral("span_anamorphic_720x576.mp4"),
                      QStringLiteral("mp4"),
                      QStringLiteral("25"));
    wide.width = 720;
    wide.height = 576;
    wide.sar = QStringLiteral("64/45"); // shown 1024x576
    sources << wide;
    return sources;
}

Source by_key(const QString &key)
{
    for (const Source &source : all()) {
        if (source.key == key)
            return source;
    }
    return {};
}

QString make(const Source &source)
{
    const QString target = QDir(test_videos::media_dir()).filePath(source.file_name);
    if (QFileInfo::exists(target))
        return target;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return {};
    const QString partial = target
                            + QStringLiteral(".part%1.").arg(QCoreApplication::applicationPid())
                            + QFileInfo(source.file_name).suffix();
    QString filters = QString::fromLatin1(NUMBER_BANDS);
    if (source.variable_rate)
        filters += QLatin1Char(',') + QString::fromLatin1(IRREGULAR);
    if (!source.sar.isEmpty())
        filters += QStringLiteral(",setsar=") + source.sar;
    const QString duration = QString::number(source.seconds);
    QStringList args = {
        QStringLiteral("-hide_banner"),
        QStringLiteral("-loglevel"),
        QStringLiteral("error"),
        QStringLiteral("-y"),
        QStringLiteral("-f"),
        QStringLiteral("lavfi"),
        QStringLiteral("-i"),
        QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4,format=yuv420p")
            .arg(source.width)
            .arg(source.height)
            .arg(source.rate, duration),
        QStringLiteral("-f"),
        QStringLiteral("lavfi"),
        QStringLiteral("-i"),
        QStringLiteral("sine=frequency=440:sample_rate=48000:duration=") + duration,
        QStringLiteral("-vf"),
        filters,
        QStringLiteral("-c:v"),
        source.video_codec,
        QStringLiteral("-pix_fmt"),
        QStringLiteral("yuv420p"),
    };
    if (source.video_codec == QLatin1String("libx264"))
        args << QStringLiteral("-preset") << QStringLiteral("ultrafast");
    else
        args << QStringLiteral("-q:v") << QStringLiteral("2");
    if (source.gop > 0)
        args << QStringLiteral("-g") << QString::number(source.gop);
    if (source.variable_rate)
        args << QStringLiteral("-fps_mode") << QStringLiteral("vfr");
    // A program stream carries MPEG audio; the others AAC.
    args << QStringLiteral("-c:a")
         << (source.container == QLatin1String("vob") ? QStringLiteral("mp2")
                                                      : QStringLiteral("aac"))
         << QStringLiteral("-shortest");
    if (source.ts_offset_s != 0.0)
        args << QStringLiteral("-output_ts_offset") << QString::number(source.ts_offset_s);
    args << QStringLiteral("-f") << source.container << partial;
    int code = 0;
    test_videos::run(ffmpeg, args, 300000, &code);
    if (code != 0) {
        QFile::remove(partial);
        return {};
    }
    if (!QFile::rename(partial, target))
        QFile::remove(partial); // another test process made the same file first
    return target;
}

int frame_number_of(const QImage &image)
{
    if (image.isNull() || image.width() < 16 || image.height() < 8)
        return -1;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const int y = grey.height() / 16;
    int value = 0;
    for (int bit = 0; bit < 16; ++bit) {
        const int x = int((bit + 0.5) * grey.width() / 16);
        // A small average: compression blurs single pixels, not the middle of a band.
        int sum = 0;
        int count = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            const int row = qBound(0, y + dy, grey.height() - 1);
            const uchar *line = grey.constScanLine(row);
            for (int dx = -1; dx <= 1; ++dx) {
                sum += line[qBound(0, x + dx, grey.width() - 1)];
                ++count;
            }
        }
        const int level = sum / count;
        if (level > 160)
            value |= 1 << bit;
        else if (level >= 96)
            return -1; // neither black nor white: not a numbered picture
    }
    return value;
}

QList<DecodedFrame> decode_frames(const QString &path)
{
    constexpr int WIDTH = 128;
    constexpr int HEIGHT = 64;
    QList<DecodedFrame> frames;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return frames;
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    // The file's own time stamps (-copyts), each decoded frame once (passthrough), the times
    // from showinfo on standard error and the pictures as raw grey on standard output.
    process.start(ffmpeg,
                  {QStringLiteral("-hide_banner"),
                   QStringLiteral("-nostdin"),
                   QStringLiteral("-copyts"),
                   QStringLiteral("-i"),
                   QStringLiteral("file:") + path,
                   QStringLiteral("-map"),
                   QStringLiteral("0:V:0"),
                   QStringLiteral("-vf"),
                   QStringLiteral("showinfo,scale=%1:%2,format=gray").arg(WIDTH).arg(HEIGHT),
                   QStringLiteral("-fps_mode"),
                   QStringLiteral("passthrough"),
                   QStringLiteral("-f"),
                   QStringLiteral("rawvideo"),
                   QStringLiteral("-")});
    QByteArray raw;
    QByteArray log;
    while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
        process.waitForReadyRead(1000);
        raw += process.readAllStandardOutput();
        log += process.readAllStandardError();
        if (process.state() == QProcess::NotRunning && process.bytesAvailable() == 0)
            break;
    }
    raw += process.readAllStandardOutput();
    log += process.readAllStandardError();
    // showinfo prints the filter's time base once, then every frame's pts in it.
    const QString said = QString::fromUtf8(log);
    static const QRegularExpression base(QStringLiteral("time_base: *(\\d+)/(\\d+)"));
    static const QRegularExpression pts(QStringLiteral("\\] n: *\\d+ pts: *(-?\\d+)"));
    const QRegularExpressionMatch base_match = base.match(said);
    const qint64 num = base_match.hasMatch() ? base_match.captured(1).toLongLong() : 0;
    const qint64 den = base_match.hasMatch() ? base_match.captured(2).toLongLong() : 1;
    QList<qint64> times;
    auto it = pts.globalMatch(said);
    while (it.hasNext()) {
        const qint64 value = it.next().captured(1).toLongLong();
        times << (den > 0 ? qRound64(double(value) * double(num) * 1e6 / double(den)) : -1);
    }
    const qsizetype size = qsizetype(WIDTH) * HEIGHT;
    for (qsizetype at = 0, i = 0; at + size <= raw.size(); at += size, ++i) {
        const QImage picture(reinterpret_cast<const uchar *>(raw.constData() + at),
                             WIDTH,
                             HEIGHT,
                             WIDTH,
                             QImage::Format_Grayscale8);
        DecodedFrame frame;
        frame.pts_us = i < times.size() ? times[i] : -1;
        frame.number = frame_number_of(picture);
        frames << frame;
    }
    return frames;
}

} // namespace timeline_sources
