#pragma once
// Owners for the FFmpeg library objects the reader uses: each object gets its owner the moment it
// exists, so no error path leaks or frees twice.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QString>
#include <memory>

struct FormatCloser
{
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

struct PacketFreer
{
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;

// The library's own text for an error code (av_strerror).
QString av_error_text(int code);
