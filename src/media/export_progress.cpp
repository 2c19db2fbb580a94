/*
 * Output chunks are gathered in a buffer, cut into whole lines, and turned into a percentage, a
 * frame count and a furthest time, none of which goes back.
 */
#include "media/export_progress.h"

#include <algorithm>

bool ExportProgress::feed(const QByteArray &chunk)
{
    const int before_percent = current_percent;
    const bool before_end = saw_end;
    pending += chunk;
    int newline = -1;
    // An unfinished last line stays in pending until a later chunk brings its newline.
    while ((newline = pending.indexOf('\n')) >= 0) {
        take_line(pending.left(newline).trimmed());
        pending.remove(0, newline + 1);
    }
    return current_percent != before_percent || saw_end != before_end;
}

void ExportProgress::take_line(const QByteArray &line)
{
    const int equals = line.indexOf('=');
    if (equals <= 0)
        return;
    const QByteArray key = line.left(equals);
    const QByteArray value = line.mid(equals + 1);
    bool ok = false;
    if (key == "out_time_us") {
        const qint64 us = value.toLongLong(&ok);
        if (!ok)
            return; // "N/A" before the first frame
        written_us = std::max(written_us, us);
        // Without a length there is nothing to measure against, so the percentage waits for the
        // end line.
        if (total <= 0)
            return;
        const qint64 clamped = std::clamp<qint64>(us, 0, total);
        const int percent = int(clamped * 100 / total);
        // Time alone stops at 99: with a total of 4000000, a report of 4000000 gives 99 until the
        // end line sets 100.
        current_percent = std::max(current_percent, std::min(percent, saw_end ? 100 : 99));
    } else if (key == "frame") {
        const qint64 frames = value.toLongLong(&ok);
        if (ok)
            frame_count = std::max(frame_count, frames);
    } else if (key == "progress" && value == "end") {
        saw_end = true;
        current_percent = 100;
    }
}
