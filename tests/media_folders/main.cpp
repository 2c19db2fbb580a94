// Calls into libmpv's client and render headers and FFmpeg's libraries, so that a build with the
// folders' headers and import libraries links and runs. Prints both versions.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswscale/swscale.h>
}
#include <mpv/client.h>
#include <mpv/render.h>

#include <cstdio>

int main()
{
    const unsigned long mpv = mpv_client_api_version();
    const unsigned format = avformat_version();
    std::printf("libmpv client API %lu.%lu, libavformat %u.%u, libavcodec %u, libswscale %u; %s\n",
                mpv >> 16,
                mpv & 0xffff,
                format >> 16,
                (format >> 8) & 0xff,
                avcodec_version() >> 16,
                swscale_version() >> 16,
                MPV_RENDER_API_TYPE_SW);
    return mpv >= MPV_MAKE_VERSION(2, 0) ? 0 : 1;
}
