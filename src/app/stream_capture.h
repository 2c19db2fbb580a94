#pragma once
// Redirects the process's standard output and error into the log, at the descriptor level.
//
// The descriptors themselves are replaced by pipes, so text from this program, from libraries
// that write to the descriptors directly and from child processes that inherited them is caught
// alike. A reader thread per stream cuts the text into lines and hands each line to a
// LoggerWriter (INFO for standard output, ERROR for standard error), which drops blank lines.
// A line on standard error that is a known report with a level of its own (stream_line_level.h)
// is written at that level.
#include <QString>
#include <memory>

class StreamCapture final
{
public:
    StreamCapture();
    ~StreamCapture();
    StreamCapture(const StreamCapture &) = delete;
    StreamCapture &operator=(const StreamCapture &) = delete;

    // Redirects both streams and turns the log's console output off (standard error now feeds
    // the log). Returns false with a reason, leaving the streams as they were, when the pipes
    // cannot be set up.
    bool start(QString *error = nullptr);
    // Puts the original streams back and logs whatever was still waiting in the pipes. It does
    // not wait for child processes that still hold the pipes: what they write later is lost.
    void stop();
    bool active() const;

private:
    struct Stream;
    std::unique_ptr<Stream> out;
    std::unique_ptr<Stream> err;
};
