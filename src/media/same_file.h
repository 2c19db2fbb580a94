#pragma once
// Whether two paths name the same file: the export refuses a target that would replace its
// source.
#include <QString>

// True when both paths lead to one file: the same path after resolving symbolic links, or the
// same file on disk (device and inode; on Windows volume and file index), which also covers a
// hard link. A target that does not exist yet is never the source.
bool is_same_file(const QString &first, const QString &second);

// The user's message for a target that is the source.
QString same_file_message();
