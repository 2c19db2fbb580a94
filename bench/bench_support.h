#pragma once
// Small helpers shared by the benchmarks and their peer programs: event-loop waits, the CPU time
// of this process, the memory of a process tree, medians and timing reports, the platform, and
// the "shown" report of a started window.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <vector>

namespace bench {

// Runs the event loop until predicate holds or the timeout passes.
template<typename Predicate> bool run_until(Predicate predicate, int timeout_ms)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (predicate() || clock.elapsed() > timeout_ms)
            loop.quit();
    });
    poll.start(10);
    if (!predicate())
        loop.exec();
    return predicate();
}

inline void run_for(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// User plus system CPU time of this process, all threads, in milliseconds.
inline double cpu_ms()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Prints the median and the worst of `runs` timings of `work` in milliseconds, the label padded
// to `label_width`.
inline void
report_timings(const char *what, int runs, const std::function<void()> &work, int label_width = 40)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("%-*s median %8.1f ms   worst %8.1f ms   (%d runs)\n",
                label_width,
                what,
                times[times.size() / 2],
                times.back(),
                runs);
}

// The whole number given as argument `index`, at least `minimum`; `fallback` when it is not given.
inline int int_argument(int argc, char **argv, int index, int minimum, int fallback)
{
    return argc > index ? std::max(minimum, std::atoi(argv[index])) : fallback;
}

// Draws on the X server when there is one, else offscreen, unless a platform is set already.
inline void use_display_or_offscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
}

// Shows `window`, waits until it is exposed on screen and prints "shown <ms since main()>":
// the exit code of a start-up peer, 0, or 2 when the window was not exposed within a minute.
inline int show_and_report(QWidget &window, const QElapsedTimer &since_main)
{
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

// The process and all its descendants, from /proc.
inline std::vector<qint64> process_tree(qint64 root)
{
    std::vector<std::pair<qint64, qint64>> parents; // pid, ppid
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const int close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1)
            parents.emplace_back(pid, fields.at(1).toLongLong());
    }
    std::vector<qint64> tree{root};
    for (size_t i = 0; i < tree.size(); ++i)
        for (const auto &[pid, ppid] : parents)
            if (ppid == tree[i])
                tree.push_back(pid);
    return tree;
}

// One field ("Rss:", "Pss:") of /proc/<pid>/smaps_rollup in kB; 0 when unreadable.
inline qint64 rollup_kb(qint64 pid, const QByteArray &field)
{
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toLongLong();
    return 0;
}

} // namespace bench
