// A source that blocks (a FIFO nobody writes to, as a hung network file behaves): closing the
// window while it loads ends the program. The window runs in a child process of this test, which
// waits for it to end.
#include "test_main.h"
#include "window/video_cut_app.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <sys/stat.h>

namespace {

const char CHILD_FLAG[] = "--window-on";

// The child: a window that loads the path and is closed a second later.
int run_window(int argc, char **argv)
{
    prepare_test_process(argv[0]);
    QApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[2]);
    VideoCutApp window;
    window.show();
    window.load_video(path);
    QTimer::singleShot(1000, &window, [&window] { window.close(); });
    return app.exec();
}

} // namespace

class BlockingSourceTest : public QObject
{
    Q_OBJECT

private slots:
    void closing_while_the_source_blocks_ends_the_program()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString fifo = dir.filePath(QStringLiteral("stuck.mp4"));
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QSignalSpy finished(&child, &QProcess::finished);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(CHILD_FLAG), fifo});
        QVERIFY(child.waitForStarted(10000));
        // Shown, loading, closed after a second: the program is gone a few seconds later.
        const bool ended = finished.wait(15000);
        if (!ended) {
            child.kill();
            child.waitForFinished(5000);
        }
        QVERIFY2(ended, "the program did not end after its window was closed");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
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
