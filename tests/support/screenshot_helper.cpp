// Shows the main window in a prepared state on a real X display and saves a picture of the screen;
// scripts/screenshot.sh runs it under a virtual X server.
//
//   screenshot_helper [--scene NAME] OUTPUT.png
//
// Scenes: "main" (a generated video loaded, markers set, part of the picture selected),
// "empty" (the window as it starts), "settings" (the settings dialog over the loaded window),
// "load_failure" (a text file named .mp4 dropped after a video), "export_notice" (the notice
// after an export), "settings_clash" (two actions on one key in the settings dialog).
// A new scene is one more entry in scenes() below.
#include "app/dark_palette.h"
#include "app/qt_translation.h"
#include "app/startup.h"
#include "core/log.h"
#include "test_videos.h"
#include "widgets/crop_overlay.h"
#include "widgets/video_surface.h"
#include "window/crop_controls.h"
#include "window/export_controller.h"
#include "window/export_notice.h"
#include "window/load_session.h"
#include "window/video_cut_app.h"
#include "window_helpers.h"

#include "media/mpv_audio_output.h"
#include "media/playhead.h"
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <functional>

using window_helpers::controls_of;

namespace {

struct Scene
{
    bool with_video = true;
    // Runs once the window is ready; may open a modal dialog (the picture is taken meanwhile).
    std::function<void(VideoCutApp &)> action;
    // How long after the action the picture is taken.
    int grab_after_ms = 1500;
    // When set, the picture is taken once this holds (the action must not open a modal loop).
    std::function<bool(VideoCutApp &)> ready;
};

QMap<QString, Scene> scenes()
{
    return {
        {QStringLiteral("main"), {true, {}, 1500, {}}},
        {QStringLiteral("empty"), {false, {}, 1500, {}}},
        {QStringLiteral("settings"),
         {true, [](VideoCutApp &window) { window.open_settings(); }, 1500, {}}},
        {QStringLiteral("export_error"),
         {true,
          [](VideoCutApp &window) {
              // A target folder that cannot be written: the export fails with its message box.
              window.exporter()->ask_export_path = [] {
                  return QStringLiteral("/proc/talontrim-screenshot/clip.mp4");
              };
              window.save_cut();
          },
          1500,
          {}}},
        {QStringLiteral("export_progress"),
         {true,
          [](VideoCutApp &window) {
              window.exporter()->ask_export_path = [] {
                  return QDir::temp().filePath(QStringLiteral("talontrim-screenshot.mp4"));
              };
              window.save_cut();
          },
          150,
          {}}},
        {QStringLiteral("load_failure"),
         {true,
          [](VideoCutApp &window) {
              const QString path = QDir::temp().filePath(QStringLiteral("vacation.mp4"));
              QFile file(path);
              if (file.open(QIODevice::WriteOnly))
                  file.write("these are my notes, not a video\n");
              file.close();
              window.load_video(path);
          },
          300,
          [](VideoCutApp &window) {
              return window.loadFailureBox && window.loadFailureBox->isVisible();
          }}},
        {QStringLiteral("export_notice"),
         {true,
          [](VideoCutApp &window) {
              const QString target
                  = QDir::temp().filePath(QStringLiteral("screenshot_1280x720_cut.mp4"));
              QFile::remove(target);
              window.exporter()->ask_export_path = [target] {
                  return target;
              };
              window.save_cut();
          },
          300,
          [](VideoCutApp &window) {
              return window.exporter()->notice()->isVisible();
          }}},
        {QStringLiteral("settings_clash"),
         {true,
          [](VideoCutApp &window) {
              // As if the file had been edited by hand: two actions on one key.
              window.shortcuts[QStringLiteral("mark_start")] = QStringLiteral("2");
              window.open_settings();
          },
          1500,
          {}}},
    };
}

// The crop presets: the menu open over a 9:16 crop, and a 4:5 crop at full height whose label
// sits over the picture.
QMap<QString, Scene> crop_scenes()
{
    return {
        {QStringLiteral("crop_presets"),
         {true,
          [](VideoCutApp &window) {
              window.crop_controls()->apply_preset(QStringLiteral("9:16"));
              window_helpers::control<QComboBox>(window, "cropPresetBox")->showPopup();
          },
          1500,
          {}}},
        {QStringLiteral("crop_label"),
         {true,
          [](VideoCutApp &window) {
              window.crop_controls()->apply_preset(QStringLiteral("4:5"));
              window.crop_controls()->reset();
          },
          1500,
          {}}},
    };
}

// Runs the event loop until `done` holds or `timeout_ms` has passed.
bool wait_until(const std::function<bool()> &done, int timeout_ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void pause_for(int ms)
{
    QElapsedTimer timer;
    timer.start();
    wait_until([&] { return timer.elapsed() >= ms; }, ms + 1000);
}

QString demo_video()
{
    // Another video can be shown instead, e.g. a 4K one.
    const QString chosen = qEnvironmentVariable("TALONTRIM_SCREENSHOT_VIDEO");
    if (!chosen.isEmpty())
        return chosen;
    test_videos::Spec spec;
    spec.name = QStringLiteral("screenshot_1280x720.mp4");
    spec.width = 1280;
    spec.height = 720;
    spec.seconds = 8.0;
    return test_videos::make(spec);
}

// Shows a frame from the middle of the video with a marked span and a part of the picture selected.
bool prepare_video(VideoCutApp &window)
{
    const QString path = demo_video();
    if (path.isEmpty()) {
        std::fprintf(stderr, "screenshot_helper: the demo video could not be made\n");
        return false;
    }
    window.load_video(path);
    if (!wait_until([&] { return window.duration > 0; }, 20000)) {
        std::fprintf(stderr, "screenshot_helper: the player did not report a duration\n");
        return false;
    }
    // The frame index is read and the first frame is on screen.
    wait_until(
        [&] {
            return !window.load_session()->media_info().frame_times_us.isEmpty()
                   && !window.playhead->is_busy()
                   && !controls_of(window).videoItem->frame().isNull();
        },
        10000);
    // Waits until the picture shown is the one at the new position, not just the position.
    const auto seek_and_wait = [&](qint64 ms) {
        window.seek_to(ms);
        const quint64 painted = controls_of(window).videoItem->painted_frames;
        wait_until(
            [&] {
                return !window.playhead->is_busy()
                       && controls_of(window).videoItem->painted_frames > painted;
            },
            5000);
    };
    seek_and_wait(1500);
    window.set_start_marker();
    seek_and_wait(6000);
    window.set_end_marker();
    seek_and_wait(3200);
    controls_of(window).cropOverlay->set_rect(QRectF(0.2, 0.12, 0.56, 0.72));
    pause_for(800);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    prepare_web_engine();
    QApplication app(argc, argv);
    apply_dark_palette(app);
    install_qt_korean_translation(app);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("scene"),
                      QStringLiteral("What to show."),
                      QStringLiteral("name"),
                      QStringLiteral("main")});
    parser.addPositionalArgument(QStringLiteral("output"), QStringLiteral("PNG file to write."));
    parser.process(app);
    QMap<QString, Scene> known = scenes();
    known.insert(crop_scenes());
    const QString scene_name = parser.value(QStringLiteral("scene"));
    if (parser.positionalArguments().size() != 1 || !known.contains(scene_name)) {
        std::fprintf(stderr,
                     "usage: screenshot_helper [--scene %s] OUTPUT.png\n",
                     qPrintable(QStringList(known.keys()).join(QLatin1Char('|'))));
        return 2;
    }
    const QString output = parser.positionalArguments().first();
    const Scene scene = known.value(scene_name);

    QString reason;
    if (!applog::open(QString::fromLatin1(applog::LOG_FILE), true, &reason)) {
        std::fprintf(stderr, "screenshot_helper: no log: %s\n", qPrintable(reason));
        return 1;
    }

    VideoCutApp window;
    QScreen *screen = QGuiApplication::primaryScreen();
    window.setGeometry(screen->geometry());
    window.show();
    if (!wait_until([&] { return window.isVisible(); }, 10000))
        return 1;
    // Let the header's web view and the layout settle.
    pause_for(1500);
    if (scene.with_video && !prepare_video(window))
        return 1;

    int status = 1;
    bool grabbed = false;
    const auto grab = [&] {
        grabbed = true;
        const QPixmap picture = screen->grabWindow(0);
        status = picture.save(output) ? 0 : 1;
        if (status != 0)
            std::fprintf(stderr, "screenshot_helper: could not write %s\n", qPrintable(output));
        // Closes a dialog that a scene may have opened, then the window.
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
        window.close();
        QCoreApplication::exit(status);
    };
    if (scene.action && scene.ready) {
        scene.action(window);
        if (!wait_until([&] { return scene.ready(window); }, 90000)) {
            std::fprintf(stderr, "screenshot_helper: the scene never became ready\n");
            return 1;
        }
        pause_for(scene.grab_after_ms);
        QTimer::singleShot(0, &window, grab);
        app.exec();
    } else if (scene.action) {
        QTimer::singleShot(scene.grab_after_ms, &window, grab);
        scene.action(window);
        if (!grabbed)
            app.exec();
    } else {
        grab();
    }
    return status;
}
