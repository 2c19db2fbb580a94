// Start-up as a whole, run in child processes of this test: the first records, packaged mode
// with its stream capture and published FFmpeg path, the console echo of development mode, a
// log that cannot be opened, a real run whose command line names a file, and a real run ended
// by a signal to quit.
#include "app/log.h"
#include "app/startup.h"
#include "build_config.h"
#include "log_file_reader.h"
#include "media/export_job.h"
#include "media/ffmpeg_tools.h"
#include "shell/video_cut_app.h"
#include "test_videos.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>
#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#endif

namespace {

const char CHILD_FLAG[] = "--startup-child";

// --- the child's side ---

// Packaged start-up, then output of every kind: this process, one of its threads, Qt's own
// warnings and a child process that inherited the streams.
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
    return 0;
}

// Runs as soon as the application object exists: waits for the shown main window, says what
// it holds, and closes it, which ends the run.
void close_main_window_when_shown()
{
    auto *timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<VideoCutApp *>(widget);
            if (!window || !window->isVisible())
                continue;
            timer->stop();
            std::printf("shown; video: %s\n",
                        window->video_path ? qPrintable(*window->video_path) : "none");
            std::fflush(stdout);
            window->close();
            return;
        }
    });
    timer->start(20);
}

int child_full_run(char **argv, char *video)
{
    qAddPreRoutine(close_main_window_when_shown);
    char *args[] = {argv[0], video, nullptr};
    return run_talontrim(2, args);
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

// Loads the video named by TALONTRIM_TEST_VIDEO once the window is shown, exports all of it to
// TALONTRIM_TEST_TARGET, and says "exporting" once the encoder writes its temporary file.
void export_when_shown()
{
    auto *timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        static VideoCutApp *started = nullptr;
        if (!started) {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *window = qobject_cast<VideoCutApp *>(widget);
                if (!window || !window->isVisible())
                    continue;
                const QString target = qEnvironmentVariable("TALONTRIM_TEST_TARGET");
                window->load_video(qEnvironmentVariable("TALONTRIM_TEST_VIDEO"));
                window->start_time = 0;
                window->end_time = window->media_info.duration_us / 1000;
                window->ask_export_path = [target] {
                    return target;
                };
                window->save_cut();
                started = window;
                return;
            }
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
    if (mode == "full" && argc >= 4)
        return child_full_run(argv, argv[3]);
    if (mode == "signalled")
        return child_signalled_run(argv);
    if (mode == "exporting")
        return child_exporting_run(argv);
    return 99;
}

// --- the test's side ---

struct ChildResult
{
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

void start_child_process(QProcess &process,
                         const QString &work_dir,
                         const QStringList &arguments,
                         const QProcessEnvironment &extra = {})
{
    process.setWorkingDirectory(work_dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QString::fromLatin1(FFMPEG_ENV_VAR));
    env.insert(extra);
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(),
                  QStringList{QString::fromLatin1(CHILD_FLAG)} + arguments);
}

ChildResult
run_child_process(const QString &work_dir, const QStringList &arguments, int timeout_ms = 60000)
{
    QProcess process;
    start_child_process(process, work_dir, arguments);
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
        QCOMPARE(messages_at(records, QStringLiteral("INFO")).mid(2),
                 QStringList({QStringLiteral("env ") + ffmpeg,
                              QStringLiteral("one"),
                              QStringLiteral("two"),
                              QStringLiteral("child sees ") + ffmpeg,
                              QStringLiteral("last words")}));
        QCOMPARE(messages_at(records, QStringLiteral("ERROR")),
                 QStringList({QStringLiteral("a report on standard error"),
                              QStringLiteral("from a library thread"),
                              QStringLiteral("a Qt warning"),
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

    // Every record twice: in the file, and bare on standard error. Each run appends, starting
    // with "Application starting...", and the environment is left alone.
    void development_runs_append_and_echo()
    {
        const QString work = fresh_dir(QStringLiteral("development"));
        for (int run_number = 1; run_number <= 2; ++run_number) {
            const ChildResult run = run_child_process(work, {QStringLiteral("development")});
            QCOMPARE(run.exit_code, 0);
            QCOMPARE(run.out, QByteArray("env []\n"));
            QCOMPARE(QString::fromUtf8(run.err),
                     QStringLiteral("Application starting...\nwarned 경고\n"));
        }
        const QList<LogRecord> records
            = read_log_records(QDir(work).filePath(QStringLiteral("talontrim_debug.log")));
        QCOMPARE(records.size(), 4);
        for (int i : {0, 2}) {
            QCOMPARE(records[i].level, QStringLiteral("INFO"));
            QCOMPARE(records[i].message, QStringLiteral("Application starting..."));
            QCOMPARE(records[i + 1].level, QStringLiteral("WARNING"));
            QCOMPARE(records[i + 1].message, QStringLiteral("warned 경고"));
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

    // The whole program: a video named on the command line is not opened, and closing the
    // window ends the run with the event loop's status after the settings were written.
    void full_run_ignores_file_argument()
    {
        if (build_config::PACKAGED)
            QSKIP("the full run of a packaged build needs its bundled FFmpeg");
        const QString video = test_videos::basic();
        QVERIFY(!video.isEmpty());
        const QString work = fresh_dir(QStringLiteral("full"));
        const ChildResult run = run_child_process(work, {QStringLiteral("full"), video}, 120000);
        QCOMPARE(run.exit_code, 0);
        QVERIFY2(run.out.contains("shown; video: none\n"), run.out.constData());
        QVERIFY(run.err.startsWith("Application starting...\n"));
        const QList<LogRecord> records
            = read_log_records(QDir(work).filePath(QStringLiteral("talontrim_debug.log")));
        QVERIFY(!records.isEmpty());
        QCOMPARE(records[0].message, QStringLiteral("Application starting..."));
        for (const LogRecord &r : records)
            QVERIFY2(!r.message.contains(video), qPrintable(r.message));
        QVERIFY(QFile::exists(QDir(work).filePath(QStringLiteral("shortcuts_config.json"))));
    }

#ifdef Q_OS_UNIX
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
        start_child_process(process, work, {QStringLiteral("exporting")}, extra);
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
        QCOMPARE(::kill(pid_t(process.processId()), SIGKILL), 0);
        QVERIFY(process.waitForFinished(30000));
        QElapsedTimer since_kill;
        since_kill.start();
        QTRY_VERIFY_WITH_TIMEOUT(!process_alive(encoders.first()), 1000);
        qInfo("encoder gone %lld ms after the program", since_kill.elapsed());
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
    QCoreApplication app(argc, argv);
    StartupTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
