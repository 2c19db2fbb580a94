#include "timeline_sources.h"

#include "test_videos.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace timeline_sources {

namespace {

constexpr int COLUMNS = 16;

// Grey below, the frame number's bits above, as luma only.
QString number_picture()
{
    return QStringLiteral("geq=lum='if(lt(Y\\,H/2)\\,if(mod(floor(N/pow(2\\,floor(X*%1/W)))\\,2)"
                          "\\,235\\,16)\\,128)':cb=128:cr=128")
        .arg(COLUMNS);
}

} // namespace

QString make(const Source &source)
{
    const QString target = QDir(test_videos::media_dir()).filePath(source.name);
    if (QFileInfo::exists(target))
        return target;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return {};
    const QString suffix = QFileInfo(source.name).suffix();
    const QString partial
        = target + QStringLiteral(".part%1.").arg(QCoreApplication::applicationPid()) + suffix;

    QString graph = QStringLiteral("color=c=black:size=%1x%2:rate=%3:duration=%4")
                        .arg(source.width)
                        .arg(source.height)
                        .arg(source.vfr ? QStringLiteral("60") : source.rate)
                        .arg(source.seconds);
    if (source.vfr)
        graph += QStringLiteral(",select='not(eq(mod(n\\,3)\\,1))'");
    graph += QStringLiteral(",format=yuv420p,") + number_picture();
    if (!source.sar.isEmpty())
        graph += QStringLiteral(",setsar=") + source.sar;

    QStringList args{QStringLiteral("-hide_banner"),
                     QStringLiteral("-loglevel"),
                     QStringLiteral("error"),
                     QStringLiteral("-y"),
                     QStringLiteral("-f"),
                     QStringLiteral("lavfi"),
                     QStringLiteral("-i"),
                     graph};
    if (source.audio)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1")
                    .arg(source.seconds);
    args << QStringLiteral("-c:v") << source.codec << QStringLiteral("-g")
         << QString::number(source.gop);
    if (source.codec == QLatin1String("libx264"))
        args << QStringLiteral("-preset") << QStringLiteral("ultrafast") << QStringLiteral("-crf")
             << QStringLiteral("18") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    else
        args << QStringLiteral("-q:v") << QStringLiteral("2");
    if (source.vfr)
        args << QStringLiteral("-vsync") << QStringLiteral("vfr");
    if (source.audio) {
        const bool program_stream = suffix == QLatin1String("mpg");
        args << QStringLiteral("-c:a")
             << (program_stream ? QStringLiteral("mp2") : QStringLiteral("aac"));
    }
    args << source.output_args << partial;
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

int drawn_frame_number(const QImage &picture)
{
    if (picture.isNull() || picture.width() < COLUMNS || picture.height() < 4)
        return -1;
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const int y = image.height() / 4;
    // The grey half proves the picture is one of ours.
    const int grey = qGray(image.pixel(image.width() / 2, image.height() * 3 / 4));
    if (grey < 96 || grey > 160)
        return -1;
    int number = 0;
    for (int i = 0; i < COLUMNS; ++i) {
        const int x = int((i + 0.5) * image.width() / COLUMNS);
        const int level = qGray(image.pixel(x, y));
        if (level > 96 && level < 160)
            return -1; // neither black nor white: a blend or not our picture
        if (level >= 160)
            number |= 1 << i;
    }
    return number;
}

namespace {

Source named(const QString &name)
{
    Source source;
    source.name = name;
    return source;
}

} // namespace

QString mp4_30()
{
    return make(named(QStringLiteral("numbered_30.mp4")));
}

QString mp4_2997()
{
    Source source = named(QStringLiteral("numbered_2997.mp4"));
    source.rate = QStringLiteral("30000/1001");
    return make(source);
}

QString mp4_25()
{
    Source source = named(QStringLiteral("numbered_25.mp4"));
    source.rate = QStringLiteral("25");
    source.gop = 25;
    return make(source);
}

QString mp4_60()
{
    Source source = named(QStringLiteral("numbered_60.mp4"));
    source.rate = QStringLiteral("60");
    source.gop = 60;
    return make(source);
}

QString mkv_vfr()
{
    Source source = named(QStringLiteral("numbered_vfr.mkv"));
    source.vfr = true;
    return make(source);
}

QString mkv_from_10s()
{
    Source source = named(QStringLiteral("numbered_from_10s.mkv"));
    source.output_args = {QStringLiteral("-output_ts_offset"), QStringLiteral("10")};
    return make(source);
}

QString flv_from_10s()
{
    Source source = named(QStringLiteral("numbered_from_10s.flv"));
    source.output_args = {QStringLiteral("-output_ts_offset"), QStringLiteral("10")};
    return make(source);
}

QString mp4_from_10s()
{
    Source source = named(QStringLiteral("numbered_from_10s.mp4"));
    source.output_args = {QStringLiteral("-output_ts_offset"), QStringLiteral("10")};
    return make(source);
}

QString ts_default()
{
    Source source = named(QStringLiteral("numbered_default.ts"));
    source.gop = 250;
    return make(source);
}

QString ts_short_gop()
{
    Source source = named(QStringLiteral("numbered_gop36.ts"));
    source.gop = 36;
    return make(source);
}

QString mpeg_ps()
{
    Source source = named(QStringLiteral("numbered_ps.mpg"));
    source.codec = QStringLiteral("mpeg2video");
    source.rate = QStringLiteral("25");
    source.gop = 12;
    return make(source);
}

QString anamorphic()
{
    Source source = named(QStringLiteral("numbered_anamorphic.mp4"));
    source.width = 720;
    source.height = 576;
    source.rate = QStringLiteral("25");
    source.gop = 25;
    source.sar = QStringLiteral("16/15");
    return make(source);
}

} // namespace timeline_sources
