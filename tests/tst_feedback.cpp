// What the window tells the user: files it cannot show, an export with nothing to export, the
// notice after an export, the save dialog's proposal, Qt's own texts in Korean, drops on the
// banner and closing during an export.
#include "app/log.h"
#include "shell/load_failure.h"
#include "shell/video_cut_app.h"
#include "test_main.h"
#include "test_videos.h"
#include "view/crop_overlay.h"
#include "view/video_container.h"

#include <QAudioOutput>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

QString fixture_copy(const QTemporaryDir &dir, const QString &source, const QString &name)
{
    const QString copy = dir.filePath(name);
    QFile::remove(copy);
    return QFile::copy(source, copy) ? copy : QString();
}

// The first half of a real MP4 whose index sits at its end: it starts like a video, but cannot
// be read.
QString truncated_copy(const QTemporaryDir &dir)
{
    QFile source(test_videos::basic());
    if (!source.open(QIODevice::ReadOnly))
        return {};
    const QByteArray half = source.read(source.size() / 2);
    const QString path = dir.filePath(QStringLiteral("cut short.mp4"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(half) != half.size())
        return {};
    return path;
}

bool shows_video(const VideoCutApp &window)
{
    return window.duration > 0 && window.video_path && window.playBtn->isEnabled()
           && window.cropOverlay->isVisible();
}

} // namespace

class FeedbackTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir media;

    // A shown window with a video loaded and its length known.
    static bool load(VideoCutApp &window, const QString &path)
    {
        window.show();
        window.load_video(path);
        return QTest::qWaitFor([&] { return window.duration > 0; }, 30000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(applog::open(QDir::current().filePath(QStringLiteral("feedback_test.log")), false));
        QVERIFY(!test_videos::basic().isEmpty());
        QVERIFY(!test_videos::audio_only().isEmpty());
        QVERIFY(media.isValid());
    }

    // The cause is read from the file system and the file's first bytes.
    void failure_is_classified_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("is_file");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("kind");
        const QByteArray mp4("\x00\x00\x00\x20" "ftypisom", 12);
        QTest::newRow("missing") << false << false << QByteArray() << QString()
                                 << int(LoadFailureKind::Missing);
        QTest::newRow("folder") << true << false << QByteArray() << QString()
                                << int(LoadFailureKind::NotAFile);
        QTest::newRow("empty file") << true << true << QByteArray() << QString()
                                    << int(LoadFailureKind::Empty);
        QTest::newRow("text") << true << true << QByteArray("hello\n") << QStringLiteral("error")
                              << int(LoadFailureKind::NotAVideo);
        QTest::newRow("MP4 that fails") << true << true << mp4 << QStringLiteral("moov atom not found")
                                        << int(LoadFailureKind::Damaged);
        QTest::newRow("Matroska that fails")
            << true << true << QByteArray("\x1A\x45\xDF\xA3\x01", 5) << QStringLiteral("error")
            << int(LoadFailureKind::Damaged);
        QTest::newRow("sound only, player")
            << true << true << mp4 << QStringLiteral("the file has no video stream (sound only)")
            << int(LoadFailureKind::AudioOnly);
        QTest::newRow("sound only, reader")
            << true << true << mp4 << QStringLiteral("동영상 스트림이 없는 파일입니다: /a.m4a")
            << int(LoadFailureKind::AudioOnly);
    }
    void failure_is_classified()
    {
        QFETCH(bool, exists);
        QFETCH(bool, is_file);
        QFETCH(QByteArray, head);
        QFETCH(QString, reason);
        QFETCH(int, kind);
        LoadFileFacts facts;
        facts.exists = exists;
        facts.is_file = is_file;
        facts.readable = is_file;
        facts.size = head.size();
        facts.head = head;
        QCOMPARE(int(classify_load_failure(facts, reason)), kind);
    }

    // Each bad file: a message naming it and its cause, a window without a video, and a good
    // file loaded after it plays as usual.
    void bad_file_is_reported_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cause");
        QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("파일이 없습니다");
        QTest::newRow("text renamed .mp4")
            << QStringLiteral("text") << QStringLiteral("동영상 파일이 아니거나");
        QTest::newRow("truncated") << QStringLiteral("truncated") << QStringLiteral("손상");
        QTest::newRow("sound only") << QStringLiteral("audio") << QStringLiteral("영상이 없는");
    }
    void bad_file_is_reported()
    {
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        QString path;
        if (kind == QLatin1String("missing"))
            path = media.filePath(QStringLiteral("gone.mp4"));
        else if (kind == QLatin1String("text"))
            path = fixture_copy(media, test_videos::broken(), QStringLiteral("notes.mp4"));
        else if (kind == QLatin1String("truncated"))
            path = truncated_copy(media);
        else
            path = fixture_copy(media, test_videos::audio_only(), QStringLiteral("song.m4a"));
        QVERIFY(!path.isEmpty());

        VideoCutApp window;
        // A good video first: its crop box must not linger over the failed one.
        QVERIFY(load(window, test_videos::basic()));
        window.load_video(path);
        QTRY_VERIFY_WITH_TIMEOUT(window.loadFailureBox, 60000);
        QMessageBox *box = window.loadFailureBox;
        QVERIFY(box->isVisible());
        QVERIFY2(box->text().contains(QFileInfo(path).fileName()), qPrintable(box->text()));
        QVERIFY2(box->informativeText().contains(cause), qPrintable(box->informativeText()));

        QVERIFY(!window.video_path);
        QVERIFY(window.media_info.path.isEmpty());
        QCOMPARE(window.windowTitle(), QStringLiteral("TALONTRIM v0.96"));
        QVERIFY(!window.playBtn->isEnabled());
        QVERIFY(!window.cropOverlay->isVisible());
        QCOMPARE(window.videoContainer->video_res, QSize(0, 0));
        QCOMPARE(window.duration, qint64(0));
        window.play_video();
        QCOMPARE(window.mediaPlayer->playbackState(), QMediaPlayer::StoppedState);
        box->close();

        // Export now says there is nothing to export.
        window.save_cut();
        QVERIFY(window.exportHintBox);
        QVERIFY(window.exportHintBox->text().contains(QStringLiteral("영상이 없습니다")));
        window.exportHintBox->close();

        QVERIFY(load(window, test_videos::basic()));
        QTRY_VERIFY_WITH_TIMEOUT(shows_video(window), 30000);
        QCOMPARE(window.windowTitle(), window.normal_title());
        // The step buttons come back with the priming's pause; play after it.
        QTRY_VERIFY_WITH_TIMEOUT(window.prevFrameBtn->isEnabled(), 30000);
        QVERIFY(!window.loadFailureBox);
        window.mediaPlayer->play();
        QTRY_VERIFY_WITH_TIMEOUT(window.mediaPlayer->position() > 500, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!window.audioOutput->isMuted(), 10000);
        QVERIFY(!window.loadFailureBox);
    }
};

TALONTRIM_TEST_MAIN(FeedbackTest)
#include "tst_feedback.moc"
