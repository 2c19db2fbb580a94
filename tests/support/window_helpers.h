#pragma once
// What the window tests do to a main window: load a video and wait for it, set up an export,
// close the message boxes that come up, and drag files onto it.
#include "program_version.h"
#include "widgets/crop_overlay.h"
#include "widgets/modern_slider.h"
#include "widgets/video_container.h"
#include "widgets/video_surface.h"
#include "window/export_controller.h"
#include "window/video_cut_app.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QMessageBox>
#include <QMimeData>
#include <QPoint>
#include <QPushButton>
#include <QSlider>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <functional>

namespace window_helpers {

// Calls `then` once, with the program's main window, as soon as it is shown (polled on the event
// loop of the application object that exists when this is called).
inline void when_main_window_shown(std::function<void(VideoCutApp *)> then)
{
    auto *timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, then] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<VideoCutApp *>(widget);
            if (!window || !window->isVisible())
                continue;
            timer->stop();
            then(window);
            return;
        }
    });
    timer->start(20);
}

// The window's title as the program's version (from the build) makes it, with what follows it.
inline QString title_text(const QString &rest = QString())
{
    return QStringLiteral("TALONTRIM v") + QLatin1String(PROGRAM_VERSION) + rest;
}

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

// The push button of that object name whose screen-reader name is accessible_name: the way to
// tell apart the buttons that share a look (the marker, step and action buttons).
inline QPushButton *
button_named(const QWidget &window, const char *object_name, const QString &accessible_name)
{
    const auto buttons = window.findChildren<QPushButton *>(QString::fromLatin1(object_name));
    for (QPushButton *button : buttons) {
        if (button->accessibleName() == accessible_name)
            return button;
    }
    return nullptr;
}

// The main window's controls, found as a user finds them: by their names and what they are,
// not through the window's members.
struct WindowControls
{
    QLabel *title_label = nullptr;
    VideoContainer *videoContainer = nullptr;
    VideoSurface *videoItem = nullptr;
    CropOverlay *cropOverlay = nullptr;
    QFrame *timelineFrame = nullptr;
    QLabel *frame_label = nullptr;
    ModernSlider *positionSlider = nullptr;
    QLabel *start_label = nullptr;
    QLabel *current_time_label = nullptr;
    QLabel *end_label = nullptr;
    QPushButton *setStartBtn = nullptr;
    QPushButton *prevFrameBtn = nullptr;
    QPushButton *playBtn = nullptr;
    QPushButton *nextFrameBtn = nullptr;
    QPushButton *setEndBtn = nullptr;
    QPushButton *playRangeBtn = nullptr;
    QPushButton *volumeBtn = nullptr;
    QSlider *volumeSlider = nullptr;
    QPushButton *settingsBtn = nullptr;
    QPushButton *openBtn = nullptr;
    QPushButton *saveBtn = nullptr;
};

inline WindowControls controls_of(const QWidget &window)
{
    WindowControls found;
    found.title_label = control<QLabel>(window, "titleLabel");
    found.videoContainer = window.findChild<VideoContainer *>();
    found.videoItem = window.findChild<VideoSurface *>();
    found.cropOverlay = window.findChild<CropOverlay *>();
    found.timelineFrame = control<QFrame>(window, "TimelineContainer");
    found.frame_label = control<QLabel>(window, "frameLabel");
    found.positionSlider = window.findChild<ModernSlider *>();
    found.start_label = control<QLabel>(window, "startLabel");
    found.current_time_label = control<QLabel>(window, "currentTimeLabel");
    found.end_label = control<QLabel>(window, "endLabel");
    found.setStartBtn = button_named(window, "markerBtn", QStringLiteral("시작점 설정"));
    found.prevFrameBtn = button_named(window, "stepBtn", QStringLiteral("이전 프레임"));
    found.playBtn = control<QPushButton>(window, "playBtn");
    found.nextFrameBtn = button_named(window, "stepBtn", QStringLiteral("다음 프레임"));
    found.setEndBtn = button_named(window, "markerBtn", QStringLiteral("종료점 설정"));
    found.playRangeBtn = button_named(window, "markerBtn", QStringLiteral("선택 영역 재생"));
    found.volumeBtn = control<QPushButton>(window, "volumeBtn");
    found.volumeSlider = control<QSlider>(window, "volumeSlider");
    found.settingsBtn = control<QPushButton>(window, "settingsBtn");
    found.openBtn = button_named(window, "actionBtn", QStringLiteral("영상 열기"));
    found.saveBtn = button_named(window, "actionBtn", QStringLiteral("비디오 내보내기"));
    return found;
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
