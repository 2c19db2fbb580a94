// Start-up peer: a bare Qt Widgets window, linked against Qt Widgets only. Prints the time from
// main() to the window exposed on screen.
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QWindow>
#include <cstdio>

int main(int argc, char **argv)
{
    QElapsedTimer since_main;
    since_main.start();
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1000, 750);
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
