// Memory peer: a bare player linked against the same Qt modules as the program, with a plain
// QVideoWidget and a web view showing an empty page (so the web engine's processes run as in
// the program). Plays <file> for <ms>, then prints "done".
#include <QApplication>
#include <QAudioOutput>
#include <QEventLoop>
#include <QMainWindow>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <QWebEngineView>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: peer_bare_player <file> <ms>\n");
        return 1;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Chromium refuses to start as root with its sandbox on, as in the program.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    QMainWindow window;
    auto *central = new QWidget(&window);
    auto *layout = new QVBoxLayout(central);
    auto *web = new QWebEngineView(central);
    web->setFixedSize(680, 130);
    web->setHtml(QStringLiteral("<html><body></body></html>"));
    auto *video = new QVideoWidget(central);
    layout->addWidget(web);
    layout->addWidget(video, 1);
    window.setCentralWidget(central);
    window.resize(1000, 750);
    QMediaPlayer player;
    QAudioOutput audio;
    player.setAudioOutput(&audio);
    player.setVideoOutput(video);
    window.show();
    player.setSource(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    player.play();
    QTimer::singleShot(std::atoi(argv[2]), &app, [] {
        std::printf("done\n");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return app.exec();
}
