/*
 * Builds an MP4 clip from an H.264 source without re-encoding its middle: a re-encoded head,
 * packets copied from the source and a re-encoded tail are written as one video stream, with sound
 * beside it. read_fast_cut_source reports the codec facts and parameter sets, which come back to
 * join_fast_cut inside its request. The join first reads both pieces and the sound into memory,
 * then opens the output and writes head, copied packets and tail in that order. Picture times are
 * source ticks minus the tick of the clip's first frame, and decode times are worked out anew so
 * that they rise across both joints.
 */
#include "media/packet_copy.h"

#include "media/av_handles.h"
#include "media/ffmpeg_tools.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <QFile>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr AVRational MICROSECONDS{1, 1000000};

FormatPtr open_file(const QString &path, QString *error)
{
    int code = 0;
    FormatPtr format = open_input_file(path, {}, &code);
    if (!format) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, av_error_text(code));
        return nullptr;
    }
    // Fills in codec parameters the container's header may leave out, such as the pixel format or
    // the reordering delay used further down.
    if (avformat_find_stream_info(format.get(), nullptr) < 0) {
        *error = QStringLiteral("cannot read the streams of %1").arg(path);
        return nullptr;
    }
    return format;
}

// Picks the first video stream that is not an attached cover picture, or -1.
int video_stream_of(const AVFormatContext *format)
{
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *stream = format->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
            && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return int(i);
    }
    return -1;
}

// The track counts audio streams only, from 0: with video, audio, subtitles, audio, track 1 is
// stream 3. A negative or too high track gives -1.
int audio_stream_of(const AVFormatContext *format, int track)
{
    if (track < 0)
        return -1;
    int count = 0;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (count == track)
            return int(i);
        ++count;
    }
    return -1;
}

QByteArray extradata_of(const AVCodecParameters *parameters)
{
    return QByteArray(reinterpret_cast<const char *>(parameters->extradata),
                      parameters->extradata_size);
}

// The NAL units of a packet, whichever way the stream frames them.
QList<QByteArray> units_of(const AVPacket *packet, int nal_length_size)
{
    const QByteArray data(reinterpret_cast<const char *>(packet->data), packet->size);
    return nal_length_size > 0 ? length_prefixed_units(data, nal_length_size) : annexb_units(data);
}

// One video packet on its way into the clip, time stamps in the clip's video time base.
struct Pending
{
    // Holds its own reference to the data. The packet's own stamps are not used at the write: they
    // are overwritten from the fields below.
    PacketPtr packet;
    int64_t pts = 0;
    int64_t dts = 0;
    int64_t duration = 0;
};

// A re-encoded end: its packets in decode order, each given the source time of its frame.
struct Piece
{
    std::vector<Pending> packets;
    QList<QByteArray> sps;
    QList<QByteArray> pps;
    int level = 0;
};

// Returns an empty text on success. `times_us` must hold one ascending source time for each frame
// of the piece, and `end_us` is where its last frame stops being shown.
QString read_piece(const QString &path,
                   const QList<qint64> &times_us,
                   qint64 end_us,
                   int64_t origin,
                   AVRational time_base,
                   Piece *piece)
{
    QString error;
    FormatPtr format = open_file(path, &error);
    if (!format)
        return error;
    const int video = video_stream_of(format.get());
    if (video < 0)
        return QStringLiteral("%1 holds no picture").arg(path);
    const AVCodecParameters *parameters = format->streams[video]->codecpar;
    int length_size = 0;
    // The piece's packets go into the clip without reframing, so only 4-byte NAL lengths are
    // accepted.
    if (!parse_avcc(extradata_of(parameters), &piece->sps, &piece->pps, &length_size)
        || length_size != 4)
        return QStringLiteral("%1 has no usable sample entry").arg(path);
    piece->level = parameters->level;
    const PacketPtr packet(av_packet_alloc());
    if (!packet)
        return QStringLiteral("out of memory");
    std::vector<int64_t> stamps;
    // A read that ends early (damage) shows in the count of frames below.
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == video) {
            Pending pending;
            // The clone keeps the data alive after the read packet is released and the file is
            // closed. Its decode time stays 0 until assign_decode_times sets it.
            pending.packet.reset(av_packet_clone(packet.get()));
            if (!pending.packet)
                return QStringLiteral("out of memory");
            pending.pts = packet->pts;
            stamps.push_back(packet->pts);
            piece->packets.push_back(std::move(pending));
        }
        av_packet_unref(packet.get());
    }
    // The ranks worked out below index the given times, so the counts must be equal before going
    // on.
    if (int(piece->packets.size()) != times_us.size())
        return QStringLiteral("%1 holds %2 frames where %3 were asked for")
            .arg(path)
            .arg(piece->packets.size())
            .arg(times_us.size());
    // The frames in the order shown get the source's times, so the clip's time stamps are the
    // source's whatever the piece's own time base rounded.
    std::vector<int64_t> sorted = stamps;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int64_t> shown(times_us.size());
    for (int i = 0; i < times_us.size(); ++i)
        shown[size_t(i)] = av_rescale_q_rnd(times_us[i],
                                            MICROSECONDS,
                                            time_base,
                                            AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX))
                           - origin;
    const int64_t end
        = av_rescale_q_rnd(end_us, MICROSECONDS, time_base, AV_ROUND_NEAR_INF) - origin;
    for (Pending &pending : piece->packets) {
        // A packet's rank among the sorted stamps is its place in showing order. Packets stamped
        // 0, 3, 1, 2 in decode order have ranks 0, 3, 1, 2, so the second one takes the fourth
        // source time.
        const size_t rank = size_t(std::distance(
            sorted.begin(), std::lower_bound(sorted.begin(), sorted.end(), pending.pts)));
        pending.pts = shown[rank];
        // A frame lasts until the next one shown, and the last until the end: times 0, 40, 80 with
        // end 120 give 40 each.
        pending.duration = (rank + 1 < shown.size() ? shown[rank + 1] : end) - shown[rank];
    }
    return {};
}

// Decode times for a piece's packets: as early as the reordering needs, after `after` (the last
// decode time written before them), never after their own show time.
bool assign_decode_times(std::vector<Pending> &packets, int64_t after, int64_t frame, int64_t below)
{
    // A clip without a head comes here with no packets, which fits anywhere.
    if (packets.empty())
        return true;
    std::vector<int64_t> sorted;
    for (const Pending &pending : packets)
        sorted.push_back(pending.pts);
    std::sort(sorted.begin(), sorted.end());
    int depth = 0;
    // The depth is the furthest any packet is decoded behind its place in showing order. Show
    // times 0, 120, 40, 80 in decode order have ranks 0, 3, 1, 2, so the depth is 1.
    for (size_t k = 0; k < packets.size(); ++k) {
        const auto rank = int(std::distance(
            sorted.begin(), std::lower_bound(sorted.begin(), sorted.end(), packets[k].pts)));
        depth = std::max(depth, int(k) - rank);
    }
    // Each further try moves the decode times one frame earlier, until the last one lies before
    // `below`; after 16 depths it gives up.
    for (int tries = 0; tries < 16; ++tries, ++depth) {
        int64_t previous = after;
        bool fits = true;
        for (size_t k = 0; k < packets.size(); ++k) {
            // The sorted show times, moved back by the depth, serve as decode times; packets
            // before them count back from the first show time. The example above, with a frame of
            // 40, gets -40, 0, 40, 80.
            const int64_t candidate = int(k) >= depth ? sorted[k - size_t(depth)]
                                                      : sorted[0] - (depth - int(k)) * frame;
            // Keeps decode times strictly rising, also from `after` to the first packet.
            packets[k].dts = std::max(candidate, previous + 1);
            previous = packets[k].dts;
            fits = fits && packets[k].dts <= packets[k].pts;
        }
        // With distinct show times the candidates alone fit, so a miss comes from the floor set by
        // `after`, and a greater depth cannot lower that.
        if (!fits)
            return false;
        if (previous < below)
            return true;
    }
    return false;
}

} // namespace

// A failure is told in `error`. A codec other than H.264 is no error: the codec facts are returned
// without parameter sets. A missing audio track just leaves its codec name empty.
FastCutSource read_fast_cut_source(const QString &path, int audio_track)
{
    FastCutSource source;
    FormatPtr format = open_file(path, &source.error);
    if (!format)
        return source;
    const int video = video_stream_of(format.get());
    if (video < 0) {
        source.error = QStringLiteral("no video stream");
        return source;
    }
    const AVCodecParameters *parameters = format->streams[video]->codecpar;
    source.video_codec = QString::fromUtf8(avcodec_get_name(parameters->codec_id));
    const char *pixels = av_get_pix_fmt_name(AVPixelFormat(parameters->format));
    source.pixel_format = QString::fromUtf8(pixels ? pixels : "");
    source.profile = parameters->profile;
    source.level = parameters->level;
    const int audio = audio_stream_of(format.get(), audio_track);
    if (audio >= 0)
        source.audio_codec
            = QString::fromUtf8(avcodec_get_name(format->streams[audio]->codecpar->codec_id));
    if (parameters->codec_id != AV_CODEC_ID_H264)
        return source;
    const QByteArray extradata = extradata_of(parameters);
    // A failed parse may have left some sets behind, so the lists are emptied. A length size of 0
    // tells join_fast_cut that the packets use start codes.
    if (!parse_avcc(extradata, &source.sps, &source.pps, &source.nal_length_size)) {
        // Start codes: the parameter sets are in the stream (and maybe in the extradata).
        source.nal_length_size = 0;
        source.sps.clear();
        source.pps.clear();
        QList<QByteArray> units = annexb_units(extradata);
        const PacketPtr packet(av_packet_alloc());
        if (!packet) {
            source.error = QStringLiteral("out of memory");
            return source;
        }
        // Stops once at least one SPS and one PPS are known, or after 600 packets of whatever
        // stream, so a file without them is not read to its end.
        for (int read = 0; read < 600 && (source.sps.isEmpty() || source.pps.isEmpty()); ++read) {
            if (av_read_frame(format.get(), packet.get()) < 0)
                break; // the end: what was found is all there is
            if (packet->stream_index == video && (packet->flags & AV_PKT_FLAG_KEY))
                units += units_of(packet.get(), 0);
            av_packet_unref(packet.get());
            for (const QByteArray &unit : std::as_const(units)) {
                // The low five bits of a NAL unit's first byte are its type: 0x67 gives 7, an SPS,
                // and 0x68 gives 8, a PPS. Repeated sets are kept once.
                const int type = unit.isEmpty() ? 0 : quint8(unit[0]) & 0x1f;
                if (type == 7 && !source.sps.contains(unit))
                    source.sps << unit;
                else if (type == 8 && !source.pps.contains(unit))
                    source.pps << unit;
            }
            units.clear();
        }
    }
    return source;
}

// An empty `error` in the result means the clip was finished. Cancelling is looked at for each
// packet read in the sound and copy loops and ends the join with "stopped"; both `cancelled` and
// `progress` may be empty.
FastJoinResult join_fast_cut(const FastJoinRequest &request,
                             const std::atomic<bool> *cancelled,
                             const std::function<void(double)> &progress)
{
    FastJoinResult result;
    const auto stopped = [cancelled] {
        return cancelled && cancelled->load();
    };
    const auto fail = [&result](const QString &why) {
        result.error = why;
        return result;
    };
    FormatPtr source = open_file(request.source, &result.error);
    if (!source)
        return result;
    const int video = video_stream_of(source.get());
    if (video < 0)
        return fail(QStringLiteral("the source has no video stream"));
    const AVStream *source_video = source->streams[video];
    const AVRational time_base = source_video->time_base;
    const FastCutPlan &plan = request.plan;
    // The source tick that becomes 0 in the clip. Times are rounded to ticks first and moved by it
    // afterwards, so re-encoded and copied frames share one grid: at 1/90000, a start of 2 s gives
    // 180000, and a frame at 2.04 s lands on 183600 - 180000 = 3600.
    const int64_t origin
        = av_rescale_q_rnd(plan.first_us, MICROSECONDS, time_base, AV_ROUND_NEAR_INF);
    // The mean frame length in ticks, at least 1: 100 frames over 4 s make 40000 microseconds, or
    // 3600 ticks at 1/90000. It only spaces decode times and sets the tolerance for finding key
    // frames.
    const int64_t frame_ticks = std::max<int64_t>(
        1,
        av_rescale_q(
            std::max<qint64>(
                1,
                (plan.stop_us - plan.first_us)
                    / std::max(1, plan.head_frames + plan.middle_frames + plan.tail_frames)),
            MICROSECONDS,
            time_base));

    Piece head;
    Piece tail;
    // The head may be absent; the tail is always read. The head's last frame lasts until the first
    // copied one.
    if (!request.head_path.isEmpty()) {
        const QString error = read_piece(
            request.head_path, request.head_times_us, plan.copy_from_us, origin, time_base, &head);
        if (!error.isEmpty())
            return fail(error);
    }
    {
        const QString error = read_piece(
            request.tail_path, request.tail_times_us, plan.stop_us, origin, time_base, &tail);
        if (!error.isEmpty())
            return fail(error);
    }

    // The sound, read ahead into memory: a few MB even for a long span.
    std::vector<Pending> sound;
    // Allocated out here because the file the sound comes from is closed before the output stream
    // is made.
    const CodecParametersPtr sound_parameters(avcodec_parameters_alloc());
    if (!sound_parameters)
        return fail(QStringLiteral("out of memory"));
    AVRational sound_base{1, 48000};
    if (request.audio_track >= 0) {
        QString error;
        // Without a sound file the packets are copied from the source's chosen track; otherwise
        // the first audio stream of that file is taken whole.
        const bool copied = request.sound_path.isEmpty();
        // The source is opened a second time for its sound, so this reading does not move the
        // position of the picture's reader.
        FormatPtr from = open_file(copied ? request.source : request.sound_path, &error);
        if (!from)
            return fail(error);
        const int audio = copied ? audio_stream_of(from.get(), request.audio_track)
                                 : audio_stream_of(from.get(), 0);
        // A file without the wanted audio stream is no error: the clip is then made without sound.
        if (audio >= 0) {
            const AVStream *stream = from->streams[audio];
            sound_base = stream->time_base;
            if (avcodec_parameters_copy(sound_parameters.get(), stream->codecpar) < 0)
                return fail(QStringLiteral("out of memory"));
            for (unsigned i = 0; i < from->nb_streams; ++i)
                if (int(i) != audio)
                    from->streams[i]->discard = AVDISCARD_ALL;
            // One packet's length in the sound's time base, with a fixed length where the codec
            // states no frame size.
            const int64_t frame
                = stream->codecpar->frame_size > 0 && stream->codecpar->sample_rate > 0
                      ? av_rescale_q(stream->codecpar->frame_size,
                                     AVRational{1, stream->codecpar->sample_rate},
                                     sound_base)
                      : av_rescale_q(23220, MICROSECONDS, sound_base);
            // A packet belongs to the span if it starts no more than half a packet before it. At
            // 1/48000 with frames of 1024 and a start of 48000, the limit is 47488: a packet at
            // 47600 is taken, one at 47400 is not.
            const int64_t from_ts
                = av_rescale_q(plan.first_us, MICROSECONDS, sound_base) - frame / 2;
            // The end is moved by the same half packet, so a span starting where this one stops
            // takes up at the next packet.
            const int64_t to_ts = av_rescale_q(plan.stop_us, MICROSECONDS, sound_base) - frame / 2;
            // Where the seek fails the packets are read from the file's start: they are picked
            // by their times all the same.
            if (copied)
                av_seek_frame(from.get(),
                              audio,
                              av_rescale_q(plan.first_us - 1000000, MICROSECONDS, sound_base),
                              AVSEEK_FLAG_BACKWARD);
            const PacketPtr packet(av_packet_alloc());
            if (!packet)
                return fail(QStringLiteral("out of memory"));
            int64_t shift = AV_NOPTS_VALUE;
            int rc = 0;
            while ((rc = av_read_frame(from.get(), packet.get())) >= 0) {
                if (stopped())
                    return fail(QStringLiteral("stopped"));
                if (packet->stream_index != audio || packet->pts == AV_NOPTS_VALUE) {
                    av_packet_unref(packet.get());
                    continue;
                }
                if (copied && (packet->pts < from_ts || packet->pts >= to_ts)) {
                    // Noted before the unref, which clears the packet's time.
                    const bool past = packet->pts >= to_ts;
                    av_packet_unref(packet.get());
                    if (past)
                        break;
                    continue;
                }
                if (shift == AV_NOPTS_VALUE) {
                    // The first packet starts the sound at the picture's start, or later where
                    // the source's sound begins later: within half an AAC frame of its place.
                    const int64_t start
                        = copied ? av_rescale_q(plan.first_us, MICROSECONDS, sound_base) : 0;
                    // With a start of 48000, a first packet at 47600 gives a shift of 47600 and
                    // lands on 0; one at 60000 gives 48000 and lands on 12000, keeping the
                    // source's silence. A separate sound file keeps its own times.
                    shift = copied ? packet->pts - std::max<int64_t>(0, packet->pts - start) : 0;
                }
                Pending pending;
                pending.packet.reset(av_packet_clone(packet.get()));
                if (!pending.packet)
                    return fail(QStringLiteral("out of memory"));
                pending.pts = packet->pts - shift;
                // Later packets use the same shift, so gaps between them stay. A missing decode
                // time is replaced by the show time.
                pending.dts = (packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts) - shift;
                pending.duration = packet->duration;
                sound.push_back(std::move(pending));
                av_packet_unref(packet.get());
            }
            // Leaving the loop past the span keeps rc at 0 or above; only a read that failed
            // before the file's end counts as an error.
            if (rc < 0 && rc != AVERROR_EOF)
                return fail(QStringLiteral("cannot read the sound: ") + av_error_text(rc));
        }
    }

    // The output.
    AVFormatContext *raw_output = nullptr;
    const QByteArray output_url = QFile::encodeName(ffmpeg_file_argument(request.output));
    if (avformat_alloc_output_context2(&raw_output, nullptr, "mp4", output_url.constData()) < 0)
        return fail(QStringLiteral("cannot make an MP4 muxer"));
    OutputPtr output(raw_output);
    AVStream *out_video = avformat_new_stream(output.get(), nullptr);
    if (!out_video)
        return fail(QStringLiteral("cannot add the video stream"));
    if (avcodec_parameters_copy(out_video->codecpar, source_video->codecpar) < 0)
        return fail(QStringLiteral("out of memory"));
    // The source container's tag may not suit MP4; 0 lets the muxer choose.
    out_video->codecpar->codec_tag = 0;
    // Pictures name their parameter sets by id, so the one sample entry has to carry those of the
    // source and of both pieces.
    const QList<QByteArray> all_sps = request.streams.sps + head.sps + tail.sps;
    const QList<QByteArray> all_pps = request.streams.pps + head.pps + tail.pps;
    // The request must hold at least one SPS: first() may not be called on an empty list.
    const QByteArray &first_sps = request.streams.sps.first();
    // The highest level of the three sources, so the entry does not understate what any part
    // needs.
    const int level = std::max({request.streams.level, head.level, tail.level});
    // Bytes 1 to 3 of an SPS are profile, compatibility flags and level. The fixed values serve
    // only when the SPS is too short, and its level only when no part states one.
    const QByteArray entry
        = avcc_of(all_sps,
                  all_pps,
                  quint8(first_sps.size() > 1 ? first_sps[1] : 100),
                  quint8(first_sps.size() > 2 ? first_sps[2] : 0),
                  level > 0 ? level : quint8(first_sps.size() > 3 ? first_sps[3] : 40));
    // The source's copied extradata is released and its size set to 0 first, so the stream never
    // pairs a size with missing data.
    av_freep(&out_video->codecpar->extradata);
    out_video->codecpar->extradata_size = 0;
    // FFmpeg expects zeroed padding after extradata; the size set below leaves it out.
    out_video->codecpar->extradata
        = static_cast<uint8_t *>(av_mallocz(size_t(entry.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!out_video->codecpar->extradata)
        return fail(QStringLiteral("out of memory"));
    std::copy(entry.begin(), entry.end(), out_video->codecpar->extradata);
    out_video->codecpar->extradata_size = int(entry.size());
    // Only a wish: writing the header may change the stream's time base, which is why `write`
    // rescales every packet.
    out_video->time_base = time_base;
    out_video->sample_aspect_ratio = source_video->codecpar->sample_aspect_ratio;
    if (!copy_display_matrix(source_video, out_video))
        return fail(QStringLiteral("out of memory"));
    AVStream *out_sound = nullptr;
    if (!sound.empty()) {
        out_sound = avformat_new_stream(output.get(), nullptr);
        if (!out_sound)
            return fail(QStringLiteral("cannot add the sound stream"));
        if (avcodec_parameters_copy(out_sound->codecpar, sound_parameters.get()) < 0)
            return fail(QStringLiteral("out of memory"));
        out_sound->codecpar->codec_tag = 0;
        out_sound->time_base = sound_base;
    }
    // The pieces and the sound have been read by now, so a failure there does not touch a file
    // already at the output path.
    if (avio_open(&output->pb, output_url.constData(), AVIO_FLAG_WRITE) < 0)
        return fail(QStringLiteral("cannot write %1").arg(request.output));
    AVDictionary *options = nullptr;
    // Has the muxer move the index to the front of the file when the trailer is written, so
    // playback can start before the whole file is loaded.
    if (av_dict_set(&options, "movflags", "+faststart", 0) < 0)
        return fail(QStringLiteral("out of memory"));
    const int header = avformat_write_header(output.get(), &options);
    // Freed before the header's result is looked at, so both outcomes release it.
    av_dict_free(&options);
    if (header < 0)
        return fail(QStringLiteral("cannot write the clip's header: ") + av_error_text(header));

    size_t next_sound = 0;
    QString write_error;
    // Stamps the packet in the stream's time base and hands it to the muxer, which takes over its
    // data: a Pending can be written only once. The first failure's text is kept for the caller's
    // fail().
    const auto write = [&](Pending &pending, AVStream *stream, AVRational from_base) {
        AVPacket *packet = pending.packet.get();
        packet->pts = av_rescale_q(pending.pts, from_base, stream->time_base);
        packet->dts = av_rescale_q(pending.dts, from_base, stream->time_base);
        packet->duration = av_rescale_q(pending.duration, from_base, stream->time_base);
        packet->stream_index = stream->index;
        packet->pos = -1;
        const int rc = av_interleaved_write_frame(output.get(), packet);
        if (rc < 0 && write_error.isEmpty())
            write_error = QStringLiteral("writing the clip failed: ") + av_error_text(rc);
        return rc >= 0;
    };
    // Sound up to a little past the picture written so far, so the muxer interleaves closely.
    const auto sound_until = [&](int64_t video_ts, bool all = false) {
        // The times are compared across time bases. With the picture at 3600 of 1/90000 (40 ms),
        // sound at 1024 of 1/48000 (21 ms) is written and sound at 2048 (43 ms) waits. `all`
        // ignores the picture's time.
        while (out_sound && next_sound < sound.size()
               && (all
                   || av_compare_ts(sound[next_sound].dts, sound_base, video_ts, time_base) <= 0)) {
            if (!write(sound[next_sound++], out_sound, sound_base))
                return false;
        }
        return true;
    };
    const auto write_video = [&](Pending &pending) {
        return sound_until(pending.dts) && write(pending, out_video, time_base);
    };

    // The copied packets: from the first copied key frame to the last one, in file order.
    for (unsigned i = 0; i < source->nb_streams; ++i)
        if (int(i) != video)
            source->streams[i]->discard = AVDISCARD_ALL;
    // These two limits stay in source ticks, without the origin taken off, because they are
    // compared with the packets' own times.
    const int64_t copy_from
        = av_rescale_q_rnd(plan.copy_from_us, MICROSECONDS, time_base, AV_ROUND_NEAR_INF);
    const int64_t copy_to
        = av_rescale_q_rnd(plan.copy_to_us, MICROSECONDS, time_base, AV_ROUND_NEAR_INF);
    // Index times are in microseconds and may not convert to the exact tick, so a key frame within
    // half a frame of the wanted time is accepted.
    const int64_t near = std::max<int64_t>(1, frame_ticks / 2);
    int64_t seek = av_rescale_q(plan.copy_from_us, MICROSECONDS, time_base);
    // In other containers the seek aims a second earlier. Landing early costs only skipped
    // packets; landing after the first wanted key frame would make the join fail.
    if (!format_is_one_of(QString::fromUtf8(source->iformat->name), {"mov", "mp4", "matroska"}))
        seek = av_rescale_q(plan.copy_from_us - 1000000, MICROSECONDS, time_base);
    if (av_seek_frame(source.get(), video, seek, AVSEEK_FLAG_BACKWARD) < 0)
        return fail(QStringLiteral("cannot seek the source"));
    // The copied frames' show times in order, from the index.
    const int depth = std::max(2, source_video->codecpar->video_delay);
    const QList<qint64> &shown_us = request.middle_times_us;
    // The decode time of the k-th copied packet is the show time `depth` places earlier. With
    // depth 2, frames of 3600 and show times 7200, 10800, 14400, the first four packets get 0,
    // 3600, 7200, 10800. The index is capped, so surplus packets do not read past the list.
    const auto copied_dts = [&](int k) -> int64_t {
        const int at = k - depth;
        const auto ticks = [&](int i) {
            return av_rescale_q_rnd(shown_us[i], MICROSECONDS, time_base, AV_ROUND_NEAR_INF)
                   - origin;
        };
        if (shown_us.isEmpty())
            return 0;
        if (at >= 0)
            return ticks(std::min(at, int(shown_us.size()) - 1));
        return ticks(0) + at * frame_ticks;
    };
    const PacketPtr packet(av_packet_alloc());
    if (!packet)
        return fail(QStringLiteral("out of memory"));
    bool copying = false;
    bool ended = false;
    int64_t last_dts = AV_NOPTS_VALUE;
    int copied_frames = 0;
    const int nal_size = request.streams.nal_length_size;
    while (!ended && av_read_frame(source.get(), packet.get()) >= 0) {
        if (stopped())
            return fail(QStringLiteral("stopped"));
        if (packet->stream_index != video || packet->pts == AV_NOPTS_VALUE) {
            av_packet_unref(packet.get());
            continue;
        }
        const bool key = packet->flags & AV_PKT_FLAG_KEY;
        if (!copying) {
            // Nothing is copied before the wanted key frame, since other frames could not be
            // decoded without what precedes them.
            if (!key || std::llabs(packet->pts - copy_from) > near) {
                av_packet_unref(packet.get());
                continue;
            }
            copying = true;
            // The head is written first; its decode times end before the copied ones begin.
            const int64_t first_dts = copied_dts(0);
            // The lower limit leaves room for one frame per head packet and eight more: 10 packets
            // of 3600 ticks may start after -64800. Times below 0 are normal here, because the
            // first frame is shown at about 0 and decoded earlier.
            if (!assign_decode_times(head.packets,
                                     -(int64_t(head.packets.size()) + 8) * frame_ticks,
                                     frame_ticks,
                                     first_dts))
                return fail(QStringLiteral("the head's decode times do not fit before the copied "
                                           "frames"));
            for (Pending &pending : head.packets)
                if (!write_video(pending))
                    return fail(write_error);
            last_dts = head.packets.empty() ? AV_NOPTS_VALUE : head.packets.back().dts;
        } else if (key && std::llabs(packet->pts - copy_to) <= near) {
            // The key frame at the end of the copied span is not copied itself; it only proves
            // that the span was read completely.
            ended = true;
            av_packet_unref(packet.get());
            break;
        }
        Pending pending;
        if (nal_size == 0) {
            // Start codes become lengths; the parameter sets live in the sample entry.
            QList<QByteArray> units = units_of(packet.get(), 0);
            // Types 7 and 8 are the parameter sets and 9 is the access unit delimiter, which MP4
            // does without.
            units.erase(std::remove_if(units.begin(),
                                       units.end(),
                                       [](const QByteArray &unit) {
                                           const int type
                                               = unit.isEmpty() ? 0 : quint8(unit[0]) & 0x1f;
                                           return type == 7 || type == 8 || type == 9;
                                       }),
                        units.end());
            const QByteArray data = with_lengths(units);
            PacketPtr converted(av_packet_alloc());
            if (av_new_packet(converted.get(), int(data.size())) < 0)
                return fail(QStringLiteral("out of memory"));
            std::copy(data.begin(), data.end(), converted->data);
            // The new packet has only the data; without the flags the muxer would not mark its key
            // frames as places to seek to.
            converted->flags = packet->flags;
            pending.packet = std::move(converted);
        } else {
            pending.packet.reset(av_packet_clone(packet.get()));
            if (!pending.packet)
                return fail(QStringLiteral("out of memory"));
        }
        pending.pts = packet->pts - origin;
        // Decode times from the index, the reordering's depth behind the show times: the same
        // for every container, whether it stores decode times (MP4, TS) or not (Matroska).
        pending.dts = std::max(copied_dts(copied_frames),
                               last_dts == AV_NOPTS_VALUE ? INT64_MIN : last_dts + 1);
        pending.duration = packet->duration;
        av_packet_unref(packet.get());
        // Reordering deeper than `depth` allows ends the join here, before such a packet reaches
        // the muxer.
        if (pending.dts > pending.pts)
            return fail(QStringLiteral("a copied frame's decode time passes its show time"));
        last_dts = pending.dts;
        ++copied_frames;
        if (!write_video(pending))
            return fail(write_error);
        // Reported every 64 frames over the copied span: from 180000 to 540000, a frame at 270000
        // gives 0.25. The clamp covers frames shown outside the span.
        if (progress && copied_frames % 64 == 0)
            progress(std::clamp(double(pending.pts + origin - copy_from)
                                    / double(std::max<int64_t>(1, copy_to - copy_from)),
                                0.0,
                                1.0));
    }
    // A read error, a missing first key frame and a missing last one all end up here, since only
    // the last key frame sets `ended`.
    if (!ended)
        return fail(QStringLiteral("the source ended before the last copied key frame"));
    // A packet lost or added against the index would also shift the decode times taken from it, so
    // the counts must agree exactly.
    if (copied_frames != plan.middle_frames)
        return fail(QStringLiteral("%1 frames copied where the index holds %2")
                        .arg(copied_frames)
                        .arg(plan.middle_frames));
    // At least one packet was copied before `ended` could be set, so last_dts is a real time.
    // Nothing follows the tail, hence no upper limit.
    if (!assign_decode_times(tail.packets, last_dts, frame_ticks, INT64_MAX))
        return fail(QStringLiteral("the tail's decode times do not fit after the copied frames"));
    for (Pending &pending : tail.packets)
        if (!write_video(pending))
            return fail(write_error);
    // Writes the sound left after the last picture's decode time; the 0 is not looked at.
    if (!sound_until(0, true))
        return fail(write_error);
    // Writes the index that players need to read the MP4, so the clip counts as finished only
    // after this succeeds.
    const int trailer = av_write_trailer(output.get());
    if (trailer < 0)
        return fail(QStringLiteral("cannot finish the clip: ") + av_error_text(trailer));
    if (progress)
        progress(1.0);
    return result;
}
