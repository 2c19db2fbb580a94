#pragma once
// Keeps a window from closing while an export runs, says why, and offers to cancel the export
// and close once it has stopped.
#include <QObject>
#include <QPointer>
#include <functional>

class QMessageBox;
class QWidget;

class ExportCloseGuard final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExportCloseGuard)

public:
    // Watches window's close requests; refuses them while busy() is true and offers cancel().
    ExportCloseGuard(QWidget *window, std::function<bool()> busy, std::function<void()> cancel);

    // The export has ended: the question is moot, and a close the user asked for happens now.
    void export_ended();

    // The question shown for a refused close, while it is open.
    QPointer<QMessageBox> question;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ask();

    QWidget *window;
    std::function<bool()> is_busy;
    std::function<void()> cancel_export;
    bool close_when_done = false;
};
