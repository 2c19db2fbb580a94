#pragma once
// Why a file could not be shown, told in plain Korean: what the file system and the file's first
// bytes say, combined with the reason the reader or the player gave.
#include <QByteArray>
#include <QString>

enum class LoadFailureKind {
    Missing,      // no such file
    NotAFile,     // a folder or a device
    NoPermission, // there, but not readable by this user
    Empty,        // a file of zero bytes
    AudioOnly,    // sound but no picture
    Damaged,      // starts like a video container but cannot be read to the end
    NotAVideo,    // anything else: text, pictures, unknown formats
};

// What the file system says about a path, gathered once so the rule below stays pure.
struct LoadFileFacts
{
    bool exists = false;
    bool is_file = false;
    bool readable = false;
    qint64 size = 0;
    QByteArray head; // the first bytes of the file (up to 512)
};

LoadFileFacts read_load_file_facts(const QString &path);

// True when the bytes start like one of the containers the program opens (MP4/MOV, Matroska and
// WebM, AVI, FLV, ASF/WMV, MPEG program and transport streams, Ogg).
bool looks_like_video_container(const QByteArray &head);

// The file system decides first (missing, folder, unreadable, empty); then a reason that names a
// missing video stream ("no video stream" from the player watch, "동영상 스트림이 없는" from the
// reader); then the first bytes: a known container that still fails is damaged.
LoadFailureKind classify_load_failure(const LoadFileFacts &facts, const QString &reason);

// One plain sentence on the cause and what to do.
QString load_failure_sentence(LoadFailureKind kind);

struct LoadFailureMessage
{
    QString title;       // the message box title
    QString text;        // names the file
    QString informative; // the cause, in plain words
    QString details;     // full path and the technical reason, for the curious
};

LoadFailureMessage
load_failure_message(const QString &path, LoadFailureKind kind, const QString &reason);
