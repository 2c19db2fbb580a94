#include "media/av_handles.h"

extern "C" {
#include <libavutil/error.h>
}

QString av_error_text(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, buffer, sizeof buffer) < 0)
        return QStringLiteral("error %1").arg(code);
    return QString::fromUtf8(buffer);
}
