#include "app/startup.h"

#include "app/dark_palette.h"
#include "app/graceful_quit.h"
#include "app/log.h"
#include "app/qt_translation.h"
#include "build_config.h"
#include "media/ffmpeg_tools.h"
#include "shell/video_cut_app.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif
#ifdef Q_OS_MACOS
#include <mach-o/dyld.h>
#endif

namespace {

// The name of the desktop entry in packaging/, without ".desktop".
constexpr char DESKTOP_FILE_NAME[] = "io.github.talontrim.talontrim";

// The path the system records for this process's executable; empty when there is none.
QString own_executable()
{
#if defined(Q_OS_WIN)
    wchar_t buffer[32768];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, DWORD(sizeof buffer / sizeof buffer[0]));
    if (n == 0 || n >= sizeof buffer / sizeof buffer[0])
        return {};
    return QString::fromWCharArray(buffer, int(n));
#elif defined(Q_OS_MACOS)
    char buffer[4096];
    uint32_t size = sizeof buffer;
    if (_NSGetExecutablePath(buffer, &size) != 0)
        return {};
    return QFile::decodeName(buffer);
#elif defined(Q_OS_LINUX)
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
#else
    return {};
#endif
}

} // namespace

QString packaged_ffmpeg_path(const QString &configured, const QString &program_dir)
{
    if (!configured.isEmpty()) {
        if (QDir::isAbsolutePath(configured) || program_dir.isEmpty())
            return QDir::cleanPath(configured);
        return QDir::cleanPath(QDir(program_dir).filePath(configured));
    }
    if (program_dir.isEmpty())
        return {};
    return QDir::cleanPath(
        QDir(program_dir).filePath(executable_file_name(QStringLiteral("ffmpeg"))));
}

QString program_dir(const char *argv0)
{
    QString executable = own_executable();
    if (executable.isEmpty() && argv0 && *argv0) {
        const QString named = QFile::decodeName(argv0);
        // A bare name was found on the PATH; anything with a folder is relative to the start
        // folder.
        executable = named.contains(QLatin1Char('/')) || named.contains(QDir::separator())
                         ? named
                         : QStandardPaths::findExecutable(named);
    }
    if (executable.isEmpty())
        return {};
    const QFileInfo info(executable);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absolutePath() : QFileInfo(canonical).absolutePath();
}

StartupOptions build_startup_options(const char *argv0)
{
    StartupOptions options;
    options.packaged = build_config::PACKAGED;
    options.log_file = QString::fromLatin1(applog::LOG_FILE);
    if (options.packaged)
        options.ffmpeg_path = packaged_ffmpeg_path(QString::fromUtf8(build_config::FFMPEG_PATH),
                                                   program_dir(argv0));
    return options;
}

void prepare_web_engine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#ifdef Q_OS_UNIX
    // Chromium refuses to start as root with its sandbox on; ordinary users keep the sandbox.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
}

int run_application(int argc, char **argv)
{
    prepare_web_engine();
    // The arguments are Qt's alone; the program reads none, so a file named there is not opened.
    QApplication app(argc, argv);
    // The id of the desktop entry, so desktops match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DESKTOP_FILE_NAME));
    apply_dark_palette(app);
    // Qt's own dialog texts in the program's language.
    install_qt_korean_translation(app);
    VideoCutApp window;
    window.show();
    const GracefulQuit graceful_quit;
    return app.exec();
}

int run_talontrim(int argc, char **argv)
{
    const StartupOptions options = build_startup_options(argc > 0 ? argv[0] : nullptr);
    StartupSession session;
    QString reason;
    if (!session.begin(options, &reason)) {
        // In packaged mode standard error already feeds the log, so the reason lands there.
        report_startup_failure(reason);
        return 1;
    }
    return run_application(argc, argv);
}
