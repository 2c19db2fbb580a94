// Time from process start to the main window shown on screen, over a few fresh processes: the
// program warm, the program with an empty home every time (a first start: no caches, no
// settings), and a bare Qt Widgets window (peer_widgets_window), started interleaved in the same
// run.
//
// The benchmark starts itself again as a child for each run. The child goes through the real
// start-up (log, application object, main window, show) and reports, once the window is exposed,
// the time since its main() began; the parent measures from starting the process to that report,
// which adds loading the program and its libraries. Runs offscreen unless a platform is set
// (QT_QPA_PLATFORM=xcb under xvfb-run for a real X server).
#include "app/startup.h"
#include "app/x11_gl_skip.h"
#include "bench_support.h"
#include "window/video_cut_app.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char CHILD_FLAG[] = "--child";

int child(int argc, char **argv)
{
    QElapsedTimer since_main;
    since_main.start();
    StartupOptions options = build_startup_options(argv[0]);
    options.packaged = false; // the bundled FFmpeg is not part of what is measured
    StartupSession session;
    QString reason;
    if (!session.begin(options, &reason)) {
        report_startup_failure(reason);
        return 1;
    }
    prepare_web_engine();
    X11GlSkip gl_skip;
    QApplication app(argc, argv);
    gl_skip.platform_ready();
    VideoCutApp window;
    return bench::show_and_report(window, since_main);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 2 && std::strcmp(argv[1], CHILD_FLAG) == 0)
        return child(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = bench::int_argument(argc, argv, 1, 1, 5);
    QTemporaryDir work; // the child's log and settings stay out of the way
    const QString dir = QCoreApplication::applicationDirPath();
    struct Contender
    {
        const char *label;
        QString program;
        QStringList arguments;
        QString environment; // NAME=value added for this contender, or empty
        bool fresh_home;     // a new empty home (and XDG folders) for every run
        std::vector<double> from_process_start;
        std::vector<double> from_main;
    };
    const QString self = QCoreApplication::applicationFilePath();
    const QStringList child_arguments = {QString::fromLatin1(CHILD_FLAG)};
    std::vector<Contender> contenders = {
        {"program", self, child_arguments, {}, false, {}, {}},
        {"program, empty home", self, child_arguments, {}, true, {}, {}},
        {"bare Widgets window",
         dir + QStringLiteral("/peer_widgets_window"),
         {},
         {},
         false,
         {},
         {}},
        // What the program saves by starting X11 without GL: the web engine's start-up hook
        // makes an OpenGL context, which loads the GL stack; a GL integration the user names is
        // kept, so this one starts as it did before.
        {"program with X11 GL",
         self,
         child_arguments,
         QStringLiteral("QT_XCB_GL_INTEGRATION=xcb_glx"),
         false,
         {},
         {}},
    };
    std::printf("start-up to main window shown (%s), %d interleaved runs\n",
                qgetenv("QT_QPA_PLATFORM").constData(),
                runs);
    for (int i = 0; i < runs; ++i) {
        for (Contender &contender : contenders) {
            QProcess process;
            process.setWorkingDirectory(work.path());
            process.setProcessChannelMode(QProcess::SeparateChannels);
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            if (!contender.environment.isEmpty())
                environment.insert(contender.environment.section(QLatin1Char('='), 0, 0),
                                   contender.environment.section(QLatin1Char('='), 1));
            QTemporaryDir home;
            if (contender.fresh_home) {
                environment.insert(QStringLiteral("HOME"), home.path());
                environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                                   home.filePath(QStringLiteral(".config")));
                environment.insert(QStringLiteral("XDG_CACHE_HOME"),
                                   home.filePath(QStringLiteral(".cache")));
                environment.insert(QStringLiteral("XDG_DATA_HOME"),
                                   home.filePath(QStringLiteral(".local/share")));
                environment.insert(QStringLiteral("XDG_STATE_HOME"),
                                   home.filePath(QStringLiteral(".local/state")));
            }
            process.setProcessEnvironment(environment);
            QElapsedTimer clock;
            clock.start();
            process.start(contender.program, contender.arguments);
            QByteArray out;
            while (!out.contains('\n') && process.waitForReadyRead(60000))
                out += process.readAllStandardOutput();
            const double total = double(clock.nsecsElapsed()) / 1e6;
            process.waitForFinished(60000);
            if (!out.startsWith("shown ")) {
                std::fprintf(stderr,
                             "%s, run %d failed: %s%s\n",
                             contender.label,
                             i + 1,
                             out.constData(),
                             process.readAllStandardError().constData());
                return 1;
            }
            const double inside = out.mid(6).trimmed().toDouble();
            contender.from_process_start.push_back(total);
            contender.from_main.push_back(inside);
            std::printf("run %d %-28s %7.1f ms from process start, %7.1f ms from main()%s\n",
                        i + 1,
                        contender.label,
                        total,
                        inside,
                        i == 0 ? " (cold)" : "");
        }
    }
    const double warm = bench::median(contenders[0].from_process_start);
    for (const Contender &contender : contenders) {
        const double value = bench::median(contender.from_process_start);
        std::printf("median %-28s %7.1f ms from process start, %7.1f ms from main(); worst %.1f "
                    "ms; %.2f x the warm program\n",
                    contender.label,
                    value,
                    bench::median(contender.from_main),
                    *std::max_element(contender.from_process_start.begin(),
                                      contender.from_process_start.end()),
                    value / warm);
    }
    return 0;
}
