/*
 * Prepares a test process before its QApplication exists, by choosing the platform, then a private
 * home, then WebEngine's set-up, and builds the active main window that keyboard tests need.
 */
#include "test_main.h"

#include "app/startup.h"

#include "window/video_cut_app.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void use_scratch_home(const char *argv0)
{
    const QString root = QDir::cleanPath(QStringLiteral(TALONTRIM_TEST_HOME_ROOT));
    const QString home = QDir::cleanPath(qEnvironmentVariable("HOME"));
    // The added slash makes this match whole folder names: with root /b/homes, a HOME of
    // /b/homes/crop is kept, while /b/homes-old/crop is replaced.
    if (home.startsWith(root + QLatin1Char('/')))
        return;
    // Two suites run by hand share a home if their programs have the same base name.
    const QString name = argv0 && *argv0 ? QFileInfo(QFile::decodeName(argv0)).completeBaseName()
                                         : QStringLiteral("by-hand");
    const QString scratch = root + QLatin1Char('/') + name;
    QDir().mkpath(scratch);
    const auto set = [](const char *variable, const QString &value) {
        qputenv(variable, QFile::encodeName(value));
    };
    set("HOME", scratch);
    set("XDG_CONFIG_HOME", scratch + QStringLiteral("/.config"));
    set("XDG_STATE_HOME", scratch + QStringLiteral("/.local/state"));
    set("XDG_CACHE_HOME", scratch + QStringLiteral("/.cache"));
    set("XDG_DATA_HOME", scratch + QStringLiteral("/.local/share"));
}

} // namespace

void prepare_test_process(const char *argv0)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    use_scratch_home(argv0);
    prepare_web_engine();
}

std::unique_ptr<VideoCutApp> make_active_window(int timeout_ms)
{
    auto window = std::make_unique<VideoCutApp>();
    window->show();
    QApplication::setActiveWindow(window.get());
    window->activateWindow();
    // The early return also destroys the window, which the unique_ptr still owns.
    if (!QTest::qWaitForWindowActive(window.get(), timeout_ms))
        return nullptr;
    return window;
}
