// The window builds, loads a real video and the player reports its duration.
#include "shell/video_cut_app.h"
#include "test_main.h"
#include "test_videos.h"

#include <QSignalSpy>

class SmokeTest : public QObject
{
    Q_OBJECT

private slots:
    void loads_video_and_reports_duration()
    {
        const QString path = test_videos::basic();
        QVERIFY(!path.isEmpty());
        VideoCutApp window;
        window.show();
        window.load_video(path);
        QTRY_VERIFY_WITH_TIMEOUT(window.duration > 2500, 20000);
    }
};

TALONTRIM_TEST_MAIN(SmokeTest)
#include "tst_smoke.moc"
