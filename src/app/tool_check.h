#pragma once
// Whether the FFmpeg programs actually run: a file that exists may still lack its libraries.
#include <QList>
#include <QString>
#include <QStringList>

struct ToolCheck
{
    QString program;   // the executable asked, or the tool's bare name when none was found
    bool runs = false; // answered "-version" with exit status 0 in time
    QString detail;    // runs: the first line it printed; else the English reason
};

// Starts every program with "-version" at once and waits (in an event loop of its own) for each
// at most timeout_ms; ToolCheckRun does the same alongside the program's event loop. An empty
// program counts as not found.
QList<ToolCheck> check_tools_run(const QStringList &programs, int timeout_ms);

// ffmpeg and ffprobe as the program will use them; empty for one that is not found.
QStringList ffmpeg_tool_programs();
// In the checks of ffmpeg_tool_programs(): names a tool that was not found by its bare name, with
// where it was looked for.
void name_missing_ffmpeg_tools(QList<ToolCheck> &checks);

// The Korean message for the user about the checks that failed; empty when all of them run.
QString tool_failure_message(const QList<ToolCheck> &checks);

// Writes one record per check (INFO when it runs, ERROR when not) and returns
// tool_failure_message(checks).
QString log_tool_checks(const QList<ToolCheck> &checks);
