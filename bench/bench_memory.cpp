// Peak memory while playing 1080p30: the program against a bare player linked against the same
// Qt modules (peer_bare_player: a QVideoWidget and an empty web view), run interleaved in the
// same session. Memory is sampled every 100 ms over the process and all its descendants (the web
// engine's helper processes): the peak of the summed RSS and of the summed PSS (PSS shares the
// pages of the common libraries out fairly). "no banner" is the program with the banner's
// container removed before it is shown, to tell the web engine's share from the rest.
// Run under a real X server (xvfb-run) or offscreen.
//   bench_memory [rounds] [seconds]
#include "bench_support.h"
#include "shell/video_cut_app.h"
#include "test_main.h"
#include "test_videos.h"

#include <QApplication>
#include <QAudioOutput>
#include <QMap>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

namespace {

const char CHILD_FLAG[] = "--child";

int child(int argc, char **argv)
{
    prepare_test_process();
    QApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[2]);
    const int ms = std::atoi(argv[3]);
    const bool banner = std::strcmp(argv[4], "banner") == 0;
    VideoCutApp window;
    if (!banner)
        for (QWidget *widget : window.findChildren<QWidget *>())
            if (widget->minimumSize() == QSize(680, 130)
                && widget->maximumSize() == QSize(680, 130)) {
                delete widget;
                break;
            }
    window.resize(1000, 750);
    window.show();
    QSignalSpy sound(window.audioOutput, &QAudioOutput::mutedChanged);
    window.load_video(path);
    if (!bench::run_until([&] { return sound.count() >= 2 && window.duration > 0; }, 60000))
        return 1;
    window.play_video();
    bench::run_for(ms);
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}

struct Peak
{
    double tree_rss_mb = 0;
    double tree_pss_mb = 0;
    double main_rss_mb = 0;
    double main_pss_mb = 0;
};

bool measure(const QString &program, const QStringList &arguments, const QString &dir, Peak *peak)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return false;
    const qint64 root = process.processId();
    QElapsedTimer clock;
    clock.start();
    while (process.state() == QProcess::Running && clock.elapsed() < 180000) {
        qint64 rss = 0;
        qint64 pss = 0;
        for (const qint64 pid : bench::process_tree(root)) {
            rss += bench::rollup_kb(pid, "Rss:");
            pss += bench::rollup_kb(pid, "Pss:");
        }
        peak->tree_rss_mb = std::max(peak->tree_rss_mb, rss / 1024.0);
        peak->tree_pss_mb = std::max(peak->tree_pss_mb, pss / 1024.0);
        peak->main_rss_mb = std::max(peak->main_rss_mb, bench::rollup_kb(root, "Rss:") / 1024.0);
        peak->main_pss_mb = std::max(peak->main_pss_mb, bench::rollup_kb(root, "Pss:") / 1024.0);
        process.waitForFinished(100);
    }
    process.waitForFinished(30000);
    const QByteArray out = process.readAllStandardOutput();
    if (!out.contains("done")) {
        std::fprintf(stderr,
                     "%s failed: %s\n",
                     qPrintable(program),
                     process.readAllStandardError().right(1500).constData());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 5 && std::strcmp(argv[1], CHILD_FLAG) == 0)
        return child(argc, argv);
    bench::use_display_or_offscreen();
    QCoreApplication app(argc, argv);
    const int rounds = bench::int_argument(argc, argv, 1, 1, 3);
    const int ms = bench::int_argument(argc, argv, 2, 2, 8) * 1000;

    test_videos::Spec spec;
    spec.name = QStringLiteral("bench_1080p30.mp4");
    spec.width = 1920;
    spec.height = 1080;
    spec.seconds = 14.0;
    spec.extra_video_args = {QStringLiteral("-preset"),
                             QStringLiteral("fast"),
                             QStringLiteral("-profile:v"),
                             QStringLiteral("high")};
    const QString path = test_videos::make(spec);
    if (path.isEmpty())
        return 1;
    QTemporaryDir work;
    const QString self = QCoreApplication::applicationFilePath();
    const QString peer
        = QCoreApplication::applicationDirPath() + QStringLiteral("/peer_bare_player");
    struct Contender
    {
        const char *label;
        QString program;
        QStringList arguments;
        std::vector<Peak> peaks;
    };
    const QString seconds = QString::number(ms);
    std::vector<Contender> contenders = {
        {"program",
         self,
         {QString::fromLatin1(CHILD_FLAG), path, seconds, QStringLiteral("banner")},
         {}},
        {"bare player", peer, {path, seconds}, {}},
        {"program, no banner",
         self,
         {QString::fromLatin1(CHILD_FLAG), path, seconds, QStringLiteral("none")},
         {}},
    };
    std::printf("peak memory playing 1080p30 for %d s (%s), %d interleaved rounds\n",
                ms / 1000,
                qgetenv("QT_QPA_PLATFORM").constData(),
                rounds);
    for (int round = 0; round < rounds; ++round) {
        for (Contender &contender : contenders) {
            Peak peak;
            if (!measure(contender.program, contender.arguments, work.path(), &peak))
                return 1;
            contender.peaks.push_back(peak);
            std::printf("round %d %-20s tree RSS %6.1f MB, PSS %6.1f MB; main RSS %6.1f MB, "
                        "PSS %6.1f MB\n",
                        round + 1,
                        contender.label,
                        peak.tree_rss_mb,
                        peak.tree_pss_mb,
                        peak.main_rss_mb,
                        peak.main_pss_mb);
            std::fflush(stdout);
        }
    }
    const auto medians = [](const std::vector<Peak> &peaks) {
        std::vector<double> a, b, c, d;
        for (const Peak &p : peaks) {
            a.push_back(p.tree_rss_mb);
            b.push_back(p.tree_pss_mb);
            c.push_back(p.main_rss_mb);
            d.push_back(p.main_pss_mb);
        }
        return Peak{bench::median(a), bench::median(b), bench::median(c), bench::median(d)};
    };
    const Peak bare = medians(contenders[1].peaks);
    for (const Contender &contender : contenders) {
        const Peak m = medians(contender.peaks);
        std::printf("median %-20s tree RSS %6.1f MB (%.2f x bare), PSS %6.1f MB (%.2f x bare); "
                    "main RSS %6.1f MB, PSS %6.1f MB\n",
                    contender.label,
                    m.tree_rss_mb,
                    m.tree_rss_mb / bare.tree_rss_mb,
                    m.tree_pss_mb,
                    m.tree_pss_mb / bare.tree_pss_mb,
                    m.main_rss_mb,
                    m.main_pss_mb);
    }
    return 0;
}
