/*
 * Decides whether a span of an H.264 source can be written by re-encoding its ends and copying its
 * middle, and supplies the parts for doing so. fast_cut_refusal judges the source as a whole, and
 * plan_fast_cut then places the two cuts on key frames of the span. The argument builders describe
 * the FFmpeg runs for a re-encoded piece and for the sound. The remaining functions read and write
 * parameter sets and NAL units, so that pieces with different parameter sets can be told apart by
 * id within one stream. The functions share no state; everything passes through arguments and
 * results.
 */
#include "media/fast_cut_plan.h"

#include "media/ffmpeg_tools.h"
#include "media/source_traits.h"

#include <algorithm>

namespace {

// Frames are kept from a little before their time stamp, as in the full export.
constexpr qint64 FRAME_EDGE_US = 1000;
// The input is read this far past the piece's end, for frames stored later than shown.
constexpr qint64 READ_PAST_END_US = 2000000;

// Gives the index of the first frame at or after us, or the list's size when there is none. The
// times must be in ascending order.
int index_of(const QList<qint64> &times, qint64 us)
{
    return int(std::distance(times.begin(), std::lower_bound(times.begin(), times.end(), us)));
}

// Reads Exp-Golomb codes from a NAL unit's payload, emulation-prevention bytes skipped.
class BitReader
{
public:
    // Unescapes the whole payload up front, so bit positions count real data only: 00 00 03 01
    // becomes 00 00 01. The zero count restarts after a dropped 3, as the byte after it begins a
    // new run.
    explicit BitReader(const QByteArray &nal, int from)
    {
        int zeros = 0;
        for (int i = from; i < nal.size(); ++i) {
            const auto byte = quint8(nal[i]);
            if (zeros >= 2 && byte == 3) {
                zeros = 0;
                continue;
            }
            zeros = byte == 0 ? zeros + 1 : 0;
            bytes.append(char(byte));
        }
    }
    int bit()
    {
        if (position >= bytes.size() * 8)
            return -1;
        const int value = (quint8(bytes[position / 8]) >> (7 - position % 8)) & 1;
        ++position;
        return value;
    }
    // -1 when the data ends first.
    int ue()
    {
        // The count of leading zeros tells how many bits follow the first 1. For the bits 00101
        // there are two zeros, then 01 is read as 1, and the result is 4 - 1 + 1 = 4.
        int zeros = 0;
        for (;;) {
            const int b = bit();
            if (b < 0 || zeros > 31)
                return -1;
            if (b == 1)
                break;
            ++zeros;
        }
        qint64 value = 0;
        for (int i = 0; i < zeros; ++i) {
            const int b = bit();
            if (b < 0)
                return -1;
            value = value * 2 + b;
        }
        return int((qint64(1) << zeros) - 1 + value);
    }

private:
    QByteArray bytes;
    int position = 0;
};

} // namespace

// Returns the first reason against a fast cut, or an empty string when the source qualifies. The
// read error is tested first because the other fields of source mean little after one. The
// conditions follow from the join: copied packets cannot be altered, so the re-encoded ends have
// to match them in codec, pixel format and profile.
QString fast_cut_refusal(const MediaInfo &media, const FastCutSource &source, const PixelCrop &crop)
{
    if (!source.error.isEmpty())
        return QStringLiteral("the source's streams could not be read: ") + source.error;
    // A crop changes the pictures, and copied packets would still hold them uncropped.
    if (!(crop == PixelCrop{0, 0, media.width, media.height}))
        return QStringLiteral("the picture is cropped");
    if (source.video_codec != QLatin1String("h264"))
        return QStringLiteral("the video is %1, not H.264").arg(source.video_codec);
    if (source.pixel_format != QLatin1String("yuv420p"))
        return QStringLiteral("the pixels are %1, not 8-bit 4:2:0").arg(source.pixel_format);
    if (x264_profile_name(source.profile).isEmpty())
        return QStringLiteral("H.264 profile %1 is not one the ends can share").arg(source.profile);
    // An unknown scan type refuses too; only pictures stated to be progressive go on.
    if (!media.scan_known || media.interlaced)
        return QStringLiteral("the pictures are not stated progressive");
    if (is_hdr_transfer(media.color_transfer))
        return QStringLiteral("the pictures are HDR (%1)").arg(media.color_transfer);
    if (media.color_range == QLatin1String("pc"))
        return QStringLiteral("the pictures use the full range of levels");
    // In an open group, frames shown before the key frame may refer to the group before it. Those
    // references would be gone once the copy starts at that key frame.
    if (media.leading_frames)
        return QStringLiteral("the groups of frames are open");
    if (!format_is_one_of(media.format_name, {"mov", "mp4", "matroska", "mpegts"}))
        return QStringLiteral("packets of %1 are not copied").arg(media.format_name);
    if (source.sps.isEmpty() || source.pps.isEmpty())
        return QStringLiteral("the stream's parameter sets were not found");
    if (source.nal_length_size != 4 && source.nal_length_size != 0)
        return QStringLiteral("NAL lengths of %1 bytes").arg(source.nal_length_size);
    // 4:2:0 stores one colour sample for two pixels in each direction, so the encoder of the ends
    // needs even sizes.
    if (media.coded_width % 2 || media.coded_height % 2)
        return QStringLiteral("the stored picture has an odd size");
    if (media.frame_times_us.isEmpty() || media.key_frame_times_us.isEmpty())
        return QStringLiteral("the frame index was not read");
    return {};
}

// Compares the outcome, the times and the frame counts; refusal and first_index take no part.
bool FastCutPlan::operator==(const FastCutPlan &other) const
{
    return fast == other.fast && first_us == other.first_us && copy_from_us == other.copy_from_us
           && copy_to_us == other.copy_to_us && stop_us == other.stop_us
           && head_frames == other.head_frames && middle_frames == other.middle_frames
           && tail_frames == other.tail_frames;
}

// Splits the span at its first and last key frame: the head runs up to the first, the middle from
// there up to the last, and the tail from the last to stop_us. With frames every 40 ms from 0, key
// frames every 2 s and a span from 1 s to 7 s, the copy runs from 2 s to 6 s, and head, middle and
// tail hold 25, 100 and 25 frames. A span that starts on a key frame has a head of 0 frames.
FastCutPlan plan_fast_cut(const MediaInfo &media, const FrameSpan &span)
{
    FastCutPlan plan;
    plan.first_us = span.first_us;
    plan.stop_us = span.stop_us;
    const QList<qint64> &times = media.frame_times_us;
    const QList<qint64> &keys = media.key_frame_times_us;
    const auto refuse = [&plan](const QString &why) {
        plan.fast = false;
        plan.refusal = why;
        return plan;
    };
    if (times.isEmpty() || keys.isEmpty())
        return refuse(QStringLiteral("no frame index"));
    const auto first_key = std::lower_bound(keys.begin(), keys.end(), span.first_us);
    const auto after_last = std::upper_bound(keys.begin(), keys.end(), span.last_us);
    // Covers key frames that all lie before the span, all lie after it, or lie on both sides with
    // none inside.
    if (first_key == keys.end() || after_last == keys.begin() || *first_key > span.last_us)
        return refuse(QStringLiteral("no key frame inside the span"));
    const qint64 from = *first_key;
    const qint64 to = *(after_last - 1);
    // With a single key frame the middle would be empty. Passing this test also proves that a key
    // frame follows first_key, which the next step reads.
    if (to <= from)
        return refuse(QStringLiteral("one key frame inside the span"));
    // Only the first gap inside the span is measured. If it is 2 s, a span under 4 s is refused.
    const qint64 interval = *(first_key + 1) - from;
    if (span.duration_us() < 2 * interval)
        return refuse(QStringLiteral("the span is shorter than two key-frame intervals"));
    plan.copy_from_us = from;
    plan.copy_to_us = to;
    plan.first_index = index_of(times, span.first_us);
    const int from_index = index_of(times, from);
    const int to_index = index_of(times, to);
    // When stop_us lies past the last frame, this is the size of the list, and the tail runs to
    // the end of the source.
    const int stop_index = index_of(times, span.stop_us);
    plan.head_frames = from_index - plan.first_index;
    plan.middle_frames = to_index - from_index;
    plan.tail_frames = stop_index - to_index;
    if (plan.tail_frames <= 0 || plan.middle_frames <= 0)
        return refuse(QStringLiteral("the index does not cover the span"));
    plan.fast = true;
    return plan;
}

QString x264_profile_name(int profile_idc)
{
    // FFmpeg marks Constrained Baseline with a flag on top of Baseline's number; intra-only
    // profiles (another flag) are none the ends can share.
    constexpr int CONSTRAINED = 1 << 9;
    // Clearing the flag turns 578 into 66, so Constrained Baseline is treated as Baseline. An
    // empty name makes fast_cut_refusal turn the source down.
    switch (profile_idc & ~CONSTRAINED) {
    case 66:
        return QStringLiteral("baseline");
    case 77:
        return QStringLiteral("main");
    case 100:
        return QStringLiteral("high");
    default:
        return {};
    }
}

// The number is ten times the level: 41 gives "4.1". An unknown level gives an empty text, and
// ffmpeg_piece_arguments then leaves the level option out when handed one.
QString h264_level_text(int level_idc)
{
    if (level_idc <= 0)
        return {};
    return QStringLiteral("%1.%2").arg(level_idc / 10).arg(level_idc % 10);
}

// Builds the run that re-encodes one end of the span, picture only. The passthrough mode keeps the
// frames as the filter hands them out, neither doubled nor dropped, so their number can match the
// plan's count.
QStringList ffmpeg_piece_arguments(const FastPieceCommand &command)
{
    QStringList colours;
    const auto tag = [&colours](const char *option, const QString &value) {
        if (!value.isEmpty())
            colours << QLatin1String(option) << value;
    };
    tag("-color_primaries", command.color_primaries);
    tag("-color_trc", command.color_transfer);
    tag("-colorspace", command.color_matrix);
    QStringList level;
    if (!command.level.isEmpty())
        level << QStringLiteral("-level:v") << command.level;
    // Both edges move 1 ms earlier, and trim leaves out its end. For a piece from 1000000 to
    // 2000000 the window is 999000 to 1999000: a frame stamped slightly under 1 s through rounding
    // is kept, and the frame at 2 s is left to what follows. setpts then starts the piece at zero.
    const QString filters
        = QStringLiteral("trim=start=%1:end=%2,setpts=PTS-STARTPTS,format=yuv420p")
              .arg(microseconds_text(std::max<qint64>(0, command.start_us - FRAME_EDGE_US)),
                   microseconds_text(command.end_us - FRAME_EDGE_US));
    // The stored pictures, as the copied packets have them: the clip carries the turn.
    return ffmpeg_input_arguments(command.source, command.seek_us, command.end_us + READ_PAST_END_US, true)
           + QStringList{
               QStringLiteral("-map"),
               QStringLiteral("0:V:0"),
               QStringLiteral("-an"),
               QStringLiteral("-sn"),
               QStringLiteral("-dn"),
               QStringLiteral("-map_metadata"),
               QStringLiteral("-1"),
               QStringLiteral("-vf"),
               filters,
               QStringLiteral("-fps_mode"),
               QStringLiteral("passthrough"),
           }
           + x264_arguments(command.settings)
           + QStringList{
               QStringLiteral("-profile:v"),
               command.profile,
           }
           + level
           + QStringList{
               QStringLiteral("-x264-params"),
               QStringLiteral("sps-id=%1").arg(command.parameter_set_id),
           }
           + colours
           + QStringList{
               QStringLiteral("-f"),
               QStringLiteral("mp4"),
               ffmpeg_file_argument(command.output),
           };
}

// Writes the sound of the span in one run, apart from the pictures, so it has no seams at the
// cuts. The track number counts audio streams only, not all streams of the source.
QStringList ffmpeg_sound_arguments(const ExportCommand &command)
{
    return ffmpeg_input_arguments(
               command.source, command.seek_us, command.end_us + READ_PAST_END_US)
           + QStringList{
               QStringLiteral("-map"),
               QStringLiteral("0:a:%1").arg(command.audio_track),
               QStringLiteral("-vn"),
               QStringLiteral("-map_metadata"),
               QStringLiteral("-1"),
               QStringLiteral("-af"),
               audio_filters(command),
               QStringLiteral("-c:a"),
               QStringLiteral("aac"),
               QStringLiteral("-b:a"),
               command.settings.audio_bitrate,
               QStringLiteral("-f"),
               QStringLiteral("mp4"),
               ffmpeg_file_argument(command.output),
           };
}

// Reads the unit's own id: an SPS gives its SPS id, a PPS its PPS id. The unit begins with its NAL
// header byte, without start code or length. Other types, empty units and cut-off data give -1.
int parameter_set_id(const QByteArray &nal)
{
    if (nal.isEmpty())
        return -1;
    const int type = quint8(nal[0]) & 0x1f;
    if (type == 7) {
        // profile_idc, constraint flags and level_idc come before the id.
        BitReader reader(nal, 4);
        return reader.ue();
    }
    if (type == 8) {
        BitReader reader(nal, 1);
        return reader.ue();
    }
    return -1;
}

// A PPS states its own id first and then the id of the SPS it builds on, so the first code is read
// only to get past it.
int pps_sps_id(const QByteArray &nal)
{
    if (nal.isEmpty() || (quint8(nal[0]) & 0x1f) != 8)
        return -1;
    BitReader reader(nal, 1);
    if (reader.ue() < 0)
        return -1;
    return reader.ue();
}

// Finds ids that neither an SPS nor a PPS of the source uses, because x264's sps-id option sets
// both numbers at once. SPS ids end at 31, and 0 is not handed out. The list may be shorter than
// count, so callers must check its size. With 0 and 1 in use and a count of 2, the result is 2 and
// 3.
QList<int> free_parameter_set_ids(const FastCutSource &source, int count)
{
    QList<int> used;
    for (const QByteArray &sps : source.sps)
        used << parameter_set_id(sps);
    for (const QByteArray &pps : source.pps)
        used << parameter_set_id(pps);
    QList<int> free;
    for (int id = 1; id < 32 && free.size() < count; ++id)
        if (!used.contains(id))
            free << id;
    return free;
}

// Builds the decoder configuration record that MP4 and Matroska keep for H.264. It announces
// 4-byte lengths, so the packets stored with it must be in the form with_lengths writes.
QByteArray avcc_of(const QList<QByteArray> &sps,
                   const QList<QByteArray> &pps,
                   int profile,
                   int compatibility,
                   int level)
{
    QByteArray out;
    out.append(char(1));
    out.append(char(profile));
    out.append(char(compatibility));
    out.append(char(level));
    out.append(char(0xfc | 3)); // 4-byte NAL lengths
    out.append(char(0xe0 | (sps.size() & 0x1f)));
    // Each parameter set is preceded by its size in two bytes, high byte first.
    const auto put = [&out](const QByteArray &unit) {
        out.append(char((unit.size() >> 8) & 0xff));
        out.append(char(unit.size() & 0xff));
        out.append(unit);
    };
    for (const QByteArray &unit : sps)
        put(unit);
    out.append(char(pps.size()));
    for (const QByteArray &unit : pps)
        put(unit);
    // These profiles carry extra fields at the end of the record. The fixed values fit the 8-bit
    // 4:2:0 streams that fast_cut_refusal lets through.
    if (profile == 100 || profile == 110 || profile == 122 || profile == 244) {
        out.append(char(0xfc | 1)); // 4:2:0
        out.append(char(0xf8 | 0)); // 8-bit luma
        out.append(char(0xf8 | 0)); // 8-bit chroma
        out.append(char(0));        // no SPS extensions
    }
    return out;
}

// Reads back the record that avcc_of writes. Units are appended to the lists, so the caller passes
// empty ones, and after a false result they may hold the units read so far. Whatever follows the
// PPS list is not looked at.
bool parse_avcc(const QByteArray &avcc,
                QList<QByteArray> *sps,
                QList<QByteArray> *pps,
                int *nal_length_size)
{
    if (avcc.size() < 7 || quint8(avcc[0]) != 1)
        return false;
    *nal_length_size = (quint8(avcc[4]) & 3) + 1;
    int at = 5;
    // Both the size field and the unit are checked against the end of the data before they are
    // read, so a cut-off record ends in false.
    const auto take = [&](QList<QByteArray> *into, int count) {
        for (int i = 0; i < count; ++i) {
            if (at + 2 > avcc.size())
                return false;
            const int size = (quint8(avcc[at]) << 8) | quint8(avcc[at + 1]);
            at += 2;
            if (at + size > avcc.size())
                return false;
            into->append(avcc.mid(at, size));
            at += size;
        }
        return true;
    };
    if (!take(sps, quint8(avcc[at++]) & 0x1f))
        return false;
    if (at >= avcc.size())
        return false;
    return take(pps, quint8(avcc[at++]));
}

// Splits a stream at its 00 00 01 start codes and returns the units without them. Bytes before the
// first code are dropped, and data without a code gives an empty list. In 00 00 01 67 42 00 00 00
// 01 68 the zero before the second code is trimmed, which leaves 67 42 and 68. The trimming costs
// no data, as a NAL unit does not end in a zero byte.
QList<QByteArray> annexb_units(const QByteArray &data)
{
    QList<QByteArray> units;
    const int n = int(data.size());
    int start = -1;
    int i = 0;
    while (i + 2 < n) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (start >= 0) {
                int end = i;
                while (end > start && data[end - 1] == 0)
                    --end; // the zero of a four-byte start code
                units << data.mid(start, end - start);
            }
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    // The last unit has no start code after it and runs to the end of the data.
    if (start >= 0 && start < n)
        units << data.mid(start);
    return units;
}

// Splits a packet whose units are each preceded by a big-endian size of length_size bytes. A size
// of zero or one that reaches past the end stops the reading, and the units found so far are
// returned without an error sign. A length_size of 0 gives an empty list.
QList<QByteArray> length_prefixed_units(const QByteArray &data, int length_size)
{
    QList<QByteArray> units;
    int at = 0;
    while (at + length_size <= data.size()) {
        qint64 size = 0;
        for (int i = 0; i < length_size; ++i)
            size = (size << 8) | quint8(data[at + i]);
        at += length_size;
        if (size <= 0 || at + size > data.size())
            break;
        units << data.mid(at, size);
        at += int(size);
    }
    return units;
}

// Joins units into one packet, each with a 4-byte big-endian size in front; a unit of 300 bytes
// gets 00 00 01 2c. length_prefixed_units with a length size of 4 undoes this for units that are
// not empty.
QByteArray with_lengths(const QList<QByteArray> &units)
{
    QByteArray out;
    for (const QByteArray &unit : units) {
        const auto size = quint32(unit.size());
        out.append(char(size >> 24));
        out.append(char((size >> 16) & 0xff));
        out.append(char((size >> 8) & 0xff));
        out.append(char(size & 0xff));
        out.append(unit);
    }
    return out;
}
