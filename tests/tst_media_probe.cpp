// Reading a video file with FFmpeg's libraries in the process, and every way that can fail.
#include "media/ffmpeg_tools.h"
#include "media/media_error.h"
#include "media/media_loader.h"
#include "media/media_probe.h"
#include "test_videos.h"
#include "timeline_sources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <future>
#include <optional>

namespace {

// The message of the MediaError that `call` throws, or a note that it threw none.
QString media_error_of(const std::function<void()> &call)
{
    // Only MediaError is turned into a string. An exception of another type passes through and
    // fails the test. When nothing is thrown, the fallback text matches none of the expected
    // messages, so a call that wrongly succeeds fails the comparison and shows why.
    try {
        call();
    } catch (const MediaError &e) {
        return e.message();
    }
    return QStringLiteral("<no MediaError>");
}

} // namespace

// Runs the media readers on small generated clips and compares what they report with known sizes,
// times and messages. Most cases call probe_media or read_media directly and check either the
// returned MediaInfo or the text of the MediaError. The last two go through MediaLoader, whose
// answers arrive as signals, so they need a running event loop and tell loads apart by the number
// load() returns. An empty fixture path means the clip could not be made.
class MediaProbeTest : public QObject
{
    Q_OBJECT

private slots:
    void frame_size_of_real_videos_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<QSize>("coded");
        QTest::addColumn<bool>("has_audio");
        QTest::newRow("basic 640x360")
            << test_videos::basic() << QSize(640, 360) << QSize(640, 360) << true;
        QTest::newRow("no sound") << test_videos::silent() << QSize(640, 360) << QSize(640, 360)
                                  << false;
        // With 4:4:4 colour is stored at full resolution, so neither side has to be even. The size
        // must come back exactly, not rounded to 1000x562.
        QTest::newRow("odd size 1001x563, 4:4:4")
            << test_videos::odd_size() << QSize(1001, 563) << QSize(1001, 563) << true;
        QTest::newRow("portrait 360x640")
            << test_videos::portrait() << QSize(360, 640) << QSize(360, 640) << true;
        // Stored 640x360 with a quarter-turn tag: players show it upright, 360 wide.
        QTest::newRow("rotation tag 90")
            << test_videos::rotated() << QSize(360, 640) << QSize(640, 360) << true;
    }
    void frame_size_of_real_videos()
    {
        QFETCH(QString, path);
        QFETCH(QSize, shown);
        QFETCH(QSize, coded);
        QFETCH(bool, has_audio);
        QVERIFY2(!path.isEmpty(), "fixture could not be made");
        const MediaInfo info = probe_media(path);
        QCOMPARE(info.frame_size(), shown);
        QCOMPARE(QSize(info.coded_width, info.coded_height), coded);
        QCOMPARE(info.has_audio, has_audio);
        // Holds for this table because the quarter-turned clip is the only row whose two sizes
        // differ. A turned square clip (equal sizes) or one with non-square pixels (different
        // sizes, no turn) would break this check, so such a row needs its own test, as the
        // anamorphic clip has.
        QCOMPARE(info.rotation == 90 || info.rotation == 270, shown != coded);
        QVERIFY(info.duration_us > 1500000);
    }

    // Non-square pixels: the width is scaled to the display aspect (kept even), the stored size
    // and the pixel aspect stay as they are; the frame index counts every frame.
    void pixel_aspect_and_frame_index()
    {
        const QString path = timeline_sources::anamorphic();
        QVERIFY(!path.isEmpty());
        MediaReadOptions options;
        options.frame_index = true;
        const MediaInfo info = read_media(path, options);
        // 720 stored pixels times 16/15 gives 768; the height stays 576.
        QCOMPARE(info.frame_size(), QSize(768, 576));
        QCOMPARE(QSize(info.coded_width, info.coded_height), QSize(720, 576));
        QCOMPARE(info.sar_num, 16);
        QCOMPARE(info.sar_den, 15);
        QCOMPARE(info.fps_num, 25);
        QCOMPARE(info.fps_den, 1);
        // At 25 frames a second each frame lasts 40000 µs, so 100 frames make 4000000 µs and the
        // second frame starts at 40000.
        QCOMPARE(info.duration_us, qint64(4000000));
        QCOMPARE(info.frame_times_us.size(), 100);
        QCOMPARE(info.frame_times_us.at(1), qint64(40000));
        // One key frame every 25 frames, so they lie exactly one second apart, starting at 0.
        QCOMPARE(info.key_frame_times_us, QList<qint64>({0, 1000000, 2000000, 3000000}));
        // FFmpeg names this demuxer with a comma-separated list of formats, so the name is
        // searched, not compared as a whole.
        QVERIFY(info.format_name.contains(QLatin1String("mp4")));
        // The plain probe reads no frames.
        QVERIFY(probe_media(path).frame_times_us.isEmpty());
    }

    // Cover art is a one-picture video stream in front of the video: it is skipped.
    void cover_art_is_not_the_video()
    {
        QTemporaryDir dir;
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        // This test also needs the ffmpeg program on the PATH to build its input; without it the
        // test fails instead of being skipped.
        QVERIFY(!ffmpeg.isEmpty());
        const QString cover = dir.filePath(QStringLiteral("cover.png"));
        const QString path = dir.filePath(QStringLiteral("with_cover.mp4"));
        int code = 0;
        // Draws a single red 200x200 picture. Its size differs from the clip's 640x360, so
        // choosing the wrong stream shows up in the frame size.
        test_videos::run(ffmpeg,
                         {QStringLiteral("-v"),
                          QStringLiteral("error"),
                          QStringLiteral("-f"),
                          QStringLiteral("lavfi"),
                          QStringLiteral("-i"),
                          QStringLiteral("color=red:size=200x200"),
                          QStringLiteral("-frames:v"),
                          QStringLiteral("1"),
                          cover},
                         60000,
                         &code);
        QCOMPARE(code, 0);
        // Mapping input 0 before input 1 puts the picture ahead of the real video, where a reader
        // taking the first video stream would find it. The disposition marks that first stream as
        // cover art, and copying leaves all streams as they were encoded.
        test_videos::run(ffmpeg,
                         {QStringLiteral("-v"),
                          QStringLiteral("error"),
                          QStringLiteral("-i"),
                          cover,
                          QStringLiteral("-i"),
                          test_videos::basic(),
                          QStringLiteral("-map"),
                          QStringLiteral("0"),
                          QStringLiteral("-map"),
                          QStringLiteral("1"),
                          QStringLiteral("-c"),
                          QStringLiteral("copy"),
                          QStringLiteral("-disposition:v:0"),
                          QStringLiteral("attached_pic"),
                          path},
                         60000,
                         &code);
        QCOMPARE(code, 0);
        MediaReadOptions options;
        options.frame_index = true;
        const MediaInfo info = read_media(path, options);
        // Had the cover been chosen, the size would be 200x200 and the index would not hold the
        // clip's 90 frames.
        QCOMPARE(info.frame_size(), QSize(640, 360));
        QCOMPARE(info.frame_times_us.size(), 90);
        QVERIFY(info.has_audio);
    }

    // Names that FFmpeg would read as an option, a protocol or shell syntax are still plain files.
    void names_are_never_options_or_protocols_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("leading dash") << QStringLiteral("-x.mp4");
        QTest::newRow("pipe protocol") << QStringLiteral("pipe:1.mp4");
        QTest::newRow("file protocol") << QStringLiteral("file:clip.mp4");
        // A shell would run the part in $( ) and leave a file called pwned behind, which the test
        // looks for at the end.
        QTest::newRow("shell syntax") << QStringLiteral("$(touch pwned); 'a'.mp4");
        QTest::newRow("Hangul and blanks") << QStringLiteral("내 영상 클립.mp4");
    }
    void names_are_never_options_or_protocols()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString source = test_videos::basic();
        QVERIFY(!source.isEmpty());
        const QString path = dir.filePath(name);
        QVERIFY(QFile::copy(source, path));
        // A relative name as well: the current folder is where a bare "-x.mp4" would be found.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        MediaInfo relative;
        QString failure;
        // The error is kept in a string and not checked here, because a failing QCOMPARE returns
        // from the function at once. The current folder belongs to the whole process, so it has to
        // be put back first or later tests would run in a deleted folder.
        try {
            relative = probe_media(name);
        } catch (const MediaError &e) {
            failure = e.message();
        }
        QDir::setCurrent(previous);
        QCOMPARE(failure, QString());
        QCOMPARE(relative.frame_size(), QSize(640, 360));
        QCOMPARE(probe_media(path).frame_size(), QSize(640, 360));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("pwned"))));
    }

    void file_argument_is_absolute_with_prefix()
    {
        const QString argument = ffmpeg_file_argument(QStringLiteral("-x.mp4"));
        QVERIFY(argument.startsWith(QLatin1String("file:")));
        // Skips the five characters of "file:". What follows must be the full native path, so the
        // dash no longer comes first and a colon in the name is not taken for a protocol.
        QCOMPARE(
            argument.mid(5),
            QDir::toNativeSeparators(QDir::current().absoluteFilePath(QStringLiteral("-x.mp4"))));
    }

    void unreadable_files_are_reported_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message_start");
        QTest::newRow("missing file")
            << QDir(test_videos::media_dir()).filePath(QStringLiteral("no_such.mp4"))
            << QStringLiteral("파일을 찾을 수 없습니다: ");
        // A folder does exist, so it must get a message of its own and not the one for a missing
        // file.
        QTest::newRow("a folder") << test_videos::media_dir()
                                  << QStringLiteral("파일이 아닙니다: ");
        QTest::newRow("text named .mp4")
            << test_videos::broken() << QStringLiteral("읽을 수 있는 동영상 파일이 아닙니다: ");
        QTest::newRow("sound only")
            << test_videos::audio_only() << QStringLiteral("동영상 스트림이 없는 파일입니다: ");
    }
    void unreadable_files_are_reported()
    {
        QFETCH(QString, path);
        QFETCH(QString, message_start);
        QVERIFY(!path.isEmpty());
        const QString message = media_error_of([&] { probe_media(path); });
        QVERIFY2(message.startsWith(message_start), qPrintable(message));
        // The user must be able to tell which file failed, so the message has to hold the path as
        // it was passed in.
        QVERIFY2(message.contains(path), qPrintable(message));
    }

    void empty_file_is_reported()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("empty.mp4"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Opening for writing and closing again leaves a file of zero bytes. It has to exist, or
        // the message for a missing file would come instead.
        file.close();
        const QString message = media_error_of([&] { probe_media(path); });
        QVERIFY2(message.startsWith(QStringLiteral("읽을 수 있는 동영상 파일이 아닙니다: ")),
                 qPrintable(message));
    }

    // A read that makes no progress in time gives up with the timeout message.
    void stalled_read_gives_up()
    {
        MediaReadOptions options;
        // A limit of 0 ms is used up at once, so a healthy clip is enough to reach the timeout and
        // the test needs no slow file.
        options.timeout_ms = 0;
        options.frame_index = true;
        const QString message = media_error_of([&] { read_media(test_videos::basic(), options); });
        QCOMPARE(message, read_timeout_message(0));
        QCOMPARE(read_timeout_message(5000),
                 QStringLiteral(
                     "동영상 파일을 5초 안에 읽지 못했습니다. 파일이 손상되었을 수 있습니다."));
    }

    // The loader answers on the GUI thread, header first, then the frame index.
    void loader_reads_off_the_gui_thread()
    {
        MediaLoader loader;
        // The spies are connected before load() so that no signal can be missed.
        QSignalSpy headers(&loader, &MediaLoader::header_ready);
        QSignalSpy frames(&loader, &MediaLoader::frames_ready);
        QSignalSpy failures(&loader, &MediaLoader::failed);
        const quint64 load = loader.load(test_videos::basic());
        // The event loop has not run since load(), so the header cannot have been delivered yet.
        QVERIFY(loader.header_pending());
        // Waiting here runs the event loop that delivers the signals. Since the frames come last,
        // the header must already be counted when this returns.
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 1, 30000);
        QCOMPARE(headers.count(), 1);
        QCOMPARE(failures.count(), 0);
        QCOMPARE(headers.first().at(0).toULongLong(), load);
        const MediaInfo header = headers.first().at(1).value<MediaInfo>();
        QCOMPARE(header.frame_size(), QSize(640, 360));
        const MediaInfo info = frames.first().at(1).value<MediaInfo>();
        QCOMPARE(info.frame_times_us.size(), 90);
        QVERIFY(!loader.busy());
    }

    // A read stuck in the system cannot hold the window: the loader gives up in time, and what
    // the stuck read brings later is stale, as is everything of a load replaced by a newer one.
    void loader_gives_up_on_a_hung_read_and_ignores_stale_results()
    {
        MediaLoader loader;
        loader.timeout_ms = 300;
        // Both hung reads wait on this one promise through the shared future. If a check fails
        // early, destroying the promise also makes the future ready, so the blocked reads wake up
        // instead of waiting forever.
        auto release = std::make_shared<std::promise<void>>();
        const std::shared_future<void> released = release->get_future().share();
        // Counts the hung reads that have handed over their header. It is atomic because the
        // reader runs off this thread, and shared so that it outlives the test function if a read
        // is still running.
        auto stale_posted = std::make_shared<std::atomic<int>>(0);
        const MediaLoader::Reader real = loader.reader;
        loader.reader
            = [released, stale_posted](const QString &path,
                                       const std::atomic<bool> &,
                                       const std::function<void(const MediaInfo &)> &header) {
                  // Stands for a read blocked in the system: it ignores the cancel request.
                  released.wait();
                  MediaInfo info = probe_media(path);
                  header(info); // posted at once
                  ++*stale_posted;
                  // Thrown after the header, so each stuck read brings both a late header and a
                  // late failure for the loader to drop.
                  throw MediaError(QStringLiteral("stale"));
                  return info;
              };
        QSignalSpy headers(&loader, &MediaLoader::header_ready);
        QSignalSpy failures(&loader, &MediaLoader::failed);
        const QString path = test_videos::basic();
        const quint64 hung = loader.load(path);
        QTRY_COMPARE_WITH_TIMEOUT(failures.count(), 1, 20000);
        QCOMPARE(failures.first().at(0).toULongLong(), hung);
        QCOMPARE(failures.first().at(1).toString(), path);
        QCOMPARE(failures.first().at(2).toString(), read_timeout_message(300));

        // A second hung load, replaced by a working one before its time runs out.
        loader.load(path);
        // Affects only loads started from here on; the hung load above keeps the blocking reader,
        // as the count of 2 further down confirms.
        loader.reader = real;
        loader.timeout_ms = 20000;
        QSignalSpy frames(&loader, &MediaLoader::frames_ready);
        const quint64 good = loader.load(test_videos::silent());
        QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 1, 30000);
        // The stuck reads are let go only after the good load has finished, so their results are
        // certain to come late.
        release->set_value();
        // One from the load that timed out and one from the load that was replaced.
        QTRY_COMPARE_WITH_TIMEOUT(stale_posted->load(), 2, 30000);
        QCoreApplication::processEvents(); // delivers the stale headers, which must not surface
        // The single failure is the timeout from the first part and the single header is from the
        // good load; neither the two late headers nor the two late exceptions may add to these.
        QCOMPARE(failures.count(), 1);
        QCOMPARE(headers.count(), 1);
        QCOMPARE(headers.first().at(0).toULongLong(), good);
        QCOMPARE(frames.first().at(1).value<MediaInfo>().path, test_videos::silent());
    }
};

// The spies and waits need an application object with an event loop, but no display.
QTEST_GUILESS_MAIN(MediaProbeTest)
#include "tst_media_probe.moc"
