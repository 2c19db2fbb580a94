// Time from process start to the main window shown on screen, over a few fresh processes, against
// two peers started interleaved in the same run: a bare Qt Widgets window (peer_widgets_window)
// and a window with a media player and its audio output, linked against Widgets and Multimedia
// only (peer_player window).
//
// The benchmark starts itself again as a child for each run. The child goes through the real
// start-up (log, application object, main window, show) and reports, once the window is exposed,
// the time since its main() began; the parent measures from starting the process to that report,
// which adds loading the program and its libraries. Runs offscreen unless a platform is set
// (QT_QPA_PLATFORM=xcb under xvfb-run for a real X server).
#include "app/startup.h"
#include "app/x11_gl_skip.h"
#include "bench_support.h"
#include "shell/video_cut_app.h"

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
        std::vector<double> from_process_start;
        std::vector<double> from_main;
    };
    const QString self = QCoreApplication::applicationFilePath();
    const QStringList child_arguments = {QString::fromLatin1(CHILD_FLAG)};
    std::vector<Contender> contenders = {
        {"program", self, child_arguments, {}, {}, {}},
        {"bare Widgets window", dir + QStringLiteral("/peer_widgets_window"), {}, {}, {}, {}},
        {"Widgets + Multimedia window",
         dir + QStringLiteral("/peer_player"),
         {QStringLiteral("window")},
         {},
         {},
         {}},
        // What the program saves by starting X11 without GL: the web engine's start-up hook
        // makes an OpenGL context, which loads the GL stack; a GL integration the user names is
        // kept, so this one starts as it did before.
        {"program with X11 GL",
         self,
         child_arguments,
         QStringLiteral("QT_XCB_GL_INTEGRATION=xcb_glx"),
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
            if (!contender.environment.isEmpty()) {
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                environment.insert(contender.environment.section(QLatin1Char('='), 0, 0),
                                   contender.environment.section(QLatin1Char('='), 1));
                process.setProcessEnvironment(environment);
            }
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
    const double peer = bench::median(contenders[2].from_process_start);
    for (const Contender &contender : contenders) {
        const double value = bench::median(contender.from_process_start);
        std::printf("median %-28s %7.1f ms from process start, %7.1f ms from main(); worst %.1f "
                    "ms; %.2f x the Widgets + Multimedia window\n",
                    contender.label,
                    value,
                    bench::median(contender.from_main),
                    *std::max_element(contender.from_process_start.begin(),
                                      contender.from_process_start.end()),
                    value / peer);
    }
    return 0;
}
