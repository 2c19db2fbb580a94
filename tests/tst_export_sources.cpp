// Exports through the window from the sources people bring (silent recordings, broadcast 1080i,
// phone HDR, dubbed files, recordings whose picture stops before the sound) and checks each
// clip: the notice or warning the user gets, the frames, whole pictures, colours and sound.
// Also the targets that are no files: each refused before anything is written.
#include "core/log.h"
#include "core/timeline_map.h"
#include "export_checks.h"
#include "media/clip_check.h"
#include "test_main.h"
#include "test_videos.h"
#include "timeline_sources.h"
#include "window/export_controller.h"
#include "window/export_notice.h"
#include "window/load_session.h"
#include "window/video_cut_app.h"
#include "window_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using window_helpers::controls_of;

using namespace export_checks;
using window_helpers::BoxCloser;

namespace {

const QString FFMPEG = QStringLiteral("ffmpeg");

using test_videos::made;

// Input arguments for a generated source instead of a file. Each use adds one input, and ffmpeg
// numbers inputs in the order given, which the -map arguments in two_tracks() rely on.
QStringList lavfi(const QString &graph)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), graph};
}

// Leading arguments of the ffmpeg calls built here. -y overwrites an existing output; without it
// ffmpeg would ask on the console, where nobody answers.
QStringList quiet()
{
    return {QStringLiteral("-hide_banner"),
            QStringLiteral("-loglevel"),
            QStringLiteral("error"),
            QStringLiteral("-y")};
}

// A tone of limited length; without a duration the generator would run on endlessly. sine(440, 2)
// gives sine=frequency=440:sample_rate=48000:duration=2.
QStringList sine(double frequency, double seconds)
{
    return lavfi(QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=%2")
                     .arg(frequency)
                     .arg(seconds));
}

// Broadcast 1080i: 50 moments a second woven into 25 frames of two fields, top field first.
QString interlaced_ts()
{
    // The generator supplies 50 × 2 = 100 pictures, which become 50 frames of 40 ms. The graph
    // must stay equal to the one in progressive_reference(), because the combing check compares
    // the same moment in both.
    return made(QStringLiteral("interlaced_1080i25.ts"),
                quiet() + lavfi(QStringLiteral("testsrc2=size=1920x1080:rate=50:duration=2"))
                    + sine(440, 2) + test_videos::interlaced_coding()
                    + QStringList{QStringLiteral("-c:a"),
                                  QStringLiteral("aac"),
                                  QStringLiteral("-f"),
                                  QStringLiteral("mpegts")});
}

// The same 50 moments a second, each a whole frame: what the woven frames were made of.
QString progressive_reference()
{
    // A quantiser of 0 makes x264 lossless, so coding adds no row differences of its own to the
    // combing score. There is no sound input, as just the pictures are read.
    return made(QStringLiteral("progressive_1080p50.mp4"),
                quiet() + lavfi(QStringLiteral("testsrc2=size=1920x1080:rate=50:duration=2"))
                    + QStringList{QStringLiteral("-c:v"),
                                  QStringLiteral("libx264"),
                                  QStringLiteral("-preset"),
                                  QStringLiteral("veryfast"),
                                  QStringLiteral("-qp"),
                                  QStringLiteral("0"),
                                  QStringLiteral("-pix_fmt"),
                                  QStringLiteral("yuv420p")});
}

// A phone's HDR: an SDR picture coded with the PQ or HLG transfer in 10-bit HEVC, tagged so.
QString hdr_hevc(const QString &transfer)
{
    // The transfer is part of the name so that the PQ and HLG versions do not share one file.
    const QString name = QStringLiteral("hdr_%1.mp4").arg(transfer);
    return made(name,
                quiet() + lavfi(QStringLiteral("testsrc2=size=640x360:rate=30:duration=2"))
                    + sine(440, 2) + test_videos::hdr_hevc_coding(transfer)
                    + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac")});
}

// A dubbed file: a 440 Hz first track and a 1000 Hz second one flagged default; BT.709 tags.
QString two_tracks()
{
    // Without the -map arguments ffmpeg would pick a single sound stream. Mapped in this order,
    // the 440 Hz tone is a:0 and the 1000 Hz tone a:1; the dispositions then clear the default
    // flag on the first and set it on the second. The pitch of a clip thus tells which track was
    // taken.
    return made(QStringLiteral("two_tracks_second_default.mkv"),
                quiet() + lavfi(QStringLiteral("testsrc2=size=640x360:rate=30:duration=2"))
                    + sine(440, 2) + sine(1000, 2)
                    + QStringList{QStringLiteral("-map"),
                                  QStringLiteral("0:v"),
                                  QStringLiteral("-map"),
                                  QStringLiteral("1:a"),
                                  QStringLiteral("-map"),
                                  QStringLiteral("2:a"),
                                  QStringLiteral("-c:v"),
                                  QStringLiteral("libx264"),
                                  QStringLiteral("-pix_fmt"),
                                  QStringLiteral("yuv420p"),
                                  QStringLiteral("-color_primaries"),
                                  QStringLiteral("bt709"),
                                  QStringLiteral("-color_trc"),
                                  QStringLiteral("bt709"),
                                  QStringLiteral("-colorspace"),
                                  QStringLiteral("bt709"),
                                  QStringLiteral("-c:a"),
                                  QStringLiteral("aac"),
                                  QStringLiteral("-disposition:a:0"),
                                  QStringLiteral("0"),
                                  QStringLiteral("-disposition:a:1"),
                                  QStringLiteral("default")});
}

// A game or phone recording whose picture stops at 2 s while its sound goes on to 4 s; BT.601.
QString video_shorter_than_sound()
{
    // ffmpeg runs until its longest input ends, so the sound goes on after the 60 frames of
    // picture; adding -shortest would cut it at 2 s and defeat the purpose. The tags differ from
    // BT.709, so a clip tagged BT.709 by default would be noticed.
    return made(QStringLiteral("video_2s_sound_4s.mp4"),
                quiet() + lavfi(QStringLiteral("testsrc2=size=640x360:rate=30:duration=2"))
                    + sine(440, 4)
                    + QStringList{QStringLiteral("-c:v"),
                                  QStringLiteral("libx264"),
                                  QStringLiteral("-pix_fmt"),
                                  QStringLiteral("yuv420p"),
                                  QStringLiteral("-color_primaries"),
                                  QStringLiteral("smpte170m"),
                                  QStringLiteral("-color_trc"),
                                  QStringLiteral("smpte170m"),
                                  QStringLiteral("-colorspace"),
                                  QStringLiteral("smpte170m"),
                                  QStringLiteral("-c:a"),
                                  QStringLiteral("aac")});
}

// Maps a row's key to its video. "short_video" has no branch of its own: it is what any unlisted
// key falls through to, so a misspelt key would silently test that source.
QString source_for(const QString &key)
{
    if (key == QLatin1String("silent"))
        return test_videos::silent();
    if (key == QLatin1String("1080i"))
        return interlaced_ts();
    if (key == QLatin1String("pq"))
        return hdr_hevc(QStringLiteral("smpte2084"));
    if (key == QLatin1String("hlg"))
        return hdr_hevc(QStringLiteral("arib-std-b67"));
    if (key == QLatin1String("tracks"))
        return two_tracks();
    return video_shorter_than_sound();
}

// How strongly a grey picture is combed: the mean difference of neighbouring rows against that
// of rows two apart. Whole pictures score below 1 (rows close by are more alike); two moments
// woven into one score well above it.
double combing(const QByteArray &picture, int width, int height)
{
    // Rows of 10, 12 and 14 give near 2 and far 4, a score of 0.5. Rows of 10, 50 and 12, as from
    // two woven moments, give near 40 and far 2, a score of 20. The picture must hold width ×
    // height bytes.
    double near = 0.0;
    double far = 0.0;
    // Stops two rows early because c reads row y + 2.
    for (int y = 0; y + 2 < height; ++y) {
        // Rows are packed without padding, one byte a pixel. Reading them as uchar keeps values
        // above 127 from turning negative where char is signed.
        const auto *a = reinterpret_cast<const uchar *>(picture.constData()) + qsizetype(y) * width;
        const uchar *b = a + width;
        const uchar *c = b + width;
        for (int x = 0; x < width; ++x) {
            near += std::abs(int(a[x]) - int(b[x]));
            far += std::abs(int(a[x]) - int(c[x]));
        }
    }
    // far stays 0 for a flat picture or one of fewer than three rows; the score is then 0 instead
    // of a division by zero.
    return far > 0.0 ? near / far : 0.0;
}

// The sound's pitch in Hz from the zero crossings of its first track, decoded to 48 kHz mono.
double pitch_of(const QString &path)
{
    const QByteArray pcm = timeline_sources::mono_samples(path, 48000);
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    // Two bytes a sample, since the samples are 16 bits wide.
    const qsizetype count = pcm.size() / 2;
    int crossings = 0;
    // Counts changes of sign between neighbours, so it starts at the second sample. Zero counts as
    // positive: -5, 0, 5 is one crossing, not two.
    for (qsizetype i = 1; i < count; ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0))
            ++crossings;
    // A tone crosses zero twice a period. 1.4 s of 1000 Hz is 67200 samples with about 2800
    // crossings: 2800 / 2 / 1.4 = 1000. Clips without samples give 0. The result means a pitch
    // just for a single clear tone, not for mixed sound.
    return count > 0 ? crossings / 2.0 / (double(count) / 48000.0) : 0.0;
}

// Mean brightness over the picture's bytes, 0 to 255. The cast to quint8 matters: where char is
// signed, bright pixels would otherwise be added as negative numbers. An empty picture gives 0,
// which fails the lower bound of the tone mapping check.
double luma_mean(const QByteArray &picture)
{
    double sum = 0.0;
    for (const char value : picture)
        sum += quint8(value);
    return picture.isEmpty() ? 0.0 : sum / double(picture.size());
}

// Brightest byte of the picture; an empty one gives 0 and so fails the check for white.
int luma_max(const QByteArray &picture)
{
    int top = 0;
    for (const char value : picture)
        top = std::max(top, int(quint8(value)));
    return top;
}

} // namespace

// Drives one real window through load, markers and save, then examines the written clip with
// ffprobe and decoded frames. All rows share the window, so each must load its own source and set
// its own markers and target; nothing carries over on purpose.
class ExportSourcesTest : public QObject
{
    Q_OBJECT

private:
    // Built in initTestCase() and destroyed in cleanupTestCase(), so it lives through all rows and
    // is gone before the test object's own destruction.
    std::unique_ptr<VideoCutApp> window;

    // Loads a video and waits until a test can rely on it. The path is compared first, because the
    // details of the previous source may still be in place; the frame times are needed for the
    // first frame's position, and the end marker must have been set before a test overwrites it.
    // False after 60 s.
    bool load(const QString &path)
    {
        window->load_video(path);
        return QTest::qWaitFor(
            [&] {
                return window->load_session()->media_info().path == path
                       && window->load_session()->media_info().is_valid()
                       && !window->load_session()->media_info().frame_times_us.isEmpty()
                       && window->duration > 0 && window->end_time > 0;
            },
            60000);
    }

    // Both conditions count: the job has ended and the window again lets the user save.
    bool idle() const
    {
        return controls_of(*window).saveBtn->isEnabled() && !window->exporter()->export_running();
    }

    // Saves the span from start_ms to end_ms, in player milliseconds, to target. True means the
    // export ended in time, not that it succeeded; the caller judges that from the boxes and the
    // clip.
    bool export_to(qint64 start_ms, qint64 end_ms, const QString &target)
    {
        window->start_time = start_ms;
        window->end_time = end_ms;
        // Answers the question for a path in place of a dialog. The target is captured by value
        // because the function stays set on the exporter after this call has returned.
        window->exporter()->ask_export_path = [target] {
            return target;
        };
        window->save_cut();
        // Up to three minutes for the encoding. The wait after it gives an open message box 5 s to
        // close, so that its text is collected before the caller looks; its result is dropped.
        const bool ended = QTest::qWaitFor([&] { return idle(); }, 180000);
        (void)QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000);
        return ended;
    }

    // The frame count the notice gives; -1 when it gives none.
    int notice_frames() const
    {
        // Takes the digits directly before the Korean word for frames: a text with "30프레임" gives
        // 30. The pattern depends on the notice's wording, so a change of that text must be
        // followed here.
        static const QRegularExpression FRAMES(QStringLiteral("(\\d+)프레임"));
        const QRegularExpressionMatch match
            = FRAMES.match(window->exporter()->notice()->full_text());
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!ffmpeg().isEmpty());
        QVERIFY(
            applog::open(QDir::current().filePath(QStringLiteral("export_sources.log")), false));
        window = std::make_unique<VideoCutApp>();
        window->show();
    }

    void cleanupTestCase() { window.reset(); }

    void clip_of_each_source_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("start_ms");
        QTest::addColumn<qint64>("end_ms");
        QTest::addColumn<int>("frames");        // the clip's frames; 0: not fixed here
        QTest::addColumn<QStringList>("warns"); // what the warning must say; empty: none
        // The spans start and end inside frames on purpose: a frame that the span touches belongs
        // to the clip.
        QTest::newRow("silent screen recording")
            << QStringLiteral("silent") << qint64(510) << qint64(2490) << 60 << QStringList();
        // At 25 frames a second, 210 ms lies in frame 5 (200 to 240) and 1790 ms in frame 44 (1760
        // to 1800): 44 - 5 + 1 = 40 frames. Deinterlacing must keep that rate; one picture for
        // each field would double the count.
        QTest::newRow("broadcast 1080i TS")
            << QStringLiteral("1080i") << qint64(210) << qint64(1790) << 40 << QStringList();
        // At 30 frames a second, 310 ms lies in frame 9 (from 300) and 1690 ms in frame 50 (1666.7
        // to 1700), which makes 42 frames. The other 310 to 1690 rows count the same way.
        QTest::newRow("phone HDR, PQ")
            << QStringLiteral("pq") << qint64(310) << qint64(1690) << 42 << QStringList();
        QTest::newRow("phone HDR, HLG")
            << QStringLiteral("hlg") << qint64(310) << qint64(1690) << 42 << QStringList();
        QTest::newRow("two sound tracks, the second default")
            << QStringLiteral("tracks") << qint64(310) << qint64(1690) << 42 << QStringList();
        QTest::newRow("picture shorter than the sound, span inside the picture")
            << QStringLiteral("short_video") << qint64(310) << qint64(1690) << 42 << QStringList();
        // The picture ends at 2000 ms, so of this span of 2500 ms just frames 30 to 59 exist: 30
        // frames, or one second. The texts require the warning to name the point where the picture
        // ends, the clip's picture length, and that the sound goes on.
        QTest::newRow("span past the picture's end")
            << QStringLiteral("short_video") << qint64(1000) << qint64(3500) << 30
            << QStringList{QStringLiteral("원본의 영상이 구간의 0:01.000 지점에서 끝나"),
                           QStringLiteral("30프레임 · 0:01.000"),
                           QStringLiteral("소리는 구간 끝까지 이어집니다")};
    }

    void clip_of_each_source()
    {
        QFETCH(QString, key);
        QFETCH(qint64, start_ms);
        QFETCH(qint64, end_ms);
        QFETCH(int, frames);
        QFETCH(QStringList, warns);
        const QString source = source_for(key);
        QVERIFY(!source.isEmpty());
        QVERIFY(load(source));
        // The markers count from the first frame as the player shows it (a transport stream's
        // clock may start before its first picture).
        const MediaInfo &info = window->load_session()->media_info();
        // Added to both markers below. Had the first frame stood at 80 ms in the player, the
        // marker of 210 would be set to 290, and the frame counts of the table would still hold.
        const qint64 first_ms = source_us_to_player_ms(info, info.frame_times_us.first());
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("clip.mp4"));
        // Created before the export so that texts receives the boxes that open during it.
        BoxCloser boxes;
        QVERIFY(export_to(first_ms + start_ms, first_ms + end_ms, target));

        // The user is told of a clip that is not the whole span, and of nothing else.
        if (warns.isEmpty()) {
            QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(QLatin1Char('\n'))));
        } else {
            // One box for the whole warning: a second one would mean the user is told twice or of
            // something else.
            QCOMPARE(boxes.texts.size(), 1);
            for (const QString &part : warns)
                QVERIFY2(boxes.texts.first().contains(part), qPrintable(boxes.texts.first()));
        }
        const QJsonObject probed = probe(target);
        const QJsonObject video = stream_of(probed, QStringLiteral("video"));
        // This ffprobe field is the number of frames actually read from the stream, not a figure
        // stated in the file's header.
        const int clip_frames = int(number(video, "nb_read_frames"));
        // The notice must agree with the file itself. If it gives no count, notice_frames()
        // returns -1 and this fails.
        QCOMPARE(notice_frames(), clip_frames);
        QCOMPARE(clip_frames, frames);
        QCOMPARE(video.value(QLatin1String("codec_name")).toString(), QStringLiteral("h264"));

        const int width = video.value(QLatin1String("width")).toInt();
        const int height = video.value(QLatin1String("height")).toInt();
        // Reads a text field of the video stream. A tag missing from the clip comes back empty and
        // so fails the comparisons below.
        const auto tag = [&video](const char *name) {
            return video.value(QLatin1String(name)).toString();
        };
        if (key == QLatin1String("1080i")) {
            QCOMPARE(width, 1920);
            // The woven source frame and the whole frame it was made from, against the clip's
            // frame at the same moment (the clip's 10th frame is the source's frame at 600 ms,
            // the progressive reference's frame 30).
            const QByteArray made_frame = source_frame(target, 10, width, height);
            const QByteArray reference = source_frame(progressive_reference(), 30, width, height);
            // Frame 15 at 25 frames a second is 15 × 40 = 600 ms. The filter takes the frame by
            // number; the comma in it is escaped because a bare comma would separate two filters.
            const QList<QByteArray> woven
                = grey_frames(source, width, height, QStringLiteral("select=eq(n\\,15)"));
            QVERIFY(!made_frame.isEmpty() && !reference.isEmpty() && !woven.isEmpty());
            const double comb_source = combing(woven.first(), width, height);
            const double comb_reference = combing(reference, width, height);
            const double comb_clip = combing(made_frame, width, height);
            qInfo("combing: source %.2f, progressive reference %.2f, clip %.2f",
                  comb_source,
                  comb_reference,
                  comb_clip);
            // Checks the measure before the clip: if the source did not score as woven, or the
            // whole frame did, a low score for the clip would prove nothing.
            QVERIFY2(comb_source > 1.0, "the source is not woven");
            QVERIFY(comb_reference < 1.0);
            QVERIFY2(comb_clip < 1.0, "the clip is combed");
        }
        if (key == QLatin1String("pq") || key == QLatin1String("hlg")) {
            // The tags must change along with the pixels: tone-mapped pictures still tagged as HDR
            // would be shown wrongly by a player that trusts the tags.
            QCOMPARE(tag("color_primaries"), QStringLiteral("bt709"));
            QCOMPARE(tag("color_transfer"), QStringLiteral("bt709"));
            QCOMPARE(tag("color_space"), QStringLiteral("bt709"));
            QCOMPARE(tag("pix_fmt"), QStringLiteral("yuv420p"));
            // SDR levels: the SDR picture the source was coded from comes back about as bright,
            // with its whites white (left as PQ or HLG code values it is grey and dim).
            const QByteArray picture = source_frame(target, 20, width, height);
            const double mean = luma_mean(picture);
            qInfo("tone-mapped luma: mean %.1f, max %d", mean, luma_max(picture));
            // Bounded on both sides, as a wrong conversion can leave the picture too dim or wash
            // it out.
            QVERIFY2(mean > 95 && mean < 160, qPrintable(QString::number(mean)));
            // The mean alone could be right for a flat grey picture; a bright maximum shows that
            // the contrast came back as well.
            QVERIFY2(luma_max(picture) >= 180, qPrintable(QString::number(luma_max(picture))));
        }
        if (key == QLatin1String("tracks")) {
            // The clip must carry the track flagged default. The first track would measure about
            // 440, far outside the margin of 30 Hz, which leaves room for the uneven ends of a
            // short clip and for lossy coding.
            const double pitch = pitch_of(target);
            QVERIFY2(std::abs(pitch - 1000.0) < 30.0, qPrintable(QString::number(pitch)));
            QCOMPARE(tag("color_primaries"), QStringLiteral("bt709"));
            QCOMPARE(tag("color_space"), QStringLiteral("bt709"));
        }
        // Holds for both short_video rows: the clip keeps the source's BT.601 tags instead of
        // being relabelled BT.709, which would shift its colours on playback.
        if (key == QLatin1String("short_video")) {
            QCOMPARE(tag("color_primaries"), QStringLiteral("smpte170m"));
            QCOMPARE(tag("color_transfer"), QStringLiteral("smpte170m"));
            QCOMPARE(tag("color_space"), QStringLiteral("smpte170m"));
        }
        const QJsonObject audio = stream_of(probed, QStringLiteral("audio"));
        // A silent source must give a clip without any sound stream, not one with an empty or
        // generated track.
        if (key == QLatin1String("silent"))
            QVERIFY(audio.isEmpty());
        else
            QCOMPARE(audio.value(QLatin1String("codec_name")).toString(), QStringLiteral("aac"));
    }

    void targets_that_are_no_files_are_refused_data()
    {
        QTest::addColumn<QString>("kind");
        // A word the error box must contain, so the user learns what kind of thing the target is.
        QTest::addColumn<QString>("said");
        QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("폴더");
#ifdef Q_OS_UNIX
        QTest::newRow("FIFO") << QStringLiteral("fifo") << QStringLiteral("파이프(FIFO)");
        QTest::newRow("character device")
            << QStringLiteral("device") << QStringLiteral("장치 파일");
        QTest::newRow("socket") << QStringLiteral("socket") << QStringLiteral("소켓");
        // Expects the same word as the plain FIFO row: the target is judged by what the link leads
        // to, not by being a link.
        QTest::newRow("symbolic link to a FIFO")
            << QStringLiteral("link") << QStringLiteral("파이프(FIFO)");
#endif
    }

    void targets_that_are_no_files_are_refused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        // The source in the scratch folder too: it must come out as it went in.
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.mp4"));
        QVERIFY(QFile::copy(test_videos::basic(), source));
        // If the source could not be read here, the array is empty and the comparison at the end
        // fails against the real bytes.
        const QByteArray before = [&] {
            QFile file(source);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        // Always a node of its own in the scratch folder, never one of the system's.
        const QString target = dir.filePath(QStringLiteral("target.mp4"));
        // The system calls below take the path in the file system's encoding, not as a QString.
        const QByteArray native = QFile::encodeName(target);
#ifdef Q_OS_UNIX
        // Declared outside the branches because the socket stays open until the checks are done.
        int socket_fd = -1;
#endif
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(target));
#ifdef Q_OS_UNIX
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else if (kind == QLatin1String("link")) {
            // The FIFO gets a name of its own and the target is a link to it, so both appear in
            // the listing taken before the export.
            const QByteArray pipe = QFile::encodeName(dir.filePath(QStringLiteral("pipe")));
            QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("pipe")), target));
        } else if (kind == QLatin1String("device")) {
            // An ordinary user may not create device nodes, so the row is skipped rather than
            // failed.
            if (::geteuid() != 0)
                QSKIP("making a device node takes root");
            QCOMPARE(::mknod(native.constData(), S_IFCHR | 0600, makedev(1, 5)), 0);
        } else if (kind == QLatin1String("socket")) {
            socket_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            QVERIFY(socket_fd >= 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            // sun_path is a short array of fixed size, and a deep scratch folder could exceed it.
            // The strict comparison leaves at least one byte of the zeroed address as the
            // terminator.
            QVERIFY(size_t(native.size()) < sizeof address.sun_path);
            std::copy(native.begin(), native.end(), address.sun_path);
            // Binding is what creates the node in the folder; nothing needs to listen on it.
            QCOMPARE(::bind(socket_fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
#endif
        }
        // Hidden shows temporary files with a leading dot; System shows FIFOs, sockets and
        // devices, which Qt otherwise leaves out on Unix. Taken after the node is made and before
        // the load, so anything added from then on is noticed.
        const QStringList entries_before
            = QDir(dir.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        QVERIFY(load(source));
        BoxCloser boxes;
        // Done by hand instead of through export_to(), because the awaited event is the error box
        // and not the end of an export.
        window->start_time = 0;
        window->end_time = 1000;
        window->exporter()->ask_export_path = [target] {
            return target;
        };
        window->save_cut();
        // The box may come later than save_cut() returns, so it is waited for, up to 20 s.
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.texts.isEmpty(), 20000);
        // Not waited for: once the refusal has been shown, no export may be running and saving
        // must be possible again.
        QVERIFY(idle());
        QCOMPARE(boxes.titles.first(), QStringLiteral("오류"));
        // Reason and full path must both be in the text, so the user can see which target was
        // meant.
        QVERIFY2(boxes.texts.first().contains(said) && boxes.texts.first().contains(target),
                 qPrintable(boxes.texts.first()));
        // Nothing written beside it, the node itself as it was, the source untouched.
        QCOMPARE(
            QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            entries_before);
        const QFileInfo node(target);
        // A regular file here would mean that an export had replaced the node. QFileInfo follows
        // links when asked for the type, hence the separate allowance for a link.
        QVERIFY(!node.isFile() || node.isSymLink());
        // The folder must not have received a clip inside it either; the listing above does not
        // look into subfolders.
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir(target).isEmpty());
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
#ifdef Q_OS_UNIX
        // Still -1 for the other kinds, which opened no socket. Closing leaves the node in place;
        // it goes with the scratch folder.
        if (socket_fd >= 0)
            ::close(socket_fd);
#endif
        window->load_video(test_videos::silent()); // lets go of the scratch source
    }
};

TALONTRIM_TEST_MAIN(ExportSourcesTest)
#include "tst_export_sources.moc"
