#pragma once
// The one set of owners for the FFmpeg library objects the program uses, the library's error
// texts, and the few calls whose form changed between FFmpeg releases: each object gets its owner
// the moment it exists, so no error path leaks or frees twice.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QString>
#include <memory>

// A file opened for reading (avformat_open_input).
struct FormatCloser
{
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

// A file being written (avformat_alloc_output_context2), with its output opened or not.
struct OutputCloser
{
    void operator()(AVFormatContext *context) const
    {
        if (context->pb)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;

struct CodecFreer
{
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;

struct CodecParametersFreer
{
    void operator()(AVCodecParameters *parameters) const { avcodec_parameters_free(&parameters); }
};
using CodecParametersPtr = std::unique_ptr<AVCodecParameters, CodecParametersFreer>;

struct FrameFreer
{
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

struct PacketFreer
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;

struct ScaleFreer
{
    void operator()(SwsContext *context) const { sws_freeContext(context); }
};
using ScalePtr = std::unique_ptr<SwsContext, ScaleFreer>;

// The library's own text for an error code (av_strerror).
QString av_error_text(int code);

// Opens a local file for reading as a plain file ("file:" and its absolute path: a name is never
// read as a protocol or an option), with `interrupt` asked between the library's reads. Null when
// it cannot be opened; then *code holds the library's error code.
FormatPtr open_input_file(const QString &path, const AVIOInterruptCB &interrupt, int *code);

// Whether a decoded frame is a key frame.
bool is_key_frame(const AVFrame *frame);

// The stream's display matrix (nine 32-bit numbers), or null when it states none.
const int32_t *display_matrix_of(const AVStream *stream);
// Gives `to` the display matrix of `from` (when it has one and `to` has none yet); false when
// there was one but it could not be copied.
bool copy_display_matrix(const AVStream *from, AVStream *to);
