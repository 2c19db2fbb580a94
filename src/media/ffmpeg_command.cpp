#include "media/ffmpeg_command.h"

#include "media/ffmpeg_tools.h"

#include <QList>
#include <algorithm>

QString microseconds_text(qint64 us)
{
    const QLatin1Char zero('0');
    const QString sign = us < 0 ? QStringLiteral("-") : QString();
    const qint64 magnitude = us < 0 ? -us : us;
    return sign + QString::number(magnitude / 1000000) + QLatin1Char('.')
           + QStringLiteral("%1").arg(magnitude % 1000000, 6, 10, zero);
}

namespace {

// Frames are kept from a little before their time stamp: the listed times are rounded down to
// the microsecond, and neighbouring frames lie milliseconds apart.
constexpr qint64 FRAME_EDGE_US = 1000;
// The input is read this far past the span's end, for the frames that are stored later than
// they are shown.
constexpr qint64 READ_PAST_END_US = 2000000;

} // namespace

QString video_filters(const ExportCommand &command)
{
    const PixelCrop &crop = command.crop;
    QString filters
        = QStringLiteral("trim=start=%1:end=%2,setpts=PTS-STARTPTS,")
              .arg(microseconds_text(std::max<qint64>(0, command.start_us - FRAME_EDGE_US)),
                   microseconds_text(command.end_us - FRAME_EDGE_US));
    if (!command.display_size.isEmpty())
        filters += QStringLiteral("scale=%1:%2,setsar=1,")
                       .arg(command.display_size.width())
                       .arg(command.display_size.height());
    filters += QStringLiteral("crop=%1:%2:%3:%4:exact=1,format=yuv420p")
                   .arg(crop.width())
                   .arg(crop.height())
                   .arg(crop.x1)
                   .arg(crop.y1);
    return filters;
}

QString audio_filters(const ExportCommand &command)
{
    // Shifted by the first frame's time, not by the sound's own first sample: a sound that begins
    // after the picture keeps its place.
    return QStringLiteral("atrim=start=%1:end=%2,asetpts=PTS-%1/TB")
        .arg(microseconds_text(command.start_us), microseconds_text(command.end_us));
}

QStringList ffmpeg_export_arguments(const ExportCommand &command)
{
    return {
        QStringLiteral("-hide_banner"),
        QStringLiteral("-nostdin"),
        QStringLiteral("-loglevel"),
        QStringLiteral("error"),
        QStringLiteral("-progress"),
        QStringLiteral("pipe:1"),
        QStringLiteral("-nostats"),
        QStringLiteral("-y"),
        // The seek target is a time stamp of the file, not a distance from its start.
        QStringLiteral("-seek_timestamp"),
        QStringLiteral("1"),
        QStringLiteral("-ss"),
        microseconds_text(command.seek_us),
        QStringLiteral("-t"),
        microseconds_text(command.end_us + READ_PAST_END_US),
        QStringLiteral("-i"),
        ffmpeg_file_argument(command.source),
        QStringLiteral("-map"),
        QStringLiteral("0:V:0"), // the first video stream that is not cover art
        QStringLiteral("-map"),
        QStringLiteral("0:a:0?"),
        QStringLiteral("-map_metadata"),
        QStringLiteral("-1"),
        QStringLiteral("-map_chapters"),
        QStringLiteral("-1"),
        QStringLiteral("-vf"),
        video_filters(command),
        QStringLiteral("-af"),
        audio_filters(command),
        QStringLiteral("-fps_mode"),
        QStringLiteral("vfr"),
        QStringLiteral("-c:v"),
        QStringLiteral("libx264"),
        QStringLiteral("-preset"),
        command.settings.preset,
        QStringLiteral("-crf"),
        QString::number(command.settings.crf),
        QStringLiteral("-c:a"),
        QStringLiteral("aac"),
        QStringLiteral("-b:a"),
        command.settings.audio_bitrate,
        QStringLiteral("-movflags"),
        QStringLiteral("+faststart"),
        QStringLiteral("-f"),
        QStringLiteral("mp4"),
        ffmpeg_file_argument(command.output),
    };
}

QString meaningful_error_lines(const QByteArray &standard_error, int count)
{
    constexpr int MAX_LINE = 200;
    QStringList lines;
    const QList<QByteArray> raw_lines = standard_error.split('\n');
    for (const QByteArray &raw : raw_lines) {
        QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line == QLatin1String("Conversion failed!")
            || line.startsWith(QLatin1String("Last message repeated")))
            continue;
        if (line.size() > MAX_LINE)
            line = line.left(MAX_LINE - 3) + QStringLiteral("...");
        lines.removeAll(line); // a repeated complaint counts once, at its last place
        lines.append(line);
    }
    if (lines.size() > count)
        lines = lines.mid(lines.size() - count);
    return lines.join(QLatin1Char('\n'));
}
