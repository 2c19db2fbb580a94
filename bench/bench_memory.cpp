// Memory over many loads in one window: 200 loads of 25 mixed files (containers, codecs, rates,
// a transport stream whose clock wraps, damaged transport streams, a cut MP4, sound only and a
// file that is no video), each waited for until its timeline is there or its failure is told.
// After every 50 loads: the RSS, the memory the C library has handed out (in use) and taken from
// the system, and the threads, with what the 50 added. Every load must show its timeline or its
// Korean reason within 10 s: the first round lists what each file gave, and every load that gave
// neither is listed (exit status 2).
//   bench_memory [loads]
#include "bench_support.h"
#include "media/playhead.h"
#include "test_main.h"
#include "test_videos.h"
#include "timeline_sources.h"
#include "widgets/modern_slider.h"
#include "widgets/video_surface.h"
#include "window/load_session.h"
#include "window/video_cut_app.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <malloc.h>

namespace {

constexpr int TOLD_WITHIN_MS = 10000;

struct Sample
{
    double rss_mb = 0;
    double in_use_mb = 0; // handed out by the C library's allocator
    double held_mb = 0;   // taken from the system by it, in use or free
    int threads = 0;
};

int thread_count()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return 0;
}

Sample sample()
{
    Sample s;
    s.rss_mb = bench::rollup_kb(QCoreApplication::applicationPid(), "Rss:") / 1024.0;
    const struct mallinfo2 info = mallinfo2();
    s.in_use_mb = double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
    s.held_mb = double(info.arena + info.hblkhd) / (1024.0 * 1024.0);
    s.threads = thread_count();
    return s;
}

// Writes `bytes` to a new file in `dir`; empty on failure.
QString write_file(const QTemporaryDir &dir, const char *name, const QByteArray &bytes)
{
    QFile file(dir.filePath(QLatin1String(name)));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return file.fileName();
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Random bytes, the same every run.
QByteArray noise(int size)
{
    QRandomGenerator random(19);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random.generate() & 0xff);
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    bench::use_display_or_offscreen();
    prepare_test_process();
    QApplication app(argc, argv);
    const int loads = bench::int_argument(argc, argv, 1, 4, 200);

    // The table's sources (containers, codecs, rates, late starts), a variable-rate one and a
    // transport stream whose 33-bit clock wraps 2.3 s in (26.5 hours of clock).
    QStringList files;
    const QStringList left_out{QStringLiteral("mp4_25"),
                               QStringLiteral("mp4_2997"),
                               QStringLiteral("mp4_60"),
                               QStringLiteral("anamorphic")};
    for (const timeline_sources::Source &source : timeline_sources::all())
        if (!left_out.contains(source.key))
            files << timeline_sources::make(source);
    files << timeline_sources::mkv_vfr();
    timeline_sources::Source wrap = timeline_sources::by_key(QStringLiteral("ts_short_gop"));
    wrap.file_name = QStringLiteral("timeline_ts_clock_wrap.ts");
    wrap.ts_offset_s = 95440.0;
    files << timeline_sources::make(wrap);
    for (const QString &file : files)
        if (file.isEmpty())
            return 1;

    // Damaged transport streams: 7.5 MB of null packets before the stream (as a receiver records
    // it), packets of noise only, cut off in the middle, a stretch of noise in the middle, noise
    // before the first packet, only the first packets, and the wrapping one cut short. Then an
    // MP4 cut off before its index, a file of sound only, and last (where the figures are taken,
    // in a window left without a video) a file that is no video at all. 25 files: every 50 loads
    // end on the same one.
    QTemporaryDir dir;
    {
        const QByteArray ts = read_file(
            timeline_sources::make(timeline_sources::by_key(QStringLiteral("ts_short_gop"))));
        const QByteArray wrapped = read_file(files.last());
        const QByteArray mp4
            = read_file(timeline_sources::make(timeline_sources::by_key(QStringLiteral("mp4_30"))));
        if (ts.size() < 100000 || wrapped.size() < 100000 || mp4.size() < 100000)
            return 1;
        QByteArray holed = ts;
        holed.replace(holed.size() / 2, 65536, noise(65536));
        QByteArray nulls;
        for (int i = 0; i < 40000; ++i)
            nulls += QByteArray("\x47\x1f\xff\x10", 4) + QByteArray(184, '\xff');
        QByteArray noise_packets;
        const QByteArray random_bytes = noise(187 * 5000);
        for (int i = 0; i < 5000; ++i)
            noise_packets += '\x47' + random_bytes.mid(i * 187, 187); // a sync byte, then noise
        files << write_file(dir, "nulls_first.ts", nulls + ts)
              << write_file(dir, "noise_packets.ts", noise_packets)
              << write_file(dir, "cut.ts", ts.left(ts.size() / 3))
              << write_file(dir, "holed.ts", holed)
              << write_file(dir, "noise_first.ts", noise(30000) + ts)
              << write_file(dir, "head_only.ts", ts.left(188 * 40))
              << write_file(dir, "wrap_cut.ts", wrapped.left(wrapped.size() / 2 + 1234))
              << write_file(dir, "cut.mp4", mp4.left(mp4.size() / 3)) << test_videos::audio_only()
              << write_file(dir, "junk.mp4", QByteArray(200000, 'x'));
    }
    for (const QString &file : files)
        if (file.isEmpty())
            return 1;

    VideoCutApp window;
    window.resize(1000, 750);
    window.show();
    const auto failure_shown = [&] {
        return window.loadFailureBox && window.loadFailureBox->isVisible();
    };
    const auto timeline_shown = [&](const QString &path) {
        return window.video_path() && *window.video_path() == path && window.duration > 0
               && window.findChild<ModernSlider *>()->maximum() > 0;
    };

    std::vector<Sample> marks{sample()};
    int failed = 0;
    int untold = 0;
    qint64 slowest_ms = 0;
    QString slowest;
    for (int i = 0; i < loads; ++i) {
        const QString path = files[i % files.size()];
        const QString name = QFileInfo(path).fileName();
        const quint64 painted_before = window.findChild<VideoSurface *>()->painted_frames;
        QElapsedTimer since_load;
        since_load.start();
        window.load_video(path);
        const bool told = bench::run_until([&] { return failure_shown() || timeline_shown(path); },
                                           TOLD_WITHIN_MS);
        const qint64 told_ms = since_load.elapsed();
        if (!told) {
            ++untold;
            std::printf("load %d, %s: neither a timeline nor a reason within %d ms\n",
                        i + 1,
                        qPrintable(name),
                        TOLD_WITHIN_MS);
        } else if (told_ms > slowest_ms) {
            slowest_ms = told_ms;
            slowest = name;
        }
        // Then until the load has settled: the frame index read and the picture drawn.
        bench::run_until(
            [&] {
                if (failure_shown())
                    return true;
                return !window.load_session()->media_info().frame_times_us.isEmpty()
                       && !window.playhead->is_busy()
                       && window.findChild<VideoSurface *>()->painted_frames > painted_before;
            },
            15000);
        if (i < files.size() && told) {
            if (failure_shown())
                std::printf("%-40s told why in %5lld ms\n", qPrintable(name), told_ms);
            else
                std::printf("%-40s timeline of %6lld ms (%lld frames) in %5lld ms\n",
                            qPrintable(name),
                            qlonglong(window.duration),
                            qlonglong(window.load_session()->media_info().frame_times_us.size()),
                            told_ms);
        }
        if (failure_shown()) {
            ++failed;
            window.loadFailureBox->close();
        }
        bench::run_for(20);
        // In the program the window runs in the one event loop, where a closed box is deleted
        // on the way back to it; the bench's loops run outside it and take up deletions only
        // when told to (else every box of a failed load stays).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if ((i + 1) % 50 == 0) {
            // The player closes the file before in its own time: the figures are taken once it
            // has.
            bench::run_for(500);
            const Sample now = sample();
            const Sample &before = marks.back();
            std::printf("after %3d loads: RSS %6.1f MB (%+6.1f MB over the last 50); in use "
                        "%5.1f MB (%+5.1f MB); the C library holds %6.1f MB; %3d threads (%+d)\n",
                        i + 1,
                        now.rss_mb,
                        now.rss_mb - before.rss_mb,
                        now.in_use_mb,
                        now.in_use_mb - before.in_use_mb,
                        now.held_mb,
                        now.threads,
                        now.threads - before.threads);
            std::fflush(stdout);
            marks.push_back(now);
        }
    }
    const Sample &last = marks.back();
    const Sample &before_last = marks.size() >= 2 ? marks[marks.size() - 2] : marks.front();
    std::printf("%d loads of %lld files (%d told as failures, %d neither shown nor told within "
                "%d ms; the slowest told in %lld ms, %s): RSS %.1f MB at the start, %.1f MB at "
                "the end; the last 50 loads added %.1f MB of RSS and %.1f MB in use\n",
                loads,
                qlonglong(files.size()),
                failed,
                untold,
                TOLD_WITHIN_MS,
                qlonglong(slowest_ms),
                qPrintable(slowest),
                marks.front().rss_mb,
                last.rss_mb,
                last.rss_mb - before_last.rss_mb,
                last.in_use_mb - before_last.in_use_mb);
    return untold == 0 ? 0 : 2;
}
