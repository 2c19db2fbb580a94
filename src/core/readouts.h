#pragma once
// Pure texts of the timeline panel: clock times, the cut length and the frame numbers.
#include "core/media_info.h"

#include <QString>
#include <QtGlobal>
#include <utility>

namespace readouts {

// The readouts count frames at this rate only while nothing is known of the video's own frames.
constexpr int FRAMES_PER_SECOND = 30;

// "mm:ss", or "hh:mm:ss" from one hour on; the hours may have more than two digits.
QString format_time(qint64 ms);

// Number of the frame shown at position current (the first frame is 1).
qint64 frame_number(qint64 current);
// Number of frames in a media of the given length.
qint64 frame_count(qint64 total);

// Cut length end - start in seconds with exactly one decimal ("1.2", "-1.5").
QString cut_length_text(qint64 start, qint64 end);

// "00:05 / 01:30 (커팅: 90.5초)"
QString time_readout_text(qint64 current, qint64 total, qint64 start, qint64 end);
// "151 / 2715 Frames", counted at the fixed rate.
QString frame_readout_text(qint64 current, qint64 total);
// The same text counted in the video's own frames: the number of the frame the player shows at
// position current (from 1, never past the total) and the stream's frame count. Falls back to
// the video's rate when its frame times are not read yet, and to the fixed rate when nothing is
// known.
QString frame_readout_text(const MediaInfo &info, qint64 current, qint64 total);
// The number of the frame shown at current and the total, as in the text above.
std::pair<qint64, qint64> frame_readout(const MediaInfo &info, qint64 current, qint64 total);

// Marker labels: "시작: 00:00" and "종료: 00:00".
QString start_label_text(qint64 start);
QString end_label_text(qint64 end);

} // namespace readouts
