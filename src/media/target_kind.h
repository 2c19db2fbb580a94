#pragma once
// Whether an export may write to a path: a regular file (which it replaces) or a new name. A
// folder, a pipe, a device or a socket is refused before anything is written.
#include <QString>

// Empty when the target is a regular file (also through a symbolic link) or does not exist yet;
// otherwise the Korean message that says what it is and what to do.
QString target_kind_problem(const QString &target);
