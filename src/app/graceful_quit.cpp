#include "app/graceful_quit.h"

#include "core/log.h"
#include "window/export_controller.h"
#include "window/video_cut_app.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX

constexpr int QUIT_SIGNALS[] = {SIGTERM, SIGINT};

// The handler's only way out: it writes the signal's number here and the GUI thread reads it.
int quit_pipe[2] = {-1, -1};
volatile std::sig_atomic_t quit_requested = 0;
struct sigaction previous_actions[std::size(QUIT_SIGNALS)];

void on_quit_signal(int signal_number)
{
    if (quit_requested) {
        // Asked before and not ended yet (a long synchronous job, or a stuck shutdown): this
        // time the signal's own action ends the program.
        std::signal(signal_number, SIG_DFL);
        std::raise(signal_number);
        return;
    }
    quit_requested = 1;
    const int saved_errno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    // Nothing can be done about a full pipe here; a quit is already on its way then.
    if (::write(quit_pipe[1], &byte, 1) < 0) {
    }
    errno = saved_errno;
}

// Returns the pipe's read end, or -1 when the handlers cannot be installed.
int install_quit_handlers()
{
    if (quit_pipe[0] >= 0 || ::pipe(quit_pipe) != 0)
        return -1;
    for (int fd : quit_pipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    quit_requested = 0;
    struct sigaction action = {};
    action.sa_handler = on_quit_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal_number : QUIT_SIGNALS)
        sigaddset(&action.sa_mask, signal_number);
    for (size_t i = 0; i < std::size(QUIT_SIGNALS); ++i)
        sigaction(QUIT_SIGNALS[i], &action, &previous_actions[i]);
    return quit_pipe[0];
}

void remove_quit_handlers()
{
    for (size_t i = 0; i < std::size(QUIT_SIGNALS); ++i)
        sigaction(QUIT_SIGNALS[i], &previous_actions[i], nullptr);
    for (int &fd : quit_pipe) {
        ::close(fd);
        fd = -1;
    }
}

// The names of the signals waiting in the pipe.
QString read_quit_signals(int fd)
{
    QStringList names;
    unsigned char bytes[16];
    ssize_t n;
    while ((n = ::read(fd, bytes, sizeof bytes)) > 0 || (n < 0 && errno == EINTR)) {
        for (ssize_t i = 0; i < n; ++i)
            names << (bytes[i] == SIGTERM ? QStringLiteral("SIGTERM") : QStringLiteral("SIGINT"));
    }
    return names.join(QStringLiteral(", "));
}

#else

int install_quit_handlers()
{
    return -1;
}

void remove_quit_handlers() {}

QString read_quit_signals(int)
{
    return {};
}

#endif

} // namespace

GracefulQuit::GracefulQuit(QObject *parent)
    : QObject(parent)
{
    const int fd = install_quit_handlers();
    if (fd < 0)
        return;
    notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &GracefulQuit::on_signal);
}

GracefulQuit::~GracefulQuit()
{
    if (!active())
        return;
    delete notifier;
    notifier = nullptr;
    remove_quit_handlers();
}

bool GracefulQuit::active() const
{
    return notifier != nullptr;
}

void GracefulQuit::on_signal()
{
    applog::info(QStringLiteral("Quit requested (%1); closing the windows")
                     .arg(read_quit_signals(int(notifier->socket()))));
    // A running export is cancelled first, as the user would; the windows close once it has
    // ended (the main window refuses to close while it runs).
    bool waiting = false;
    const QPointer<GracefulQuit> self(this);
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        auto *window = qobject_cast<VideoCutApp *>(widget);
        if (window && window->exporter()->stop_export_then([self] {
                if (self)
                    self->close_windows();
            }))
            waiting = true;
    }
    if (waiting) {
        applog::info(QStringLiteral("Cancelling the running export before closing"));
        return;
    }
    close_windows();
}

void GracefulQuit::close_windows()
{
    // The main window saves its settings as it closes; Qt ends the event loop after the last
    // window has closed.
    QApplication::closeAllWindows();
}
