#pragma once
// Snaps the marked span to the source's frame times so the clip starts on the frame shown at the
// start marker and ends on the last frame before the end marker.
#include <QByteArray>
#include <QList>
#include <QtGlobal>

// Where FFmpeg is to seek and how much it is to keep, in microseconds from the start of the file.
struct FrameSpan
{
    qint64 seek_us = 0;
    qint64 duration_us = 0;
    bool operator==(const FrameSpan &other) const
    {
        return seek_us == other.seek_us && duration_us == other.duration_us;
    }
};

// Frame start times, in whole microseconds from the start of the file (rounded down), in display
// order, read from ffprobe's compact listing of "packet|pts=", "stream|time_base=" and
// "format|start_time=" lines. Packets without a time are skipped.
QList<qint64> parse_frame_times(const QByteArray &ffprobe_compact_output);

// The span for markers start_ms..end_ms (player positions, whole milliseconds): it begins at the
// last frame that starts at or before start_ms, the frame the player shows there, and ends before
// the first frame that starts at or after end_ms (or at end_ms when no frame follows it).
// frame_times_us must be sorted; an end with no listed frame before it stays as marked.
FrameSpan snap_span(const QList<qint64> &frame_times_us, qint64 start_ms, qint64 end_ms);

// ffprobe's -read_intervals text covering both markers, a second either side. ffprobe reads the
// file's own time stamps, so the markers are moved by the time stamp of the first frame.
QByteArray frame_time_intervals(qint64 start_ms, qint64 end_ms, qint64 first_frame_ms = 0);
