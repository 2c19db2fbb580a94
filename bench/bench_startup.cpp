// Time from process start to the main window shown on screen, over a few fresh processes.
//
// The benchmark starts itself again as a child for each run. The child goes through the real
// start-up (log, application object, main window, show) and reports, once the window is exposed,
// the time since its main() began; the parent measures from starting the process to that report,
// which adds loading the program and its libraries. Runs offscreen unless a platform is set.
#include "app/startup.h"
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
    QApplication app(argc, argv);
    VideoCutApp window;
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed())) {
        if (waited.elapsed() > 60000)
            return 2;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    std::printf("shown %.1f\n", double(since_main.nsecsElapsed()) / 1e6);
    std::fflush(stdout);
    return 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 2 && std::strcmp(argv[1], CHILD_FLAG) == 0)
        return child(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir work; // the child's log and settings stay out of the way
    std::vector<double> from_process_start;
    std::vector<double> from_main;
    std::printf("start-up to main window shown (%s), %d runs\n",
                qgetenv("QT_QPA_PLATFORM").constData(),
                runs);
    for (int i = 0; i < runs; ++i) {
        QProcess process;
        process.setWorkingDirectory(work.path());
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer clock;
        clock.start();
        process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(CHILD_FLAG)});
        QByteArray out;
        while (!out.contains('\n') && process.waitForReadyRead(60000))
            out += process.readAllStandardOutput();
        const double total = double(clock.nsecsElapsed()) / 1e6;
        process.waitForFinished(60000);
        if (!out.startsWith("shown ")) {
            std::fprintf(stderr,
                         "run %d failed: %s%s\n",
                         i + 1,
                         out.constData(),
                         process.readAllStandardError().constData());
            return 1;
        }
        const double inside = out.mid(6).trimmed().toDouble();
        from_process_start.push_back(total);
        from_main.push_back(inside);
        std::printf("run %d: %.1f ms from process start, %.1f ms from main()%s\n",
                    i + 1,
                    total,
                    inside,
                    i == 0 ? " (cold)" : "");
    }
    std::printf("median: %.1f ms from process start, %.1f ms from main(); worst %.1f ms\n",
                median(from_process_start),
                median(from_main),
                *std::max_element(from_process_start.begin(), from_process_start.end()));
    return 0;
}
