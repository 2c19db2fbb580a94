#include "app/startup.h"

#include "app/app_icon.h"
#include "app/command_line.h"
#include "app/dark_palette.h"
#include "app/graceful_quit.h"
#include "app/jobs_end_wait.h"
#include "app/qt_translation.h"
#include "app/tool_check.h"
#include "app/tool_check_run.h"
#include "app/x11_gl_skip.h"
#include "build_config.h"
#include "core/log.h"
#include "core/user_files.h"
#include "media/av_log_bridge.h"
#include "media/ffmpeg_tools.h"
#include "window/video_cut_app.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <cstdio>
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

// The X11 window class ("talontrim", "talontrim") comes from the application name, whatever the
// executable is called; the desktop entry's StartupWMClass names it.
constexpr char APPLICATION_NAME[] = "talontrim";
// How long each FFmpeg program gets to answer "-version" at start-up.
constexpr int TOOL_CHECK_TIMEOUT_MS = 5000;

// What every window of the program shares: the desktop entry it belongs to, its window class and
// its icon.
// An installed FFmpeg may exist and still not run (a missing library): said right after the
// window shows, not later as a video that cannot be read. The check runs alongside the event
// loop, so the window does not wait for it; its run object lives until the results are in.
void check_ffmpeg_tools_over(QWidget *window)
{
    auto *run = new ToolCheckRun(ffmpeg_tool_programs(), TOOL_CHECK_TIMEOUT_MS, window);
    QObject::connect(run, &ToolCheckRun::finished, window, [window, run](QList<ToolCheck> checks) {
        name_missing_ffmpeg_tools(checks);
        const QString problem = log_tool_checks(checks);
        run->deleteLater();
        if (problem.isEmpty())
            return;
        auto *box = new QMessageBox(
            QMessageBox::Warning, QStringLiteral("TALONTRIM"), problem, QMessageBox::Ok, window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
    run->start();
}

void apply_desktop_identity()
{
    QCoreApplication::setApplicationName(QString::fromLatin1(APPLICATION_NAME));
    // The id of the desktop entry, so desktops match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(APP_ID));
    QApplication::setWindowIcon(application_icon());
}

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

StartupOptions startup_options(bool packaged, const char *argv0)
{
    StartupOptions options;
    options.packaged = packaged;
    if (!packaged) {
        options.log_file = QString::fromLatin1(applog::LOG_FILE);
        return options;
    }
    // Installed programs are started from any folder (the home folder, "/"): their files live
    // in the per-user folders.
    const user_files::Locations files = user_files::per_user_locations();
    options.log_file = files.log_file;
    options.config_file = files.config_file;
    options.legacy_config_file = files.legacy_config_file;
    options.ffmpeg_path
        = packaged_ffmpeg_path(QString::fromUtf8(build_config::FFMPEG_PATH), program_dir(argv0));
    return options;
}

StartupOptions build_startup_options(const char *argv0)
{
    return startup_options(build_config::PACKAGED, argv0);
}

void prepare_web_engine()
{
    // Shared contexts make the application object create an OpenGL context at once; only the
    // web engine wants them.
    if (build_config::BANNER)
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#ifdef Q_OS_UNIX
    // Chromium refuses to start as root with its sandbox on; ordinary users keep the sandbox.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
}

int run_application(int argc, char **argv)
{
    return run_application(argc, argv, build_config::PACKAGED);
}

int run_application(int argc, char **argv, bool check_tools)
{
    prepare_web_engine();
    X11GlSkip gl_skip;
    // Qt takes its own options out of the arguments; what is left is the program's.
    QApplication app(argc, argv);
    gl_skip.platform_ready();
    apply_desktop_identity();
    apply_dark_palette(app);
    // Qt's own dialog texts in the program's language.
    install_qt_korean_translation(app);
    const CommandLine command_line = parse_command_line(QCoreApplication::arguments());
    for (const QString &ignored : command_line.ignored)
        applog::warning(QStringLiteral("Command-line argument ignored: ") + ignored);
    const JobsEndWait jobs_end_wait; // ends after the window, whose parts own the jobs
    VideoCutApp window;
    window.show();
    // Opened as a drop would be, once the window is up.
    if (!command_line.file.isEmpty())
        window.open_from_command_line(command_line_file_path(command_line.file));
    if (check_tools)
        check_ffmpeg_tools_over(&window);
    const GracefulQuit graceful_quit;
    const int status = app.exec();
    av_log_bridge_program_ending();
    return status;
}

void show_startup_failure(int argc, char **argv, const QString &message)
{
    QApplication app(argc, argv);
    apply_desktop_identity();
    apply_dark_palette(app);
    QMessageBox box(QMessageBox::Critical, QStringLiteral("TALONTRIM"), message, QMessageBox::Ok);
    box.exec();
}

int run_talontrim(int argc, char **argv)
{
    return run_talontrim(argc, argv, build_startup_options(argc > 0 ? argv[0] : nullptr));
}

namespace {

QStringList raw_arguments(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

void print_out(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

int run_talontrim(int argc, char **argv, const StartupOptions &options)
{
    // Answered before the log or packaged mode takes standard output.
    const CommandLine command_line = parse_command_line(raw_arguments(argc, argv));
    if (command_line.help || command_line.version) {
        print_out(command_line.help ? command_line_help() : command_line_version());
        return 0;
    }
    StartupSession session;
    QString reason;
    QString user_message;
    if (!session.begin(options, &reason, &user_message)) {
        // In packaged mode standard error feeds the log once it is open, so the reason lands
        // there; no console is seen, so the user is told in a message box.
        report_startup_failure(reason);
        if (options.packaged && !user_message.isEmpty())
            show_startup_failure(argc, argv, user_message);
        return 1;
    }
    return run_application(argc, argv, options.packaged);
}
