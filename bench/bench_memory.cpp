// Memory over many loads in one window: 200 loads of mixed files (several containers and
// codecs, a damaged one and one that is no video), each waited for until its timeline is there or
// its failure is told; the RSS after every 50 loads and what the last 50 added.
//   bench_memory [loads]
#include "bench_support.h"
#include "media/playhead.h"
#include "shell/video_cut_app.h"
#include "test_main.h"
#include "test_videos.h"
#include "timeline_sources.h"
#include "view/video_surface.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>

int main(int argc, char **argv)
{
    bench::use_display_or_offscreen();
    prepare_test_process();
    QApplication app(argc, argv);
    const int loads = bench::int_argument(argc, argv, 1, 4, 200);

    QStringList files;
    for (const char *key : {"mp4_30", "mkv_at_10s", "ts_short_gop", "mpeg_ps", "wmv"})
        files << timeline_sources::make(timeline_sources::by_key(QLatin1String(key)));
    files << timeline_sources::mkv_vfr();
    QTemporaryDir dir;
    // A transport stream cut off in the middle, and a file that is no video at all.
    QFile whole(files[2]);
    if (!whole.open(QIODevice::ReadOnly))
        return 1;
    QFile cut(dir.filePath(QStringLiteral("cut.ts")));
    if (!cut.open(QIODevice::WriteOnly))
        return 1;
    cut.write(whole.read(whole.size() / 3));
    cut.close();
    files << cut.fileName();
    QFile junk(dir.filePath(QStringLiteral("junk.mp4")));
    if (!junk.open(QIODevice::WriteOnly))
        return 1;
    junk.write(QByteArray(200000, 'x'));
    junk.close();
    files << junk.fileName();
    for (const QString &file : files)
        if (file.isEmpty())
            return 1;

    VideoCutApp window;
    window.resize(1000, 750);
    window.show();
    const auto rss_mb = [] {
        return bench::rollup_kb(QCoreApplication::applicationPid(), "Rss:") / 1024.0;
    };
    double at_start = rss_mb();
    double previous = at_start;
    double before_last = 0;
    int failed = 0;
    for (int i = 0; i < loads; ++i) {
        const QString path = files[i % files.size()];
        window.load_video(path);
        bench::run_until(
            [&] {
                if (window.loadFailureBox && window.loadFailureBox->isVisible())
                    return true;
                return !window.media_info.frame_times_us.isEmpty() && !window.playhead->is_busy()
                       && window.videoItem->painted_frames > 0;
            },
            15000);
        if (window.loadFailureBox && window.loadFailureBox->isVisible()) {
            ++failed;
            window.loadFailureBox->close();
        }
        bench::run_for(20);
        if (i + 1 == loads - 50)
            before_last = rss_mb();
        if ((i + 1) % 50 == 0) {
            const double now = rss_mb();
            // What the C library keeps of freed memory, told apart from what is still in use.
            malloc_trim(0);
            std::printf("after %3d loads: RSS %7.1f MB (%+6.1f MB over the last 50); %7.1f MB "
                        "once the C library gave back its free memory\n",
                        i + 1,
                        now,
                        now - previous,
                        rss_mb());
            previous = now;
        }
    }
    std::printf("%d loads of %lld files (%d told as failures): RSS %.1f MB at the start, "
                "%.1f MB at the end; the last 50 loads added %.1f MB\n",
                loads,
                qlonglong(files.size()),
                failed,
                at_start,
                rss_mb(),
                rss_mb() - before_last);
    return 0;
}
