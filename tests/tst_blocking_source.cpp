// A source that blocks (a FIFO nobody writes to, as a hung network file behaves): closing the
// window while it loads ends the program. The whole program runs in a child process of this test,
// which waits for it to end.
#include "app/startup.h"
#include "core/background_jobs.h"
#include "log_file_reader.h"
#include "test_main.h"
#include "window/video_cut_app.h"
#include "window_helpers.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

const char CHILD_FLAG[] = "--window-on";

// A FIFO that a background job of the child's opens just before the window closes: the open waits
// in the system, where no cancel flag reaches, as a read of a hung network file does. Empty: none.
QString &stuck_job_source()
{
    static QString path;
    return path;
}

// Closes the program's window a second after it shows (the file named on the command line is
// loading then), and says so on standard output.
void close_window_once_shown()
{
    window_helpers::when_main_window_shown([](VideoCutApp *window) {
        QTimer::singleShot(1000, window, [window] {
            if (!stuck_job_source().isEmpty())
                background_jobs::run([path = stuck_job_source()] {
                    QFile source(path);
                    (void)source.open(QIODevice::ReadOnly);
                });
            std::printf("closing\n");
            std::fflush(stdout);
            window->close();
        });
    });
}

// The child: the program as started with the path on its command line, its window closed a
// second after it shows; the run ends as the program's own does, with its wait for the jobs.
int run_window(int argc, char **argv)
{
    prepare_test_process(argv[0]);
    if (argc >= 4)
        stuck_job_source() = QFile::decodeName(argv[3]);
    qAddPreRoutine(close_window_once_shown);
    char *args[] = {argv[0], argv[2], nullptr};
    return run_talontrim(2, args);
}

} // namespace

class BlockingSourceTest : public QObject
{
    Q_OBJECT

private slots:
    void closing_while_the_source_blocks_ends_the_program_data()
    {
        QTest::addColumn<bool>("stuck_job");
        QTest::newRow("the window's own reads") << false;
        QTest::newRow("a job stuck in the system") << true;
    }
    // The end waits for the program's jobs, but not for one that no flag can stop: that one is
    // named in the log and left, and the program still ends, with its normal status.
    void closing_while_the_source_blocks_ends_the_program()
    {
        QFETCH(bool, stuck_job);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString fifo = dir.filePath(QStringLiteral("stuck.mp4"));
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString stuck_fifo = dir.filePath(QStringLiteral("stuck_job"));
        QCOMPARE(mkfifo(QFile::encodeName(stuck_fifo).constData(), 0600), 0);
        QStringList arguments{QString::fromLatin1(CHILD_FLAG), fifo};
        if (stuck_job)
            arguments << stuck_fifo;

        QProcess child;
        child.setWorkingDirectory(dir.path()); // its log and settings
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QSignalSpy finished(&child, &QProcess::finished);
        QElapsedTimer since_close;
        connect(&child, &QProcess::readyReadStandardOutput, this, [&child, &since_close] {
            if (child.readAllStandardOutput().contains("closing"))
                since_close.start();
        });
        child.start(QCoreApplication::applicationFilePath(), arguments);
        QVERIFY(child.waitForStarted(10000));
        // Shown, loading, closed after a second: the program is gone a few seconds later.
        const bool ended = finished.wait(30000);
        if (!ended) {
            child.kill();
            child.waitForFinished(5000);
        }
        QVERIFY2(ended, "the program did not end after its window was closed");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(since_close.isValid(), "the window was never closed");
        qInfo("the program ended %lld ms after its window was closed", since_close.elapsed());

        const QStringList warnings
            = messages_at(read_log_records(dir.filePath(QStringLiteral("talontrim_debug.log"))),
                          QStringLiteral("WARNING"))
                  .filter(QStringLiteral("background job"));
        if (stuck_job) {
            QCOMPARE(warnings.size(), 1);
            QVERIFY2(warnings.first().startsWith(QStringLiteral("1 of ")),
                     qPrintable(warnings.first()));
        }
    }
};

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], CHILD_FLAG) == 0)
        return run_window(argc, argv);
    prepare_test_process(argv[0]);
    QApplication app(argc, argv);
    BlockingSourceTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_blocking_source.moc"
