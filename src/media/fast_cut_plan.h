#pragma once
// The fast export: a span of an H.264 source is written in three pieces, the frames up to its
// first key frame re-encoded, the packets from there to its last key frame copied as they are,
// and the frames from there to the end re-encoded. These are the pure parts: whether a source
// qualifies, where the pieces lie on its frame index, and FFmpeg's command for a re-encoded piece.
#include "core/crop_mapping.h"
#include "core/frame_span.h"
#include "core/media_info.h"
#include "media/ffmpeg_command.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// What the fast export must know of the source's video and sound streams beyond MediaInfo.
struct FastCutSource
{
    QString video_codec;  // FFmpeg's names: "h264", "hevc", ...
    QString pixel_format; // "yuv420p", "yuv420p10le", ...
    int profile = -1;     // H.264 profile_idc (66, 77, 100, ...); -1 unknown
    int level = -1;       // level_idc (30, 31, 40, ...); -1 unknown
    // The stream's own parameter sets: from the sample entry ("avcC") or, for streams that carry
    // them in-band (MPEG-TS), from the first key frame. Raw NAL units, no start codes.
    QList<QByteArray> sps;
    QList<QByteArray> pps;
    int nal_length_size = 4; // 4 for "avcC" streams; 0 for start-code (Annex B) streams
    QString audio_codec;     // of the sound track the clip takes; empty without sound
    QString error;           // why the streams could not be read (English); empty when they were
};

// Why a source does not qualify for the fast export (English, for the log), or empty when it
// does: the whole picture (no crop), H.264 in a profile the re-encoded ends can share (Baseline,
// Main, High), 8-bit 4:2:0, progressive, SDR, closed groups of frames, in MP4/MOV, Matroska or
// MPEG-TS, with the load's whole frame index.
QString
fast_cut_refusal(const MediaInfo &media, const FastCutSource &source, const PixelCrop &crop);

// The three pieces on the source's frame index (source times, microseconds).
struct FastCutPlan
{
    bool fast = false;
    QString refusal;         // why the span is exported whole (English); empty when fast
    qint64 first_us = 0;     // the clip's first frame
    qint64 copy_from_us = 0; // the first key frame at or after it: the copied packets start here
    qint64 copy_to_us = 0;   // the last key frame before the end: the copied packets end before it
    qint64 stop_us = 0;      // the clip ends here
    int head_frames = 0;     // re-encoded, [first_us, copy_from_us)
    int middle_frames = 0;   // copied, [copy_from_us, copy_to_us)
    int tail_frames = 0;     // re-encoded, [copy_to_us, stop_us)
    int first_index = 0;     // the clip's first frame in the index
    bool operator==(const FastCutPlan &other) const;
};

// The pieces for `span` on `media`'s whole frame index: fast only where the span holds at least
// two key frames and is at least two key-frame intervals long (shorter spans re-encode as fast).
FastCutPlan plan_fast_cut(const MediaInfo &media, const FrameSpan &span);

// One re-encoded end of a fast export.
struct FastPieceCommand
{
    QString source;
    QString output;
    qint64 seek_us = 0;  // input seek in the source's own time stamps
    qint64 start_us = 0; // the piece's first frame and its end, counted from seek_us
    qint64 end_us = 0;
    int width = 0; // the stored picture's size: the piece is not turned, scaled or cropped
    int height = 0;
    EncodeSettings settings;
    QString profile; // x264's name of the source's profile: "baseline", "main", "high"
    QString level;   // "3.1", "4.0", ...
    // The parameter sets' id: one the source does not use, so that all the stream's sets can
    // sit side by side in the clip's sample entry.
    int parameter_set_id = 1;
    QString color_primaries; // the source's colour tags, kept (FFmpeg's names; empty unstated)
    QString color_transfer;
    QString color_matrix;
};

// x264's profile name for an H.264 profile_idc that the fast export takes; empty otherwise.
QString x264_profile_name(int profile_idc);
// "4.0" for level_idc 40; empty for an unknown level.
QString h264_level_text(int level_idc);

// The argument list (without the program) for one re-encoded piece: the stored pictures as they
// are (no rotation applied), trimmed to the piece, no sound, H.264 in the source's profile and
// level with the given parameter-set id, into an MP4.
QStringList ffmpeg_piece_arguments(const FastPieceCommand &command);

// The argument list for the span's sound re-encoded to AAC on its own (sources whose sound is not
// AAC): the same stretch of sound that the full export takes, into an MP4 without picture.
QStringList ffmpeg_sound_arguments(const ExportCommand &command);

// The id of an SPS or PPS (raw NAL unit, header byte first); -1 when it cannot be read.
int parameter_set_id(const QByteArray &nal);
// The SPS id a PPS refers to; -1 when it cannot be read.
int pps_sps_id(const QByteArray &nal);
// The lowest parameter-set ids from 1 up that none of the source's SPS or PPS use.
QList<int> free_parameter_set_ids(const FastCutSource &source, int count);

// A sample entry ("avcC") holding all of these parameter sets, with the given profile, its
// compatibility flags and level, and 4-byte NAL lengths.
QByteArray avcc_of(const QList<QByteArray> &sps,
                   const QList<QByteArray> &pps,
                   int profile,
                   int compatibility,
                   int level);
// The parameter sets and NAL length size of an "avcC"; false when it is not one.
bool parse_avcc(const QByteArray &avcc,
                QList<QByteArray> *sps,
                QList<QByteArray> *pps,
                int *nal_length_size);

// The NAL units of a start-code (Annex B) packet.
QList<QByteArray> annexb_units(const QByteArray &data);
// The NAL units of a length-prefixed packet.
QList<QByteArray> length_prefixed_units(const QByteArray &data, int length_size);
// NAL units written with 4-byte lengths.
QByteArray with_lengths(const QList<QByteArray> &units);
