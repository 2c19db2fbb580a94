#include "media/av_log_bridge.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <vector>

namespace {

// A line in the making on one thread: FFmpeg prints a line in pieces, the last one ending in a
// line end.
struct PendingLine
{
    QByteArray text;
    int level = INT_MAX; // the most severe level among the pieces so far
    int print_prefix = 1;
};

thread_local PendingLine pending;

std::atomic<bool> ending{false};

void write_line(const QByteArray &text, int level)
{
    const QString message = QString::fromUtf8(text).trimmed();
    if (!message.isEmpty())
        applog::write(av_log_record_level(level), message);
}

// The name of the library object a message is about ("mp4", "h264", "AVHWDeviceContext").
const char *class_name(void *context)
{
    const AVClass *const owner = context ? *static_cast<const AVClass *const *>(context) : nullptr;
    return owner && owner->class_name ? owner->class_name : "";
}

void bridge(void *context, int level, const char *format, va_list arguments)
{
    // Without the colour bits.
    level = av_log_bridge_level(class_name(context), level & 0xff, ending.load());
    if (level > av_log_bridge_threshold())
        return;
    PendingLine &line = pending;
    char buffer[1024];
    va_list copy;
    va_copy(copy, arguments);
    int prefix_before = line.print_prefix;
    const int needed = av_log_format_line2(
        context, level, format, arguments, buffer, int(sizeof buffer), &line.print_prefix);
    if (needed >= int(sizeof buffer)) {
        // Longer than the buffer: formatted again, from the same prefix state, in full.
        std::vector<char> longer(size_t(needed) + 1);
        av_log_format_line2(
            context, level, format, copy, longer.data(), needed + 1, &prefix_before);
        line.text.append(longer.data(), needed);
    } else if (needed > 0) {
        line.text.append(buffer, needed);
    }
    va_end(copy);
    if (line.text.isEmpty())
        return;
    // The lower the number, the more severe.
    line.level = std::min(line.level, level);
    if (!line.text.endsWith('\n') && !line.text.endsWith('\r'))
        return;
    write_line(line.text, line.level);
    line.text.clear();
    line.level = INT_MAX;
}

} // namespace

LogLevel av_log_record_level(int av_level)
{
    if (av_level <= AV_LOG_FATAL)
        return LogLevel::Critical;
    if (av_level <= AV_LOG_ERROR)
        return LogLevel::Error;
    if (av_level <= AV_LOG_WARNING)
        return LogLevel::Warning;
    if (av_level <= AV_LOG_INFO)
        return LogLevel::Info;
    return LogLevel::Debug;
}

int av_log_bridge_level(const char *class_name, int av_level, bool program_ending)
{
    if (program_ending && av_level <= AV_LOG_ERROR && av_level > AV_LOG_FATAL)
        return AV_LOG_WARNING;
    // A hardware device that cannot be opened (no driver, no such chip) is what the player's
    // look for a hardware decoder finds on most machines; it then decodes in software.
    if (av_level <= AV_LOG_ERROR && av_level > AV_LOG_FATAL
        && std::strcmp(class_name, "AVHWDeviceContext") == 0)
        return AV_LOG_WARNING;
    return av_level;
}

int av_log_bridge_threshold()
{
    return AV_LOG_INFO;
}

void install_av_log_bridge()
{
    av_log_set_callback(bridge);
}

void av_log_bridge_program_ending()
{
    ending = true;
}
