#include "app/stream_capture.h"

#include "app/stream_line_level.h"
#include "core/line_splitter.h"
#include "core/log.h"
#include "core/logger_writer.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <thread>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace {

QString system_error(int code)
{
    return qt_error_string(code);
}

// Each line at the stream's level, unless it is a known report that says its own.
void log_lines(const LoggerWriter &writer, const QStringList &lines)
{
    for (const QString &line : lines) {
        const std::optional<LogLevel> own = stream_line_level(line);
        if (own && writer.level == LogLevel::Error)
            LoggerWriter(*own).write(line);
        else
            writer.write(line);
    }
}

#ifdef Q_OS_WIN
struct PipeReader;
#endif

} // namespace

// One redirected descriptor with the thread that reads its pipe.
struct StreamCapture::Stream
{
    Stream(std::FILE *file, LogLevel level)
        : file(file)
        , writer(level)
    {}
    ~Stream() { stop(); }

    bool start(QString *error);
    void stop();
#ifndef Q_OS_WIN
    void read_loop();
#endif

    std::FILE *file;
    LoggerWriter writer;
    int target = -1; // the descriptor that was redirected (normally 1 or 2)
    int saved = -1;  // a copy of the original descriptor, put back by stop()
#ifdef Q_OS_WIN
    std::shared_ptr<PipeReader> pipe_reader;
#else
    int read_end = -1;      // the pipe's read end, owned by the thread
    int wake[2] = {-1, -1}; // tells the thread to read what is left and end
#endif
    std::thread reader;
};

#ifdef Q_OS_WIN

namespace {

// What the reader thread needs, shared with it, so that a thread still waiting on a child's
// output can be let go when the capture ends.
struct PipeReader
{
    PipeReader(int read_end, LogLevel level)
        : read_end(read_end)
        , writer(level)
    {}
    int read_end;
    LoggerWriter writer;
    std::atomic<bool> done{false};
};

void read_pipe(const std::shared_ptr<PipeReader> &state)
{
    LineSplitter splitter;
    char buffer[8192];
    for (;;) {
        const int n = _read(state->read_end, buffer, sizeof buffer);
        if (n <= 0)
            break;
        log_lines(state->writer, splitter.feed(QByteArray(buffer, n)));
    }
    log_lines(state->writer, {splitter.finish()});
    _close(state->read_end);
    state->done = true;
}

// The standard handle that belongs to the stream. Told by the stream, not by its descriptor:
// a program without a console may have had any free descriptor attached to it.
DWORD std_handle_id(std::FILE *file)
{
    return file == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
}

} // namespace

bool StreamCapture::Stream::start(QString *error)
{
    std::fflush(file);
    target = _fileno(file);
    if (target < 0) {
        // A program without a console has no descriptor behind the stream yet.
        std::FILE *reopened = nullptr;
        if (freopen_s(&reopened, "NUL", "w", file) != 0) {
            if (error)
                *error = QStringLiteral("cannot attach a descriptor to a standard stream");
            return false;
        }
        target = _fileno(file);
    }
    int ends[2];
    if (_pipe(ends, 65536, _O_BINARY | _O_NOINHERIT) != 0) {
        if (error)
            *error = QStringLiteral("cannot create a pipe: ") + system_error(errno);
        return false;
    }
    saved = _dup(target);
    if (saved < 0 || _dup2(ends[1], target) != 0) {
        if (error)
            *error = QStringLiteral("cannot redirect a standard stream: ") + system_error(errno);
        if (saved >= 0)
            _close(saved);
        _close(ends[0]);
        _close(ends[1]);
        saved = -1;
        return false;
    }
    _close(ends[1]);
    // Child processes and native code take the standard handles, not the C descriptors.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(target));
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SetStdHandle(std_handle_id(file), handle);
    pipe_reader = std::make_shared<PipeReader>(ends[0], writer.level);
    reader = std::thread([state = pipe_reader] { read_pipe(state); });
    return true;
}

void StreamCapture::Stream::stop()
{
    if (saved < 0)
        return;
    std::fflush(file);
    _dup2(saved, target);
    SetStdHandle(std_handle_id(file), reinterpret_cast<HANDLE>(_get_osfhandle(target)));
    _close(saved);
    saved = -1;
    // The thread ends at the pipe's end of file, once no child holds the write end any more;
    // a child that keeps it open longer is not waited for.
    for (int i = 0; i < 100 && !pipe_reader->done; ++i)
        Sleep(10);
    if (pipe_reader->done)
        reader.join();
    else
        reader.detach();
    pipe_reader.reset();
}

#else

bool StreamCapture::Stream::start(QString *error)
{
    std::fflush(file);
    target = fileno(file);
    int ends[2];
    if (::pipe(ends) != 0) {
        if (error)
            *error = QStringLiteral("cannot create a pipe: ") + system_error(errno);
        return false;
    }
    if (::pipe(wake) != 0) {
        if (error)
            *error = QStringLiteral("cannot create a pipe: ") + system_error(errno);
        ::close(ends[0]);
        ::close(ends[1]);
        wake[0] = wake[1] = -1;
        return false;
    }
    for (int fd : {ends[0], ends[1], wake[0], wake[1]})
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    // The saved original must not leak into child processes either.
    saved = ::fcntl(target, F_DUPFD_CLOEXEC, 0);
    if (saved < 0 || ::dup2(ends[1], target) < 0) {
        if (error)
            *error = QStringLiteral("cannot redirect a standard stream: ") + system_error(errno);
        for (int fd : {saved, ends[0], ends[1], wake[0], wake[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
        saved = -1;
        wake[0] = wake[1] = -1;
        return false;
    }
    // dup2 leaves the target inheritable, so child processes write into the pipe too.
    ::close(ends[1]);
    read_end = ends[0];
    reader = std::thread([this] { read_loop(); });
    return true;
}

void StreamCapture::Stream::read_loop()
{
    LineSplitter splitter;
    char buffer[8192];
    bool draining = false;
    for (;;) {
        if (!draining) {
            pollfd fds[2] = {{read_end, POLLIN, 0}, {wake[0], POLLIN, 0}};
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0 && errno == EINTR)
                continue;
            // Should poll itself fail, a plain blocking read keeps the pipe served: a pipe
            // without a reader would end the program at its next write.
            if (ready > 0 && fds[1].revents != 0) {
                // Asked to end: read what is there now without waiting for more.
                draining = true;
                ::fcntl(read_end, F_SETFL, ::fcntl(read_end, F_GETFL) | O_NONBLOCK);
            } else if (ready > 0 && fds[0].revents == 0) {
                continue;
            }
        }
        const ssize_t n = ::read(read_end, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        log_lines(writer, splitter.feed(QByteArray(buffer, int(n))));
    }
    log_lines(writer, {splitter.finish()});
    ::close(read_end);
    read_end = -1;
}

void StreamCapture::Stream::stop()
{
    if (saved < 0)
        return;
    std::fflush(file);
    ::dup2(saved, target);
    ::close(saved);
    saved = -1;
    const char byte = 0;
    while (::write(wake[1], &byte, 1) < 0 && errno == EINTR) {
    }
    if (reader.joinable())
        reader.join();
    ::close(wake[0]);
    ::close(wake[1]);
    wake[0] = wake[1] = -1;
}

#endif

StreamCapture::StreamCapture() = default;

StreamCapture::~StreamCapture()
{
    stop();
}

bool StreamCapture::start(QString *error)
{
    if (active())
        return true;
    // Standard error now feeds the log; echoing records there would loop them back.
    applog::set_console_output(false);
#ifdef Q_OS_WIN
    // Without a console no standard stream has a descriptor; standard input takes descriptor 0
    // first, so that the two output streams get 1 and 2 as everywhere else. Should that fail,
    // the streams still find their own standard handles.
    if (_fileno(stdin) < 0) {
        std::FILE *reopened = nullptr;
        static_cast<void>(freopen_s(&reopened, "NUL", "r", stdin));
    }
#endif
    auto new_out = std::make_unique<Stream>(stdout, LogLevel::Info);
    auto new_err = std::make_unique<Stream>(stderr, LogLevel::Error);
    if (!new_out->start(error))
        return false;
    if (!new_err->start(error))
        return false; // new_out's destructor puts standard output back
        // A pipe makes stdout fully buffered; line buffering keeps each printed line a prompt
        // record (the Windows C library has no line buffering, so there it is unbuffered).
#ifdef Q_OS_WIN
    std::setvbuf(stdout, nullptr, _IONBF, 0);
#else
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
#endif
    out = std::move(new_out);
    err = std::move(new_err);
    return true;
}

void StreamCapture::stop()
{
    out.reset();
    err.reset();
}

bool StreamCapture::active() const
{
    return out != nullptr;
}
