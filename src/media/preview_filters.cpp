#include "media/preview_filters.h"

#include "media/source_traits.h"

#include <QStringList>

namespace {

// Tone mapping works on floating-point pixels, in one thread per step: a picture larger than this
// is brought down to it first (measured on 4 cores: 4K PQ tone-mapped at 1080p 15 fps, at 720p
// 27 fps; FFmpeg decodes it alone at 70; on 2 cores at 720p 13 fps). The preview of such a file
// in a larger window is this picture scaled up.
constexpr int TONE_MAP_MAX_WIDTH = 960;
constexpr int TONE_MAP_MAX_HEIGHT = 540;

QString known_or(const QString &value, const QStringList &known, const char *fallback)
{
    return known.contains(value) ? value : QString::fromLatin1(fallback);
}

} // namespace

QString preview_video_filters(const MediaInfo &info)
{
    QStringList filters;
    // One frame out for each frame in (the frame's own time kept), so every frame of the index is
    // still the frame the player shows. A stream that does not say how it is scanned has only the
    // frames flagged as fields woven.
    if (info.interlaced)
        filters << QStringLiteral("bwdif=mode=send_frame:parity=auto:deint=all");
    else if (!info.scan_known)
        filters << QStringLiteral("bwdif=mode=send_frame:parity=auto:deint=interlaced");
    if (is_hdr_transfer(info.color_transfer)) {
        // The colours the stream names where zscale takes them, else those of HDR video.
        const QString primaries = known_or(info.color_primaries,
                                           {QStringLiteral("bt2020"),
                                            QStringLiteral("bt709"),
                                            QStringLiteral("smpte432"),
                                            QStringLiteral("smpte170m")},
                                           "bt2020");
        const QString matrix = known_or(info.color_matrix,
                                        {QStringLiteral("bt2020nc"),
                                         QStringLiteral("bt709"),
                                         QStringLiteral("smpte170m"),
                                         QStringLiteral("bt470bg")},
                                        "bt2020nc");
        const QString range
            = info.color_range == QLatin1String("pc") ? QStringLiteral("pc") : QStringLiteral("tv");
        if (info.coded_width > TONE_MAP_MAX_WIDTH || info.coded_height > TONE_MAP_MAX_HEIGHT)
            filters << QStringLiteral(
                           "scale=w=%1:h=%2:force_original_aspect_ratio=decrease:flags=bilinear")
                           .arg(TONE_MAP_MAX_WIDTH)
                           .arg(TONE_MAP_MAX_HEIGHT);
        // Light made linear with SDR white at 100 nits and the colours brought into BT.709 in one
        // pass, the highlights rolled off (mobius keeps the levels below them as they are), then
        // given BT.709's transfer as 8-bit RGB, which the renderer takes as it is (coding it
        // back into YUV cost a pass of its own and changed nothing on screen).
        filters << QStringLiteral(
                       "setparams=color_primaries=%1:color_trc=%2:colorspace=%3:range=%4")
                       .arg(primaries, info.color_transfer, matrix, range)
                << QStringLiteral("zscale=t=linear:npl=100:p=bt709")
                << QStringLiteral("format=gbrpf32le")
                << QStringLiteral("tonemap=tonemap=mobius:desat=0")
                << QStringLiteral("zscale=t=bt709:p=bt709") << QStringLiteral("format=gbrp");
    }
    if (filters.isEmpty())
        return {};
    return QStringLiteral("lavfi=[%1]").arg(filters.join(QLatin1Char(',')));
}
