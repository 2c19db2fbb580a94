/*
 * Copies what the stream headers say into MediaInfo, without decoding anything. The video stream
 * gives the scan type and the colour tags, as FFmpeg's own names; is_hdr_transfer compares against
 * those same names. One sound track is then chosen from the audio streams and its start and end
 * are converted to microseconds. Whatever the headers leave open keeps the value info already had,
 * except the scan fields, which are written every time.
 */
#include "media/source_traits.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace {

constexpr AVRational MICROSECONDS{1, 1000000};

QString name_or_empty(const char *name)
{
    const QString text = QString::fromUtf8(name ? name : "");
    // FFmpeg's placeholder names become empty, so an empty string is the one sign of a missing
    // tag.
    return text == QLatin1String("unknown") || text == QLatin1String("unspecified") ? QString()
                                                                                    : text;
}

} // namespace

bool is_hdr_transfer(const QString &transfer)
{
    return transfer == QLatin1String("smpte2084") || transfer == QLatin1String("arib-std-b67");
}

void read_source_traits(const AVFormatContext *format, int video_index, MediaInfo &info)
{
    // The index is not checked here: the caller must pass a valid stream of this file.
    const AVCodecParameters *video = format->streams[video_index]->codecpar;
    switch (video->field_order) {
    case AV_FIELD_PROGRESSIVE:
        info.scan_known = true;
        info.interlaced = false;
        break;
    case AV_FIELD_TT:
    case AV_FIELD_BB:
    case AV_FIELD_TB:
    case AV_FIELD_BT:
        info.scan_known = true;
        info.interlaced = true;
        break;
    default:
        info.scan_known = false;
        info.interlaced = false;
        break;
    }
    if (video->color_trc != AVCOL_TRC_UNSPECIFIED)
        info.color_transfer = name_or_empty(av_color_transfer_name(video->color_trc));
    if (video->color_primaries != AVCOL_PRI_UNSPECIFIED)
        info.color_primaries = name_or_empty(av_color_primaries_name(video->color_primaries));
    if (video->color_space != AVCOL_SPC_UNSPECIFIED)
        info.color_matrix = name_or_empty(av_color_space_name(video->color_space));
    if (video->color_range != AVCOL_RANGE_UNSPECIFIED)
        info.color_range = name_or_empty(av_color_range_name(video->color_range));

    // The sound track a player picks: the one flagged default, else the first.
    int count = 0;
    // chosen is an index among all streams, while count numbers the audio streams alone. With
    // video, audio, default audio, chosen ends as 2 and audio_track as 1.
    int chosen = -1;
    int first = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *stream = format->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (first < 0)
            first = int(i);
        if (chosen < 0 && (stream->disposition & AV_DISPOSITION_DEFAULT)) {
            chosen = int(i);
            info.audio_track = count;
        }
        ++count;
    }
    if (chosen < 0 && first >= 0) {
        chosen = first;
        info.audio_track = 0;
    }
    if (chosen < 0)
        return;
    const AVStream *audio = format->streams[chosen];
    if (audio->start_time != AV_NOPTS_VALUE)
        info.audio_start_us = av_rescale_q(audio->start_time, audio->time_base, MICROSECONDS);
    // The duration counts from the track's start, so audio_start_us must be set first. At a time
    // base of 1/48000, a start of 48000 and a duration of 480000 give 1000000 and 11000000.
    if (audio->duration != AV_NOPTS_VALUE && audio->duration > 0)
        info.audio_end_us
            = info.audio_start_us + av_rescale_q(audio->duration, audio->time_base, MICROSECONDS);
}
