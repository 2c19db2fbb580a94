#pragma once
// Checks a written clip against the source before it replaces the target: its streams, size,
// frame count, first and last pictures, sound against picture, and the index at the front.
// Reading is done with FFmpeg's libraries in the process; judging is a pure function.
#include "core/crop_mapping.h"
#include "core/media_info.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QtGlobal>
#include <atomic>

struct AVFrame;

// A small grey picture of a crop region, averaged over boxes of pixels: enough to tell one frame
// from another, and blind to what the encoder loses in detail.
struct Thumbnail
{
    int width = 0;
    int height = 0;
    QByteArray luma; // width * height bytes, rows from the top
    bool is_empty() const { return luma.isEmpty(); }
};

// The widest a thumbnail is made.
inline constexpr int THUMBNAIL_WIDTH = 160;

// The region `crop` (upright pixels of a picture shown at `shown`) of a decoded frame stored
// turned by `rotation` degrees clockwise (0, 90, 180, 270) and with any pixel aspect: the frame is
// mapped onto the shown picture, then box-averaged onto at most THUMBNAIL_WIDTH columns.
Thumbnail thumbnail_of(const AVFrame *frame, const PixelCrop &crop, QSize shown, int rotation);

// Peak signal-to-noise ratio of two thumbnails of one size, in dB (99 for equal ones, 0 when
// the sizes differ). free_levels compares the order of their levels only (each level replaced by
// its rank): for pictures of which one was tone-mapped, whatever the tone curve.
double thumbnail_psnr(const Thumbnail &a, const Thumbnail &b, bool free_levels);

// A thumbnail this close to the source's picture is the same frame after the encoder's loss; a
// neighbouring or other frame scores lower. Measured (bench_export) on moving pictures: the same
// frame 56-60 dB (37 dB deinterlaced), the next or previous frame at most 32 dB.
inline constexpr double SAME_PICTURE_PSNR_DB = 34.0;
// Tone-mapped pictures keep the order of their levels only roughly (colours shift luma): the same
// frame scores about 24 dB by ranks, its neighbours 2 dB less. Such a picture is the right one when
// it comes closer to the source's frame than to that frame's neighbours, and above this floor.
inline constexpr double TONE_MAPPED_FLOOR_DB = 15.0;

// The source's pictures at the span's two ends.
struct SourcePictures
{
    Thumbnail first;
    Thumbnail last;
    // The frames before and after each (empty where there is none).
    Thumbnail first_neighbours[2];
    Thumbnail last_neighbours[2];
    QString error; // why they could not be read (English, for the log); empty when they were
};

// Where to read the source's two pictures: the frames shown at these source times, each decoded
// from its seek point (at or before a key frame before it).
struct SourcePicturePlan
{
    qint64 first_us = 0;
    qint64 first_seek_us = 0;
    qint64 last_us = 0;
    qint64 last_seek_us = 0;
};

// Decodes the two frames of `plan` from the source and makes their thumbnails of `crop`. Stops
// early, with an error, when `cancelled` becomes true.
SourcePictures read_source_pictures(const MediaInfo &source,
                                    const SourcePicturePlan &plan,
                                    const PixelCrop &crop,
                                    const std::atomic<bool> *cancelled);

// What a written clip holds.
struct ClipFacts
{
    QString video_codec; // FFmpeg's codec names ("h264", "aac"); empty without such a stream
    QString audio_codec;
    int width = 0;
    int height = 0;
    int frames = 0;                 // video frames stored
    qint64 video_us = 0;            // from the first frame's start to the last one's end as stored
    qint64 last_frame_start_us = 0; // from the first frame's start to the last one's
    qint64 audio_us = 0;            // from the first sound sample to the last
    int audio_rate = 0;             // samples per second
    bool index_first = false;       // the index ("moov") comes before the data ("mdat")
    Thumbnail first;                // thumbnails of the whole picture, first and last frame
    Thumbnail last;
};

// Reads the clip at `path`: every packet (not decoded), and the first and last pictures decoded.
// A file without a video stream holds 0 frames. Throws MediaError with a Korean message when the
// file cannot be read as a video.
ClipFacts read_clip(const QString &path, const std::atomic<bool> *cancelled);

// Whether the top-level boxes of an MP4 put the index ("moov") before the data ("mdat").
bool index_before_data(const QString &path);

// What the clip should hold.
struct ClipExpectation
{
    int width = 0;
    int height = 0;
    int frames = 0;           // frames of the span, from the source's frame index
    bool frames_exact = true; // false: counted from the rate (the index does not cover the span)
    qint64 span_us = 0;       // the span's length
    qint64 frame_us = 33333;  // one frame at the source's rate
    qint64 last_frame_us = 33333;   // how long the span's last frame lasts in the source
    qint64 video_ends_us = -1;      // the source's picture ends this far into the span; -1 past it
    bool audio = false;             // the source has sound
    bool audio_covers_span = false; // ... across the span: the clip must carry it, as AAC
    bool levels_free = false;       // the pictures were tone-mapped: compare their levels' order
    // The source's pictures at the span's ends and their neighbours (may be empty).
    Thumbnail first;
    Thumbnail last;
    Thumbnail first_neighbours[2];
    Thumbnail last_neighbours[2];
};

struct ClipVerdict
{
    enum class Kind {
        Complete, // all as expected
        Differs,  // a playable clip that is not the whole span: kept, and the user told why
        Unusable  // not the clip asked for: not put in place
    };
    Kind kind = Kind::Complete;
    QString message;    // Korean, for the user; empty when complete
    QString log;        // English, what was found and expected
    QString log_scores; // English, how close the first and last pictures came to the source's
    int frames = 0;
    qint64 length_us = 0; // the clip's picture: its last frame's start plus that frame's length
};

// One AAC frame (1024 samples) at `rate`; 1024/44100 s when the rate is unknown.
qint64 aac_frame_us(int rate);

// Compares what the clip holds with what it should.
ClipVerdict judge_clip(const ClipFacts &clip, const ClipExpectation &expected);

// "0:05.000", "1:02:03.040": a length to the millisecond.
QString clip_time_text(qint64 us);
// "150프레임 · 0:05.000": what a clip holds.
QString clip_contents_text(int frames, qint64 us);

// One stretch around a seam of a fast export, in source times: every frame shown in [from_us,
// to_us) is compared, the clip's frame at (source time - clip_origin_us) with the source's. Frames
// in [copied_from_us, copied_to_us) were copied and must equal the source's decode bit for bit;
// the others were re-encoded and must come within SEAM_PSNR_DB of it.
struct SeamStretch
{
    qint64 from_us = 0;
    qint64 to_us = 0;
    qint64 source_seek_us = 0; // where the source's decoding starts (a key frame at or before)
    int frames = 0;            // the frames the index holds in the stretch
};

struct SeamPlan
{
    QString source;
    QString clip;
    qint64 clip_origin_us = 0;
    qint64 copied_from_us = 0;
    qint64 copied_to_us = 0;
    qint64 frame_us = 33333;
    QList<SeamStretch> stretches;
};

// Re-encoded frames at a seam must come at least this close to the source's (luma PSNR over the
// whole picture). x264 at the export's quality scores 38-50 dB on the test pictures; the
// neighbouring frame of moving pictures about 20 dB.
inline constexpr double SEAM_PSNR_DB = 30.0;

struct SeamVerdict
{
    bool proven = false;
    QString log; // English: what was compared and, when it failed, where
    int compared = 0;
    int copied = 0;
    double lowest_psnr_db = 99.0; // of the re-encoded frames
};

// Decodes the clip and the source over each stretch side by side and compares frame by frame;
// a decode error, a frame missing or extra, or a frame that differs fails the proof.
SeamVerdict check_seams(const SeamPlan &plan, const std::atomic<bool> *cancelled);
