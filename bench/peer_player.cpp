// Peers for the playback and start-up benchmarks, linked against Qt Widgets and Multimedia only.
//   peer_player window                        a window with a player and its audio output,
//                                             shown; prints the time from main() to exposed
//   peer_player widget <file> <ms> <w> <h>    plays in a plain QVideoWidget of w x h
//   peer_player item <file> <ms> <w> <h>      plays in a QGraphicsVideoItem on a QGraphicsView
// The players print "result sink=<frames> painted=<frames or -1> wall=<ms> cpu=<ms>
// advance=<ms>", measured over <ms> after playback has settled.
#include "bench_support.h"

#include <QApplication>
#include <QAudioOutput>
#include <QGraphicsScene>
#include <QGraphicsVideoItem>
#include <QGraphicsView>
#include <QMainWindow>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <QWindow>
#include <cstdio>
#include <cstring>

namespace {

// Counts the paints that show a frame not painted before.
class CountingVideoItem final : public QGraphicsVideoItem
{
public:
    qint64 painted = 0;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override
    {
        const qint64 start = videoSink()->videoFrame().startTime();
        if (start != last_start) {
            last_start = start;
            ++painted;
        }
        QGraphicsVideoItem::paint(painter, option, widget);
    }

private:
    qint64 last_start = -2;
};

int play(QMediaPlayer &player, QVideoSink *sink, const qint64 *painted, int ms)
{
    qint64 sink_frames = 0;
    QObject::connect(sink, &QVideoSink::videoFrameChanged, &player, [&] { ++sink_frames; });
    player.play();
    if (!bench::run_until([&] { return player.position() > 300; }, 60000)) {
        std::fprintf(stderr, "peer_player: playback did not start\n");
        return 1;
    }
    bench::run_for(700);
    const qint64 sink_start = sink_frames;
    const qint64 painted_start = painted ? *painted : 0;
    const qint64 position_start = player.position();
    const double cpu_start = bench::cpu_ms();
    QElapsedTimer clock;
    clock.start();
    bench::run_for(ms);
    const double cpu = bench::cpu_ms() - cpu_start;
    std::printf("result sink=%lld painted=%lld wall=%lld cpu=%.0f advance=%lld\n",
                static_cast<long long>(sink_frames - sink_start),
                painted ? static_cast<long long>(*painted - painted_start) : -1LL,
                static_cast<long long>(clock.elapsed()),
                cpu,
                static_cast<long long>(player.position() - position_start));
    std::fflush(stdout);
    player.stop();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer since_main;
    since_main.start();
    QApplication app(argc, argv);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray("window");
    QMediaPlayer player;
    QAudioOutput audio;
    player.setAudioOutput(&audio);

    if (mode == "window") {
        // The player and its audio output exist, as in the program; no video output yet.
        QMainWindow window;
        window.resize(1000, 750);
        return bench::show_and_report(window, since_main);
    }
    if (argc < 6) {
        std::fprintf(stderr, "usage: peer_player widget|item <file> <ms> <w> <h>\n");
        return 1;
    }
    const QString path = QString::fromLocal8Bit(argv[2]);
    const int ms = std::atoi(argv[3]);
    const QSize size(std::atoi(argv[4]), std::atoi(argv[5]));
    player.setSource(QUrl::fromLocalFile(path));

    if (mode == "widget") {
        QVideoWidget video;
        video.resize(size);
        player.setVideoOutput(&video);
        video.show();
        return play(player, video.videoSink(), nullptr, ms);
    }
    QGraphicsScene scene;
    QGraphicsView view(&scene);
    view.setFrameStyle(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *item = new CountingVideoItem;
    scene.addItem(item);
    item->setSize(QSizeF(size));
    scene.setSceneRect(QRectF(QPointF(0, 0), QSizeF(size)));
    view.resize(size);
    player.setVideoOutput(item);
    view.show();
    return play(player, item->videoSink(), &item->painted, ms);
}
