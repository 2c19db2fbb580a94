#pragma once
// What the window tests do to a main window: load a video and wait for it, set up an export,
// close the message boxes that come up, and drag files onto it.
#include "window/export_controller.h"
#include "window/video_cut_app.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QList>
#include <QMessageBox>
#include <QMimeData>
#include <QPoint>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <functional>

namespace window_helpers {

// Runs `act` on the first modal widget of type T that comes up, from inside its event loop. The
// watch ends with `context` where one is given.
template<typename T> void when_modal(std::function<void(T *)> act, QObject *context = nullptr)
{
    auto *poll = new QTimer(context);
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, context ? context : poll, [poll, act] {
        if (auto *widget = qobject_cast<T *>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            act(widget);
        }
    });
    poll->start();
}

// The window's control of that object name, found as a user finds it: by what it is, not by
// the window's members. Null when there is none.
template<typename T> T *control(const QWidget &window, const char *object_name)
{
    return window.findChild<T *>(QString::fromLatin1(object_name));
}

// Shows the window, loads the video and waits until its length is known.
inline bool load_shown(VideoCutApp &window, const QString &path)
{
    window.show();
    window.load_video(path);
    return QTest::qWaitFor([&] { return window.duration > 0; }, 30000);
}

// Sets the markers and has the save dialog answer `target`; save_cut() then exports there.
inline void
prepare_export(VideoCutApp &window, qint64 start_ms, qint64 end_ms, const QString &target)
{
    window.start_time = start_ms;
    window.end_time = end_ms;
    window.exporter()->ask_export_path = [target] {
        return target;
    };
}

// Sets the markers and has the save dialog count in `asked` how often it comes up and answer
// nothing, as when the user cancels it.
inline void
prepare_cancelled_export(VideoCutApp &window, qint64 start_ms, qint64 end_ms, int &asked)
{
    asked = 0;
    window.start_time = start_ms;
    window.end_time = end_ms;
    window.exporter()->ask_export_path = [&asked] {
        ++asked;
        return QString();
    };
}

// Closes every message box that comes up and remembers what it said.
class BoxCloser final : public QObject
{
public:
    BoxCloser()
        : QObject(nullptr)
    {
        timer.setInterval(50);
        QObject::connect(&timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            titles << box->windowTitle();
            texts << box->text();
            box->done(QMessageBox::Ok);
        });
        timer.start();
    }
    QStringList titles;
    QStringList texts;

private:
    QTimer timer;
};

// A drag and, when it is accepted, its drop, sent through the window's own routing, which picks
// the widget under the point as a real drag does.
inline bool drag_and_drop(QWidget &window, const QPoint &at, const QList<QUrl> &urls)
{
    QMimeData data;
    data.setUrls(urls);
    QWindow *handle = window.windowHandle();
    QDragEnterEvent enter(
        at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &enter);
    if (!enter.isAccepted()) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(handle, &leave);
        return false;
    }
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &drop);
    return true;
}

} // namespace window_helpers
