#include "media/ffmpeg_command.h"

#include "media/ffmpeg_tools.h"
#include "media/source_traits.h"

#include <QList>
#include <QRegularExpression>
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
    // Fields are woven back into frames before anything moves or scales the rows; bwdif sends
    // one frame for each frame, so the clip keeps the span's frame count.
    if (command.deinterlace == ExportCommand::Deinterlace::All)
        filters += QStringLiteral("bwdif=mode=send_frame:parity=auto:deint=all,");
    else if (command.deinterlace == ExportCommand::Deinterlace::Flagged)
        filters += QStringLiteral("bwdif=mode=send_frame:parity=auto:deint=interlaced,");
    if (!command.display_size.isEmpty())
        filters += QStringLiteral("scale=%1:%2,setsar=1,")
                       .arg(command.display_size.width())
                       .arg(command.display_size.height());
    filters += QStringLiteral("crop=%1:%2:%3:%4:exact=1,")
                   .arg(crop.width())
                   .arg(crop.height())
                   .arg(crop.x1)
                   .arg(crop.y1);
    if (!command.tone_map_from.isEmpty()) {
        // Cropped first: only the pixels kept are tone-mapped. The source's colours named (zscale
        // finds no way from an input it is told of in its own options), light made linear with
        // SDR white at 100 nits, the BT.2020 colours brought into BT.709, the highlights rolled
        // off (mobius keeps the levels below them as they are), then coded as BT.709 video.
        const QString primaries = command.tone_map_primaries.isEmpty() ? QStringLiteral("bt2020")
                                                                       : command.tone_map_primaries;
        const QString matrix = command.tone_map_matrix.isEmpty() ? QStringLiteral("bt2020nc")
                                                                 : command.tone_map_matrix;
        filters += QStringLiteral("setparams=color_primaries=%1:color_trc=%2:colorspace=%3,"
                                  "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,"
                                  "tonemap=tonemap=mobius:desat=0,zscale=t=bt709:m=bt709:r=tv,")
                       .arg(primaries, command.tone_map_from, matrix);
    }
    filters += QStringLiteral("format=yuv420p");
    return filters;
}

QString audio_filters(const ExportCommand &command)
{
    // Shifted by the first frame's time, not by the sound's own first sample: a sound that begins
    // after the picture keeps its place.
    return QStringLiteral("atrim=start=%1:end=%2,asetpts=PTS-%1/TB")
        .arg(microseconds_text(command.start_us), microseconds_text(command.end_us));
}

void apply_source_traits(ExportCommand &command, const MediaInfo &info)
{
    command.deinterlace = info.interlaced    ? ExportCommand::Deinterlace::All
                          : !info.scan_known ? ExportCommand::Deinterlace::Flagged
                                             : ExportCommand::Deinterlace::None;
    command.tone_map_from.clear();
    command.color_primaries.clear();
    command.color_transfer.clear();
    command.color_matrix.clear();
    if (is_hdr_transfer(info.color_transfer)) {
        command.tone_map_from = info.color_transfer;
        // The colours the source names where zscale takes them (not BT.2020's constant-luminance
        // matrix); else those of HDR video, BT.2020.
        const QStringList known_primaries = {QStringLiteral("bt2020"),
                                             QStringLiteral("bt709"),
                                             QStringLiteral("smpte432"),
                                             QStringLiteral("smpte170m")};
        const QStringList known_matrices = {QStringLiteral("bt2020nc"),
                                            QStringLiteral("bt709"),
                                            QStringLiteral("smpte170m"),
                                            QStringLiteral("bt470bg")};
        command.tone_map_primaries
            = known_primaries.contains(info.color_primaries) ? info.color_primaries : QString();
        command.tone_map_matrix
            = known_matrices.contains(info.color_matrix) ? info.color_matrix : QString();
    } else {
        command.color_primaries = info.color_primaries;
        command.color_transfer = info.color_transfer;
        command.color_matrix = info.color_matrix;
    }
    command.audio_track = std::max(0, info.audio_track);
}

QStringList
ffmpeg_input_arguments(const QString &source, qint64 seek_us, qint64 read_us, bool stored_pictures)
{
    QStringList arguments{
        QStringLiteral("-hide_banner"),
        QStringLiteral("-nostdin"),
        QStringLiteral("-loglevel"),
        QStringLiteral("error"),
        QStringLiteral("-progress"),
        QStringLiteral("pipe:1"),
        QStringLiteral("-nostats"),
        QStringLiteral("-y"),
    };
    if (stored_pictures)
        arguments << QStringLiteral("-noautorotate");
    return arguments
           + QStringList{
               // The seek target is a time stamp of the file, not a distance from its start.
               QStringLiteral("-seek_timestamp"),
               QStringLiteral("1"),
               QStringLiteral("-ss"),
               microseconds_text(seek_us),
               QStringLiteral("-t"),
               microseconds_text(read_us),
               QStringLiteral("-i"),
               ffmpeg_file_argument(source),
           };
}

QStringList x264_arguments(const EncodeSettings &settings)
{
    return {QStringLiteral("-c:v"),
            QStringLiteral("libx264"),
            QStringLiteral("-preset"),
            settings.preset,
            QStringLiteral("-crf"),
            QString::number(settings.crf)};
}

QStringList ffmpeg_export_arguments(const ExportCommand &command)
{
    QStringList colours;
    const auto tag = [&colours](const char *option, const QString &value) {
        if (!value.isEmpty())
            colours << QLatin1String(option) << value;
    };
    if (command.last_frame_us > 0)
        // A hair early: the first frame at or after the time is the key frame.
        colours << QStringLiteral("-force_key_frames")
                << microseconds_text(std::max<qint64>(1, command.last_frame_us - 500));
    if (!command.tone_map_from.isEmpty()) {
        colours << QStringLiteral("-color_primaries") << QStringLiteral("bt709")
                << QStringLiteral("-color_trc") << QStringLiteral("bt709")
                << QStringLiteral("-colorspace") << QStringLiteral("bt709")
                << QStringLiteral("-color_range") << QStringLiteral("tv");
    } else {
        tag("-color_primaries", command.color_primaries);
        tag("-color_trc", command.color_transfer);
        tag("-colorspace", command.color_matrix);
    }
    return ffmpeg_input_arguments(
               command.source, command.seek_us, command.end_us + READ_PAST_END_US)
           + QStringList{
               QStringLiteral("-map"),
               QStringLiteral("0:V:0"), // the first video stream that is not cover art
               QStringLiteral("-map"),
               QStringLiteral("0:a:%1?").arg(command.audio_track),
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
           }
           + x264_arguments(command.settings)
           + QStringList{
               QStringLiteral("-c:a"),
               QStringLiteral("aac"),
               QStringLiteral("-b:a"),
               command.settings.audio_bitrate,
               QStringLiteral("-movflags"),
               QStringLiteral("+faststart"),
           }
           + colours
           + QStringList{
               QStringLiteral("-f"),
               QStringLiteral("mp4"),
               ffmpeg_file_argument(command.output),
           };
}

QString meaningful_error_lines(const QByteArray &standard_error, int count, ErrorLines form)
{
    constexpr int MAX_LINE = 200;
    QStringList lines;
    const QList<QByteArray> raw_lines = standard_error.split('\n');
    for (const QByteArray &raw : raw_lines) {
        QString line = QString::fromUtf8(raw).trimmed();
        // "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55a7...] moov atom not found": the part in brackets names
        // FFmpeg's internal object and its address, which tell the user nothing.
        static const QRegularExpression CONTEXT_PREFIX(
            QStringLiteral("^(?:\\[[^\\]\\n]* @ 0x[0-9a-fA-F]+\\]\\s*)+"));
        if (form == ErrorLines::ForUser)
            line.remove(CONTEXT_PREFIX);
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
