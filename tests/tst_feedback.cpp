// What the window tells the user: files it cannot show, an export with nothing to export, the
// notice after an export, the save dialog's proposal, Qt's own texts in Korean, drops on the
// banner and closing during an export.
#include "app/qt_translation.h"
#include "build_config.h"
#include "core/load_failure.h"
#include "core/log.h"
#include "test_main.h"
#include "test_videos.h"
#include "widgets/crop_overlay.h"
#include "widgets/video_container.h"
#include "window/export_controller.h"
#include "window/export_notice.h"
#include "window/export_target.h"
#include "window/load_session.h"
#include "window/video_cut_app.h"
#include "window_helpers.h"

#include "media/mpv_audio_output.h"
#include <QAbstractButton>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#if TALONTRIM_BANNER
#include <QWebEnginePage>
#include <QWebEngineView>
#endif
#include <QWindow>
#include <functional>

using window_helpers::controls_of;

using namespace window_helpers;

namespace {

// Returns the path of a fresh copy inside dir, or an empty string if copying fails, which callers
// test with isEmpty(). The earlier copy is removed first because QFile::copy refuses to overwrite
// an existing file.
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
    // Integer division: a file of 1001 bytes gives 500. The index at the end is lost and the start
    // still looks like an MP4.
    const QByteArray half = source.read(source.size() / 2);
    const QString path = dir.filePath(QStringLiteral("cut short.mp4"));
    QFile out(path);
    // A short write counts as a failure too, so the caller gets either a complete half or an empty
    // path. The file is closed when out leaves scope, before the caller uses the path.
    if (!out.open(QIODevice::WriteOnly) || out.write(half) != half.size())
        return {};
    return path;
}

// Meant for polling with QTRY_VERIFY, since the parts of a load do not all arrive at once. The
// window must be shown: isVisible() on the overlay is false while a parent is hidden.
bool shows_video(const VideoCutApp &window)
{
    return window.duration > 0 && window.video_path() && controls_of(window).playBtn->isEnabled()
           && controls_of(window).cropOverlay->isVisible();
}

// Takes the addresses the program hands to the desktop.
class UrlCatcher final : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

// Opening for writing creates the file, or empties one that is already there. The folder must
// exist, otherwise the result is false.
bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, after initTestCase. A slot ending
// in _data supplies the rows for the slot of the same name, which then runs once per row and reads
// its columns with QFETCH. The last slot changes process-wide state, so new tests belong above it.
class FeedbackTest : public QObject
{
    Q_OBJECT

private:
    // Shared by the rows of bad_file_is_reported and deleted along with the test object. Nothing
    // may create "gone.mp4" in it, because the "missing" row relies on that path having no file.
    QTemporaryDir media;

private slots:
    void initTestCase()
    {
        // A failed check in initTestCase makes Qt Test skip the remaining tests, so a missing
        // fixture shows up here once rather than as many unrelated failures.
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
        // The length is given because the data starts with zero bytes, which would end a plain C
        // string: 4 size bytes plus 8 letters make 12. The literal is split because "f" is a hex
        // digit and would otherwise be read as part of \x20.
        const QByteArray mp4("\x00\x00\x00\x20"
                             "ftypisom",
                             12);
        QTest::newRow("missing") << false << false << QByteArray() << QString()
                                 << int(LoadFailureKind::Missing);
        QTest::newRow("folder") << true << false << QByteArray() << QString()
                                << int(LoadFailureKind::NotAFile);
        // Size is taken from the head, so an empty head describes a file of 0 bytes.
        QTest::newRow("empty file")
            << true << true << QByteArray() << QString() << int(LoadFailureKind::Empty);
        // The head has no video signature, so the reader's general "error" leads to NotAVideo,
        // while the same reason with a Matroska head below leads to Damaged.
        QTest::newRow("text") << true << true << QByteArray("hello\n") << QStringLiteral("error")
                              << int(LoadFailureKind::NotAVideo);
        QTest::newRow("MP4 that fails")
            << true << true << mp4 << QStringLiteral("moov atom not found")
            << int(LoadFailureKind::Damaged);
        QTest::newRow("Matroska that fails")
            << true << true << QByteArray("\x1A\x45\xDF\xA3\x01", 5) << QStringLiteral("error")
            << int(LoadFailureKind::Damaged);
        // Same head as "MP4 that fails", so here the reason text alone turns Damaged into
        // AudioOnly.
        QTest::newRow("sound only, player")
            << true << true << mp4 << QStringLiteral("the file has no video stream (sound only)")
            << int(LoadFailureKind::AudioOnly);
        // The second wording for the same cause ends with a path, so the classifier has to
        // recognise a part of the text and not the whole of it.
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
        // The facts are filled in by hand, so the classifier is tested without touching the disk.
        // Readable follows is_file, and size follows the head.
        LoadFileFacts facts;
        facts.exists = exists;
        facts.is_file = is_file;
        facts.readable = is_file;
        facts.size = head.size();
        facts.head = head;
        // Both sides are compared as int because the data column stores the enum value as int.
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
    // Runs one window through a good load, a bad load, an export attempt and a second good load.
    // The order matters: the first load leaves state that the failure has to clear, and the last
    // shows that the window recovers.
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
        // Empty here means the fixture could not be prepared, which would otherwise look like a
        // failure of the window.
        QVERIFY(!path.isEmpty());

        VideoCutApp window;
        // A good video first: its crop box must not linger over the failed one.
        QVERIFY(load_shown(window, test_videos::basic()));
        window.load_video(path);
        // The failure is reported some time after load_video returns, so the box is polled for and
        // not expected at once.
        QTRY_VERIFY_WITH_TIMEOUT(window.loadFailureBox, 60000);
        QMessageBox *box = window.loadFailureBox;
        QVERIFY(box->isVisible());
        QVERIFY2(box->text().contains(QFileInfo(path).fileName()), qPrintable(box->text()));
        // Compares a fragment of the explanation, so the rest of the sentence can be reworded
        // without breaking the row.
        QVERIFY2(box->informativeText().contains(cause), qPrintable(box->informativeText()));

        // From here on, nothing of the first video may remain: path, media info, title, play
        // button, crop box, resolution and duration all have to be back at their values without a
        // video.
        QVERIFY(!window.video_path());
        QVERIFY(window.load_session()->media_info().path.isEmpty());
        QCOMPARE(window.windowTitle(), window_helpers::title_text());
        QVERIFY(!controls_of(window).playBtn->isEnabled());
        QVERIFY(!controls_of(window).cropOverlay->isVisible());
        QCOMPARE(controls_of(window).videoContainer->video_res, QSize(0, 0));
        QCOMPARE(window.duration, qint64(0));
        // Calls the action directly, past the disabled button: with no video loaded it has to
        // leave the player stopped.
        window.play_video();
        QCOMPARE(window.mediaPlayer->playbackState(), MpvPlayer::StoppedState);
        // Closing the box must also clear window.loadFailureBox, which is checked after the next
        // load.
        box->close();

        // Export now says there is nothing to export.
        window.save_cut();
        QVERIFY(window.exporter()->hint_box());
        QVERIFY(window.exporter()->hint_box()->text().contains(QStringLiteral("영상이 없습니다")));
        window.exporter()->hint_box()->close();

        QVERIFY(load_shown(window, test_videos::basic()));
        QTRY_VERIFY_WITH_TIMEOUT(shows_video(window), 30000);
        QCOMPARE(window.windowTitle(), window.normal_title());
        // The step buttons come back with the load, paused on the first frame.
        QTRY_VERIFY_WITH_TIMEOUT(controls_of(window).prevFrameBtn->isEnabled(), 30000);
        // Null here shows two things: the pointer to the closed box was cleared, and the good load
        // raised no new failure.
        QVERIFY(!window.loadFailureBox);
        window.mediaPlayer->play();
        // A moving position proves that playback really runs, which the player's state alone would
        // not.
        QTRY_VERIFY_WITH_TIMEOUT(window.mediaPlayer->position() > 500, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!window.audioOutput->isMuted(), 10000);
        QVERIFY(!window.loadFailureBox);
    }

    void export_with_nothing_to_export_says_why_data()
    {
        QTest::addColumn<bool>("with_video");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QString>("says");
        // Without a video the markers do not matter, so this row has a message of its own.
        QTest::newRow("no video") << false << qint64(0) << qint64(0)
                                  << QStringLiteral("내보낼 영상이 없습니다.");
        // The span is 1000 - 1000 = 0 ms, and in the next row 1000 - 2000 = -1000 ms. Both count
        // as empty and get the same message.
        QTest::newRow("markers equal") << true << qint64(1000) << qint64(1000)
                                       << QStringLiteral("내보낼 구간이 비어 있습니다.");
        QTest::newRow("start after end") << true << qint64(2000) << qint64(1000)
                                         << QStringLiteral("내보낼 구간이 비어 있습니다.");
    }
    void export_with_nothing_to_export_says_why()
    {
        QFETCH(bool, with_video);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(QString, says);
        VideoCutApp window;
        window.show();
        if (with_video)
            QVERIFY(load_shown(window, test_videos::basic()));
        // The helper receives this counter, and it must still be 0 after save_cut: an export with
        // nothing to export is turned away before the step that the helper counts.
        int asked = 0;
        prepare_cancelled_export(window, start, end, asked);
        window.save_cut();
        QCOMPARE(asked, 0);
        QVERIFY(window.exporter()->hint_box());
        QCOMPARE(window.exporter()->hint_box()->text(), says);
        // The box tells what to do and does not hold up the window.
        QVERIFY(window.exporter()->hint_box()->informativeText().contains(
            with_video ? QStringLiteral("종료점 설정") : QStringLiteral("영상 열기")));
        // Accepts a non-modal box or one tied to its window. An application-modal box would fail,
        // as it blocks every window of the program.
        QVERIFY(!window.exporter()->hint_box()->isModal()
                || window.exporter()->hint_box()->windowModality() == Qt::WindowModal);
        QVERIFY(controls_of(window).saveBtn->isEnabled());
        window.exporter()->hint_box()->close();
    }

    // Runs a real export of one second and compares the notice with the file on disk, then follows
    // the notice's folder button.
    void successful_export_shows_the_notice()
    {
        VideoCutApp window;
        QVERIFY(load_shown(window, test_videos::basic()));
        QTemporaryDir out;
        const QString target = out.filePath(QStringLiteral("clip.mp4"));
        prepare_export(window, 1000, 2000, target);
        QList<QUrl> opened;
        // Replaces the step that hands the address to the desktop, so the click below records it
        // and opens no file manager. The callback in the second parameter is ignored.
        window.exporter()->notice()->open_url = [&](const QUrl &url, std::function<void()>) {
            opened << url;
        };

        window.save_cut();
        // The export goes on after save_cut returns, so the notice is waited for. The title and
        // the texts below are valid only from this point.
        QTRY_VERIFY_WITH_TIMEOUT(window.exporter()->notice()->isVisible(), 60000);
        QCOMPARE(window.windowTitle(), QStringLiteral("내보내기 완료!"));
        // Not a modal box: the window takes the next action at once.
        QVERIFY(!QApplication::activeModalWidget());
        const QString text = window.exporter()->notice()->full_text();
        QVERIFY2(text.contains(QStringLiteral("clip.mp4")), qPrintable(text));
        // What the check read back: the span's frames and length.
        QVERIFY2(text.contains(QStringLiteral("30프레임 · 0:01.000")), qPrintable(text));
        // The expected size comes from the written file through the same formatter, so this checks
        // the number of bytes and not the way it is written.
        QVERIFY2(text.contains(format_file_size(QFileInfo(target).size())), qPrintable(text));

        window.exporter()->notice()->openFolderBtn->click();
        // The button opens the folder that holds the clip, not the clip itself.
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(out.path())});
        // The next save dialog opens where this clip went.
        QCOMPARE(window.exporter()->last_export_folder(), QFileInfo(target).absolutePath());
    }

    void notice_texts_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // 4480 ms is 4.48 s, rounded to 4.5. Sizes below 1024 are given in whole bytes.
        QTest::newRow("short clip, bytes")
            << qint64(4480) << qint64(812)
            << QStringLiteral("내보내기 완료: a.mp4 · 4.5초 · 812 B");
        // 65000 ms is 1 minute and 5 seconds, with the seconds padded to 05.0. Units are steps of
        // 1024: 4300 / 1024 = 4.199, shown as 4.2 KB.
        QTest::newRow("minutes, kilobytes")
            << qint64(65000) << qint64(4300)
            << QStringLiteral("내보내기 완료: a.mp4 · 1분 05.0초 · 4.2 KB");
        // 3723000 ms = 3600 s + 120 s + 3 s. Once there are hours, the tenths of a second are
        // dropped. 19503513 / 1048576 gives 18.6 MB.
        QTest::newRow("hours, megabytes")
            << qint64(3723000) << qint64(19503513)
            << QStringLiteral("내보내기 완료: a.mp4 · 1시간 02분 03초 · 18.6 MB");
        // 59.96 s rounds to 60.0, which has to carry into the minutes and not appear as "60.0초".
        // Rounding therefore has to come before the split into minutes and seconds. 1342177280 /
        // 1073741824 = 1.25, and gigabytes keep two decimals.
        QTest::newRow("rounds up to a minute")
            << qint64(59960) << qint64(1342177280)
            << QStringLiteral("내보내기 완료: a.mp4 · 1분 00.0초 · 1.25 GB");
    }
    void notice_texts()
    {
        QFETCH(qint64, ms);
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(export_notice_text(QStringLiteral("a.mp4"), ms, bytes), text);
    }

    void save_dialog_proposal_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<bool>("last_folder_kept");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::newRow("first export beside the source")
            << QStringLiteral("src/trip.mp4") << QStringList() << false << QStringLiteral("src")
            << QStringLiteral("trip_cut.mp4");
        // The first proposal has no number and counting starts at 2: with trip_cut and trip_cut_2
        // present, the next free name is trip_cut_3.
        QTest::newRow("names taken are skipped")
            << QStringLiteral("src/trip.mp4")
            << QStringList{QStringLiteral("src/trip_cut.mp4"), QStringLiteral("src/trip_cut_2.mp4")}
            << false << QStringLiteral("src") << QStringLiteral("trip_cut_3.mp4");
        // Only the last suffix is dropped: "my.trip.MOV" becomes "my.trip", then "_cut.mp4" is
        // added whatever the source's extension was.
        QTest::newRow("dots in the name")
            << QStringLiteral("src/my.trip.MOV") << QStringList() << false << QStringLiteral("src")
            << QStringLiteral("my.trip_cut.mp4");
        // The name is taken in "src" but free in "last", so no number is added: the check looks in
        // the proposed folder, not beside the source.
        QTest::newRow("last export's folder")
            << QStringLiteral("src/trip.mp4") << QStringList{QStringLiteral("src/trip_cut.mp4")}
            << true << QStringLiteral("last") << QStringLiteral("trip_cut.mp4");
    }
    void save_dialog_proposal()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, taken);
        QFETCH(bool, last_folder_kept);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QTemporaryDir root;
        // The rows hold relative paths, which are resolved against this temporary root. The source
        // file is never created, so the proposal has to work from its path alone.
        const QDir dir(root.path());
        QVERIFY(dir.mkpath(QStringLiteral("src")) && dir.mkpath(QStringLiteral("last")));
        for (const QString &file : taken)
            QVERIFY(touch(dir.filePath(file)));
        // "removed" is never created. It stands for a remembered folder that no longer exists, and
        // the proposal then falls back to the source's folder.
        const QString last = last_folder_kept ? dir.filePath(QStringLiteral("last"))
                                              : dir.filePath(QStringLiteral("removed"));
        const QString proposed = proposed_export_folder(last, dir.filePath(source));
        QCOMPARE(proposed, dir.filePath(folder));
        // Takes the folder from the step above, since which names are free depends on it.
        QCOMPARE(proposed_export_name(proposed, dir.filePath(source)), name);
    }

    void extension_is_added_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("path");
        QTest::newRow("no extension") << QStringLiteral("/v/clip") << QStringLiteral("/v/clip.mp4");
        // The dot already typed is used, so the result is not "clip..mp4".
        QTest::newRow("trailing dot")
            << QStringLiteral("/v/clip.") << QStringLiteral("/v/clip.mp4");
        // The dot belongs to the folder. Searching the whole path for a dot would wrongly find an
        // extension here.
        QTest::newRow("dotted folder")
            << QStringLiteral("/v.2/clip") << QStringLiteral("/v.2/clip.mp4");
        // A leading dot marks a hidden file and starts no extension, so ".clip" counts as a name
        // without one.
        QTest::newRow("only a leading dot")
            << QStringLiteral("/v/.clip") << QStringLiteral("/v/.clip.mp4");
        // The comparison ignores case, and the path comes back as typed, with no second extension
        // and no change to lower case.
        QTest::newRow("extension kept")
            << QStringLiteral("/v/clip.MP4") << QStringLiteral("/v/clip.MP4");
    }
    void extension_is_added()
    {
        QFETCH(QString, typed);
        QFETCH(QString, path);
        QCOMPARE(with_mp4_extension(typed), path);
    }

    // The real dialog: opens in the proposed folder with the proposed name and adds ".mp4" to
    // a typed name.
    void save_dialog_in_use()
    {
        QTemporaryDir root;
        QString shown_folder;
        QString shown_name;
        // Has to be set up before ask_export_target, which blocks until the dialog closes. The
        // lambda runs meanwhile and ends the dialog with the Return key.
        when_modal<QFileDialog>([&](QFileDialog *dialog) {
            shown_folder = dialog->directory().absolutePath();
            // "fileNameEdit" is the object name inside Qt's own file dialog. A native system
            // dialog has no such child, so this test depends on the Qt one being used.
            auto *name_edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            shown_name = name_edit->text();
            // Selecting the proposal makes the typed text replace it. Otherwise "fresh" would be
            // added to "trip_cut.mp4".
            name_edit->selectAll();
            QTest::keyClicks(name_edit, QStringLiteral("fresh"));
            QTest::keyClick(name_edit, Qt::Key_Return);
        });
        const QString chosen
            = ask_export_target(nullptr, root.path(), QStringLiteral("trip_cut.mp4"));
        QCOMPARE(shown_folder, QDir(root.path()).absolutePath());
        QCOMPARE(shown_name, QStringLiteral("trip_cut.mp4"));
        QCOMPARE(chosen, QDir(root.path()).filePath(QStringLiteral("fresh.mp4")));
    }

    // A typed name that becomes an existing file's name with ".mp4" is confirmed first.
    void save_dialog_asks_before_replacing()
    {
        QTemporaryDir root;
        QVERIFY(touch(root.filePath(QStringLiteral("taken.mp4"))));
        QStringList questions;
        when_modal<QFileDialog>([&](QFileDialog *dialog) {
            auto *name_edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            // Set up before Return is pressed, because that key brings up the question. The dialog
            // pointer is captured by value: it is a parameter of the outer lambda and may be out
            // of scope when the inner one runs.
            when_modal<QMessageBox>([&, dialog](QMessageBox *box) {
                questions << box->text();
                box->button(QMessageBox::No)->click();
                // Declined: the dialog is still open; leave it.
                QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
            });
            name_edit->selectAll();
            QTest::keyClicks(name_edit, QStringLiteral("taken"));
            QTest::keyClick(name_edit, Qt::Key_Return);
        });
        const QString chosen
            = ask_export_target(nullptr, root.path(), QStringLiteral("trip_cut.mp4"));
        // Exactly one question: neither a silent replacement nor a second prompt for the same
        // name.
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions.first().contains(QStringLiteral("taken.mp4")),
                 qPrintable(questions.first()));
        // An empty string is how ask_export_target reports that no target was chosen.
        QCOMPARE(chosen, QString());
    }

#if TALONTRIM_BANNER
    // The banner takes a dragged video like the picture does, and its web view stays on its page.
    void drop_on_the_banner_loads_the_video()
    {
        VideoCutApp window;
        window.resize(1200, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The web view is not there as soon as the window is, so it is looked for repeatedly
        // before the pointer is taken.
        QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QWebEngineView *>(), 30000);
        QWebEngineView *view = window.findChild<QWebEngineView *>();
        // The view draws through a widget of its own, made once the page is up.
        QTRY_VERIFY_WITH_TIMEOUT(view->focusProxy(), 30000);
        // Starts recording before the drops, so that a navigation caused by one of them cannot be
        // missed.
        QSignalSpy navigations(view->page(), &QWebEnginePage::urlChanged);
        // The centre is converted from the view's coordinates to the window's, which childAt
        // expects.
        const QPoint centre = view->mapTo(&window, view->rect().center());
        // The view is laid into the banner's place a moment after it is made.
        QTRY_VERIFY_WITH_TIMEOUT(
            view->isAncestorOf(window.childAt(centre)) || window.childAt(centre) == view, 30000);
        // The widget under the drop point has to belong to this window. A separate top-level
        // window there would receive the drop in its place.
        QCOMPARE(window.childAt(centre)->window(), &window);

        // A file with a .txt name is refused, and the video dropped next at the same point is
        // accepted.
        QVERIFY(!drag_and_drop(
            window, centre, {QUrl::fromLocalFile(test_videos::broken() + QStringLiteral(".txt"))}));
        QVERIFY(drag_and_drop(window, centre, {QUrl::fromLocalFile(test_videos::basic())}));
        // The path is set as soon as the drop returns, while the duration arrives later and has to
        // be waited for.
        QCOMPARE(window.video_path().value_or(QString()), test_videos::basic());
        QTRY_VERIFY_WITH_TIMEOUT(window.duration > 0, 30000);
        // The banner's own page may still report its address late; a dropped file never shows.
        for (const QList<QVariant> &change : std::as_const(navigations))
            QVERIFY2(!change.first().toUrl().isLocalFile(), qPrintable(change.first().toString()));
        QVERIFY(!view->url().isLocalFile());
    }

#endif

    // Closing while an export runs says why and offers to cancel; cancelling closes the window
    // once the export has stopped and leaves no file behind.
    void closing_during_an_export_explains_itself()
    {
        // The long video keeps the export busy while the window is asked to close twice. With a
        // short clip it could finish before the question appears.
        QVERIFY(!test_videos::long_video().isEmpty());
        VideoCutApp window;
        QVERIFY(load_shown(window, test_videos::long_video()));
        QTemporaryDir out;
        const QString target = out.filePath(QStringLiteral("long.mp4"));
        prepare_export(window, 0, 60000, target);
        window.save_cut();
        QVERIFY(window.exporter()->export_running());

        // close() returns false because the window refuses the close event. It also returns while
        // the question is open, so the question does not block and can be looked up by its object
        // name.
        QVERIFY(!window.close());
        auto *question = window.findChild<QMessageBox *>(QStringLiteral("exportCloseQuestion"));
        QVERIFY(question);
        QTRY_VERIFY_WITH_TIMEOUT(question->isVisible(), 10000);
        QVERIFY(question->text().contains(QStringLiteral("내보내는 중")));
        QAbstractButton *keep = nullptr;
        QAbstractButton *stop = nullptr;
        // The buttons are told apart by role and not by label, so their texts can change without
        // breaking the test.
        for (QAbstractButton *button : question->buttons()) {
            if (question->buttonRole(button) == QMessageBox::RejectRole)
                keep = button;
            else if (question->buttonRole(button) == QMessageBox::DestructiveRole)
                stop = button;
        }
        QVERIFY(keep && stop);
        keep->click();
        // Waits until the first question is really gone. Otherwise the lookup after the second
        // close could find the old box.
        QTRY_VERIFY_WITH_TIMEOUT(
            !window.findChild<QMessageBox *>(QStringLiteral("exportCloseQuestion")), 10000);
        QVERIFY(window.exporter()->export_running());
        QVERIFY(window.isVisible());

        QVERIFY(!window.close());
        question = window.findChild<QMessageBox *>(QStringLiteral("exportCloseQuestion"));
        QVERIFY(question);
        for (QAbstractButton *button : question->buttons()) {
            if (question->buttonRole(button) == QMessageBox::DestructiveRole)
                button->click();
        }
        // The test does not call close() again: choosing to cancel has to close the window by
        // itself once the export has stopped.
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 60000);
        QVERIFY(!window.exporter()->export_running());
        QVERIFY(!QFileInfo::exists(target));
        // Hidden entries are listed as well, so a partial file under a temporary name would be
        // noticed, not just one at the target path.
        QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void transport_tooltips_name_action_and_key()
    {
        VideoCutApp window;
        QCOMPARE(controls_of(window).setStartBtn->toolTip(), QStringLiteral("시작점 설정 (1)"));
        QCOMPARE(controls_of(window).nextFrameBtn->toolTip(), QStringLiteral("다음 프레임 (4)"));
        // Compares the start only, which leaves the name of the key open.
        QVERIFY(
            controls_of(window).playBtn->toolTip().startsWith(QStringLiteral("재생 / 일시정지 (")));
        // Changing the map does not count as applied yet: apply_shortcuts has to run before the
        // tooltips are compared again.
        window.shortcuts[QStringLiteral("mark_start")] = QStringLiteral("Ctrl+M");
        window.shortcuts[QStringLiteral("play_selection")] = QString();
        window.apply_shortcuts();
        // The expected text goes through NativeText because the same keys are written differently
        // per platform, for instance with symbols on macOS.
        QCOMPARE(
            controls_of(window).setStartBtn->toolTip(),
            QStringLiteral("시작점 설정 (%1)")
                .arg(QKeySequence(QStringLiteral("Ctrl+M")).toString(QKeySequence::NativeText)));
        // An action with an empty shortcut says so in words and does not show empty brackets.
        QCOMPARE(controls_of(window).playRangeBtn->toolTip(),
                 QStringLiteral("구간 재생 (단축키 없음)"));
    }

    // A disabled control must not pass for an active one: its picture differs clearly.
    void disabled_controls_look_disabled_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("export button while busy") << QStringLiteral("export");
        QTest::newRow("step button while playing") << QStringLiteral("step");
        QTest::newRow("volume slider while muted") << QStringLiteral("volume");
    }
    void disabled_controls_look_disabled()
    {
        QFETCH(QString, control);
        VideoCutApp window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The casts give the branches of the conditional one common pointer type. Any control name
        // other than "export" or "step" selects the volume slider.
        QWidget *widget = control == QLatin1String("export")
                              ? static_cast<QWidget *>(controls_of(window).saveBtn)
                          : control == QLatin1String("step")
                              ? static_cast<QWidget *>(controls_of(window).nextFrameBtn)
                              : controls_of(window).volumeSlider;
        // Both states are set by hand, so the two pictures differ in nothing but the enabled flag
        // and no export or playback is needed.
        widget->setEnabled(true);
        const QImage on = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        widget->setEnabled(false);
        const QImage off = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The loops below use one picture's size to read both, so the sizes have to match.
        QCOMPARE(on.size(), off.size());
        double difference = 0;
        for (int y = 0; y < on.height(); ++y) {
            for (int x = 0; x < on.width(); ++x) {
                const QRgb a = on.pixel(x, y);
                const QRgb b = off.pixel(x, y);
                difference += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b))
                              + qAbs(qBlue(a) - qBlue(b));
            }
        }
        // Mean difference per colour channel, from 0 to 255. If every pixel changes by 24 in one
        // channel only, the result is 24 / 3 = 8.0, which still fails because the limit must be
        // exceeded.
        difference /= 3.0 * on.width() * on.height();
        // Printed for passing rows too, which shows how close a changed style comes to the limit.
        qInfo("%s: mean difference %.1f", qPrintable(control), difference);
        QVERIFY2(difference > 8.0, qPrintable(QString::number(difference)));
    }

    // Last, since it changes Qt's texts for the rest of the process.
    void qt_texts_are_korean()
    {
        // Checks the untranslated text first, so that the Korean text below can be credited to the
        // installation and not to the system's language.
        QDialogButtonBox before(QDialogButtonBox::Cancel);
        QCOMPARE(before.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
        QVERIFY(install_qt_korean_translation(*qApp));
        // Created after the translation is installed, because a standard button gets its text when
        // it is made.
        QMessageBox box(QMessageBox::Question,
                        QStringLiteral("t"),
                        QStringLiteral("q"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        // Compares the start only, as a translated button may carry a shortcut letter after the
        // word.
        QVERIFY2(box.button(QMessageBox::Cancel)->text().startsWith(QStringLiteral("취소")),
                 qPrintable(box.button(QMessageBox::Cancel)->text()));
        QFileDialog dialog;
        // Makes Qt build the dialog from its own widgets. A native dialog would have no button box
        // to find.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        auto *buttons = dialog.findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        QVERIFY(
            buttons->button(QDialogButtonBox::Cancel)->text().startsWith(QStringLiteral("취소")));
    }
};

// Classes with Q_OBJECT defined in a .cpp file need their generated moc code included after them,
// which is why the .moc line closes the file.
TALONTRIM_TEST_MAIN(FeedbackTest)
#include "tst_feedback.moc"
