// Formats that the player shows wrongly as decoded: interlaced video (two moments woven into one
// frame, combed on screen) and HDR video (PQ or HLG code values, grey and dim on an SDR screen).
// The player's picture of them is deinterlaced and tone-mapped; the same picture with the
// filters left off shows the fault, so the measures are known to see it.
#include "media/ffmpeg_command.h"
#include "media/mpv_player.h"
#include "media/playhead.h"
#include "media/preview_filters.h"
#include "test_main.h"
#include "test_videos.h"
#include "timeline_sources.h"
#include "widgets/busy_mark.h"
#include "widgets/video_surface.h"
#include "window/video_cut_app.h"
#include "window_helpers.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using window_helpers::controls_of;

namespace {

constexpr int LONG_WAIT = 60000;

// PAL 576i: 50 moments a second woven into 25 frames of two fields, top field first; the whole
// picture moves sideways, so every frame of it is combed as stored.
QString interlaced_source()
{
    test_videos::Spec spec;
    spec.name = QStringLiteral("preview_interlaced_576i25_moving_silent.ts");
    spec.width = 720;
    spec.height = 576;
    spec.rate = QStringLiteral("50");
    spec.seconds = 2.0;
    spec.extra_video_args
        = {QStringLiteral("-vf"),
           QStringLiteral("scroll=h=0.01,tinterlace=mode=interleave_top,setfield=tff"),
           QStringLiteral("-flags"),
           QStringLiteral("+ilme+ildct")};
    return test_videos::make(spec);
}

// A phone's HDR: an SDR picture coded with the PQ or HLG transfer in 10-bit HEVC and tagged so.
QString hevc_source(const QString &transfer)
{
    test_videos::Spec spec;
    spec.name = QStringLiteral("preview_hevc_%1_silent.mp4").arg(transfer);
    spec.seconds = 2.0;
    spec.audio = false;
    spec.codec = QStringLiteral("libx265");
    spec.pix_fmt = QStringLiteral("yuv420p10le");
    spec.extra_video_args = QStringList{QStringLiteral("-x265-params"),
                                        QStringLiteral("log-level=error"),
                                        QStringLiteral("-vf"),
                                        test_videos::hdr_transfer_filter(transfer)}
                            + test_videos::hdr_transfer_tags(transfer);
    return test_videos::make(spec);
}

// The picture's luma, from its RGB by BT.709's weights (Qt's own grey conversion weighs the
// colours differently for different formats of the same picture).
QImage grey(const QImage &picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QImage luma(rgb.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *out = luma.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            out[x] = uchar(
                std::lround(0.2126 * qRed(in[x]) + 0.7152 * qGreen(in[x]) + 0.0722 * qBlue(in[x])));
    }
    return luma;
}

// How strongly a picture is combed: the mean difference of neighbouring rows against that of rows
// two apart. Whole pictures score below 1 (rows close by are more alike); two moments woven into
// one score well above it. A flat picture (the black before the first frame) has no score: 0.
double combing(const QImage &picture)
{
    const QImage g = grey(picture);
    double near = 0.0;
    double far = 0.0;
    for (int y = 0; y + 2 < g.height(); ++y) {
        const uchar *a = g.constScanLine(y);
        const uchar *b = g.constScanLine(y + 1);
        const uchar *c = g.constScanLine(y + 2);
        for (int x = 0; x < g.width(); ++x) {
            near += std::abs(int(a[x]) - int(b[x]));
            far += std::abs(int(a[x]) - int(c[x]));
        }
    }
    return far > 0.0 ? near / far : 0.0;
}

// A picture of the video: not the flat black the player draws before its first frame.
bool drawn(const QImage &picture)
{
    return !picture.isNull() && combing(picture) > 0.0;
}

double mean_luma(const QImage &picture)
{
    const QImage g = grey(picture);
    double sum = 0.0;
    for (int y = 0; y < g.height(); ++y) {
        const uchar *row = g.constScanLine(y);
        for (int x = 0; x < g.width(); ++x)
            sum += row[x];
    }
    return g.isNull() ? 0.0 : sum / (double(g.width()) * g.height());
}

// The player's own picture of a file, drawn at the file's stored size (one row of the picture for
// each row of the frame), moved to a frame. With `filtered` false the player shows the frames as
// decoded.
class Preview
{
public:
    Preview(const QString &path, bool filtered)
        : info(timeline_sources::read_with_frames(path))
        , playhead(&player)
    {
        surface.resize(info.coded_width, info.coded_height);
        surface.show();
        player.setVideoOutput(&surface);
        playhead.load(path);
        playhead.set_media(info);
        if (!filtered)
            player.set_video_filters(QString());
    }

    // Moves to the frame at position_ms once the timeline reaches that far; false when it never
    // does. The player's picture of it follows (the tests wait for what they look for).
    bool seek(qint64 position_ms)
    {
        if (!QTest::qWaitFor([&] { return playhead.length_ms() > position_ms; }, LONG_WAIT))
            return false;
        playhead.seek_to(position_ms);
        return true;
    }

    QImage picture() const { return surface.frame(); }

    const MediaInfo info;
    VideoSurface surface;
    MpvPlayer player;
    Playhead playhead;
};

// 30 s of 1080p with one key frame: a seek near its end decodes some 900 frames first.
QString slow_seek_source()
{
    test_videos::Spec spec;
    spec.name = QStringLiteral("preview_slow_seek_1080p.mp4");
    spec.width = 1920;
    spec.height = 1080;
    spec.seconds = 30.0;
    spec.audio = false;
    spec.extra_video_args = {QStringLiteral("-preset"),
                             QStringLiteral("veryfast"),
                             QStringLiteral("-crf"),
                             QStringLiteral("32"),
                             QStringLiteral("-g"),
                             QStringLiteral("900")};
    return test_videos::make(spec);
}

// The clip's own picture of frame `number` (counted from the file's first): the export's filter
// chain for this source run by ffmpeg, its BT.709 video turned into RGB.
QImage clip_picture(const QString &path, int number)
{
    const MediaInfo info = timeline_sources::read_with_frames(path);
    ExportCommand command;
    apply_source_traits(command, info);
    command.end_us = info.end_us - info.start_us + 1000000;
    command.crop = PixelCrop{0, 0, info.coded_width, info.coded_height};
    const QString filters
        = video_filters(command)
          + QStringLiteral(",select=eq(n\\,%1),scale=in_color_matrix=bt709:in_range=tv,"
                           "format=rgb24")
                .arg(number);
    const QByteArray rgb = test_videos::run(QStringLiteral("ffmpeg"),
                                            {QStringLiteral("-v"),
                                             QStringLiteral("error"),
                                             QStringLiteral("-i"),
                                             QStringLiteral("file:") + path,
                                             QStringLiteral("-vf"),
                                             filters,
                                             QStringLiteral("-frames:v"),
                                             QStringLiteral("1"),
                                             QStringLiteral("-f"),
                                             QStringLiteral("rawvideo"),
                                             QStringLiteral("-")});
    const int width = info.coded_width;
    const int height = info.coded_height;
    if (rgb.size() != qsizetype(width) * height * 3)
        return {};
    return QImage(reinterpret_cast<const uchar *>(rgb.constData()),
                  width,
                  height,
                  width * 3,
                  QImage::Format_RGB888)
        .copy();
}

} // namespace

class PreviewFormatsTest : public QObject
{
    Q_OBJECT

private slots:
    void filters_follow_the_stream_data()
    {
        QTest::addColumn<bool>("interlaced");
        QTest::addColumn<bool>("scan_known");
        QTest::addColumn<QString>("transfer");
        QTest::addColumn<QStringList>("wanted");
        QTest::addColumn<QStringList>("unwanted");
        const QString deint_all = QStringLiteral("bwdif=mode=send_frame:parity=auto:deint=all");
        const QString deint_flagged
            = QStringLiteral("bwdif=mode=send_frame:parity=auto:deint=interlaced");
        const QString tone_map = QStringLiteral("tonemap=");
        QTest::newRow("progressive SDR")
            << false << true << QStringLiteral("bt709") << QStringList{} << QStringList{};
        QTest::newRow("interlaced")
            << true << true << QString() << QStringList{deint_all} << QStringList{tone_map};
        QTest::newRow("scan unknown")
            << false << false << QString() << QStringList{deint_flagged} << QStringList{tone_map};
        QTest::newRow("PQ") << false << true << QStringLiteral("smpte2084")
                            << QStringList{QStringLiteral("color_trc=smpte2084"), tone_map}
                            << QStringList{QStringLiteral("bwdif")};
        QTest::newRow("interlaced HLG")
            << true << true << QStringLiteral("arib-std-b67")
            << QStringList{deint_all, QStringLiteral("color_trc=arib-std-b67"), tone_map}
            << QStringList{};
    }

    // The chain is chosen from the stream's scan and transfer alone; a progressive SDR stream
    // gets none (nothing costs it a frame's delay).
    void filters_follow_the_stream()
    {
        QFETCH(bool, interlaced);
        QFETCH(bool, scan_known);
        QFETCH(QString, transfer);
        QFETCH(QStringList, wanted);
        QFETCH(QStringList, unwanted);
        MediaInfo info;
        info.interlaced = interlaced;
        info.scan_known = scan_known;
        info.color_transfer = transfer;
        info.coded_width = 1920;
        info.coded_height = 1080;
        const QString chain = preview_video_filters(info);
        if (wanted.isEmpty())
            QVERIFY2(chain.isEmpty(), qPrintable(chain));
        else
            QVERIFY2(chain.startsWith(QLatin1String("lavfi=[")), qPrintable(chain));
        for (const QString &part : wanted)
            QVERIFY2(chain.contains(part), qPrintable(chain));
        for (const QString &part : unwanted)
            QVERIFY2(!chain.contains(part), qPrintable(chain));
        // Deinterlaced before the colours are touched: the rows are still fields there.
        const QLatin1String tone_map("tonemap=");
        if (chain.contains(QLatin1String("bwdif")) && chain.contains(tone_map))
            QVERIFY(chain.indexOf(QLatin1String("bwdif")) < chain.indexOf(tone_map));
    }

    // A seek that takes a while has the picture say it is busy (for a screen reader too), and
    // the mark goes when the seek has landed.
    void slow_seek_shows_the_busy_mark()
    {
        const QString path = slow_seek_source();
        QVERIFY(!path.isEmpty());
        VideoCutApp window;
        window.resize(1200, 800);
        QVERIFY(window_helpers::load_shown(window, path));
        QTRY_VERIFY_WITH_TIMEOUT(
            window.playhead->frame_index() >= 0 && window.playhead->length_ms() > 29800, LONG_WAIT);
        VideoSurface *surface = controls_of(window).videoItem;
        QTRY_VERIFY_WITH_TIMEOUT(!surface->frame().isNull() && !window.playhead->is_busy(),
                                 LONG_WAIT);
        QVERIFY(!surface->busy_mark_shown());
        // Each change of the mark: how long the seeks had been in flight, and whether they still
        // were, and the surface's description then.
        struct Change
        {
            bool shown;
            qint64 in_flight_ms;
            bool seeking;
            QString description;
        };
        QList<Change> changes;
        QElapsedTimer clock;
        qint64 busy_since = -1;
        connect(window.playhead, &Playhead::busy_changed, this, [&](bool busy) {
            if (busy && busy_since < 0)
                busy_since = clock.elapsed();
            else if (!busy)
                busy_since = -1;
        });
        connect(surface, &VideoSurface::busy_mark_changed, this, [&](bool shown) {
            changes.append({shown,
                            busy_since < 0 ? -1 : clock.elapsed() - busy_since,
                            window.playhead->is_busy(),
                            surface->accessibleDescription()});
        });
        clock.start();
        window.playhead->seek_to(29800);
        QTRY_VERIFY_WITH_TIMEOUT(!changes.isEmpty() || !window.playhead->is_busy(), LONG_WAIT);
        if (surface->busy_mark_shown()) {
            // Drawn: a grey pill over the pattern's bright corner.
            const QImage drawn = surface->grab(busy_mark_rect(surface->rect())).toImage();
            QVERIFY(!drawn.isNull());
            QVERIFY(drawn.pixelColor(drawn.width() / 2, 1).value() < 200);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!window.playhead->is_busy(), LONG_WAIT);
        const qint64 took = clock.elapsed();
        qInfo("the seek took %lld ms", static_cast<long long>(took));
        QVERIFY2(took > BUSY_MARK_DELAY_MS + 50, "the seek was too quick to show the mark");
        QCOMPARE(changes.size(), 2);
        QVERIFY(changes[0].shown && changes[0].seeking);
        QVERIFY2(changes[0].in_flight_ms >= BUSY_MARK_DELAY_MS,
                 qPrintable(QString::number(changes[0].in_flight_ms)));
        QCOMPARE(changes[0].description, busy_mark_text());
        QVERIFY(!changes[1].shown && !changes[1].seeking);
        QVERIFY(changes[1].description.isEmpty());
        QVERIFY(!surface->busy_mark_shown());
    }

    // The woven frame at 600 ms (and every frame before it: woven from the first), shown by the
    // player with and without its filters.
    void interlaced_source_is_deinterlaced()
    {
        const QString path = interlaced_source();
        QVERIFY(!path.isEmpty());
        Preview woven(path, false);
        Preview shown(path, true);
        QVERIFY(woven.info.interlaced);
        QVERIFY(woven.seek(600) && shown.seek(600));
        const auto whole = [](const QImage &picture) {
            return picture.size() == QSize(720, 576) && drawn(picture);
        };
        QTRY_VERIFY_WITH_TIMEOUT(whole(woven.picture()), LONG_WAIT);
        QTRY_VERIFY2_WITH_TIMEOUT(
            whole(shown.picture()) && combing(shown.picture()) < 1.0,
            qPrintable(QStringLiteral("combed: %1").arg(combing(shown.picture()))),
            LONG_WAIT);
        qInfo("combing: as decoded %.2f, shown %.2f",
              combing(woven.picture()),
              combing(shown.picture()));
        QVERIFY2(combing(woven.picture()) > 1.0, "the source is not woven");
    }

    void hdr_source_is_tone_mapped_data()
    {
        QTest::addColumn<QString>("transfer");
        QTest::newRow("PQ") << QStringLiteral("smpte2084");
        QTest::newRow("HLG") << QStringLiteral("arib-std-b67");
    }

    // The clip's picture of the same frame is the measure (the preview shows what the clip will
    // be): the tone-mapped preview comes out as bright; as decoded it is far off.
    void hdr_source_is_tone_mapped()
    {
        QFETCH(QString, transfer);
        const QString path = hevc_source(transfer);
        QVERIFY(!path.isEmpty());
        // Frame 30 of 30 a second.
        const double want = mean_luma(clip_picture(path, 30));
        QVERIFY(want > 60.0);
        Preview raw(path, false);
        Preview shown(path, true);
        QVERIFY(raw.seek(1000) && shown.seek(1000));
        QTRY_VERIFY2_WITH_TIMEOUT(std::abs(mean_luma(shown.picture()) - want) < 5.0,
                                  qPrintable(QStringLiteral("mean luma %1, the clip's %2")
                                                 .arg(mean_luma(shown.picture()))
                                                 .arg(want)),
                                  LONG_WAIT);
        QTRY_VERIFY_WITH_TIMEOUT(drawn(raw.picture()), LONG_WAIT);
        qInfo("mean luma: clip %.1f, %s as decoded %.1f, shown %.1f",
              want,
              qPrintable(transfer),
              mean_luma(raw.picture()),
              mean_luma(shown.picture()));
        QVERIFY2(std::abs(mean_luma(raw.picture()) - want) > 20.0,
                 "the measure does not see the fault");
    }
};

TALONTRIM_TEST_MAIN(PreviewFormatsTest)
#include "tst_preview_formats.moc"
