#pragma once
// The in-process parts of the fast export with FFmpeg's libraries: what the source's streams are,
// and the join of the re-encoded ends with the source's copied packets into one MP4.
#include "media/fast_cut_plan.h"

#include <QList>
#include <QString>
#include <atomic>
#include <functional>

// Reads the source's video stream and the sound track counted `audio_track` among its sound
// streams (-1: none). Never throws: a failure is in the result's error.
FastCutSource read_fast_cut_source(const QString &path, int audio_track);

struct FastJoinRequest
{
    QString source;
    QString output;     // the MP4 written (the export's temporary file)
    QString head_path;  // the re-encoded frames before the copied ones; empty when there are none
    QString tail_path;  // the re-encoded frames after them
    QString sound_path; // the span's sound re-encoded; empty: the source's AAC packets copied
    FastCutPlan plan;
    FastCutSource streams;
    QList<qint64> head_times_us; // the source times of the head's and the tail's frames
    QList<qint64> tail_times_us;
    QList<qint64> middle_times_us; // the copied frames' source times
    int audio_track = -1;          // counted among the source's sound streams; -1 without sound
    int rotation = 0;              // kept as the source states it (the display matrix is copied)
};

struct FastJoinResult
{
    QString error; // English, for the log; empty on success
};

// Writes the clip: the head's packets, the source's packets from the first copied key frame to
// the last one (exclusive), the tail's packets, each frame at its source time less the clip's
// start; the sample entry holds the parameter sets of all three; the sound copied (or taken from
// sound_path) over the span within one AAC frame; the source's rotation and pixel aspect kept;
// the index at the front. `progress` gets 0..1 over the copied packets.
FastJoinResult join_fast_cut(const FastJoinRequest &request,
                             const std::atomic<bool> *cancelled,
                             const std::function<void(double)> &progress);
