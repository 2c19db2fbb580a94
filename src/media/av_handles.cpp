/*
 * Wraps the FFmpeg calls whose form depends on the library version or whose ownership needs care:
 * opening an input, error texts, key frame tests and display matrices. The two macros pick the
 * form at compile time, so callers see one interface. display_matrix_data is the single place that
 * finds a matrix, and both display_matrix_of and copy_display_matrix build on it.
 */
#include "media/av_handles.h"

#include "media/ffmpeg_tools.h"

extern "C" {
#include <libavutil/error.h>
}

#include <QFile>
#include <algorithm>

// FFmpeg 6.1 keeps a stream's side data in its codec parameters and marks a key frame among the
// frame's flags; 7 drops the older forms. Each form is used where the library offers it.
#define TALONTRIM_CODED_SIDE_DATA (LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 29, 100))
#define TALONTRIM_FRAME_KEY_FLAG (LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100))

namespace {

constexpr size_t DISPLAY_MATRIX_BYTES = 9 * sizeof(int32_t);

// The pointer returned belongs to the stream and must not be freed or used after it. Without a
// matrix *size may stay untouched, so callers start it at 0 and test the pointer first.
const uint8_t *display_matrix_data(const AVStream *stream, size_t *size)
{
#if TALONTRIM_CODED_SIDE_DATA
    const AVPacketSideData *entry = av_packet_side_data_get(stream->codecpar->coded_side_data,
                                                            stream->codecpar->nb_coded_side_data,
                                                            AV_PKT_DATA_DISPLAYMATRIX);
    if (!entry)
        return nullptr;
    *size = entry->size;
    return entry->data;
#else
    return av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, size);
#endif
}

} // namespace

QString av_error_text(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    // A negative result means FFmpeg has no description for the code, so the number is shown
    // instead.
    if (av_strerror(code, buffer, sizeof buffer) < 0)
        return QStringLiteral("error %1").arg(code);
    return QString::fromUtf8(buffer);
}

FormatPtr open_input_file(const QString &path, const AVIOInterruptCB &interrupt, int *code)
{
    AVFormatContext *raw = avformat_alloc_context();
    if (!raw) {
        *code = AVERROR(ENOMEM);
        return nullptr;
    }
    // Set before the open, because opening can itself block and has to be interruptible.
    raw->interrupt_callback = interrupt;
    // Kept in a named variable so that the bytes behind constData() outlive the open call.
    const QByteArray url = QFile::encodeName(ffmpeg_file_argument(path));
    *code = avformat_open_input(&raw, url.constData(), nullptr, nullptr);
    if (*code < 0)
        return nullptr; // avformat_open_input frees the context on failure
    return FormatPtr(raw);
}

bool is_key_frame(const AVFrame *frame)
{
#if TALONTRIM_FRAME_KEY_FLAG
    return (frame->flags & AV_FRAME_FLAG_KEY) != 0;
#else
    return frame->key_frame != 0;
#endif
}

const int32_t *display_matrix_of(const AVStream *stream)
{
    size_t size = 0;
    const uint8_t *data = display_matrix_data(stream, &size);
    // A matrix is nine 32-bit values, 36 bytes; a shorter entry is refused because readers of the
    // result index all nine.
    if (!data || size < DISPLAY_MATRIX_BYTES)
        return nullptr;
    return reinterpret_cast<const int32_t *>(data);
}

bool copy_display_matrix(const AVStream *from, AVStream *to)
{
    size_t size = 0;
    const uint8_t *matrix = display_matrix_data(from, &size);
    // A matrix already on the target is kept, so calling this after copying the codec parameters
    // adds no second one.
    if (!matrix || display_matrix_of(to))
        return true; // nothing to copy, or the codec parameters' copy brought it along
#if TALONTRIM_CODED_SIDE_DATA
    AVPacketSideData *entry = av_packet_side_data_new(&to->codecpar->coded_side_data,
                                                      &to->codecpar->nb_coded_side_data,
                                                      AV_PKT_DATA_DISPLAYMATRIX,
                                                      size,
                                                      0);
    uint8_t *copy = entry ? entry->data : nullptr;
#else
    uint8_t *copy = av_stream_new_side_data(to, AV_PKT_DATA_DISPLAYMATRIX, size);
#endif
    // Only a failed allocation gives false. On success the new entry belongs to the target stream,
    // which frees it.
    if (!copy)
        return false;
    std::copy(matrix, matrix + size, copy);
    return true;
}
