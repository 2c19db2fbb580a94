// Reading a video's frame size through the real ffprobe, and every way that can fail.
#include "media/ffmpeg_tools.h"
#include "media/media_error.h"
#include "media/media_probe.h"
#include "test_videos.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace {

// Sets environment variables for one scope and puts the old values back afterwards.
class EnvironmentGuard
{
public:
    void set(const char *name, const QByteArray &value)
    {
        if (!saved.contains(QByteArray(name)))
            saved.insert(QByteArray(name),
                         qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                                         : std::nullopt);
        qputenv(name, value);
    }
    ~EnvironmentGuard()
    {
        for (auto it = saved.cbegin(); it != saved.cend(); ++it) {
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }

private:
    QMap<QByteArray, std::optional<QByteArray>> saved;
};

// Writes an executable shell script.
bool write_script(const QString &path, const QByteArray &body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("#!/bin/sh\n" + body);
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                               | QFileDevice::ExeOwner);
}

// The message of the MediaError that `call` throws, or a note that it threw none.
QString media_error_of(const std::function<void()> &call)
{
    try {
        call();
    } catch (const MediaError &e) {
        return e.message();
    }
    return QStringLiteral("<no MediaError>");
}

bool process_alive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

} // namespace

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
        QCOMPARE(info.rotation == 90 || info.rotation == 270, shown != coded);
        QVERIFY(info.duration_s > 1.5);
    }

    // Names that FFmpeg would read as an option, a protocol or shell syntax are still plain files.
    void names_are_never_options_or_protocols_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("leading dash") << QStringLiteral("-x.mp4");
        QTest::newRow("pipe protocol") << QStringLiteral("pipe:1.mp4");
        QTest::newRow("file protocol") << QStringLiteral("file:clip.mp4");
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
        QVERIFY2(message.contains(path), qPrintable(message));
    }

    void empty_file_is_reported()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("empty.mp4"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString message = media_error_of([&] { probe_media(path); });
        QVERIFY2(message.startsWith(QStringLiteral("읽을 수 있는 동영상 파일이 아닙니다: ")),
                 qPrintable(message));
    }

    void missing_ffprobe_is_reported()
    {
        QTemporaryDir dir;
        // An FFmpeg published by start-up without its ffprobe, and nothing on the PATH.
        const QString ffmpeg = dir.filePath(QStringLiteral("ffmpeg"));
        QVERIFY(write_script(ffmpeg, "exit 0\n"));
        EnvironmentGuard env;
        env.set(FFMPEG_ENV_VAR, ffmpeg.toLocal8Bit());
        env.set("PATH", QByteArray());
        QCOMPARE(ffprobe_executable(), QString());
        const QString message = media_error_of([&] { probe_media(test_videos::broken()); });
        QCOMPARE(message, QStringLiteral("ffprobe를 찾을 수 없습니다. FFmpeg를 설치해 주세요."));
    }

    // A stand-in ffprobe beside a stand-in ffmpeg named by the environment shows which program runs
    // and how the layer copes with its misbehaviour.
    void misbehaving_ffprobe_is_reported_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("message_start");
        QTest::newRow("crash") << QByteArray("kill -SEGV $$\n")
                               << QStringLiteral("ffprobe가 파일을 읽다가 비정상 종료되었습니다: ");
        QTest::newRow("not JSON") << QByteArray("echo 'width=640'\n")
                                  << QStringLiteral("ffprobe의 출력을 해석할 수 없습니다: ");
        QTest::newRow("JSON but no streams") << QByteArray("echo '{\"format\": {}}'\n")
                                             << QStringLiteral("동영상 스트림이 없는 파일입니다: ");
        QTest::newRow("zero frame size") << QByteArray(
            "echo '{\"streams\": [{\"codec_type\": \"video\", \"width\": 0, \"height\": 0}]}'\n")
                                         << QStringLiteral(
                                                "동영상의 프레임 크기를 읽을 수 없습니다: ");
        QTest::newRow("failure with a reason")
            << QByteArray("echo 'moov atom not found' >&2; exit 1\n")
            << QStringLiteral("읽을 수 있는 동영상 파일이 아닙니다: ");
    }
    void misbehaving_ffprobe_is_reported()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, message_start);
        QTemporaryDir dir;
        QVERIFY(write_script(dir.filePath(QStringLiteral("ffmpeg")), "exit 0\n"));
        QVERIFY(write_script(dir.filePath(QStringLiteral("ffprobe")), script));
        EnvironmentGuard env;
        env.set(FFMPEG_ENV_VAR, dir.filePath(QStringLiteral("ffmpeg")).toLocal8Bit());
        const QString message = media_error_of([&] { probe_media(test_videos::broken()); });
        QVERIFY2(message.startsWith(message_start), qPrintable(message));
        if (script.contains("moov"))
            QVERIFY2(message.contains(QLatin1String("moov atom not found")), qPrintable(message));
    }

    void ffprobe_beside_published_ffmpeg_wins_over_path()
    {
        QTemporaryDir dir;
        QVERIFY(write_script(dir.filePath(QStringLiteral("ffmpeg")), "exit 0\n"));
        // Records its arguments, one per line, and reports a frame size no real file here has.
        QVERIFY(write_script(
            dir.filePath(QStringLiteral("ffprobe")),
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n"
            "echo '{\"streams\": [{\"codec_type\": \"video\", \"width\": 1234, \"height\": 567,"
            " \"side_data_list\": [{\"rotation\": -90}]}]}'\n"));
        EnvironmentGuard env;
        env.set(FFMPEG_ENV_VAR, dir.filePath(QStringLiteral("ffmpeg")).toLocal8Bit());
        const QString video = test_videos::basic();
        const MediaInfo info = probe_media(video);
        QCOMPARE(QSize(info.coded_width, info.coded_height), QSize(1234, 567));
        QCOMPARE(info.rotation, 90);
        QCOMPARE(info.frame_size(), QSize(567, 1234));

        QFile args(dir.filePath(QStringLiteral("args")));
        QVERIFY(args.open(QIODevice::ReadOnly));
        const QStringList lines
            = QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.last(), QStringLiteral("file:") + QFileInfo(video).absoluteFilePath());
    }

    // A probe that hangs is stopped, so a broken file cannot freeze the window.
    void hanging_ffprobe_is_stopped()
    {
        QTemporaryDir dir;
        QVERIFY(write_script(dir.filePath(QStringLiteral("ffmpeg")), "exit 0\n"));
        QVERIFY(write_script(dir.filePath(QStringLiteral("ffprobe")),
                             "echo $$ > \"$(dirname \"$0\")/pid\"\nexec sleep 120\n"));
        EnvironmentGuard env;
        env.set(FFMPEG_ENV_VAR, dir.filePath(QStringLiteral("ffmpeg")).toLocal8Bit());
        QElapsedTimer timer;
        timer.start();
        const QString message = media_error_of([&] { probe_media(test_videos::broken()); });
        const qint64 elapsed = timer.elapsed();
        QVERIFY2(message.startsWith(QStringLiteral("ffprobe가 5초 안에 응답하지 않았습니다")),
                 qPrintable(message));
        QVERIFY2(elapsed >= 4900 && elapsed < 60000, qPrintable(QString::number(elapsed)));

        QFile pid_file(dir.filePath(QStringLiteral("pid")));
        QVERIFY(pid_file.open(QIODevice::ReadOnly));
        const qint64 pid = pid_file.readAll().trimmed().toLongLong();
        QVERIFY(pid > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!process_alive(pid), 10000);
    }
};

QTEST_GUILESS_MAIN(MediaProbeTest)
#include "tst_media_probe.moc"
