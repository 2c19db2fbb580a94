/*
 * Turns a YCbCr video frame into an upright RGB picture of a requested size, on the CPU. The frame
 * is mapped, and each output axis gets a table of source positions that already contains scaling,
 * viewport, rotation and mirroring. A small reader per pixel format hides the plane layout, and
 * one shared loop combines tables, reader and colour matrix. Large pictures are split into bands
 * for a private thread pool, and the call returns only when every band is done. A null image means
 * that the frame could not be converted.
 */
#include "view/frame_scaler.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QVideoFrameFormat>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Fixed-point (16 fractional bits) YCbCr to RGB coefficients.
struct YuvMatrix
{
    // A plain 8-bit level, unlike the gains below, which are scaled by 65536.
    int y_offset;
    int y_gain;
    int v_to_r;
    int u_to_g;
    int v_to_g;
    int u_to_b;
};

// Derives the gains from the red and blue luma weights of the colour space. For BT.601 in limited
// range y_gain is 255/219 * 65536 = 76309 and v_to_r is 255/224 * 1.402 * 65536 = 104597.
YuvMatrix matrix_for(const QVideoFrameFormat &format)
{
    const bool full = format.colorRange() == QVideoFrameFormat::ColorRange_Full;
    const auto fixed = [](double value) {
        // The conversion to int cuts towards zero, so half a unit is added away from zero to round
        // to the nearest value.
        return int(value * 65536.0 + (value < 0 ? -0.5 : 0.5));
    };
    // Scaled for limited range (Y 16..235, C 16..240) unless the stream says full range.
    const double y_gain = full ? 1.0 : 255.0 / 219.0;
    const double c_gain = full ? 1.0 : 255.0 / 224.0;
    // BT.601 weights, kept for every colour space the switch does not change.
    double kr = 0.299;
    double kb = 0.114;
    switch (format.colorSpace()) {
    case QVideoFrameFormat::ColorSpace_BT709:
        kr = 0.2126;
        kb = 0.0722;
        break;
    case QVideoFrameFormat::ColorSpace_BT2020:
        kr = 0.2627;
        kb = 0.0593;
        break;
    case QVideoFrameFormat::ColorSpace_Undefined:
        // Unmarked streams: HD and larger are BT.709 in practice, smaller ones BT.601.
        if (format.frameHeight() >= 720) {
            kr = 0.2126;
            kb = 0.0722;
        }
        break;
    default:
        break;
    }
    // The three weights add up to 1; for BT.601 green gets 0.587.
    const double kg = 1.0 - kr - kb;
    YuvMatrix m;
    m.y_offset = full ? 0 : 16;
    m.y_gain = fixed(y_gain);
    m.v_to_r = fixed(c_gain * 2.0 * (1.0 - kr));
    m.u_to_g = fixed(-c_gain * 2.0 * (1.0 - kb) * kb / kg);
    m.v_to_g = fixed(-c_gain * 2.0 * (1.0 - kr) * kr / kg);
    m.u_to_b = fixed(c_gain * 2.0 * (1.0 - kb));
    return m;
}

inline int clamp8(int value)
{
    return value < 0 ? 0 : (value > 255 ? 255 : value);
}

inline QRgb yuv_to_rgb(const YuvMatrix &m, int y, int u, int v)
{
    // The added 1 << 15 is one half in fixed point, so the shifts below round. With limited range
    // BT.601 and neutral chroma, luma 235 gives (219 * 76309 + 32768) >> 16 = 255 and luma 16
    // gives 0.
    const int luma = (y - m.y_offset) * m.y_gain + (1 << 15);
    const int cu = u - 128;
    const int cv = v - 128;
    const int r = (luma + m.v_to_r * cv) >> 16;
    const int g = (luma + m.u_to_g * cu + m.v_to_g * cv) >> 16;
    const int b = (luma + m.u_to_b * cu) >> 16;
    // Valid YCbCr triples can lie outside the RGB cube, so each channel is clamped before packing;
    // otherwise its bits would spill into the neighbours.
    return 0xff000000u | (uint32_t(clamp8(r)) << 16) | (uint32_t(clamp8(g)) << 8)
           | uint32_t(clamp8(b));
}

// Plane readers, all giving 8-bit samples. x and y are in pixels of the plane they read.
struct Planar8 // I420, YV12, 4:2:2 planar
{
    const uchar *y, *u, *v;
    // Strides are in bytes. chroma_shift_y is 1 where chroma has half the rows (4:2:0) and 0 where
    // it has all of them (4:2:2); its columns are halved in both.
    int ys, us, vs, chroma_shift_y;
    int luma(int px, int py) const { return y[py * ys + px]; }
    void chroma(int px, int py, int &cu, int &cv) const
    {
        const int cx = px >> 1;
        const int cy = py >> chroma_shift_y;
        cu = u[cy * us + cx];
        cv = v[cy * vs + cx];
    }
};

struct SemiPlanar8 // NV12, NV21
{
    const uchar *y, *uv;
    // u_at and v_at are the byte offsets of U and V within a pair: 0 and 1 for NV12, 1 and 0 for
    // NV21.
    int ys, uvs, u_at, v_at;
    int luma(int px, int py) const { return y[py * ys + px]; }
    void chroma(int px, int py, int &cu, int &cv) const
    {
        // A pair takes two bytes and serves two columns, so the even column number is also its
        // byte offset: columns 4 and 5 both read the pair at byte 4.
        const uchar *pair = uv + (py >> 1) * uvs + (px & ~1);
        cu = pair[u_at];
        cv = pair[v_at];
    }
};

struct SemiPlanar16 // P010, P016: the value in the high bits of little-endian words
{
    const uchar *y, *uv;
    int ys, uvs;
    // The second byte of a little-endian word is its high byte. A 10-bit 940 is stored as 0xEB00
    // and reads as 0xEB = 235.
    int luma(int px, int py) const { return y[py * ys + px * 2 + 1]; }
    void chroma(int px, int py, int &cu, int &cv) const
    {
        // Each chroma pair is two words, four bytes; bytes 1 and 3 are the high bytes of U and V.
        const uchar *pair = uv + (py >> 1) * uvs + (px >> 1) * 4;
        cu = pair[1];
        cv = pair[3];
    }
};

struct Planar10 // 4:2:0 planar, 10-bit values in the low bits of little-endian words
{
    const uchar *y, *u, *v;
    int ys, us, vs;
    // Dropping the two lowest bits takes 10 bits to 8: 940 becomes 235. Callers cap the result at
    // 255 in case bits above the tenth are set.
    static int word(const uchar *p) { return (p[0] | (p[1] << 8)) >> 2; }
    int luma(int px, int py) const { return std::min(255, word(y + py * ys + px * 2)); }
    void chroma(int px, int py, int &cu, int &cv) const
    {
        const int offset_u = (py >> 1) * us + (px >> 1) * 2;
        const int offset_v = (py >> 1) * vs + (px >> 1) * 2;
        cu = std::min(255, word(u + offset_u));
        cv = std::min(255, word(v + offset_v));
    }
};

// For every output position along one axis: the two source positions whose luma is averaged (a
// 2 x 2 sample grid per output pixel keeps downscaled detail from flickering) and the one whose
// chroma is taken.
struct AxisSamples
{
    // Each list has one entry per output position, holding a coordinate in the whole stored plane,
    // viewport origin included.
    std::vector<int> first, second, centre;
};

AxisSamples axis_samples(int out_length, int source_origin, int source_length, bool reversed)
{
    AxisSamples s;
    s.first.resize(size_t(out_length));
    s.second.resize(size_t(out_length));
    s.centre.resize(size_t(out_length));
    // Shrinking 1920 to 640 gives a step of 3, so output 0 averages sources 0 and 2 and takes
    // chroma at 1. When enlarging, the step is below 1 and both luma positions may be the same
    // pixel.
    const double step = double(source_length) / double(out_length);
    const auto at = [&](double position) {
        int index = int(position);
        index = std::clamp(index, 0, source_length - 1);
        // Mirrors within the viewport before the origin is added, so a reversed walk stays inside
        // the same source range.
        if (reversed)
            index = source_length - 1 - index;
        return source_origin + index;
    };
    for (int i = 0; i < out_length; ++i) {
        s.first[size_t(i)] = at((i + 0.25) * step);
        s.second[size_t(i)] = at((i + 0.75) * step);
        s.centre[size_t(i)] = at((i + 0.5) * step);
    }
    return s;
}

// Fills rows [begin, end) of `out`. Columns of the output walk along `columns`, rows along
// `rows`; `Transposed` means columns walk the source's y axis (a quarter turn). The reader and
// the matrix are copies: held by reference, each pixel's store could alias their fields and force
// them to be read again.
template<bool Transposed, typename Reader>
void fill_rows(QImage &out,
               const Reader reader,
               const YuvMatrix m,
               const AxisSamples &columns,
               const AxisSamples &rows,
               int begin,
               int end)
{
    const int width = out.width();
    const int *const first = columns.first.data();
    const int *const second = columns.second.data();
    const int *const centre = columns.centre.data();
    for (int oy = begin; oy < end; ++oy) {
        // Bands call this from several threads at once, each for its own rows. The image must not
        // be shared meanwhile: scanLine would then detach and copy the pixels.
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(oy));
        const int r0 = rows.first[size_t(oy)];
        const int r1 = rows.second[size_t(oy)];
        const int rc = rows.centre[size_t(oy)];
        for (int ox = 0; ox < width; ++ox) {
            const int c0 = first[ox];
            const int c1 = second[ox];
            const int cc = centre[ox];
            int luma;
            int u;
            int v;
            // In a quarter turn the row tables hold source x and the column tables source y, so
            // the reader's arguments swap. The choice is made at compile time and costs nothing
            // per pixel.
            if constexpr (Transposed) {
                luma = (reader.luma(r0, c0) + reader.luma(r1, c0) + reader.luma(r0, c1)
                        + reader.luma(r1, c1) + 2)
                       >> 2;
                reader.chroma(rc, cc, u, v);
            } else {
                // Adding 2 before the shift rounds the average: 10, 10, 11 and 11 give 44 >> 2 =
                // 11.
                luma = (reader.luma(c0, r0) + reader.luma(c1, r0) + reader.luma(c0, r1)
                        + reader.luma(c1, r1) + 2)
                       >> 2;
                reader.chroma(cc, rc, u, v);
            }
            line[ox] = yuv_to_rgb(m, luma, u, v);
        }
    }
}

// A few threads of its own, so a large picture is not sampled by the GUI thread alone.
QThreadPool &scaler_pool()
{
    static QThreadPool pool;
    // A static initialiser runs once even if threads race here, so the pool is sized before its
    // first use.
    static const bool sized = [] {
        // One thread is left for the caller, which fills a band too: 8 ideal threads give 3
        // workers, and a single one still gives 1.
        pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 3));
        pool.setExpiryTimeout(5000);
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

// Fills `out` in horizontal bands: the last on the calling thread, the others in the pool.
template<typename Reader>
void fill(QImage &out,
          const Reader &reader,
          const YuvMatrix &m,
          const AxisSamples &columns,
          const AxisSamples &rows,
          bool transposed)
{
    const auto run = [&](int begin, int end) {
        if (transposed)
            fill_rows<true>(out, reader, m, columns, rows, begin, end);
        else
            fill_rows<false>(out, reader, m, columns, rows, begin, end);
    };
    const int height = out.height();
    // Below about a quarter million pixels, handing out bands costs more than it saves.
    const qint64 pixels = qint64(out.width()) * height;
    // One band per worker plus one for the caller, but none under 64 rows. A 1280 x 720 picture
    // with 3 workers gets 4 bands of 180 rows.
    const int bands = pixels < 250000
                          ? 1
                          : std::min(scaler_pool().maxThreadCount() + 1, std::max(1, height / 64));
    if (bands <= 1) {
        run(0, height);
        return;
    }
    QSemaphore finished;
    for (int band = 0; band < bands - 1; ++band) {
        // A band ends at exactly the value where the next begins, so rounding leaves no gap or
        // overlap: 722 rows in 4 bands split at 180, 361 and 541.
        const int begin = height * band / bands;
        const int end = height * (band + 1) / bands;
        scaler_pool().start([&run, &finished, begin, end] {
            run(begin, end);
            finished.release();
        });
    }
    run(height * (bands - 1) / bands, height);
    // The jobs hold references to run, finished and the caller's tables, so this wait must come
    // before the return.
    finished.acquire(bands - 1);
}

// A mapped frame, unmapped when it goes.
class MappedFrame
{
public:
    // Keeps its own QVideoFrame handle, so the buffer stays alive while it is mapped.
    explicit MappedFrame(const QVideoFrame &frame)
        : frame_(frame)
    {
        mapped_ = frame_.map(QVideoFrame::ReadOnly);
    }
    ~MappedFrame()
    {
        // Only a successful map may be balanced by an unmap.
        if (mapped_)
            frame_.unmap();
    }
    // A copy would unmap the same mapping a second time.
    MappedFrame(const MappedFrame &) = delete;
    MappedFrame &operator=(const MappedFrame &) = delete;

    bool ok() const { return mapped_; }
    // The pointer is valid only while this object lives.
    const uchar *bits(int plane) const { return frame_.bits(plane); }
    int stride(int plane) const { return frame_.bytesPerLine(plane); }

private:
    QVideoFrame frame_;
    bool mapped_ = false;
};

bool quarter_turn(const QVideoFrame &frame)
{
    const auto angle = frame.rotationAngle();
    return angle == QVideoFrame::Rotation90 || angle == QVideoFrame::Rotation270;
}

QRect source_viewport(const QVideoFrame &frame)
{
    const QRect whole(QPoint(0, 0), frame.size());
    const QRect viewport = frame.surfaceFormat().viewport();
    // The intersection keeps every sample position inside the stored planes, even if the viewport
    // reaches beyond the frame.
    return viewport.isValid() ? viewport.intersected(whole) : whole;
}

} // namespace

bool frame_scaler_supports(QVideoFrameFormat::PixelFormat format)
{
    // Keep this list in step with the switch in scale_video_frame: a format listed only here gets
    // a null image, and one handled only there is turned away at the start.
    switch (format) {
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YV12:
    case QVideoFrameFormat::Format_YUV422P:
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21:
    case QVideoFrameFormat::Format_P010:
    case QVideoFrameFormat::Format_P016:
    case QVideoFrameFormat::Format_YUV420P10:
        return true;
    default:
        return false;
    }
}

QSize upright_frame_size(const QVideoFrame &frame)
{
    const QSize size = source_viewport(frame).size();
    // A stored 1920 x 1080 frame with a 90 degree rotation is reported as 1080 x 1920.
    return quarter_turn(frame) ? size.transposed() : size;
}

QImage scale_video_frame(const QVideoFrame &frame, QSize out_size)
{
    if (!frame.isValid() || out_size.isEmpty() || !frame_scaler_supports(frame.pixelFormat()))
        return {};
    const QRect source = source_viewport(frame);
    if (source.isEmpty())
        return {};
    // Must outlive the fill calls below, whose readers point straight into the mapped planes.
    MappedFrame mapped(frame);
    if (!mapped.ok())
        return {};

    // Which source axis each output axis walks, and in which direction, for a clockwise turn of
    // the stored picture (then a mirror, for front cameras).
    const auto angle = frame.rotationAngle();
    const bool transposed = quarter_turn(frame);
    // For a clockwise 90 degree turn the stored bottom left corner becomes the top left one, so
    // output columns walk source y backwards while rows walk source x forwards. For 270 degrees it
    // is the other way round.
    bool columns_reversed = angle == QVideoFrame::Rotation180 || angle == QVideoFrame::Rotation90;
    const bool rows_reversed
        = angle == QVideoFrame::Rotation180 || angle == QVideoFrame::Rotation270;
    // The mirror comes after the turn, so it flips the output's columns, whichever source axis
    // they walk.
    if (frame.mirrored())
        columns_reversed = !columns_reversed;
    const AxisSamples columns
        = transposed ? axis_samples(out_size.width(), source.y(), source.height(), columns_reversed)
                     : axis_samples(out_size.width(), source.x(), source.width(), columns_reversed);
    const AxisSamples rows
        = transposed ? axis_samples(out_size.height(), source.x(), source.width(), rows_reversed)
                     : axis_samples(out_size.height(), source.y(), source.height(), rows_reversed);

    QImage out(out_size, QImage::Format_RGB32);
    // QImage is null when its memory cannot be allocated.
    if (out.isNull())
        return {};
    const YuvMatrix m = matrix_for(frame.surfaceFormat());
    switch (frame.pixelFormat()) {
    case QVideoFrameFormat::Format_YUV420P:
    case QVideoFrameFormat::Format_YUV422P: {
        const int shift = frame.pixelFormat() == QVideoFrameFormat::Format_YUV422P ? 0 : 1;
        const Planar8 reader{mapped.bits(0),
                             mapped.bits(1),
                             mapped.bits(2),
                             mapped.stride(0),
                             mapped.stride(1),
                             mapped.stride(2),
                             shift};
        fill(out, reader, m, columns, rows, transposed);
        break;
    }
    case QVideoFrameFormat::Format_YV12: {
        // YV12 stores V before U, so planes 1 and 2 and their strides trade places.
        const Planar8 reader{mapped.bits(0),
                             mapped.bits(2),
                             mapped.bits(1),
                             mapped.stride(0),
                             mapped.stride(2),
                             mapped.stride(1),
                             1};
        fill(out, reader, m, columns, rows, transposed);
        break;
    }
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_NV21: {
        const bool nv21 = frame.pixelFormat() == QVideoFrameFormat::Format_NV21;
        const SemiPlanar8 reader{mapped.bits(0),
                                 mapped.bits(1),
                                 mapped.stride(0),
                                 mapped.stride(1),
                                 nv21 ? 1 : 0,
                                 nv21 ? 0 : 1};
        fill(out, reader, m, columns, rows, transposed);
        break;
    }
    case QVideoFrameFormat::Format_P010:
    case QVideoFrameFormat::Format_P016: {
        // One reader serves both formats, because it takes only the high byte and the lower bits
        // do not matter.
        const SemiPlanar16 reader{
            mapped.bits(0), mapped.bits(1), mapped.stride(0), mapped.stride(1)};
        fill(out, reader, m, columns, rows, transposed);
        break;
    }
    case QVideoFrameFormat::Format_YUV420P10: {
        const Planar10 reader{mapped.bits(0),
                              mapped.bits(1),
                              mapped.bits(2),
                              mapped.stride(0),
                              mapped.stride(1),
                              mapped.stride(2)};
        fill(out, reader, m, columns, rows, transposed);
        break;
    }
    default:
        return {};
    }
    return out;
}
