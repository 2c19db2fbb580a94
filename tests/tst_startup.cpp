// Start-up as a whole, run in child processes of this test: the first records, packaged mode
// with its stream capture and published FFmpeg path, the console echo of development mode, a
// log that cannot be opened, a real run whose command line names a file, and a real run ended
// by a signal to quit.
#include "app/command_line.h"
#include "app/startup.h"
#include "app/tool_check.h"
#include "app/tool_check_run.h"
#include "app/x11_gl_skip.h"
#include "build_config.h"
#include "core/log.h"
#include "log_file_reader.h"
#include "media/export_job.h"
#include "media/ffmpeg_tools.h"
#include "test_main.h"
#include "test_videos.h"
#include "window/export_controller.h"
#include "window/load_session.h"
#include "window/video_cut_app.h"
#include "window_helpers.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>
#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#endif

namespace {

const char CHILD_FLAG[] = "--startup-child";

// --- the child's side ---

// Packaged start-up, then output of every kind: this process, one of its threads, Qt's own
// messages, FFmpeg's, libraries' reports that say their level, and a child process that inherited
// the streams.
int child_packaged(int argc, char **argv, const QString &ffmpeg)
{
    StartupOptions options;
    options.packaged = true;
    options.log_file = QString::fromLatin1(applog::LOG_FILE);
    options.ffmpeg_path = ffmpeg;
    StartupSession session;
    QString reason;
    if (!session.begin(options, &reason)) {
        report_startup_failure(reason);
        return 1;
    }
    QCoreApplication app(argc, argv);
    std::printf("  env %s  \n", qgetenv(FFMPEG_ENV_VAR).constData());
    std::printf("\n");
    std::printf(" \t ");
    std::printf("\n");
    std::printf("one\ntwo\n");
    std::fprintf(stderr, "  a report on standard error\n");
    std::thread([] { std::fprintf(stderr, "from a library thread\n"); }).join();
    qWarning("a Qt warning");
    qInfo("\nthe web engine's set-up:\n  GL Type: disabled\n");
    av_log(nullptr, AV_LOG_WARNING, "an FFmpeg warning\n");
    std::fprintf(stderr, "ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default\n");
    std::fprintf(stderr, "[1219/105740.123456:ERROR:gpu_init.cc(523)] a web engine error\n");
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral(
                     "echo \"child sees $TALONTRIM_FFMPEG\"; echo '  child error  ' >&2; echo")});
    if (!child.waitForFinished(30000))
        return 3;
    std::printf("last words");
    return 0;
}

int child_development()
{
    StartupOptions options;
    options.packaged = false;
    options.log_file = QString::fromLatin1(applog::LOG_FILE);
    StartupSession session;
    QString reason;
    if (!session.begin(options, &reason)) {
        report_startup_failure(reason);
        return 1;
    }
    std::printf("env [%s]\n", qgetenv(FFMPEG_ENV_VAR).constData());
    std::fflush(stdout);
    applog::warning(QStringLiteral("warned 경고"));
    qDebug("a Qt debug line");
    return 0;
}

// Runs as soon as the application object exists: waits for the shown main window, says what
// it holds, and closes it, which ends the run.
void close_main_window_when_shown()
{
    window_helpers::when_main_window_shown([](VideoCutApp *window) {
        std::printf("shown; video: %s%s\n",
                    window->video_path() ? qPrintable(*window->video_path()) : "none",
                    window->commandLineBox ? "; refused" : "");
        std::fflush(stdout);
        window->close();
    });
}

// The program's own command line follows the mode.
int child_full_run(int argc, char **argv)
{
    qAddPreRoutine(close_main_window_when_shown);
    std::vector<char *> args = {argv[0]};
    for (int i = 3; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    return run_talontrim(int(args.size()) - 1, args.data());
}

// Runs as soon as the application object exists: says once that the main window is shown, and
// under which desktop entry, then leaves it open for the test's signal.
void report_main_window_shown()
{
    auto *timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (!qobject_cast<VideoCutApp *>(widget) || !widget->isVisible())
                continue;
            timer->stop();
            std::printf("shown as %s\n", qPrintable(QGuiApplication::desktopFileName()));
            std::fflush(stdout);
            return;
        }
    });
    timer->start(20);
}

int child_signalled_run(char **argv)
{
    qAddPreRoutine(report_main_window_shown);
    char *args[] = {argv[0], nullptr};
    return run_talontrim(1, args);
}

// Packaged mode sends standard output into the log, so the packaged child reports to a file.
QString &report_file()
{
    static QString path;
    return path;
}

void report(const QString &line)
{
    QFile file(report_file());
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}

// Runs as soon as the application object exists: reports what each message box shows and closes
// it, then how the shown main window presents itself to the desktop, and closes it.
void answer_boxes_then_close_window()
{
    auto *timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible())
                continue;
            report(QStringLiteral("box %1: %2")
                       .arg(int(box->icon()))
                       .arg(box->text().replace(QLatin1Char('\n'), QLatin1Char('|'))));
            box->button(QMessageBox::Ok)->click();
            return;
        }
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<VideoCutApp *>(widget);
            // Closed once the FFmpeg check (in packaged runs) has reported.
            if (!window || !window->isVisible() || window->findChild<ToolCheckRun *>())
                continue;
            report(QStringLiteral("window: %1 %2 %3")
                       .arg(QCoreApplication::applicationName(),
                            QGuiApplication::desktopFileName(),
                            window->windowIcon().pixmap(32, 32).isNull() ? QStringLiteral("no-icon")
                                                                         : QStringLiteral("icon")));
            window->close();
            return;
        }
    });
    timer->start(20);
}

// The whole packaged program with the given FFmpeg, its files in the per-user folders of the
// environment's HOME; it reports to the given file.
int child_packaged_full_run(char **argv, const QString &ffmpeg, const QString &report_path)
{
    report_file() = report_path;
    qAddPreRoutine(answer_boxes_then_close_window);
    StartupOptions options = startup_options(true, argv[0]);
    options.ffmpeg_path = ffmpeg;
    char *args[] = {argv[0], nullptr};
    return run_talontrim(1, args, options);
}

// Loads the video named by TALONTRIM_TEST_VIDEO once the window is shown, exports all of it to
// TALONTRIM_TEST_TARGET, and says "exporting" once the encoder writes its temporary file.
void export_when_shown()
{
    auto *timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        static VideoCutApp *loading = nullptr;
        static VideoCutApp *started = nullptr;
        if (!loading) {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *window = qobject_cast<VideoCutApp *>(widget);
                if (!window || !window->isVisible())
                    continue;
                window->load_video(qEnvironmentVariable("TALONTRIM_TEST_VIDEO"));
                loading = window;
                return;
            }
            return;
        }
        if (!started) {
            // The file is read in the background; export once its length is known.
            if (!loading->load_session()->media_info().is_valid() || loading->duration <= 0)
                return;
            const QString target = qEnvironmentVariable("TALONTRIM_TEST_TARGET");
            loading->start_time = 0;
            loading->end_time = loading->duration;
            loading->exporter()->ask_export_path = [target] {
                return target;
            };
            // The full re-encode: one encoder writes one temporary file for the whole span.
            store_fast_export(loading->config, false);
            loading->save_cut();
            started = loading;
            return;
        }
        const QDir folder = QFileInfo(qEnvironmentVariable("TALONTRIM_TEST_TARGET")).absoluteDir();
        const QFileInfoList parts
            = folder.entryInfoList({QStringLiteral(".tt*.part")}, QDir::Files | QDir::Hidden);
        if (parts.isEmpty() || parts.first().size() == 0)
            return;
        timer->stop();
        std::printf("exporting\n");
        std::fflush(stdout);
    });
    timer->start(20);
}

int child_exporting_run(char **argv)
{
    qAddPreRoutine(export_when_shown);
    char *args[] = {argv[0], nullptr};
    return run_talontrim(1, args);
}

int run_child(int argc, char **argv)
{
    const QByteArray mode = argv[2];
    if (mode == "packaged" && argc >= 4)
        return child_packaged(argc, argv, QFile::decodeName(argv[3]));
    if (mode == "development")
        return child_development();
    if (mode == "full")
        return child_full_run(argc, argv);
    if (mode == "signalled")
        return child_signalled_run(argv);
    if (mode == "exporting")
        return child_exporting_run(argv);
    if (mode == "packaged_full" && argc >= 5)
        return child_packaged_full_run(
            argv, QFile::decodeName(argv[3]), QFile::decodeName(argv[4]));
    return 99;
}

// --- the test's side ---

struct ChildResult
{
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

// With a home, the child runs as a desktop starts it: that home, the XDG folders at their
// defaults below it.
void start_child_process(QProcess &process,
                         const QString &work_dir,
                         const QStringList &arguments,
                         const QString &home = QString(),
                         const QProcessEnvironment &extra = {})
{
    process.setWorkingDirectory(work_dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QString::fromLatin1(FFMPEG_ENV_VAR));
    env.insert(extra);
    if (!home.isEmpty()) {
        env.insert(QStringLiteral("HOME"), home);
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            env.remove(QString::fromLatin1(name));
    }
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(),
                  QStringList{QString::fromLatin1(CHILD_FLAG)} + arguments);
}

ChildResult run_child_process(const QString &work_dir,
                              const QStringList &arguments,
                              int timeout_ms = 60000,
                              const QString &home = QString())
{
    QProcess process;
    start_child_process(process, work_dir, arguments, home);
    ChildResult result;
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

#ifdef Q_OS_UNIX
// The processes (not yet reaped or not) whose command line mentions text, as their ids.
QList<qint64> processes_mentioning(const QString &text)
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        if (QString::fromLocal8Bit(cmdline.readAll().replace('\0', ' ')).contains(text))
            found << pid;
    }
    return found;
}

// Whether the process still runs: it exists and is not a zombie.
bool process_alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line[close + 2] != 'Z';
}

// The threads of a process with their names and states, e.g. "812 (QThread) R".
QStringList thread_states(qint64 pid)
{
    QStringList states;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks + QLatin1Char('/') + task + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close > 0 && close + 2 < line.size())
            states << QString::fromLocal8Bit(line.left(close + 3));
    }
    return states;
}
#endif

QString make_fake_ffmpeg(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("ffmpeg"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\nexit 0\n");
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return path;
}

// An executable shell script `name` in `folder` with the given body.
QString make_tool(const QString &folder, const QString &name, const QByteArray &body)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write("#!/bin/sh\n" + body + '\n');
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return path;
}

// ffmpeg and ffprobe that answer -version as the real ones do; returns the ffmpeg.
QString make_working_tools(const QString &folder)
{
    make_tool(folder, QStringLiteral("ffprobe"), "echo 'ffprobe version fake'");
    return make_tool(folder, QStringLiteral("ffmpeg"), "echo 'ffmpeg version fake'");
}

QByteArray read_bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class StartupTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    QString fresh_dir(const QString &name)
    {
        const QString path = dir.filePath(name);
        QDir(path).removeRecursively();
        QDir().mkpath(path);
        return path;
    }

private slots:
    void ffmpeg_location_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("program_dir");
        QTest::addColumn<QString>("expected");
#ifdef Q_OS_WIN
        const QString name = QStringLiteral("ffmpeg.exe");
#else
        const QString name = QStringLiteral("ffmpeg");
#endif
        QTest::newRow("beside the program") << QString() << QStringLiteral("/opt/talontrim/bin")
                                            << QStringLiteral("/opt/talontrim/bin/") + name;
        QTest::newRow("configured absolute")
            << QStringLiteral("/usr/lib/talontrim/ffmpeg") << QStringLiteral("/opt/talontrim/bin")
            << QStringLiteral("/usr/lib/talontrim/ffmpeg");
        QTest::newRow("configured relative to the program")
            << QStringLiteral("../libexec/ffmpeg") << QStringLiteral("/opt/talontrim/bin")
            << QStringLiteral("/opt/talontrim/libexec/ffmpeg");
        QTest::newRow("program folder unknown") << QString() << QString() << QString();
    }
    void ffmpeg_location()
    {
        QFETCH(QString, configured);
        QFETCH(QString, program_dir);
        QFETCH(QString, expected);
        QCOMPARE(packaged_ffmpeg_path(configured, program_dir), expected);
    }

    void program_folder_known_before_the_application()
    {
        QCOMPARE(program_dir(nullptr),
                 QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath());
        const StartupOptions options = build_startup_options(nullptr);
        QCOMPARE(options.packaged, build_config::PACKAGED);
        QCOMPARE(options.log_file, QStringLiteral("talontrim_debug.log"));
    }

    // X11 starts without GL only while the application object is made, and never against a
    // choice the user made: programs started from the window get the environment as it was.
    void x11_gl_skipped_only_while_the_platform_starts()
    {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
        const QByteArray variable = "QT_XCB_GL_INTEGRATION";
        const QByteArray saved = qgetenv(variable);
        const QByteArray saved_backend = qgetenv("QT_QUICK_BACKEND");
        qunsetenv(variable);
        qunsetenv("QT_QUICK_BACKEND");
        {
            X11GlSkip skip;
            QCOMPARE(qgetenv(variable), build_config::BANNER ? QByteArray("none") : QByteArray());
            skip.platform_ready();
            QVERIFY(!qEnvironmentVariableIsSet(variable));
        }
        qputenv(variable, "xcb_glx");
        {
            X11GlSkip skip;
            skip.platform_ready();
        }
        QCOMPARE(qgetenv(variable), QByteArray("xcb_glx"));
        qunsetenv(variable);
        qputenv("QT_QUICK_BACKEND", "rhi"); // the user's GPU renderer for Qt Quick needs GL
        {
            X11GlSkip skip;
            QVERIFY(!qEnvironmentVariableIsSet(variable));
        }
        if (saved.isNull())
            qunsetenv(variable);
        else
            qputenv(variable, saved);
        if (saved_backend.isNull())
            qunsetenv("QT_QUICK_BACKEND");
        else
            qputenv("QT_QUICK_BACKEND", saved_backend);
#else
        QSKIP("X11 only");
#endif
    }

    // Nothing reaches the console; the first two records are the start and the FFmpeg path,
    // then one record per non-blank line of output, from wherever it came.
    void packaged_run()
    {
        const QString work = fresh_dir(QStringLiteral("packaged"));
        const QString ffmpeg = make_fake_ffmpeg(work);
        QVERIFY(!ffmpeg.isEmpty());
        const ChildResult run = run_child_process(work, {QStringLiteral("packaged"), ffmpeg});
        QCOMPARE(run.exit_code, 0);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, QByteArray());

        const QList<LogRecord> records
            = read_log_records(QDir(work).filePath(QStringLiteral("talontrim_debug.log")));
        QVERIFY(records.size() >= 2);
        QCOMPARE(records[0].level, QStringLiteral("INFO"));
        QCOMPARE(records[0].message, QStringLiteral("Application starting..."));
        QCOMPARE(records[1].level, QStringLiteral("INFO"));
        QCOMPARE(records[1].message,
                 QStringLiteral("Frozen environment detected. FFmpeg path: ") + ffmpeg);
        // Qt's and FFmpeg's messages are written at once, the streams' lines as their reader
        // gets to them: the two keep their own orders only.
        QStringList infos = messages_at(records, QStringLiteral("INFO")).mid(2);
        QVERIFY(infos.removeOne(QStringLiteral("the web engine's set-up:\n  GL Type: disabled")));
        QCOMPARE(infos,
                 QStringList({QStringLiteral("env ") + ffmpeg,
                              QStringLiteral("one"),
                              QStringLiteral("two"),
                              QStringLiteral("child sees ") + ffmpeg,
                              QStringLiteral("last words")}));
        // Qt's and FFmpeg's messages at their levels, and the known reports at theirs; whatever
        // else reaches standard error is an ERROR.
        QStringList warnings = messages_at(records, QStringLiteral("WARNING"));
        warnings.sort();
        QCOMPARE(warnings,
                 QStringList({QStringLiteral("ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown "
                                             "PCM default"),
                              QStringLiteral("a Qt warning"),
                              QStringLiteral("an FFmpeg warning")}));
        QCOMPARE(messages_at(records, QStringLiteral("ERROR")),
                 QStringList({QStringLiteral("a report on standard error"),
                              QStringLiteral("from a library thread"),
                              QStringLiteral("[1219/105740.123456:ERROR:gpu_init.cc(523)] a web "
                                             "engine error"),
                              QStringLiteral("child error")}));
    }

    void packaged_run_without_ffmpeg_stops()
    {
        const QString work = fresh_dir(QStringLiteral("no_ffmpeg"));
        const QString missing = QDir(work).filePath(QStringLiteral("ffmpeg"));
        const ChildResult run = run_child_process(work, {QStringLiteral("packaged"), missing});
        QVERIFY(run.exit_code > 0);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, QByteArray());
        const QList<LogRecord> records
            = read_log_records(QDir(work).filePath(QStringLiteral("talontrim_debug.log")));
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[0].message, QStringLiteral("Application starting..."));
        QCOMPARE(records[1].level, QStringLiteral("ERROR"));
        QVERIFY2(records[1].message.startsWith(QStringLiteral("TALONTRIM cannot start: "))
                     && records[1].message.contains(missing),
                 qPrintable(records[1].message));
    }

    // Every record twice: in the file, and bare on standard error, Qt's messages among them.
    // Each run appends, starting with "Application starting...", and the environment is left
    // alone.
    void development_runs_append_and_echo()
    {
        const QString work = fresh_dir(QStringLiteral("development"));
        for (int run_number = 1; run_number <= 2; ++run_number) {
            const ChildResult run = run_child_process(work, {QStringLiteral("development")});
            QCOMPARE(run.exit_code, 0);
            QCOMPARE(run.out, QByteArray("env []\n"));
            QCOMPARE(QString::fromUtf8(run.err),
                     QStringLiteral("Application starting...\nwarned 경고\na Qt debug line\n"));
        }
        const QList<LogRecord> records
            = read_log_records(QDir(work).filePath(QStringLiteral("talontrim_debug.log")));
        QCOMPARE(records.size(), 6);
        for (int i : {0, 3}) {
            QCOMPARE(records[i].level, QStringLiteral("INFO"));
            QCOMPARE(records[i].message, QStringLiteral("Application starting..."));
            QCOMPARE(records[i + 1].level, QStringLiteral("WARNING"));
            QCOMPARE(records[i + 1].message, QStringLiteral("warned 경고"));
            QCOMPARE(records[i + 2].level, QStringLiteral("DEBUG"));
            QCOMPARE(records[i + 2].message, QStringLiteral("a Qt debug line"));
        }
    }

    void unopenable_log_stops_start_up_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("development") << QStringLiteral("development");
        QTest::newRow("packaged") << QStringLiteral("packaged");
    }
    void unopenable_log_stops_start_up()
    {
        QFETCH(QString, mode);
        const QString work = fresh_dir(QStringLiteral("unopenable_") + mode);
        QVERIFY(QDir(work).mkdir(QStringLiteral("talontrim_debug.log")));
        const ChildResult run = run_child_process(work, {mode, make_fake_ffmpeg(work)});
        QVERIFY(run.exit_code > 0);
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(run.err.startsWith(
                     "TALONTRIM cannot start: cannot open the log file talontrim_debug.log"),
                 run.err.constData());
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY(run.err.endsWith('\n'));
    }

    // The whole program: a video named on the command line is opened as a drop would be (a
    // relative name from the working folder), a file a drop would refuse is refused with a
    // message, and closing the window ends the run with the event loop's status after the
    // settings were written.
    void full_run_opens_the_file_argument_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no file") << QString() << QStringLiteral("none");
        QTest::newRow("absolute path") << QStringLiteral("@") << QStringLiteral("@");
        QTest::newRow("name in the working folder")
            << QStringLiteral("copy.mp4") << QStringLiteral("@work/copy.mp4");
        QTest::newRow("file: address") << QStringLiteral("file://@") << QStringLiteral("@");
        QTest::newRow("after the end of the options")
            << QStringLiteral("--\n-dash.mp4") << QStringLiteral("@work/-dash.mp4");
        QTest::newRow("not a video")
            << QStringLiteral("notes.txt") << QStringLiteral("none; refused");
    }
    void full_run_opens_the_file_argument()
    {
        if (build_config::PACKAGED)
            QSKIP("the full run of a packaged build needs its bundled FFmpeg");
        QFETCH(QString, argument);
        QFETCH(QString, shown);
        const QString video = test_videos::basic();
        QVERIFY(!video.isEmpty());
        const QString work = QFileInfo(fresh_dir(QStringLiteral("full"))).canonicalFilePath();
        QVERIFY(QFile::copy(video, QDir(work).filePath(QStringLiteral("copy.mp4"))));
        QVERIFY(QFile::copy(video, QDir(work).filePath(QStringLiteral("-dash.mp4"))));
        QFile notes(QDir(work).filePath(QStringLiteral("notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a video\n");
        notes.close();
        const auto fill = [&](QString text) {
            return text.replace(QStringLiteral("@work"), work).replace(QLatin1Char('@'), video);
        };
        QStringList arguments = {QStringLiteral("full")};
        if (!argument.isEmpty())
            arguments += fill(argument).split(QLatin1Char('\n'));

        const ChildResult run = run_child_process(work, arguments, 120000);
        QCOMPARE(run.exit_code, 0);
        const QByteArray expected = "shown; video: " + fill(shown).toUtf8() + "\n";
        QVERIFY2(run.out.contains(expected), run.out.constData());
        QVERIFY(run.err.startsWith("Application starting...\n"));
        const QList<LogRecord> records
            = read_log_records(QDir(work).filePath(QStringLiteral("talontrim_debug.log")));
        QVERIFY(!records.isEmpty());
        QCOMPARE(records[0].message, QStringLiteral("Application starting..."));
        const bool loaded
            = shown != QStringLiteral("none") && !shown.contains(QLatin1String("refused"));
        const bool logged = std::any_of(records.cbegin(), records.cend(), [&](const LogRecord &r) {
            return r.message == QStringLiteral("Loading video: ") + fill(shown);
        });
        QCOMPARE(logged, loaded);
        QVERIFY(QFile::exists(QDir(work).filePath(QStringLiteral("shortcuts_config.json"))));
    }

    // --help and --version answer on standard output and start nothing: no window, no log.
    void help_and_version_answer_on_standard_output_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("--help") << QStringLiteral("--help")
                                << QByteArray("사용법: talontrim [파일]\n");
        QTest::newRow("-h") << QStringLiteral("-h") << QByteArray("  -v, --version");
        QTest::newRow("--version")
            << QStringLiteral("--version") << (QByteArray("TALONTRIM ") + PROGRAM_VERSION + "\n");
        QTest::newRow("-v after a file") << QStringLiteral("clip.mp4\n-v")
                                         << (QByteArray("TALONTRIM ") + PROGRAM_VERSION + "\n");
    }
    void help_and_version_answer_on_standard_output()
    {
        QFETCH(QString, option);
        QFETCH(QByteArray, answer);
        const QString work = fresh_dir(QStringLiteral("help"));
        const ChildResult run = run_child_process(
            work, QStringList{QStringLiteral("full")} + option.split(QLatin1Char('\n')));
        QCOMPARE(run.exit_code, 0);
        QVERIFY2(run.out.contains(answer), run.out.constData());
        QVERIFY(!run.out.contains("shown;"));
        QVERIFY(!QFile::exists(QDir(work).filePath(QStringLiteral("talontrim_debug.log"))));
    }

    // The program's own arguments once Qt has taken its options out.
    void command_line_is_read_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("help");
        QTest::addColumn<bool>("version");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("ignored");
        const QString program = QStringLiteral("talontrim");
        QTest::newRow("nothing") << QStringList{program} << false << false << QString()
                                 << QStringList();
        QTest::newRow("one file") << QStringList{program, QStringLiteral("a b.mp4")} << false
                                  << false << QStringLiteral("a b.mp4") << QStringList();
        QTest::newRow("two files: the first")
            << QStringList{program, QStringLiteral("a.mp4"), QStringLiteral("b.mp4")} << false
            << false << QStringLiteral("a.mp4") << QStringList{QStringLiteral("b.mp4")};
        QTest::newRow("unknown option noted")
            << QStringList{program, QStringLiteral("--fullscreen"), QStringLiteral("a.mp4")}
            << false << false << QStringLiteral("a.mp4")
            << QStringList{QStringLiteral("--fullscreen")};
        // A Qt option that reached the program is one unknown word, not "-r -e -v ...".
        QTest::newRow("single dash word is one option")
            << QStringList{program, QStringLiteral("-reverse")} << false << false << QString()
            << QStringList{QStringLiteral("--reverse")};
        QTest::newRow("dash name after --")
            << QStringList{program, QStringLiteral("--"), QStringLiteral("-h.mp4")} << false
            << false << QStringLiteral("-h.mp4") << QStringList();
        QTest::newRow("help") << QStringList{program, QStringLiteral("--help")} << true << false
                              << QString() << QStringList();
        QTest::newRow("version") << QStringList{program, QStringLiteral("-v")} << false << true
                                 << QString() << QStringList();
    }
    void command_line_is_read()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, help);
        QFETCH(bool, version);
        QFETCH(QString, file);
        QFETCH(QStringList, ignored);
        const CommandLine line = parse_command_line(arguments);
        QCOMPARE(line.help, help);
        QCOMPARE(line.version, version);
        QCOMPARE(line.file, file);
        QCOMPARE(line.ignored, ignored);
    }

#ifdef Q_OS_UNIX
    void ffmpeg_check_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QString>("detail");
        QTest::newRow("answers") << QByteArray("echo; echo 'ffmpeg version 5.1'; echo more") << true
                                 << QStringLiteral("ffmpeg version 5.1");
        QTest::newRow("a library is missing")
            << QByteArray(
                   "echo 'ffmpeg: error while loading shared libraries: libx264.so.164' >&2; "
                   "exit 127")
            << false
            << QStringLiteral("ended with exit status 127 on -version: ffmpeg: error while "
                              "loading shared libraries: libx264.so.164");
        QTest::newRow("hangs") << QByteArray("exec sleep 60") << false
                               << QStringLiteral("did not answer -version within 1500 ms");
        QTest::newRow("crashes") << QByteArray("kill -SEGV $$") << false
                                 << QStringLiteral("crashed on -version");
    }
    // A file that exists is not yet an FFmpeg that runs.
    void ffmpeg_check()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, runs);
        QFETCH(QString, detail);
        const QString tool
            = make_tool(fresh_dir(QStringLiteral("check")), QStringLiteral("t"), body);
        const QList<ToolCheck> checks = check_tools_run({tool}, 1500);
        QCOMPARE(checks.size(), 1);
        QCOMPARE(checks[0].program, tool);
        QCOMPARE(checks[0].runs, runs);
        QCOMPARE(checks[0].detail, detail);
        QCOMPARE(tool_failure_message(checks).isEmpty(), runs);
    }

    void ffmpeg_check_of_missing_programs()
    {
        const QString missing = dir.filePath(QStringLiteral("nowhere/ffmpeg"));
        const QList<ToolCheck> checks = check_tools_run({missing, QString()}, 5000);
        QVERIFY(!checks[0].runs);
        QVERIFY2(checks[0].detail.startsWith(QStringLiteral("cannot be started")),
                 qPrintable(checks[0].detail));
        QVERIFY(!checks[1].runs);
        QCOMPARE(checks[1].detail, QStringLiteral("not found"));
        const QString message = tool_failure_message(checks);
        QVERIFY2(message.contains(missing) && message.contains(QStringLiteral("실행되지 않아")),
                 qPrintable(message));
    }

    // Started as a desktop starts it (from the home folder, then from "/"), the packaged program
    // keeps its files in the per-user folders, never in the working folder; bindings stored
    // there by an earlier version carry over, and a rebinding survives starts from other folders.
    void packaged_run_keeps_files_per_user()
    {
        if (build_config::PACKAGED)
            QSKIP("runs the packaged start-up of a development build");
        const QString home = fresh_dir(QStringLiteral("desktop_home"));
        const QString ffmpeg = make_working_tools(fresh_dir(QStringLiteral("desktop_tools")));
        const QString config
            = QDir(home).filePath(QStringLiteral(".config/talontrim/shortcuts_config.json"));
        const QString log
            = QDir(home).filePath(QStringLiteral(".local/state/talontrim/talontrim_debug.log"));
        const QByteArray legacy = R"({"shortcuts": {"play_pause": "K"}})";
        QFile legacy_file(QDir(home).filePath(QStringLiteral("shortcuts_config.json")));
        QVERIFY(legacy_file.open(QIODevice::WriteOnly));
        legacy_file.write(legacy);
        legacy_file.close();

        for (const QString &work : {home, QStringLiteral("/")}) {
            const QString reported = dir.filePath(QStringLiteral("desktop_report"));
            QFile::remove(reported);
            const ChildResult run = run_child_process(
                work, {QStringLiteral("packaged_full"), ffmpeg, reported}, 120000, home);
            QCOMPARE(run.exit_code, 0);
            QCOMPARE(run.out, QByteArray());
            QCOMPARE(run.err, QByteArray());
            QCOMPARE(read_bytes(reported),
                     QByteArray("window: talontrim io.github.talontrim.talontrim icon\n"));
            const nlohmann::json written = nlohmann::json::parse(read_bytes(config).toStdString());
            QCOMPARE(written["shortcuts"]["play_pause"].get<std::string>(), std::string("K"));
            QVERIFY(written["geometry"].is_string());
        }
        QCOMPARE(legacy_file.size(), qint64(legacy.size()));
        QCOMPARE(QDir(home).entryList(QDir::Files | QDir::NoDotAndDotDot),
                 QStringList({QStringLiteral("shortcuts_config.json")}));

        const QList<LogRecord> records = read_log_records(log);
        const QStringList starts = messages_at(records, QStringLiteral("INFO"))
                                       .filter(QStringLiteral("Application starting..."));
        QCOMPARE(starts.size(), 2);
        QVERIFY(messages_at(records, QStringLiteral("INFO"))
                    .contains(
                        QStringLiteral("FFmpeg check: %1 runs (ffmpeg version fake)").arg(ffmpeg)));
        QCOMPARE(messages_at(records, QStringLiteral("ERROR"))
                     .filter(QRegularExpression(QStringLiteral("^(FFmpeg check|TALONTRIM)"))),
                 QStringList());
    }

    void packaged_files_that_cannot_be_written_data()
    {
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        QTest::newRow("log folder") << QStringLiteral(".local/state")
                                    << QStringLiteral("로그 파일을 열 수 없어") << QString();
        QTest::newRow("settings folder")
            << QStringLiteral(".config") << QStringLiteral("설정 파일을 저장할 폴더에 쓸 수 없어")
            << QStringLiteral("TALONTRIM cannot start: cannot write the settings folder ");
    }
    // A file where the per-user folder belongs stops start-up even for root: the user sees why,
    // with the path, in a message box; then the run ends with a failure status.
    void packaged_files_that_cannot_be_written()
    {
        if (build_config::PACKAGED)
            QSKIP("runs the packaged start-up of a development build");
        QFETCH(QString, blocked);
        QFETCH(QString, text);
        QFETCH(QString, logged);
        const QString home = fresh_dir(QStringLiteral("blocked_home"));
        const QString ffmpeg = make_working_tools(fresh_dir(QStringLiteral("blocked_tools")));
        QDir().mkpath(QFileInfo(QDir(home).filePath(blocked)).absolutePath());
        QFile blocker(QDir(home).filePath(blocked));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        const QString reported = dir.filePath(QStringLiteral("blocked_report"));
        QFile::remove(reported);
        const ChildResult run = run_child_process(
            home, {QStringLiteral("packaged_full"), ffmpeg, reported}, 120000, home);
        QCOMPARE(run.exit_code, 1);
        const QString out = QString::fromUtf8(read_bytes(reported));
        QVERIFY2(out.startsWith(QStringLiteral("box %1: ").arg(int(QMessageBox::Critical)) + text),
                 qPrintable(out));
        QVERIFY2(out.contains(QDir(home).filePath(blocked)), qPrintable(out));
        QCOMPARE(out.count(QLatin1Char('\n')), 1); // no window after it
        QCOMPARE(QDir(home).entryList(QDir::Files), QStringList());
        if (!logged.isEmpty()) {
            const QStringList errors
                = messages_at(read_log_records(QDir(home).filePath(
                                  QStringLiteral(".local/state/talontrim/talontrim_debug.log"))),
                              QStringLiteral("ERROR"));
            QVERIFY2(!errors.filter(logged).isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
        }
    }

    // An FFmpeg that exists but does not run is named in the log and in a warning over the
    // window; the program still starts.
    void packaged_run_with_broken_ffprobe_warns()
    {
        if (build_config::PACKAGED)
            QSKIP("runs the packaged start-up of a development build");
        const QString home = fresh_dir(QStringLiteral("broken_home"));
        const QString tools = fresh_dir(QStringLiteral("broken_tools"));
        const QString ffmpeg = make_working_tools(tools);
        const QString ffprobe = make_tool(tools,
                                          QStringLiteral("ffprobe"),
                                          "echo 'ffprobe: error while loading shared libraries: "
                                          "libavdevice.so.59' >&2; exit 127");
        const QString reported = dir.filePath(QStringLiteral("broken_report"));
        QFile::remove(reported);
        const ChildResult run = run_child_process(
            home, {QStringLiteral("packaged_full"), ffmpeg, reported}, 120000, home);
        QCOMPARE(run.exit_code, 0);
        const QByteArray out = read_bytes(reported);
        const QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'));
        QVERIFY2(lines.size() == 3
                     && lines[0].startsWith(
                         QStringLiteral("box %1: FFmpeg ").arg(int(QMessageBox::Warning)))
                     && lines[0].contains(ffprobe + QStringLiteral(": ended with exit status 127"))
                     && !lines[0].contains(ffmpeg + QStringLiteral(":"))
                     && lines[1].startsWith(QStringLiteral("window: ")),
                 out.constData());
        const QList<LogRecord> records = read_log_records(
            QDir(home).filePath(QStringLiteral(".local/state/talontrim/talontrim_debug.log")));
        QCOMPARE(messages_at(records, QStringLiteral("ERROR"))
                     .filter(QRegularExpression(QStringLiteral("^FFmpeg check"))),
                 QStringList({QStringLiteral("FFmpeg check: %1 does not run: ended with exit "
                                             "status 127 on -version: ffprobe: error while loading "
                                             "shared libraries: libavdevice.so.59")
                                  .arg(ffprobe)}));
    }

    void termination_signal_closes_the_window_data()
    {
        QTest::addColumn<int>("signal_number");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    // A signal to quit ends the run as closing the window does: the settings with the window's
    // geometry are written and the exit status is 0, not the signal's.
    void termination_signal_closes_the_window()
    {
        if (build_config::PACKAGED)
            QSKIP("the full run of a packaged build needs its bundled FFmpeg");
        QFETCH(int, signal_number);
        const QString work = fresh_dir(QStringLiteral("signalled"));
        const QString settings = QDir(work).filePath(QStringLiteral("shortcuts_config.json"));
        QProcess process;
        start_child_process(process, work, {QStringLiteral("signalled")});
        QVERIFY(process.waitForStarted(30000));
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains('\n')
                                     || process.state() == QProcess::NotRunning,
                                 120000);
        QCOMPARE(out, QByteArray("shown as io.github.talontrim.talontrim\n"));
        QVERIFY(!QFile::exists(settings));

        QCOMPARE(::kill(pid_t(process.processId()), signal_number), 0);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);

        QFile file(settings);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const nlohmann::json written = nlohmann::json::parse(file.readAll().toStdString());
        QVERIFY(written.contains("geometry") && written["geometry"].is_string());
        QVERIFY(!written["geometry"].get<std::string>().empty());
        const QList<LogRecord> records
            = read_log_records(QDir(work).filePath(QStringLiteral("talontrim_debug.log")));
        QVERIFY(!records.isEmpty());
        QCOMPARE(records[0].message, QStringLiteral("Application starting..."));
    }

    // Starts the real program, which exports the long test video into folder; returns once the
    // encoder writes.
    bool start_exporting_program(QProcess &process, const QString &work, const QString &target)
    {
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("TALONTRIM_TEST_VIDEO"), test_videos::long_video());
        extra.insert(QStringLiteral("TALONTRIM_TEST_TARGET"), target);
        start_child_process(process, work, {QStringLiteral("exporting")}, QString(), extra);
        if (!process.waitForStarted(30000))
            return false;
        QByteArray out;
        const bool said = QTest::qWaitFor(
            [&] {
                out += process.readAllStandardOutput();
                return out.contains('\n') || process.state() == QProcess::NotRunning;
            },
            120000);
        if (!said || out != "exporting\n") {
            qWarning("child said: %s", out.constData());
            return false;
        }
        return true;
    }

    // Quitting during an export cancels it (nothing half-written stays), then closes the window
    // as the user would: the settings are saved and the exit status is 0.
    void termination_during_export_cancels_and_saves()
    {
        if (build_config::PACKAGED)
            QSKIP("the full run of a packaged build needs its bundled FFmpeg");
        const QString work = fresh_dir(QStringLiteral("terminated_export"));
        const QString target = QDir(work).filePath(QStringLiteral("clip.mp4"));
        QProcess process;
        QVERIFY(start_exporting_program(process, work, target));
        QCOMPARE(::kill(pid_t(process.processId()), SIGTERM), 0);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QFile file(QDir(work).filePath(QStringLiteral("shortcuts_config.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const nlohmann::json written = nlohmann::json::parse(file.readAll().toStdString());
        QVERIFY(written.contains("geometry") && written["geometry"].is_string());
        QVERIFY(!QFile::exists(target));
        QCOMPARE(QDir(work).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden),
                 QStringList());
        QCOMPARE(processes_mentioning(work), QList<qint64>());
    }

    // A killed program takes its encoder with it; the temporary file it leaves is removed by
    // the next export into that folder, which succeeds.
    void killed_program_leaves_no_encoder()
    {
        if (build_config::PACKAGED)
            QSKIP("the full run of a packaged build needs its bundled FFmpeg");
        const QString work = fresh_dir(QStringLiteral("killed_export"));
        const QString target = QDir(work).filePath(QStringLiteral("clip.mp4"));
        QProcess process;
        QVERIFY(start_exporting_program(process, work, target));
        const QList<qint64> encoders = processes_mentioning(work + QStringLiteral("/.tt"));
        QCOMPARE(encoders.size(), 1);
        const qint64 program = process.processId();
        QElapsedTimer since_kill;
        since_kill.start();
        QCOMPARE(::kill(pid_t(program), SIGKILL), 0);
        // The encoder is sent its own kill as soon as the program's main thread has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!process_alive(encoders.first()), 30000);
        qInfo("encoder gone %lld ms after the kill", since_kill.elapsed());
        // The program itself is reaped only once the kernel has freed its memory (about 250 MB
        // here), which the last of its threads to end does; on a loaded machine that one thread
        // waits for a processor for far longer than the kill took. A program that stayed alive
        // would show a thread that is not ending.
        // (Already reaped while the encoder was watched, QProcess has nothing left to wait for.)
        const bool reaped
            = process.state() == QProcess::NotRunning || process.waitForFinished(300000);
        QVERIFY2(reaped, qPrintable(thread_states(program).join(QStringLiteral(", "))));
        qInfo("program reaped %lld ms after the kill", since_kill.elapsed());
        const QStringList stale
            = QDir(work).entryList({QStringLiteral(".tt*.part")}, QDir::Files | QDir::Hidden);
        QCOMPARE(stale.size(), 1);

        ExportRequest request;
        request.source = test_videos::basic();
        request.target = target;
        request.start_ms = 0;
        request.end_ms = 1000;
        request.crop = PixelCrop{0, 0, 640, 360};
        ExportJob job(request, nullptr);
        QSignalSpy succeeded(&job, &ExportJob::succeeded);
        QSignalSpy failed(&job, &ExportJob::failed);
        job.start();
        QTRY_VERIFY_WITH_TIMEOUT(!succeeded.isEmpty() || !failed.isEmpty(), 120000);
        QVERIFY2(failed.isEmpty(),
                 failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
        QVERIFY(QFileInfo(target).size() > 0);
        QCOMPARE(QDir(work).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }
#endif
};

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], CHILD_FLAG) == 0)
        return run_child(argc, argv);
    // Offscreen and in a scratch home when run by hand too, as under CTest.
    prepare_test_process(argv[0]);
    QCoreApplication app(argc, argv);
    StartupTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
