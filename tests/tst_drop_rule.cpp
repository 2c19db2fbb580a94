// Which dragged files count as videos, what a drag or drop event does with them, and that the
// player here plays every container the open dialog and a drop offer.
#include "core/video_drop_rule.h"
#include "test_videos.h"

#include "media/mpv_player.h"
#include "widgets/video_surface.h"
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <memory>

namespace {

// Feeds paths, MIME data and drag events to the drop rule and, separately, encodes a short clip
// for each offered extension and plays it. A path goes through drop_extension, whose result
// is_video_extension judges. For a drag, accepted_drag_path and handle_video_drag_enter must reach
// the same verdict on the same data, while dropped_path is looser and skips the extension. The
// helper here returns owned MIME data that the tests keep alive, because the drag events only hold
// a pointer to it.
std::unique_ptr<QMimeData> mime_with_urls(const QList<QUrl> &urls)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

} // namespace

// The extension list is checked from three sides: single paths, playable clips and the open
// dialog's filter text. A new extension needs a place in the filter string and a row in
// offered_containers_play_data to stay covered.
class DropRuleTest : public QObject
{
    Q_OBJECT

private slots:
    void extension_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("video");
        // The extension column is what drop_extension must return, with its dot and in lower case.
        // The video column is the verdict of is_video_extension on that result.
        QTest::newRow("upper case is lower-cased")
            << QStringLiteral("/v/CLIP.MP4") << QStringLiteral(".mp4") << true;
        QTest::newRow("mixed case")
            << QStringLiteral("/v/clip.WebM") << QStringLiteral(".webm") << true;
        QTest::newRow("DVD title in upper case")
            << QStringLiteral("/v/VTS_01_1.VOB") << QStringLiteral(".vob") << true;
        QTest::newRow("sound file is not on the list")
            << QStringLiteral("/v/clip.mp3") << QStringLiteral(".mp3") << false;
        QTest::newRow("subtitles are not on the list")
            << QStringLiteral("/v/clip.srt") << QStringLiteral(".srt") << false;
        QTest::newRow("upper-case transport stream")
            << QStringLiteral("/v/00001.MTS") << QStringLiteral(".mts") << true;
        // Dots at the start of a file name belong to the name, so nothing is left to be an
        // extension and the result is empty. Once another character comes first, as in a..mp4, the
        // last dot counts.
        QTest::newRow("nothing before the dot") << QStringLiteral("/v/.mp4") << QString() << false;
        QTest::newRow("only dots before the dot")
            << QStringLiteral("/v/..mp4") << QString() << false;
        QTest::newRow("no dot") << QStringLiteral("/v/clip") << QString() << false;
        QTest::newRow("a name before the dots")
            << QStringLiteral("/v/a..mp4") << QStringLiteral(".mp4") << true;
        QTest::newRow("hidden file with extension")
            << QStringLiteral("/v/.clip.mkv") << QStringLiteral(".mkv") << true;
        QTest::newRow("last dot wins")
            << QStringLiteral("/v/clip.mp4.txt") << QStringLiteral(".txt") << false;
        // A final dot gives "." and not an empty string; neither counts as a video.
        QTest::newRow("trailing dot")
            << QStringLiteral("/v/clip.mp4.") << QStringLiteral(".") << false;
        // Only the part after the last slash is searched, so a dot in a folder name does not
        // count.
        QTest::newRow("dot only in a folder")
            << QStringLiteral("/v.mp4/clip") << QString() << false;
        // Blanks are not trimmed, so ".mp4 " is a different extension and is refused.
        QTest::newRow("trailing blank")
            << QStringLiteral("/v/clip.mp4 ") << QStringLiteral(".mp4 ") << false;
        QTest::newRow("Hangul name")
            << QStringLiteral("/v/영상.MOV") << QStringLiteral(".mov") << true;
        // These rows use bare names, which shows that a path without a folder works too. The .mpeg
        // and .3gp extensions have no row here and are checked in offered_containers_play.
        QTest::newRow(".avi") << QStringLiteral("a.avi") << QStringLiteral(".avi") << true;
        QTest::newRow(".mov") << QStringLiteral("a.mov") << QStringLiteral(".mov") << true;
        QTest::newRow(".mkv") << QStringLiteral("a.mkv") << QStringLiteral(".mkv") << true;
        QTest::newRow(".wmv") << QStringLiteral("a.wmv") << QStringLiteral(".wmv") << true;
        QTest::newRow(".flv") << QStringLiteral("a.flv") << QStringLiteral(".flv") << true;
        QTest::newRow(".webm") << QStringLiteral("a.webm") << QStringLiteral(".webm") << true;
        QTest::newRow(".mp4") << QStringLiteral("a.mp4") << QStringLiteral(".mp4") << true;
        QTest::newRow(".m4v") << QStringLiteral("a.m4v") << QStringLiteral(".m4v") << true;
        QTest::newRow(".ts") << QStringLiteral("a.ts") << QStringLiteral(".ts") << true;
        QTest::newRow(".m2ts") << QStringLiteral("a.m2ts") << QStringLiteral(".m2ts") << true;
        QTest::newRow(".mts") << QStringLiteral("a.mts") << QStringLiteral(".mts") << true;
        QTest::newRow(".mpg") << QStringLiteral("a.mpg") << QStringLiteral(".mpg") << true;
    }

    // A short file of each offered kind, with the codecs such files usually carry: the player
    // reports a length and shows a frame.
    void offered_containers_play_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("video_codec");
        QTest::addColumn<QStringList>("extra");
        // Uses the extension as the row name too, so a failure names the container.
        const auto row = [](const char *extension, const char *codec, const QStringList &extra) {
            QTest::newRow(extension)
                << QString::fromLatin1(extension) << QString::fromLatin1(codec) << extra;
        };
        // These are ffmpeg's options for the audio codec and for the output format.
        const QString c = QStringLiteral("-c:a");
        const QString f = QStringLiteral("-f");
        row(".mp4", "libx264", {});
        row(".mov", "libx264", {});
        row(".mkv", "libx264", {});
        // WebM does not take H.264 or AAC, so this row names a VP8 encoder for the picture and
        // Vorbis for the sound.
        row(".webm", "libvpx", {c, QStringLiteral("libvorbis")});
        row(".avi", "mpeg4", {c, QStringLiteral("libmp3lame")});
        row(".wmv", "wmv2", {c, QStringLiteral("wmav2"), f, QStringLiteral("asf")});
        row(".flv", "libx264", {});
        row(".m4v", "libx264", {f, QStringLiteral("mp4")});
        row(".ts", "libx264", {});
        // The m2ts mode writes 192-byte packets, each a normal 188-byte transport packet behind a
        // 4-byte timestamp. Plain .ts above uses the bare packets, so the two rows test different
        // layouts. The .mts row uses the same settings.
        row(".m2ts",
            "libx264",
            {c,
             QStringLiteral("ac3"),
             f,
             QStringLiteral("mpegts"),
             QStringLiteral("-mpegts_m2ts_mode"),
             QStringLiteral("1")});
        row(".mts",
            "libx264",
            {c,
             QStringLiteral("ac3"),
             f,
             QStringLiteral("mpegts"),
             QStringLiteral("-mpegts_m2ts_mode"),
             QStringLiteral("1")});
        // The three MPEG-2 rows name their format outright, and .vob asks for its own variant of
        // the program stream.
        row(".mpg", "mpeg2video", {c, QStringLiteral("mp2"), f, QStringLiteral("mpeg")});
        row(".mpeg", "mpeg2video", {c, QStringLiteral("mp2"), f, QStringLiteral("mpeg")});
        row(".vob", "mpeg2video", {c, QStringLiteral("mp2"), f, QStringLiteral("vob")});
        row(".3gp", "libx264", {f, QStringLiteral("3gp")});
    }
    void offered_containers_play()
    {
        QFETCH(QString, extension);
        QFETCH(QString, video_codec);
        QFETCH(QStringList, extra);
        // Checks the list before the slow encoding, and ties each playable clip to an extension
        // that a drop accepts.
        QVERIFY(is_video_extension(extension));
        test_videos::Spec spec;
        // The extension brings its own dot, so the name becomes, for example, offered.mp4.
        spec.name = QStringLiteral("offered") + extension;
        spec.width = 320;
        spec.height = 240;
        spec.seconds = 2.0;
        spec.codec = video_codec;
        spec.extra_video_args = extra;
        const QString path = test_videos::make(spec);
        QVERIFY(!path.isEmpty());

        MpvPlayer player;
        VideoSurface surface;
        surface.resize(320, 240);
        player.setVideoOutput(&surface);
        // Connected before the source is set, so a frame shown early is not missed.
        QSignalSpy frames(&player, &MpvPlayer::frame_shown);
        player.setSource(QUrl::fromLocalFile(path));
        // The length is in milliseconds and arrives after setSource has returned, hence the wait.
        // The clip lasts 2000, and half a second either way leaves room for containers that round
        // or pad their length.
        QTRY_VERIFY_WITH_TIMEOUT(player.duration() > 1500, 30000);
        QVERIFY2(player.duration() < 2500, qPrintable(QString::number(player.duration())));
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(!frames.isEmpty(), 30000);
        QVERIFY(player.hasVideo());
        // A shown frame alone could have any size; this ties it to the 320x240 the clip was made
        // with.
        QCOMPARE(surface.frame().size(), QSize(320, 240));
    }

    // The open dialog offers exactly what a drop accepts.
    void open_filter_names_the_drop_list()
    {
        // The whole string is compared, so the order and the spacing of the fifteen patterns count
        // as well as their presence.
        QCOMPARE(
            video_name_filter(),
            QStringLiteral("비디오 파일 (*.mp4 *.avi *.mov *.mkv *.wmv *.flv *.webm *.m4v *.ts "
                           "*.m2ts *.mts *.mpg *.mpeg *.vob *.3gp)"));
    }
    void extension()
    {
        QFETCH(QString, path);
        QFETCH(QString, extension);
        QFETCH(bool, video);
        QCOMPARE(drop_extension(path), extension);
        // Passes on what drop_extension really returned, so the two functions are tested as a
        // pair, including the empty result.
        QCOMPARE(is_video_extension(drop_extension(path)), video);
    }

    void drag_data_data()
    {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("path");
        const QUrl video = QUrl::fromLocalFile(QStringLiteral("/v/CLIP.MP4"));
        const QUrl other = QUrl::fromLocalFile(QStringLiteral("/v/clip.txt"));
        QTest::newRow("one video") << QList<QUrl>{video} << true << QStringLiteral("/v/CLIP.MP4");
        QTest::newRow("several files: the first decides")
            << QList<QUrl>{video, other} << true << QStringLiteral("/v/CLIP.MP4");
        // The same two files in the other order are refused: a first file that fails is not
        // skipped in search of a later one.
        QTest::newRow("several files: a later video does not count")
            << QList<QUrl>{other, video} << false << QString();
        // The address ends in a listed extension, so it is refused only because it is not a local
        // file.
        QTest::newRow("web link") << QList<QUrl>{QUrl(
            QStringLiteral("https://example.com/clip.mp4"))}
                                  << false << QString();
        QTest::newRow("no URLs") << QList<QUrl>{} << false << QString();
    }
    void drag_data()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(bool, accepted);
        QFETCH(QString, path);
        const auto data = mime_with_urls(urls);
        const auto result = accepted_drag_path(data.get());
        QCOMPARE(result.has_value(), accepted);
        // The path is read only for accepted rows, since reading an empty optional is undefined.
        if (accepted)
            QCOMPARE(*result, path);

        // Offers both copy and move, so that the handler has a choice it could get wrong.
        QDragEnterEvent enter(QPoint(5, 5),
                              Qt::CopyAction | Qt::MoveAction,
                              data.get(),
                              Qt::LeftButton,
                              Qt::NoModifier);
        handle_video_drag_enter(&enter);
        QCOMPARE(enter.isAccepted(), accepted);
        // Accepting must keep the action the drag source proposed; a handler that set its own
        // would fail here.
        if (accepted)
            QCOMPARE(enter.dropAction(), enter.proposedAction());
    }

    void text_only_drag_is_refused()
    {
        QMimeData data;
        // Text that looks like a video path is still not a list of URLs, so it must not count as a
        // file.
        data.setText(QStringLiteral("/v/clip.mp4"));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        handle_video_drag_enter(&enter);
        QVERIFY(!enter.isAccepted());
    }

    // A drop only arrives where the drag was accepted, so it takes any local file.
    void drop_takes_first_local_file_without_extension_test()
    {
        const auto first = mime_with_urls({QUrl::fromLocalFile(QStringLiteral("/v/notes.txt")),
                                           QUrl::fromLocalFile(QStringLiteral("/v/b.mp4"))});
        // value_or turns a missing path into an empty string, so the comparison fails cleanly
        // instead of reading an empty optional.
        QCOMPARE(dropped_path(first.get()).value_or(QString()), QStringLiteral("/v/notes.txt"));
        const auto web = mime_with_urls({QUrl(QStringLiteral("https://example.com/b.mp4"))});
        QVERIFY(!dropped_path(web.get()));
        // A null pointer has to give no path, so callers may pass on an event's data without
        // checking it first.
        QVERIFY(!dropped_path(nullptr));
    }
};

// The playback test waits for signals and uses a surface to draw on, so it needs the application
// object and event loop that this macro sets up.
QTEST_MAIN(DropRuleTest)
#include "tst_drop_rule.moc"
