// The exported clip holds exactly the frames the user saw between the markers, with its sound, on
// every kind of source: rates, a variable rate, late time stamps, transport and program streams,
// non-square pixels; and a clip cut short by a damaged source is reported as such.
#include "core/log.h"
#include "core/timeline_map.h"
#include "export_checks.h"
#include "test_main.h"
#include "timeline_sources.h"
#include "widgets/crop_overlay.h"
#include "window/export_controller.h"
#include "window/load_session.h"
#include "window/video_cut_app.h"
#include "window_helpers.h"

#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <optional>

using window_helpers::controls_of;

using namespace timeline_sources;
using window_helpers::BoxCloser;

namespace {

bool is_idle(const VideoCutApp &window)
{
    return controls_of(window).saveBtn->isEnabled() && !window.exporter()->export_running();
}

// The source frames from the one shown at start_ms to the last one that starts before the end
// marker, as the loaded file's mapping places the markers, and the span's length up to the next
// frame.
struct Expected
{
    QList<int> numbers;
    qint64 first_us = 0; // the first frame's source time
    qint64 span_us = 0;
};

Expected expected_frames(const MediaInfo &loaded,
                         const QList<DecodedFrame> &source,
                         qint64 start_ms,
                         qint64 end_ms)
{
    MediaInfo info = loaded;
    info.frame_times_us.clear();
    for (const DecodedFrame &frame : source)
        info.frame_times_us << frame.pts_us;
    const int first = frame_index_at(info, start_ms);
    const qint64 end_us = player_ms_to_source_us(info, end_ms);
    int last = first;
    while (last + 1 < source.size() && source[last + 1].pts_us < end_us)
        ++last;
    Expected expected;
    for (int i = first; i <= last; ++i)
        expected.numbers << source[i].number;
    expected.first_us = source[first].pts_us;
    if (last + 1 < source.size())
        expected.span_us = source[last + 1].pts_us - source[first].pts_us;
    return expected;
}

QList<int> numbers_of(const QList<DecodedFrame> &frames)
{
    QList<int> numbers;
    for (const DecodedFrame &frame : frames)
        numbers << frame.number;
    return numbers;
}

} // namespace

class ExportSpanTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<VideoCutApp> window;
    QString log_path;

    // Loads the file and waits until its frame index is read too.
    bool load(const QString &path)
    {
        window->load_video(path);
        return QTest::qWaitFor(
            [&] {
                // The player's length too: when it arrives it moves the end marker.
                return window->load_session()->media_info().path == path
                       && window->load_session()->media_info().is_valid()
                       && !window->load_session()->media_info().frame_times_us.isEmpty()
                       && window->duration > 0 && window->end_time > 0;
            },
            60000);
    }

    // Runs the window's export of start_ms..end_ms to target, closing the boxes it shows. With
    // media, the export is handed those facts of the file in place of what the load read.
    bool export_span(qint64 start_ms,
                     qint64 end_ms,
                     const QString &target,
                     BoxCloser &boxes,
                     const std::optional<MediaInfo> &media = std::nullopt)
    {
        window->start_time = start_ms;
        window->end_time = end_ms;
        window->exporter()->ask_export_path = [target] {
            return target;
        };
        if (media) {
            ExportSelection selection;
            selection.video_path = window->video_path();
            selection.start_ms = start_ms;
            selection.end_ms = end_ms;
            selection.crop = controls_of(*window).cropOverlay->crop_rect;
            selection.media = *media;
            window->exporter()->save_cut(selection);
        } else {
            window->save_cut();
        }
        const bool ended = QTest::qWaitFor([&] { return is_idle(*window); }, 180000);
        // A notice after the encode may still be on its way.
        (void)QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000);
        Q_UNUSED(boxes);
        return ended;
    }

private slots:
    void initTestCase()
    {
        log_path = QDir::current().filePath(QStringLiteral("export_span_test.log"));
        QFile::remove(log_path);
        QVERIFY(applog::open(log_path, false));
        window = std::make_unique<VideoCutApp>();
        window->show();
    }

    void cleanupTestCase() { window.reset(); }

    void sources_carry_their_numbers_data()
    {
        QTest::addColumn<QString>("key");
        for (const Source &source : all())
            QTest::newRow(qPrintable(source.key)) << source.key;
    }

    // The fixture itself: every frame readable, numbered in display order, time stamps where
    // the source says they start.
    void sources_carry_their_numbers()
    {
        QFETCH(QString, key);
        const Source source = by_key(key);
        const QString path = make(source);
        QVERIFY(!path.isEmpty());
        const QList<DecodedFrame> frames = decode_frames(path);
        QVERIFY(frames.size() > 5 * 20);
        for (int i = 0; i < frames.size(); ++i) {
            QVERIFY2(frames[i].number >= 0, qPrintable(QStringLiteral("frame %1").arg(i)));
            if (i > 0) {
                QVERIFY(frames[i].number > frames[i - 1].number);
                QVERIFY(frames[i].pts_us > frames[i - 1].pts_us);
            }
        }
        // A file trimmed without encoding again shows from the frame at the cut.
        const QStringList rate = source.rate.split(QLatin1Char('/'));
        const double fps
            = rate.first().toDouble() / (rate.size() > 1 ? rate.last().toDouble() : 1.0);
        QCOMPARE(frames.first().number, qRound(source.copy_cut_s * fps));
        const qint64 expected_start = qRound64(source.first_frame_s * 1e6);
        QVERIFY2(std::abs(frames.first().pts_us - expected_start) < 100000,
                 qPrintable(QString::number(frames.first().pts_us)));
        if (source.variable_rate) {
            // No frame inside the gap, and it lies just before 2 s.
            for (const DecodedFrame &frame : frames)
                QVERIFY(frame.pts_us < 1950000 || frame.pts_us > 2150000);
        }
    }

    void clip_holds_the_frames_shown_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("start_ms");
        QTest::addColumn<qint64>("end_ms");
        QTest::addColumn<bool>("with_index");
        const auto row = [](const char *name, const char *key, qint64 start, qint64 end) {
            QTest::newRow(name) << QString::fromLatin1(key) << start << end << true;
            // Exported before the load's frame index is read: the frames around the markers are
            // read for the export.
            QTest::newRow(
                qPrintable(QStringLiteral("%1, before the index").arg(QLatin1String(name))))
                << QString::fromLatin1(key) << start << end << false;
        };
        row("30 fps", "mp4_30", 1000, 3000);
        QTest::newRow("29.97 fps")
            << QStringLiteral("mp4_2997") << qint64(2000) << qint64(4000) << true;
        QTest::newRow("25 fps, markers inside frames")
            << QStringLiteral("mp4_25") << qint64(2030) << qint64(4010) << true;
        QTest::newRow("60 fps") << QStringLiteral("mp4_60") << qint64(3000) << qint64(4500) << true;
        row("variable rate, start marker in a long gap", "mp4_vfr", 2000, 4000);
        row("MKV from 10 s", "mkv_at_10s", 3000, 5000);
        // Positions count from the container's start, also where the time stamps start at 10 s.
        row("FLV from 10 s", "flv_at_10s", 3000, 5000);
        row("MP4 from 10 s", "mp4_at_10s", 3000, 5000);
        row("TS, 1.2 s key-frame interval", "ts_short_gop", 2000, 4000);
        row("TS, default key-frame interval", "ts_long_gop", 2000, 4000);
        row("TS, default key-frame interval, late in the interval", "ts_long_gop", 7000, 9000);
        // Away from the beeps (the sound starts half a second in, with the container).
        row("MPEG-PS", "mpeg_ps", 2200, 4200);
        row("MP4 trimmed without encoding again", "mp4_copy_cut", 1000, 3000);
        // The start marker on the first of the two frames shown before a key frame but stored
        // after it.
        QTest::newRow("HEVC 10-bit 60 fps MOV, open groups of frames")
            << QStringLiteral("mov_hevc10_60") << qint64(1967) << qint64(3500) << true;
        QTest::newRow("non-square pixels")
            << QStringLiteral("anamorphic") << qint64(1500) << qint64(3000) << true;
    }

    void clip_holds_the_frames_shown()
    {
        QFETCH(QString, key);
        QFETCH(qint64, start_ms);
        QFETCH(qint64, end_ms);
        QFETCH(bool, with_index);
        const QString source = make(by_key(key));
        QVERIFY(!source.isEmpty());
        QVERIFY(load(source));
        const MediaInfo info = window->load_session()->media_info();
        // Without the index, as when the export starts before the frames are read.
        std::optional<MediaInfo> handed;
        if (!with_index) {
            handed = info;
            handed->frame_times_us.clear();
            handed->key_frame_times_us.clear();
        }
        const Expected expected = expected_frames(info, decode_frames(source), start_ms, end_ms);
        QVERIFY(expected.numbers.size() > 10);

        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("clip.mp4"));
        BoxCloser boxes;
        // The success title stays for 3 s; a busy machine may look later than that.
        QSignalSpy titles(window.get(), &QWidget::windowTitleChanged);
        QVERIFY(export_span(start_ms, end_ms, target, boxes, handed));
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join(QLatin1Char('\n'))));
        QVERIFY(titles.contains(QVariantList{QStringLiteral("내보내기 완료!")}));

        const QList<DecodedFrame> clip = decode_frames(target);
        QCOMPARE(numbers_of(clip), expected.numbers);

        // The picture starts at 0 and the sound with it, and both end together, within one AAC
        // frame.
        const QJsonObject probed = export_checks::probe(target);
        const QJsonObject video = export_checks::stream_of(probed, QStringLiteral("video"));
        const QJsonObject audio = export_checks::stream_of(probed, QStringLiteral("audio"));
        QVERIFY(!audio.isEmpty());
        const double aac_frame = 1024.0 / export_checks::number(audio, "sample_rate");
        const double video_start = export_checks::number(video, "start_time");
        const double audio_start = export_checks::number(audio, "start_time");
        QVERIFY2(std::abs(video_start) < 1e-3, qPrintable(QString::number(video_start)));
        QVERIFY2(std::abs(audio_start - video_start) <= aac_frame + 1e-6,
                 qPrintable(QStringLiteral("audio from %1 s, video from %2 s")
                                .arg(audio_start)
                                .arg(video_start)));
        // The sound lasts to the frame after the last one kept; the muxer gives the last frame the
        // stream's nominal duration, which for a variable rate may be shorter.
        const double span = expected.span_us / 1e6;
        const double audio_length = export_checks::number(audio, "duration");
        QVERIFY2(std::abs(audio_length - span) <= aac_frame + 1e-6,
                 qPrintable(QStringLiteral("audio %1 s, span %2 s").arg(audio_length).arg(span)));
        const double video_length = export_checks::number(video, "duration");
        const double last_interval
            = (expected.span_us - (clip.last().pts_us - clip.first().pts_us)) / 1e6;
        QVERIFY2(video_length <= span + 1e-3 && video_length >= span - last_interval - 1e-3,
                 qPrintable(QStringLiteral("video %1 s, span %2 s").arg(video_length).arg(span)));

        // The sound is the source's sound of the same moments: each beep of the source inside the
        // span is in the clip at its place relative to the first frame, within one AAC frame.
        const qint64 first_us = expected.first_us;
        QList<qint64> inside;
        for (const qint64 beep : beep_times_us(source)) {
            if (beep > first_us + 50000 && beep < first_us + expected.span_us - 50000)
                inside << beep - first_us;
        }
        QList<qint64> heard = beep_times_us(target);
        heard.removeIf(
            [&](qint64 beep) { return beep < 50000 || beep > expected.span_us - 50000; });
        QVERIFY(!inside.isEmpty());
        QCOMPARE(heard.size(), inside.size());
        for (int i = 0; i < heard.size(); ++i)
            QVERIFY2(std::abs(heard[i] - inside[i]) <= qint64(aac_frame * 1e6),
                     qPrintable(QStringLiteral("beep at %1 us in the clip, %2 us in the source")
                                    .arg(heard[i])
                                    .arg(inside[i])));

        // Square pixels at the shape the picture was shown in.
        const Source made = by_key(key);
        int shown_width = made.width;
        if (!made.sar.isEmpty()) {
            const QStringList sar = made.sar.split(QLatin1Char('/'));
            shown_width = made.width * sar[0].toInt() / sar[1].toInt();
        }
        QCOMPARE(info.frame_size(), QSize(shown_width, made.height));
        QCOMPARE(video.value(QLatin1String("width")).toInt(), shown_width);
        QCOMPARE(video.value(QLatin1String("height")).toInt(), made.height);
        const QString sar = video.value(QLatin1String("sample_aspect_ratio")).toString();
        QVERIFY2(sar.isEmpty() || sar == QLatin1String("1:1"), qPrintable(sar));
    }

    void truncated_source_is_reported()
    {
        // A complete index in front of the data, the data cut off at about 40 %.
        QTemporaryDir dir;
        const QString whole = dir.filePath(QStringLiteral("whole.mp4"));
        const QString damaged = dir.filePath(QStringLiteral("damaged.mp4"));
        int code = 0;
        test_videos::run(export_checks::ffmpeg(),
                         {QStringLiteral("-v"),
                          QStringLiteral("error"),
                          QStringLiteral("-i"),
                          make(by_key(QStringLiteral("mp4_30"))),
                          QStringLiteral("-c"),
                          QStringLiteral("copy"),
                          QStringLiteral("-movflags"),
                          QStringLiteral("+faststart"),
                          whole},
                         120000,
                         &code);
        QCOMPARE(code, 0);
        QFile in(whole);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QFile out(damaged);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(in.read(in.size() * 4 / 10));
        out.close();
        QVERIFY(load(damaged));

        const QString target = dir.filePath(QStringLiteral("clip.mp4"));
        BoxCloser boxes;
        QVERIFY(export_span(1000, 6000, target, boxes));
        // The clip is kept, and the user learns it is not the whole span, and why.
        QVERIFY(QFileInfo(target).size() > 0);
        QCOMPARE(boxes.texts.size(), 1);
        const QString said = boxes.texts.first();
        const int frames = int(export_checks::number(
            export_checks::stream_of(export_checks::probe(target), QStringLiteral("video")),
            "nb_read_frames"));
        QVERIFY2(said.contains(QStringLiteral("구간 0:05.000 중"))
                     && said.contains(QStringLiteral("%1프레임").arg(frames))
                     && said.contains(QStringLiteral("손상")),
                 qPrintable(said));
        QFile log(log_path);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("Export differs from the span"));
    }
};

TALONTRIM_TEST_MAIN(ExportSpanTest)
#include "tst_export_span.moc"
