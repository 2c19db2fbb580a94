#include "app/startup.h"

#include "app/log.h"
#include "build_config.h"
#include "shell/video_cut_app.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

void prepare_web_engine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#ifdef Q_OS_UNIX
    // Chromium refuses to start as root with its sandbox on; ordinary users keep the sandbox.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
}

int run_talontrim(int argc, char **argv)
{
    QString reason;
    if (!applog::open(QString::fromLatin1(applog::LOG_FILE), !build_config::PACKAGED, &reason)) {
        std::fprintf(stderr, "TALONTRIM cannot start: the log file %s cannot be opened (%s).\n",
                     applog::LOG_FILE, reason.toLocal8Bit().constData());
        return 1;
    }
    applog::info(QStringLiteral("Application starting..."));

    prepare_web_engine();
    QApplication app(argc, argv);
    VideoCutApp window;
    window.show();
    return app.exec();
}
