// The main window: title, size, geometry kept across runs, loading real videos, drops and closing.
#include "core/log.h"
#include "core/settings_file.h"
#include "media/media_loader.h"
#include "test_main.h"
#include "test_videos.h"
#include "widgets/crop_overlay.h"
#include "widgets/video_container.h"
#include "widgets/video_surface.h"
#include "window/load_session.h"
#include "window/video_cut_app.h"
#include "window_helpers.h"

#include "media/mpv_audio_output.h"
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <cstdio>
#include <memory>
#include <unistd.h>

using window_helpers::controls_of;

using window_helpers::drag_and_drop;

namespace {

// Relative, so the log lands in the working directory. Tests read it back while it is still open,
// so they depend on records reaching the file as they are written.
const QString TEST_LOG = QStringLiteral("window_test.log");

// Replaces the whole file with raw text, so a test can plant JSON of the wrong kind. A QVERIFY
// that fails in here returns from this helper only: the test is marked as failed, but its caller
// goes on.
void write_settings(const QByteArray &text)
{
    QFile file(QString::fromLatin1(CONFIG_FILE));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// The path can be a file or, after close_with_unwritable_settings(), an empty directory. Each call
// fails quietly on the form it does not handle, so both are tried and the results ignored.
void remove_settings()
{
    QFile::remove(QString::fromLatin1(CONFIG_FILE));
    QDir().rmdir(QString::fromLatin1(CONFIG_FILE));
}

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same to
// the callers.
QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Catches what is written to a standard stream (file descriptor level) until finish().
class StreamCapture
{
public:
    explicit StreamCapture(FILE *stream)
        : stream(stream)
        , fd(fileno(stream))
    {
        // The temporary file has a descriptor to hand out only once it is open.
        file.open();
        // Text buffered before the capture must still go to the real stream; unflushed, it would
        // turn up in the captured text.
        std::fflush(stream);
        // A second descriptor for the real stream, because dup2() below closes the first one.
        // finish() needs it to put the stream back.
        saved = ::dup(fd);
        ::dup2(file.handle(), fd);
    }
    // Puts the stream back even when a failed check leaves the test before finish() is called.
    ~StreamCapture() { finish(); }
    // May be called more than once: the first call restores the stream and keeps the text, later
    // ones (the destructor's too) just return that text.
    QByteArray finish()
    {
        if (saved >= 0) {
            // Must come before dup2(): what is still in the buffer belongs to the capture and
            // would otherwise go to the real stream.
            std::fflush(stream);
            ::dup2(saved, fd);
            ::close(saved);
            // Marks the stream as restored, so that a second call does not close the same
            // descriptor again.
            saved = -1;
            // The redirected descriptor shares its offset with this file, so after the writes it
            // stands at the end and reading from there would give nothing.
            file.seek(0);
            text = file.readAll();
        }
        return text;
    }

private:
    // Borrowed from the caller; it is flushed but never closed here.
    FILE *stream;
    int fd;
    // Copy of the real stream's descriptor, or -1 when there is nothing to restore.
    int saved = -1;
    QTemporaryFile file;
    QByteArray text;
};

// The part of an image that is not (near) black: where the picture is drawn.
QRect bright_bounds(const QImage &image)
{
    // The edges start inside out, so the first bright pixel sets all four. If there is none, right
    // stays -1 and marks the image as all dark.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // One channel above 40 is enough, so a pure blue area counts as picture while black
            // bars do not.
            if (qRed(pixel) > 40 || qGreen(pixel) > 40 || qBlue(pixel) > 40) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    // This QRect constructor includes both corners: bright columns 10 to 19 give a width of 10. An
    // all-dark image gives a null rectangle.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Compares the four edges one by one, so a shift and a wrong size both count. With tolerance 2, a
// left edge at 102 against 100 passes and one at 103 fails.
bool near(const QRect &a, const QRect &b, int tolerance)
{
    return qAbs(a.left() - b.left()) <= tolerance && qAbs(a.top() - b.top()) <= tolerance
           && qAbs(a.right() - b.right()) <= tolerance
           && qAbs(a.bottom() - b.bottom()) <= tolerance;
}

// For failure messages: a 30 by 40 rectangle at 10,20 reads "10,20 30x40".
QString rect_text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name. The tests share one settings file and one log,
// so those that depend on the settings clear them first, and log searches must allow for records
// of earlier tests.
class WindowTest : public QObject
{
    Q_OBJECT

private:
    // One window serves the loading tests; each construction test builds its own.
    std::unique_ptr<VideoCutApp> shared;
    // Built on first use, so a loading test also works when run alone. Whatever one test leaves in
    // the window (video, markers, crop box) is still there for the next.
    VideoCutApp &loaded_window()
    {
        if (!shared) {
            shared = std::make_unique<VideoCutApp>();
            shared->resize(1200, 900);
            shared->show();
        }
        return *shared;
    }

    // The whole log since initTestCase(), not just the current test's part.
    QString log_text() const { return QString::fromUtf8(read_file(TEST_LOG)); }

private slots:
    void initTestCase()
    {
        // Records of an earlier run would satisfy the searches made in the log.
        QFile::remove(TEST_LOG);
        QString reason;
        QVERIFY2(applog::open(TEST_LOG, false, &reason), qPrintable(reason));
        remove_settings();
    }
    void cleanupTestCase()
    {
        // The window goes first, while the log that its loads write to is still open.
        shared.reset();
        applog::close();
        remove_settings();
    }

    void fresh_window_title_size_and_focus()
    {
        // A geometry saved earlier would change the size checked below.
        remove_settings();
        VideoCutApp window;
        QCOMPARE(window.windowTitle(), window_helpers::title_text());
        QCOMPARE(window.minimumSize(), QSize(1000, 750));
        QVERIFY(!window.video_path());
        QVERIFY(!controls_of(window).playBtn->isEnabled());
        QVERIFY(controls_of(window).cropOverlay->isHidden());
        QCOMPARE(window.mediaPlayer->videoOutput(),
                 static_cast<QObject *>(controls_of(window).videoItem));
        QCOMPARE(window.mediaPlayer->audioOutput(), window.audioOutput);
        QCOMPARE(controls_of(window).openBtn->text(), QStringLiteral("영상 열기"));
        QCOMPARE(controls_of(window).openBtn->objectName(), QStringLiteral("actionBtn"));
        // With NoFocus a click on the button leaves the keyboard focus where it was.
        QCOMPARE(controls_of(window).openBtn->focusPolicy(), Qt::NoFocus);
        window.show();
        // A widget gets the keyboard focus only in an active window, so the focus check has to
        // wait for this.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QVERIFY(window.width() >= 1000 && window.height() >= 750);
        QTRY_VERIFY(window.hasFocus());
    }

    // A bad saved geometry leaves Qt's default geometry, silently; a good one is restored.
    void saved_geometry_data()
    {
        // Raw JSON put in as the value of "geometry", so the rows that stand for text carry their
        // own quotes.
        QTest::addColumn<QByteArray>("geometry_json");
        QTest::addColumn<bool>("restored");
        QTest::newRow("a number, not text") << QByteArray("12345") << false;
        QTest::newRow("null") << QByteArray("null") << false;
        QTest::newRow("an object") << QByteArray("{\"w\": 1234}") << false;
        QTest::newRow("empty text") << QByteArray("\"\"") << false;
        QTest::newRow("not Base64") << QByteArray("\"@@ not base64 @@\"") << false;
        QTest::newRow("Base64 that Qt refuses") << QByteArray("\"aGVsbG8gd29ybGQ=\"") << false;
        // A marker, not JSON: saved_geometry() swaps it for a geometry taken from a real window
        // during the run.
        QTest::newRow("a saved geometry") << QByteArray("GOOD") << true;
    }
    // A reference window first shows what Qt's default geometry is and then, moved and resized,
    // yields a valid saved one. A second window, started with the row's settings, is compared with
    // either.
    void saved_geometry()
    {
        QFETCH(QByteArray, geometry_json);
        QFETCH(bool, restored);

        remove_settings();
        QRect default_geometry;
        QByteArray good;
        {
            VideoCutApp reference;
            reference.show();
            QVERIFY(QTest::qWaitForWindowExposed(&reference));
            default_geometry = reference.geometry();
            // Differs from the default in position and size, and 1234x801 lies above the 1000x750
            // minimum, so the size is not forced up.
            reference.setGeometry(
                QRect(default_geometry.topLeft() + QPoint(7, 9), QSize(1234, 801)));
            QTRY_COMPARE(reference.size(), QSize(1234, 801));
            good = reference.saveGeometry().toBase64();
            // Hidden, not closed: closing a window stores its geometry in the settings file.
            reference.hide();
        }
        // Base64 text needs quotes around it to be a JSON string.
        if (geometry_json == "GOOD")
            geometry_json = '"' + good + '"';
        write_settings("{\"geometry\": " + geometry_json + "}");

        // Taken before the second window exists, so a single record written while it reads its
        // settings would change the size compared below.
        const qint64 log_size = read_file(TEST_LOG).size();
        VideoCutApp window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (restored)
            QCOMPARE(window.size(), QSize(1234, 801));
        else
            QCOMPARE(window.geometry(), default_geometry);
        QCOMPARE(read_file(TEST_LOG).size(), log_size);
        window.hide();
        remove_settings();
    }

    // Closing stores the geometry as one line of standard Base64, shortcuts included, even
    // when no video was ever loaded.
    void close_writes_geometry()
    {
        remove_settings();
        QByteArray expected;
        {
            VideoCutApp window;
            window.resize(1111, 777);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QTRY_COMPARE(window.size(), QSize(1111, 777));
            // Taken right before closing, as the stored text must match it character for
            // character.
            expected = window.saveGeometry().toBase64();
            QVERIFY(window.close());
        }
        const SettingsData saved = load_config();
        // Checked before the lookup below, so a missing key fails here with a clear message.
        QVERIFY(saved.contains("geometry"));
        QCOMPARE(QByteArray::fromStdString(saved["geometry"].get<std::string>()), expected);
        QVERIFY(saved["shortcuts"].is_object());
        // Not even a line end after the last character is allowed.
        QVERIFY(!read_file(QString::fromLatin1(CONFIG_FILE)).contains('\n'));

        // The stored text must also work: a new window has to come up in the size of the closed
        // one.
        VideoCutApp again;
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.size(), QSize(1111, 777));
        again.hide();
        remove_settings();
    }

    // A settings file that cannot be written neither keeps the window open nor escapes.
    void close_with_unwritable_settings()
    {
        remove_settings();
        // A directory in the file's place makes opening it for writing fail whatever the user's
        // rights are, which a read-only file would not do for root.
        QVERIFY(QDir().mkdir(QString::fromLatin1(CONFIG_FILE)));
        VideoCutApp window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        StreamCapture error_output(stderr);
        const bool closed = window.close();
        // Ends the capture before the checks, so stderr is back in place whatever they find.
        const QByteArray reported = error_output.finish();
        QVERIFY(closed);
        QVERIFY(!window.isVisible());
        QVERIFY2(reported.contains("Could not save the settings to shortcuts_config.json"),
                 reported.constData());
        remove_settings();
    }

    void load_video_plays_real_file()
    {
        const QString path = test_videos::basic();
        QVERIFY(!path.isEmpty());
        VideoCutApp &window = loaded_window();
        // Values a load has to replace. With markers at 0 and a full crop box, the checks below
        // would pass even if nothing were reset.
        window.start_time = 400;
        window.end_time = 900;
        controls_of(window).cropOverlay->set_rect(QRectF(0.2, 0.2, 0.5, 0.5));
        // The load leaves the sound alone.
        QSignalSpy sound(window.audioOutput, &MpvAudioOutput::mutedChanged);
        window.load_video(path);
        // The markers start over at once; the end marker takes the length once it is known.
        QCOMPARE(window.start_time, 0);
        QCOMPARE(window.end_time, 0);

        QCOMPARE(window.video_path().value_or(QString()), path);
        QCOMPARE(window.windowTitle(),
                 window_helpers::title_text(QStringLiteral(" - basic_640x360.mp4")));
        QCOMPARE(window.mediaPlayer->source(), QUrl::fromLocalFile(path));
        QVERIFY(controls_of(window).playBtn->isEnabled());
        // The size arrives some time after load_video() returns, so it is polled for up to 20
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(
            controls_of(window).videoContainer->video_res, QSize(640, 360), 20000);
        QCOMPARE(window.start_time, 0);
        // The length may or may not be known by now, so both states are accepted: still 0, or
        // already the full duration.
        QVERIFY2(window.end_time == 0 || window.end_time == window.duration,
                 qPrintable(QString::number(window.end_time)));
        QVERIFY(controls_of(window).cropOverlay->isVisible());
        // The box is in fractions of the picture: 0,0 with size 1x1 is the whole of it at any
        // resolution.
        QCOMPARE(controls_of(window).cropOverlay->crop_rect, QRectF(0, 0, 1, 1));

        const QString log = log_text();
        const qsizetype loading
            = log.indexOf(QStringLiteral(" - INFO - Loading video: ") + path + QLatin1Char('\n'));
        const qsizetype resolution
            = log.indexOf(QStringLiteral(" - INFO - Video resolution: 640x360\n"));
        // A missing record gives -1, so this one check proves that both are there and in the right
        // order.
        QVERIFY2(loading >= 0 && resolution > loading, qPrintable(log));

        // The player itself reports the length.
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(window.duration - 3000) <= 100, 30000);
        // Paused on the first frame; it plays from there.
        QTRY_VERIFY_WITH_TIMEOUT(!controls_of(window).videoItem->frame().isNull(), 30000);
        // Checked only after the first frame has come, so the spy has covered the whole load.
        // Muting and unmuting again would count as 2, not cancel out.
        QCOMPARE(sound.count(), 0);
        window.mediaPlayer->play();
        QTRY_VERIFY_WITH_TIMEOUT(window.mediaPlayer->position() > 1000, 30000);
        // The window is shared; without this the video would play on into the next test.
        window.mediaPlayer->pause();
    }

    // A file whose frame size cannot be read is logged and printed, and the window is left
    // without a video (no stale picture size or crop box of the video before).
    void failed_probe_is_logged_and_window_left_clean_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message_start");
        QTest::newRow("not a video")
            << test_videos::broken() << QStringLiteral("읽을 수 있는 동영상 파일이 아닙니다: ");
        QTest::newRow("sound only")
            << test_videos::audio_only() << QStringLiteral("동영상 스트림이 없는 파일입니다: ");
        QTest::newRow("typed name of a missing file")
            << QDir(test_videos::media_dir()).filePath(QStringLiteral("typed name.mp4"))
            << QStringLiteral("파일을 찾을 수 없습니다: ");
    }
    void failed_probe_is_logged_and_window_left_clean()
    {
        QFETCH(QString, path);
        QFETCH(QString, message_start);
        VideoCutApp &window = loaded_window();
        // Gives the window a picture size and a crop box to lose. 360x640 differs from the 0x0
        // that a failed row leaves behind, so the wait really is for this load.
        window.load_video(test_videos::portrait());
        QTRY_COMPARE_WITH_TIMEOUT(
            controls_of(window).videoContainer->video_res, QSize(360, 640), 20000);
        window.start_time = 400;

        StreamCapture output(stdout);
        window.load_video(path);
        // Waits with the capture still running, so a report printed late in the load is caught
        // too.
        QTRY_VERIFY_WITH_TIMEOUT(!window.load_session()->header_pending(), 20000);
        const QString printed = QString::fromUtf8(output.finish());

        QTRY_VERIFY_WITH_TIMEOUT(window.loadFailureBox, 20000);
        // The window is shared, so an open box would still be there for the next row.
        window.loadFailureBox->close();
        QCOMPARE(window.windowTitle(), window_helpers::title_text());
        QVERIFY(!window.video_path());
        QVERIFY(!controls_of(window).playBtn->isEnabled());
        QCOMPARE(window.start_time, 0);
        QVERIFY(!controls_of(window).cropOverlay->isVisible());
        QCOMPARE(controls_of(window).videoContainer->video_res, QSize(0, 0));

        // The log record's text is printed as a line of its own (Qt Test's own reports share
        // the stream).
        const QString report_start = QStringLiteral("Error getting resolution: ") + message_start;
        const QStringList printed_lines = printed.split(QLatin1Char('\n')).filter(report_start);
        // Exactly one: a failure that was printed twice would be caught here.
        QCOMPARE(printed_lines.size(), 1);
        const QString report = printed_lines.first();
        // startsWith() rules out a line with a time or level in front; only the bare message may
        // be printed.
        QVERIFY2(report.startsWith(report_start) && report.contains(path), qPrintable(report));
        const QString log = log_text();
        // Searches from the end, because the log also holds the loads of earlier tests and rows.
        const qsizetype loading = log.lastIndexOf(QStringLiteral(" - INFO - Loading video: ") + path
                                                  + QLatin1Char('\n'));
        // Looks for the very line that was printed, so the log and the output must carry the same
        // text.
        const qsizetype error
            = log.lastIndexOf(QStringLiteral(" - ERROR - ") + report + QLatin1Char('\n'));
        QVERIFY2(loading >= 0 && error > loading, qPrintable(log));
    }

    // Rotated and odd-sized files: the probe's size is the picture the player really draws.
    void picture_drawn_where_overlay_lies_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("frame_size");
        QTest::newRow("rotation tag 90") << test_videos::rotated() << QSize(360, 640);
        QTest::newRow("odd size") << test_videos::odd_size() << QSize(1001, 563);
        QTest::newRow("landscape") << test_videos::basic() << QSize(640, 360);
    }
    void picture_drawn_where_overlay_lies()
    {
        QFETCH(QString, path);
        QFETCH(QSize, frame_size);
        VideoCutApp &window = loaded_window();
        window.load_video(path);
        QTRY_COMPARE_WITH_TIMEOUT(controls_of(window).videoContainer->video_res, frame_size, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(window.duration > 0, 30000);
        // Played past 300 ms so that real frames are drawn, then paused so that the picture holds
        // still while it is measured.
        window.mediaPlayer->play();
        QTRY_VERIFY_WITH_TIMEOUT(window.mediaPlayer->position() > 300, 30000);
        window.mediaPlayer->pause();

        // The overlay's own drawing is left out: only the video is measured.
        controls_of(window).cropOverlay->hide();
        QRect drawn;
        // Hiding the overlay does not change its geometry, so it can still be read here. It is
        // compared directly with the pixels of the grabbed image, which fits when one widget unit
        // is one pixel.
        const QRect overlay = controls_of(window).cropOverlay->geometry();
        // Keeps the last measured rectangle in drawn, so the message of a failed check can show
        // it.
        const auto matches = [&] {
            drawn = bright_bounds(controls_of(window).videoContainer->grab().toImage());
            return near(drawn, overlay, 2);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(
            matches(),
            qPrintable(
                QStringLiteral("drawn %1, overlay %2").arg(rect_text(drawn), rect_text(overlay))),
            10000);
        // The window is shared and a loaded video shows its overlay, so it is put back.
        controls_of(window).cropOverlay->show();
    }

    // Drags reach the window over the panels, the container over the bars and the overlay over
    // the picture; all three load the first file alike.
    void drops_anywhere_load_the_video()
    {
        VideoCutApp window;
        window.resize(1200, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.windowHandle());
        const QUrl text_file = QUrl::fromLocalFile(
            QDir(test_videos::media_dir()).filePath(QStringLiteral("notes.txt")));
        const QPoint container_centre = controls_of(window).videoContainer->geometry().center();

        // Over the picture area before any load: the view lets the container take it.
        QVERIFY(!drag_and_drop(window, container_centre, {text_file}));
        // Two files at once: the text file behind the video neither blocks the drop nor gets
        // loaded.
        QVERIFY(drag_and_drop(
            window, container_centre, {QUrl::fromLocalFile(test_videos::basic()), text_file}));
        // Checked without waiting: the title changes during the drop itself, before the frame size
        // is known.
        QCOMPARE(window.windowTitle(),
                 window_helpers::title_text(QStringLiteral(" - basic_640x360.mp4")));
        QVERIFY(controls_of(window).cropOverlay->isVisible());

        // Over the picture, now under the overlay.
        QVERIFY(!drag_and_drop(window, container_centre, {text_file}));
        QVERIFY(
            drag_and_drop(window, container_centre, {QUrl::fromLocalFile(test_videos::silent())}));
        QCOMPARE(window.windowTitle(),
                 window_helpers::title_text(QStringLiteral(" - silent_640x360.mp4")));

        // Over the black bar left of the picture.
        const QPoint bar = controls_of(window).videoContainer->mapTo(
            &window, QPoint(3, controls_of(window).videoContainer->height() / 2));
        // The overlay moves to the picture's place only once the frame size is known. Until its
        // left edge is past 3, the point would hit the overlay and not the bar.
        QTRY_VERIFY_WITH_TIMEOUT(controls_of(window).cropOverlay->geometry().left() > 3, 20000);
        // Refused in spite of the .mp4 ending, since the address is not a local file.
        QVERIFY(
            !drag_and_drop(window, bar, {QUrl(QStringLiteral("https://example.com/clip.mp4"))}));
        QVERIFY(drag_and_drop(window, bar, {QUrl::fromLocalFile(test_videos::portrait())}));
        QCOMPARE(window.windowTitle(),
                 window_helpers::title_text(QStringLiteral(" - portrait_360x640.mp4")));

        // Over the timeline panel and the margins: the window itself.
        const QPoint panel = controls_of(window).timelineFrame->geometry().center()
                             + window.centralWidget()->pos();
        QVERIFY(
            !drag_and_drop(window, panel, {QUrl::fromLocalFile(QStringLiteral("/v/clip.txt"))}));
        QVERIFY(drag_and_drop(window, panel, {QUrl::fromLocalFile(test_videos::basic())}));
        QCOMPARE(window.windowTitle(),
                 window_helpers::title_text(QStringLiteral(" - basic_640x360.mp4")));
        QVERIFY(drag_and_drop(window, QPoint(5, 5), {QUrl::fromLocalFile(test_videos::silent())}));
        QCOMPARE(window.windowTitle(),
                 window_helpers::title_text(QStringLiteral(" - silent_640x360.mp4")));
    }

    void mouse_press_takes_focus()
    {
        VideoCutApp window;
        // Created before show(), so it appears together with the window; a child added later would
        // stay hidden and could not take the focus.
        auto *editor = new QLineEdit(window.centralWidget());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The window has the focus from the start, so it must lose it first for the click to prove
        // anything.
        editor->setFocus();
        QTRY_VERIFY(editor->hasFocus());
        QTest::mouseClick(window.centralWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTRY_VERIFY(window.hasFocus());
    }

    void open_button_offers_two_filters_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("file chosen") << true;
        QTest::newRow("cancelled") << false;
    }
    void open_button_offers_two_filters()
    {
        QFETCH(bool, accept);
        const QString path = test_videos::odd_size();
        VideoCutApp window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList filters;
        QString selected_filter;
        bool dialog_seen = false;
        // Set before the click, because the click returns only when the dialog is done. The timer
        // fires while the dialog is open, reads its filters and answers it.
        QTimer::singleShot(0, &window, [&] {
            auto *dialog = window.findChild<QFileDialog *>();
            // Without a dialog, dialog_seen stays false and the test fails below instead of using
            // a null pointer.
            if (!dialog)
                return;
            dialog_seen = true;
            filters = dialog->nameFilters();
            selected_filter = dialog->selectedNameFilter();
            if (accept) {
                dialog->selectFile(path);
                // QFileDialog declares accept() as protected. Through QDialog it is public, and
                // being virtual it still runs the file dialog's own version.
                static_cast<QDialog *>(dialog)->accept();
            } else {
                dialog->reject();
            }
        });
        QTest::mouseClick(controls_of(window).openBtn, Qt::LeftButton);
        QVERIFY(dialog_seen);
        QCOMPARE(
            filters,
            QStringList({QStringLiteral("비디오 파일 (*.mp4 *.avi *.mov *.mkv *.wmv *.flv "
                                        "*.webm *.m4v *.ts *.m2ts *.mts *.mpg *.mpeg *.vob *.3gp)"),
                         QStringLiteral("모든 파일 (*)")}));
        // The video filter is the one preselected, not the one for all files.
        QCOMPARE(selected_filter, filters.first());
        if (accept) {
            // The path is set by the time the click returns, while the frame size follows later
            // and has to be polled.
            QCOMPARE(window.video_path().value_or(QString()), path);
            QTRY_COMPARE_WITH_TIMEOUT(
                controls_of(window).videoContainer->video_res, QSize(1001, 563), 20000);
        } else {
            // Cancelling must leave the window as it was when new: no video and the plain title.
            QVERIFY(!window.video_path());
            QCOMPARE(window.windowTitle(), window_helpers::title_text());
        }
    }
};

// The class with Q_OBJECT lives in a .cpp file, so the code moc generates for it is included
// below, after the class is complete.
TALONTRIM_TEST_MAIN(WindowTest)
#include "tst_window.moc"
