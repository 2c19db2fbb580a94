#pragma once
// Turns SIGTERM and SIGINT into closing every window, so the run ends as if the user had closed
// the main window: a running export is cancelled first (its partial file removed), then the
// settings are saved and the exit status is the event loop's 0.
#include <QObject>

class QSocketNotifier;

class GracefulQuit final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GracefulQuit)

public:
    // Installs the signal handlers, which last as long as this object; only one object at a time
    // holds them. Where the system has no such signals, nothing is installed.
    explicit GracefulQuit(QObject *parent = nullptr);
    ~GracefulQuit() override;

    // Whether the handlers are in place.
    bool active() const;

private:
    void on_signal();
    void close_windows();

    QSocketNotifier *notifier = nullptr;
};
