// Start-up peer: a bare Qt Widgets window, linked against Qt Widgets only. Prints the time from
// main() to the window exposed on screen.
#include "bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QElapsedTimer since_main;
    since_main.start();
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1000, 750);
    return bench::show_and_report(window, since_main);
}
