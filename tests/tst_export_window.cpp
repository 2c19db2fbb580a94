// The export as the window runs it: guard, records, busy button, progress dialog, title, error
// box, cancel, and the faults that must leave the window usable and no file half-written.
#include "core/log.h"
#include "export_checks.h"
#include "media/ffmpeg_tools.h"
#include "media/media_probe.h"
#include "test_main.h"
#include "test_videos.h"
#include "widgets/crop_overlay.h"
#include "widgets/export_progress_dialog.h"
#include "window/export_controller.h"
#include "window/export_notice.h"
#include "window/load_session.h"
#include "window/video_cut_app.h"
#include "window_helpers.h"

#include <QFile>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using window_helpers::controls_of;

using namespace export_checks;
using namespace window_helpers;

namespace {

// Goes by the effective user id, because that decides whether mount is permitted and whether
// folder permissions bind the process. Where Q_OS_UNIX is not defined it answers false, so
// SmallDisk::mount refuses there.
bool is_root()
{
#ifdef Q_OS_UNIX
    return geteuid() == 0;
#else
    return false;
#endif
}

// Written to the target before an export, then compared byte for byte. It is not empty, so a
// target that was removed or truncated cannot pass for an untouched one, since contents() gives an
// empty array for both.
const QByteArray PRECIOUS = "an earlier export the user wants to keep\n";

// A folder on its own small file system: full after a few hundred KiB, or read-only.
class SmallDisk final
{
public:
    // Puts a tmpfs over an existing folder, with options such as "size=512k" passed on to mount.
    // False means no file system was mounted, either for lack of root or because the command
    // failed. Whatever the folder held before is hidden until the unmount.
    bool mount(const QString &folder, const QString &options)
    {
        if (!is_root())
            return false;
        int code = 0;
        test_videos::run(QStringLiteral("mount"),
                         {QStringLiteral("-t"),
                          QStringLiteral("tmpfs"),
                          QStringLiteral("-o"),
                          options,
                          QStringLiteral("tmpfs"),
                          folder},
                         20000,
                         &code);
        // Remembered only on success, so the destructor unmounts nothing that this object did not
        // mount.
        if (code == 0)
            mounted = folder;
        return code == 0;
    }
    // Remounts the same file system read-only, which keeps the files already on it. Needs a
    // successful mount() first, and whatever the test wants on the disk has to be written before
    // this call.
    bool make_read_only()
    {
        int code = 0;
        test_videos::run(QStringLiteral("mount"),
                         {QStringLiteral("-o"), QStringLiteral("remount,ro"), mounted},
                         20000,
                         &code);
        return code == 0;
    }
    // Unmounts at the end of the scope. Declare the object after the QTemporaryDir it covers:
    // locals are destroyed in reverse order, so the mount is gone before the temporary folder is
    // deleted.
    ~SmallDisk()
    {
        if (!mounted.isEmpty())
            test_videos::run(QStringLiteral("umount"), {mounted}, 20000);
    }

private:
    // The mounted folder; empty while there is nothing to unmount.
    QString mounted;
};

// Gives an empty array for a file that cannot be opened as well as for an empty one, so callers
// compare with known content where the difference matters.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short write counts as failure. The file is closed when the function returns, so an export
// started afterwards finds it complete.
bool write_file(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The end condition the tests wait for. It asks for the button's resting label as well as its
// enabled state and the controller's own flag, so an export that ends with the button still
// reading as busy times out instead of passing.
bool is_idle(const VideoCutApp &window)
{
    return controls_of(window).saveBtn->isEnabled()
           && controls_of(window).saveBtn->text() == QStringLiteral("비디오 내보내기")
           && !window.exporter()->export_running();
}

} // namespace

// The tests build their own windows but write to one log file, and log_mark moves on through it
// from test to test. A test that checks records therefore calls new_records() once just before the
// action, to drop what loading and earlier tests wrote, and again afterwards to read its own.
class ExportWindowTest : public QObject
{
    Q_OBJECT

private:
    QString log_path;
    // Byte offset in the log up to which records have been handed out.
    qint64 log_mark = 0;

    // Log records written since the last call, without their time stamps.
    QStringList new_records()
    {
        // The whole file is read again on each call, and the mark moves to the end of what was
        // read, so a record added after the read is left for the next call.
        const QByteArray all = contents(log_path);
        const QByteArray fresh = all.mid(log_mark);
        log_mark = all.size();
        QStringList records;
        for (const QByteArray &line : fresh.split('\n')) {
            // The first " - " ends the time stamp. From "<stamp> - INFO - Export successful." the
            // record becomes "INFO - Export successful.", and section() from field 1 on gives the
            // message "Export successful.", with any further " - " inside it kept.
            const int at = line.indexOf(" - ");
            const QString record = QString::fromUtf8(line.mid(at + 3));
            // The player's messages and FFmpeg's ("[name @ 0x...] ...", the player's decoders
            // among them) come whenever they get to them: they are not what the window wrote.
            const QString message = record.section(QStringLiteral(" - "), 1);
            if (at > 0
                && (message.startsWith(u"Player [")
                    || (message.startsWith(u'[') && message.contains(u" @ 0x"))))
                continue;
            // Without a separator, indexOf gives -1 and the text cut off above is meaningless, so
            // the untouched line is used instead. The empty piece that split() yields after the
            // final line break is dropped.
            if (at > 0)
                records << record;
            else if (!line.isEmpty())
                records << QString::fromUtf8(line); // trace lines
        }
        return records;
    }

    // A copy of the test video that the test may remove.
    static QString own_copy(const QTemporaryDir &dir, const QString &source)
    {
        // The copy keeps the source's file name. QFile::copy does not overwrite, so a second copy
        // of the same video into one folder fails and gives an empty string, which the caller has
        // to check.
        const QString copy = dir.filePath(QFileInfo(source).fileName());
        return QFile::copy(source, copy) ? copy : QString();
    }

private slots:
    void initTestCase()
    {
        log_path = QDir::current().filePath(QStringLiteral("export_window_test.log"));
        // Removed first so that the file starts empty, in step with log_mark at 0.
        QFile::remove(log_path);
        QVERIFY(applog::open(log_path, false));
        // Both videos are asked for here because a failure in initTestCase makes Qt Test skip the
        // test functions, which gives one clear failure instead of one in each test.
        QVERIFY(!test_videos::basic().isEmpty());
        QVERIFY(!test_videos::long_video().isEmpty());
    }

    void guard_stops_early_data()
    {
        QTest::addColumn<bool>("with_video");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        // The rows cover a missing path, a span of zero length (1000 to 1000) and a negative one
        // (2000 to 1000); the guard has to refuse all three.
        QTest::newRow("no video") << false << qint64(0) << qint64(0);
        QTest::newRow("markers equal") << true << qint64(1000) << qint64(1000);
        QTest::newRow("start after end") << true << qint64(2000) << qint64(1000);
    }

    void guard_stops_early()
    {
        QFETCH(bool, with_video);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        VideoCutApp window;
        if (with_video)
            QVERIFY(load_shown(window, test_videos::basic()));
        int asked = 0;
        prepare_cancelled_export(window, start, end, asked);
        new_records();
        window.save_cut();
        const QString path = with_video ? test_videos::basic() : QString();
        // The full list is compared, so a further record, such as one about starting an export,
        // fails the test too. Without a video the path in the first record is empty.
        QCOMPARE(new_records(),
                 QStringList({QStringLiteral("INFO - save_cut called. Path: %1, Start: %2, End: %3")
                                  .arg(path)
                                  .arg(start)
                                  .arg(end),
                              QStringLiteral("WARNING - save_cut returned early due to "
                                             "invalid path or markers.")}));
        QCOMPARE(asked, 0);
        // Checked without waiting: a refused call must leave the button at rest by the time it
        // returns.
        QVERIFY(is_idle(window));
    }

    void cancelled_save_dialog_does_nothing()
    {
        VideoCutApp window;
        QVERIFY(load_shown(window, test_videos::basic()));
        window.start_time = 0;
        window.end_time = 1000;
        // An empty path is how this callback reports a cancelled dialog. The markers 0 and 1000
        // are valid, so the call gets past the guard and it is the empty path that stops it.
        window.exporter()->ask_export_path = [] {
            return QString();
        };
        new_records();
        window.save_cut();
        // The one record is the "save_cut called" line; a second would mean that the guard spoke
        // up or an export began.
        QCOMPARE(new_records().size(), 1);
        QVERIFY(is_idle(window));
        QVERIFY(!window.exporter()->progress_dialog());
    }

    // The controller needs no main window: over any window with a button and a notice it writes
    // the clip it is handed, rests the button meanwhile and keeps the folder in the settings.
    void controller_exports_on_its_own()
    {
        QWidget window;
        // Created without a label, so the resting text checked below has to come from the
        // controller.
        auto *button = new QPushButton(&window);
        auto *notice = new ExportNotice(&window);
        SettingsData config = SettingsData::object();
        // Declared after the window and the settings it is given, so it is destroyed before them
        // and before the button and notice, which the window owns.
        ExportController controller(&window, button, notice, config);
        window.show();
        QCOMPARE(button->text(), QStringLiteral("비디오 내보내기"));

        QTemporaryDir out;
        const QString target = out.filePath(QStringLiteral("alone.mp4"));
        controller.ask_export_path = [target] {
            return target;
        };
        ExportSelection selection;
        selection.video_path = test_videos::basic();
        selection.start_ms = 0;
        selection.end_ms = 1000;
        // The crop is given in fractions of the picture, so 0.5 by 0.5 from the top left corner is
        // a quarter of its area. For a 640x360 source that makes a clip of 320x180, as the last
        // two checks expect.
        selection.crop = QRectF(0.0, 0.0, 0.5, 0.5);
        selection.media = probe_media(test_videos::basic());

        // Both spies are connected before save_cut, so signals sent during the call itself are
        // counted.
        QSignalSpy busy(&controller, &ExportController::busy_changed);
        QSignalSpy succeeded(&controller, &ExportController::succeeded);
        controller.save_cut(selection);
        // These checks run before control returns to the event loop: the busy state has to be set
        // within save_cut, or a quick second press could get through.
        QVERIFY(controller.export_running());
        QVERIFY(controller.progress_dialog());
        QCOMPARE(button->text(), QStringLiteral("내보내는 중..."));
        QVERIFY(!button->isEnabled());
        // A second press while it runs starts nothing.
        controller.save_cut(selection);
        QTRY_VERIFY_WITH_TIMEOUT(!controller.export_running(), 120000);

        QCOMPARE(succeeded.size(), 1);
        // One true and one false although save_cut was called twice, which shows that the second
        // call was turned away without signalling anything.
        QCOMPARE(busy.size(), 2);
        QCOMPARE(busy.at(0).at(0).toBool(), true);
        QCOMPARE(busy.at(1).at(0).toBool(), false);
        QCOMPARE(button->text(), QStringLiteral("비디오 내보내기"));
        QVERIFY(button->isEnabled());
        QVERIFY(!controller.progress_dialog());
        QCOMPARE(controller.last_export_target(), target);
        QCOMPARE(controller.last_export_folder(), QFileInfo(target).absolutePath());
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->file_path(), target);
        const QJsonObject video
            = export_checks::stream_of(export_checks::probe(target), QStringLiteral("video"));
        const MediaInfo &source = selection.media;
        QCOMPARE(export_checks::number(video, "width"), double(source.width / 2));
        QCOMPARE(export_checks::number(video, "height"), double(source.height / 2));
    }

    // An uncropped span of an H.264 file goes fast and the notice says so; with the setting off
    // the same span is re-encoded whole, and the notice says that.
    void the_notice_says_how_the_clip_was_written_data()
    {
        QTest::addColumn<bool>("fast");
        QTest::addColumn<QString>("says");
        QTest::newRow("fast") << true << QStringLiteral(" · 빠른 내보내기");
        QTest::newRow("setting off") << false << QStringLiteral(" · 전체 다시 인코딩");
    }

    void the_notice_says_how_the_clip_was_written()
    {
        QFETCH(bool, fast);
        QFETCH(QString, says);
        VideoCutApp window;
        QVERIFY(load_shown(window, test_videos::long_video()));
        // Waits for the frame index, so that both rows start from a fully read file and differ
        // only in the setting.
        QTRY_VERIFY_WITH_TIMEOUT(!window.load_session()->media_info().frame_times_us.isEmpty(),
                                 60000);
        // Stored before save_cut, so the setting is in place when the export begins.
        store_fast_export(window.config, fast);
        QTemporaryDir dir;
        prepare_export(window, 2500, 9500, dir.filePath(QStringLiteral("clip.mp4")));
        BoxCloser boxes;
        window.save_cut();
        QTRY_VERIFY_WITH_TIMEOUT(is_idle(window), 120000);
        QCOMPARE(window.windowTitle(), QStringLiteral("내보내기 완료!"));
        // Only the ending is compared, since the text in front of it is not what this test is
        // about.
        QVERIFY2(window.exporter()->notice()->full_text().endsWith(says),
                 qPrintable(window.exporter()->notice()->full_text()));
        QVERIFY(boxes.texts.isEmpty());
    }

    void successful_export_replaces_the_target()
    {
        VideoCutApp window;
        const QString source = test_videos::basic();
        QVERIFY(load_shown(window, source));
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("clip.mp4"));
        QVERIFY(write_file(target, PRECIOUS));
        prepare_export(window, 1000, 2000, target);
        // A centred crop of half the width and height. On 640x360 it runs from x 160 to 480 and y
        // 90 to 270, the numbers expected in the "Crop area" record, and leaves 320x180.
        controls_of(window).cropOverlay->crop_rect = QRectF(0.25, 0.25, 0.5, 0.5);
        BoxCloser boxes;
        new_records();

        window.save_cut();
        QCOMPARE(controls_of(window).saveBtn->text(), QStringLiteral("내보내는 중..."));
        QVERIFY(!controls_of(window).saveBtn->isEnabled());
        QVERIFY(window.exporter()->progress_dialog()
                && window.exporter()->progress_dialog()->isVisible());
        // The window's controls rest meanwhile; a close request still reaches the window.
        QVERIFY(!window.centralWidget()->isEnabled());
        // The file stays as it was until the clip is complete.
        QCOMPARE(contents(target), PRECIOUS);

        QTRY_VERIFY_WITH_TIMEOUT(is_idle(window), 60000);
        QVERIFY(window.centralWidget()->isEnabled());
        QCOMPARE(window.windowTitle(), QStringLiteral("내보내기 완료!"));
        QVERIFY(boxes.texts.isEmpty());
        QStringList records = new_records();
        // What was run is in the log on success too: one record with the whole argument list.
        // And what the check read back from the clip.
        QVERIFY2(records.size() == 7, qPrintable(records.join(QLatin1Char('\n'))));
        // The records with variable text are taken out first, so the other five can be compared
        // exactly and in order. The command is the fifth of the seven; once it is removed, the
        // check's record moves up to index 4 as well.
        const QString command = records.takeAt(4);
        QVERIFY2(command.startsWith(QStringLiteral("INFO - FFmpeg command: "))
                     && command.contains(source) && command.contains(QStringLiteral("crop=")),
                 qPrintable(command));
        // One second at 30 frames per second gives 30 frames, counted again below by probing the
        // clip.
        const QString checked = records.takeAt(4);
        QVERIFY2(checked.startsWith(QStringLiteral("INFO - Clip checked in "))
                     && checked.contains(QStringLiteral("30 frames")),
                 qPrintable(checked));
        QCOMPARE(
            records,
            QStringList(
                {QStringLiteral("INFO - save_cut called. Path: %1, Start: 1000, End: 2000")
                     .arg(source),
                 QStringLiteral("INFO - Starting export to: ") + target,
                 QStringLiteral("INFO - Input path: %1, Start: 1000, End: 2000").arg(source),
                 QStringLiteral("INFO - Crop area: x1=160, y1=90, x2=480, y2=270 (orig: 640x360)"),
                 QStringLiteral("INFO - Export successful.")}));
        const QJsonObject video = stream_of(probe(target), QStringLiteral("video"));
        QCOMPARE(video.value(QLatin1String("width")).toInt(), 320);
        QCOMPARE(video.value(QLatin1String("height")).toInt(), 180);
        QCOMPARE(int(number(video, "nb_read_frames")), 30);
        // With clip.mp4 named as expected, an empty result means that no partial or temporary file
        // stayed beside it.
        QCOMPARE(leftovers(dir.path(), {QStringLiteral("clip.mp4")}), QStringList());
        // The markers and the crop are left as they were.
        QCOMPARE(window.start_time, qint64(1000));
        QCOMPARE(controls_of(window).cropOverlay->crop_rect, QRectF(0.25, 0.25, 0.5, 0.5));

        // The success title is temporary, so the test waits for the usual one to come back.
        QTRY_COMPARE_WITH_TIMEOUT(window.windowTitle(), window.normal_title(), 10000);
    }

    void window_keeps_working_during_an_export()
    {
        VideoCutApp window;
        QVERIFY(load_shown(window, test_videos::long_video()));
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("long.mp4"));
        prepare_export(window, 0, 60000, target);

        window.save_cut();
        QVERIFY(window.exporter()->progress_dialog());
        QList<int> values;
        // Connected right after save_cut returns, before the event loop runs again, so progress
        // delivered through the loop is not missed.
        connect(window.exporter()->progress_dialog()->progressBar,
                &QProgressBar::valueChanged,
                this,
                [&](int value) { values << value; });
        int ticks_while_encoding = 0;
        QTimer ticker;
        // Counts how often the event loop gets its turn during the export. Work that blocked the
        // window's thread would hold the timer back and leave the count near 0.
        connect(&ticker, &QTimer::timeout, this, [&] {
            if (window.exporter()->export_running())
                ++ticks_while_encoding;
        });
        ticker.start(20);

        // The window refuses to close while the dialog is up.
        QTRY_VERIFY_WITH_TIMEOUT(!values.isEmpty(), 60000);
        // By now a first progress value has arrived, so the request comes while the encoding is
        // under way. close() returns false when the window ignores the close event.
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());

        QTRY_VERIFY_WITH_TIMEOUT(is_idle(window), 120000);
        QCOMPARE(window.windowTitle(), QStringLiteral("내보내기 완료!"));
        QVERIFY2(values.size() >= 2, qPrintable(QString::number(values.size())));
        // Progress may skip values but never step back. Repeats do not appear here, because
        // QProgressBar signals only a changed value.
        for (int i = 1; i < values.size(); ++i)
            QVERIFY(values[i] > values[i - 1]);
        // Rules out a bar that jumps straight to 100 at the end.
        QVERIFY(values.first() < 100);
        // Ten ticks of 20 ms mean the loop was served over roughly 200 ms of the export at the
        // least.
        QVERIFY(ticks_while_encoding >= 10);
        // 60 s at 30 frames per second make 1800 frames.
        QCOMPARE(int(number(stream_of(probe(target), QStringLiteral("video")), "nb_read_frames")),
                 1800);
        // The refusal above must end with the export.
        QVERIFY(window.close());
    }

    void faults_leave_everything_as_it_was_data()
    {
        QTest::addColumn<QString>("fault");
        // A piece of the message the error box has to show. Empty marks the rows where the user
        // stops the export: they expect no box and a cancel record instead.
        QTest::addColumn<QString>("says");
        QTest::newRow("source removed after loading")
            << QStringLiteral("removed") << QStringLiteral("찾을 수 없습니다");
        QTest::newRow("unwritable target folder")
            << QStringLiteral("unwritable") << QStringLiteral("폴더에 쓸 수 없습니다");
        QTest::newRow("full disk")
            << QStringLiteral("full") << QStringLiteral("No space left on device");
        QTest::newRow("FFmpeg missing")
            << QStringLiteral("no ffmpeg") << QStringLiteral("FFmpeg를 찾을 수 없어");
        QTest::newRow("cancel midway") << QStringLiteral("cancel") << QString();
        QTest::newRow("progress dialog closed") << QStringLiteral("close dialog") << QString();
    }

    // Each row runs the same course: prepare the target, load, bring in the fault, export, compare
    // target, title and log with what they were or should say, then export once more from the same
    // window.
    void faults_leave_everything_as_it_was()
    {
        QFETCH(QString, fault);
        QFETCH(QString, says);
        // Source and target get separate folders, so filling or locking the target's disk does not
        // touch the source, and the search for leftovers sees only what the export wrote.
        QTemporaryDir media;
        QTemporaryDir out;
        const QString source = own_copy(media, test_videos::long_video());
        QVERIFY(!source.isEmpty());
        SmallDisk disk;
        // Mounted before the earlier clip is written, so that file lies on the small disk itself.
        // 512 KiB hold it easily but not a minute of video.
        if (fault == QLatin1String("full") && !disk.mount(out.path(), QStringLiteral("size=512k")))
            QSKIP("a small file system needs root");
        const QString target = out.filePath(QStringLiteral("clip.mp4"));
        QVERIFY(write_file(target, PRECIOUS));
        if (fault == QLatin1String("unwritable")) {
            if (is_root()) {
                // root writes anywhere; a read-only file system refuses even root.
                QVERIFY(QFile::remove(target));
                QVERIFY(disk.mount(out.path(), QStringLiteral("size=1m")));
                QVERIFY(write_file(target, PRECIOUS));
                QVERIFY(disk.make_read_only());
            } else {
                // Without write permission no file can be created in the folder, while read and
                // execute still let the test list it and read the target.
                QVERIFY(QFile::setPermissions(out.path(), QFile::ReadOwner | QFile::ExeOwner));
            }
        }

        VideoCutApp window;
        QVERIFY(load_shown(window, source));
        const QString title = window.windowTitle();
        prepare_export(window, 0, 60000, target);
        BoxCloser boxes;
        // Kept for restoring later. The source and the FFmpeg path are spoiled only after the
        // load, so it is the export that meets the fault.
        const QByteArray ffmpeg_variable = qgetenv(FFMPEG_ENV_VAR);
        if (fault == QLatin1String("removed"))
            QVERIFY(QFile::remove(source));
        if (fault == QLatin1String("no ffmpeg"))
            qputenv(FFMPEG_ENV_VAR,
                    QFile::encodeName(media.filePath(QStringLiteral("no-such-ffmpeg"))));
        new_records();

        window.save_cut();
        if (fault == QLatin1String("cancel") || fault == QLatin1String("close dialog")) {
            QVERIFY(window.exporter()->progress_dialog());
            // Waits for real progress, so that the stop comes in the middle of the encoding and
            // there is a partial result to clean up.
            QTRY_VERIFY_WITH_TIMEOUT(window.exporter()->progress_dialog()->percent() > 0, 60000);
            if (fault == QLatin1String("cancel"))
                window.exporter()->progress_dialog()->cancelBtn->click();
            else
                window.exporter()->progress_dialog()->close();
        }
        QTRY_VERIFY_WITH_TIMEOUT(is_idle(window), 60000);
        // Put back before the second export, which needs a working FFmpeg. qgetenv gives an empty
        // array for an unset variable too, so an empty value is unset again rather than left
        // defined as empty.
        qputenv(FFMPEG_ENV_VAR, ffmpeg_variable);
        if (ffmpeg_variable.isEmpty())
            qunsetenv(FFMPEG_ENV_VAR);

        // Read before the second export, whose success record would otherwise break the check that
        // none was written.
        const QStringList records = new_records();
        if (says.isEmpty()) {
            QVERIFY(boxes.texts.isEmpty());
            QCOMPARE(records.last(), QStringLiteral("INFO - Export cancelled."));
        } else {
            // Comparing the whole list of titles also proves that exactly one box was shown.
            QCOMPARE(boxes.titles, QStringList{QStringLiteral("오류")});
            QVERIFY2(boxes.texts.first().startsWith(QStringLiteral("내보내기 중 오류 발생:\n")),
                     qPrintable(boxes.texts.first()));
            QVERIFY2(boxes.texts.first().contains(says), qPrintable(boxes.texts.first()));
            QVERIFY(records.contains(QStringLiteral("ERROR - Export failed.")));
        }
        QVERIFY(!records.contains(QStringLiteral("INFO - Export successful.")));
        QCOMPARE(window.windowTitle(), title);
        QCOMPARE(contents(target), PRECIOUS);
        QCOMPARE(leftovers(out.path(), {QStringLiteral("clip.mp4")}), QStringList());

        // The window is still fully usable: the next export goes through.
        QTemporaryDir again;
        // The window still has this path loaded, so the file has to be back in the same place.
        if (fault == QLatin1String("removed"))
            QVERIFY(QFile::copy(test_videos::long_video(), source));
        // The start marker is still at 0, so the second clip is half a second long. It goes to a
        // folder of its own because the first one may still be full or read-only.
        window.end_time = 500;
        window.exporter()->ask_export_path = [&] {
            return again.filePath(QStringLiteral("next.mp4"));
        };
        window.save_cut();
        QTRY_VERIFY_WITH_TIMEOUT(is_idle(window), 60000);
        QCOMPARE(window.windowTitle(), QStringLiteral("내보내기 완료!"));
        QVERIFY(QFileInfo(again.filePath(QStringLiteral("next.mp4"))).size() > 0);
    }
};

TALONTRIM_TEST_MAIN(ExportWindowTest)
#include "tst_export_window.moc"
