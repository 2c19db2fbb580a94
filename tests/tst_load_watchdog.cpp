// The watch over a fresh load: a file the player cannot show is reported with the reason that
// fits it, whichever answer comes first.
#include "media/mpv_player.h"
#include "test_main.h"
#include "test_videos.h"
#include "window/load_watchdog.h"

#include <QSignalSpy>
#include <QUrl>

class LoadWatchdogTest : public QObject
{
    Q_OBJECT

private slots:
    void reports_what_the_file_is_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        // On a machine without a sound output the player gives up on a sound-only file at once,
        // for want of that output; with one it plays the sound and shows nothing. Either way the
        // file is sound only.
        QTest::newRow("sound only") << test_videos::audio_only()
                                    << QStringLiteral("the file has no video stream (sound only)");
        QTest::newRow("no video at all")
            << test_videos::broken() << QStringLiteral("the player cannot play this media: ");
    }
    void reports_what_the_file_is()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        MpvPlayer player;
        LoadWatchdog watchdog(&player, 3000, nullptr);
        QSignalSpy failed(&watchdog, &LoadWatchdog::load_failed);
        watchdog.arm(path);
        player.setSource(QUrl::fromLocalFile(path));
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 30000);
        QCOMPARE(failed.at(0).at(0).toString(), path);
        QVERIFY2(failed.at(0).at(1).toString().startsWith(reason),
                 qPrintable(failed.at(0).at(1).toString()));
    }
};

TALONTRIM_TEST_MAIN(LoadWatchdogTest)
#include "tst_load_watchdog.moc"
