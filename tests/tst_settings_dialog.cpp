// The settings dialog on its own and through the window's settings button: what it shows, what
// saving and cancelling do to the bindings, the settings file and the live shortcuts.
#include "app/dark_palette.h"
#include "core/action_table.h"
#include "core/log.h"
#include "core/shortcut_clash.h"
#include "later_actions.h"
#include "scratch_work_dir.h"
#include "test_main.h"
#include "widgets/shortcut_settings_dialog.h"
#include "window/video_cut_app.h"

#include <QCheckBox>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QImage>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <functional>
#include <memory>

namespace {

// An upper bound, not a delay: the waits that take it return as soon as their condition holds, so
// only a failing test spends the full 30 seconds.
constexpr int WAIT_MS = 30000;

// These keys index the shortcut map and the dialog's editors. The window's list of shortcut
// objects is read by position instead: 0 is play_pause, 1 is mark_start and 2 is mark_end, so a
// new order of actions would point those tests at the wrong shortcut.
const QString PLAY_PAUSE = QStringLiteral("play_pause");
const QString MARK_START = QStringLiteral("mark_start");
const QString MARK_END = QStringLiteral("mark_end");

// Stands in for the system browser: records the addresses handed to the desktop.
class UrlReceiver final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    QList<QUrl> urls;

public slots:
    // QDesktopServices finds this slot by its name through the meta-object, so renaming it or
    // changing its QUrl parameter breaks the registration without a compile error.
    void open_url(const QUrl &url) { urls.append(url); }
};

// A file that cannot be opened and an empty file both give an empty array, so a caller that must
// tell them apart has to check for the file itself.
QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString config_path()
{
    return QString::fromLatin1(CONFIG_FILE);
}

// The settings file's members and values in their order, whatever its spacing.
std::string file_content()
{
    // Parsing and writing again levels the spacing, so text to be compared with this result has to
    // go through the same two calls, as the expected text of the saving test does.
    return serialize_settings(SettingsData::parse(read_file(config_path()).toStdString()));
}

// Runs `action` on the first modal widget of type T once it is open. When the action returns
// and the widget is still open (an action that stopped at a failed check), it is closed.
template<typename T> void when_modal_opens(QObject *context, std::function<void(T *)> action)
{
    // A modal dialog blocks the caller in its own event loop, so the action has to come from a
    // timer that fires inside that loop. This is why the call has to be made before the dialog is
    // opened. The timer belongs to `context` and goes with it if no such widget ever appears.
    auto *poll = new QTimer(context);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, context, [poll, action] {
        // The cast gives null for no modal widget and also for one of another type, and the timer
        // then keeps polling. Two waiters for different types can therefore be armed together,
        // each taking only its own widget.
        auto *widget = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!widget)
            return;
        // Stopped before the action runs, because the action may open an event loop of its own in
        // which a running timer would fire again and repeat it. The timer is deleted later since
        // this code is still running inside its signal.
        poll->stop();
        poll->deleteLater();
        action(widget);
        // A failed check inside the action returns from the action only, and the dialog left open
        // would block the test for good. A widget the action has already closed is no longer
        // visible, so its result is left as it was.
        if (widget->isVisible())
            widget->reject();
    });
    poll->start();
}

} // namespace

// The tests reach the dialog in two ways. Those about its contents build it directly from a
// shortcut map; those about the effects of saving and cancelling go through run_settings(), then
// compare the window's map, its config, its live QShortcut objects and the file on disk. A binding
// counts as applied only when these agree.
class SettingsDialogTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScratchWorkDir> work_dir;

    // Writes the bytes as they are, so a test can supply old or hand-edited content. It has to run
    // before the window or dialog that is to read the file is made. A failed check here leaves
    // this helper only, not the test that called it.
    static void write_settings(const QByteArray &json)
    {
        QFile file(config_path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    // Shortcuts fire only in an active window, so the tests start from one that has been
    // activated. The result can be null, and every caller checks it before use.
    static std::unique_ptr<VideoCutApp> active_window() { return make_active_window(WAIT_MS); }

    // Opens the dialog through the window and lets `action` work it; returns the dialog that was
    // shown (null again once the dialog has been discarded).
    static QPointer<ShortcutSettingsDialog>
    run_settings(VideoCutApp &window, std::function<void(ShortcutSettingsDialog *)> action)
    {
        // The lambda holds references to this local and to `action`. That relies on
        // open_settings() returning only after the dialog has closed, so that the timer fires
        // while this frame still exists.
        QPointer<ShortcutSettingsDialog> shown;
        when_modal_opens<ShortcutSettingsDialog>(&window, [&](ShortcutSettingsDialog *dialog) {
            shown = dialog;
            action(dialog);
        });
        window.open_settings();
        return shown;
    }

    // Reads the live QShortcut objects rather than the map, so it shows what really reacts to
    // keys. Portable text keeps the comparison independent of the platform's and the language's
    // key names.
    static QStringList shortcut_keys(const VideoCutApp &window)
    {
        QStringList keys;
        for (const QShortcut *shortcut : window._shortcut_objects)
            keys.append(shortcut->key().toString(QKeySequence::PortableText));
        return keys;
    }

private slots:
    // Qt Test calls this before each test function and again before each data row, so every row
    // starts in a fresh directory without a settings file left by another.
    void init()
    {
        work_dir = std::make_unique<ScratchWorkDir>();
        QVERIFY(work_dir->isValid());
    }

    // Runs after a failed test as well. The windows and dialogs are locals of the test functions,
    // so they are gone before the directory is dropped.
    void cleanup() { work_dir.reset(); }

    void shows_its_tabs_with_their_texts()
    {
        // No settings file exists at this point, so the map holds the defaults, which the loop
        // over the rows below compares with the action table.
        ShortcutSettingsDialog dialog(shortcuts_from_settings(load_config()));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("설정"));
        // Equal minimum and maximum widths are what fix the dialog's width; the site button's
        // caption is measured against it further down.
        QCOMPARE(dialog.minimumWidth(), 400);
        QCOMPARE(dialog.maximumWidth(), 400);
        QCOMPARE(dialog.tabs->count(), 3);
        QCOMPARE(dialog.tabs->tabText(0), QStringLiteral("프로그램 정보"));
        QCOMPARE(dialog.tabs->tabText(1), QStringLiteral("단축키 설정"));
        QCOMPARE(dialog.tabs->tabText(2), QStringLiteral("내보내기"));
        QCOMPARE(dialog.fastExportBox->text(), QStringLiteral("빠른 내보내기"));
        QVERIFY(dialog.fastExportBox->isChecked());
        QVERIFY(!dialog.fast_export_hint->text().isEmpty());
        QCOMPARE(dialog.tabs->currentWidget(), dialog.tab_about);

        // findChildren() lists the labels in the order of the object tree, so the indexes below
        // depend on the order in which the tab creates its labels.
        QStringList about_texts;
        for (const QLabel *label : dialog.tab_about->findChildren<QLabel *>())
            about_texts.append(label->text());
        QCOMPARE(about_texts.size(), 3);
        QCOMPARE(about_texts[0], QStringLiteral("TALONTRIM v0.9"));
        // Only the end of this text is compared, so whatever stands before its last line can
        // change without touching the test.
        QVERIFY(about_texts[1].endsWith(
            QStringLiteral("\n복잡한 기능 없이 빠르고 직관적인 편집을 지향합니다.")));
        QCOMPARE(about_texts[2],
                 QStringLiteral(
                     "<div style='font-size: 14px; color: #fff; font-weight: bold;'>💖 개발자 "
                     "응원하기</div><div style='height: 10px;'></div><div style='font-size: "
                     "13px; color: #aaa;'>이 프로그램이 유용하셨나요?<br>상단의 <b "
                     "style='color: #ff4757;'>배너를 통해 쿠팡 쇼핑</b>을 이용해 주시면<br>개발"
                     "자에게 큰 힘이 됩니다!</div>"));
        QCOMPARE(dialog.siteBtn->text(),
                 QStringLiteral("🌐 공식 배포 사이트 (") + ShortcutSettingsDialog::site_short()
                     + QStringLiteral(")"));
        QCOMPARE(dialog.siteBtn->cursor().shape(), Qt::PointingHandCursor);
        // The caption, with the short address the build gives it, fits the fixed width.
        dialog.show();
        // The layout gives the button its final width only once the dialog is shown, so the
        // comparison of the two widths has to wait for this.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A size hint wider than the button means that the caption would be cut off. The failure
        // message gives the width that would have been needed.
        QVERIFY2(dialog.siteBtn->sizeHint().width() <= dialog.siteBtn->width(),
                 qPrintable(QString::number(dialog.siteBtn->sizeHint().width())));
        // the_site_button_hands_the_address_over() catches addresses by this scheme; with another
        // one the click would go past its handler.
        QCOMPARE(ShortcutSettingsDialog::site_url().scheme(), QStringLiteral("https"));

        // The shortcut rows follow the action table.
        auto *form = dialog.tab_shortcuts->findChild<QFormLayout *>();
        QVERIFY(form);
        QCOMPARE(form->rowCount(), int(ACTION_TABLE.size()));
        // Row n of the form has to be entry n of the table, since label, editor and default keys
        // are all looked up from the same index.
        for (int row = 0; row < form->rowCount(); ++row) {
            const ShortcutAction &action = ACTION_TABLE[size_t(row)];
            auto *label
                = qobject_cast<QLabel *>(form->itemAt(row, QFormLayout::LabelRole)->widget());
            QVERIFY(label);
            QCOMPARE(label->text(), QString::fromUtf8(action.label) + QStringLiteral(":"));
            QKeySequenceEdit *edit = dialog.edits.value(QString::fromLatin1(action.key));
            // The field is the editor, first in a row with its clear button.
            QLayoutItem *field = form->itemAt(row, QFormLayout::FieldRole);
            // The field cell holds a nested layout rather than a widget, so the editor has to be
            // reached through the layout's first item.
            QVERIFY(field->layout());
            QCOMPARE(field->layout()->itemAt(0)->widget(), edit);
            QCOMPARE(edit->width(), 140);
            QCOMPARE(edit->keySequence(), QKeySequence(QString::fromLatin1(action.default_keys)));
            // QKeySequenceEdit does not expose its inner line edit, so the alignment can only be
            // read by searching its children.
            auto *line_edit = edit->findChild<QLineEdit *>();
            QVERIFY(line_edit);
            QVERIFY(line_edit->alignment().testFlag(Qt::AlignRight));
        }
        QCOMPARE(dialog.saveBtn->text(), QStringLiteral("저장"));
        QCOMPARE(dialog.cancelBtn->text(), QStringLiteral("취소"));
    }

    // What an editor shows for a stored binding, and what the dialog gives back for it.
    void editors_start_from_the_map_data()
    {
        // `present` separates an action that has no entry in the map from one stored with an empty
        // text. Both end as an empty text in `result`, as do texts that name no key, such as
        // "Ctrl+Foo".
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("result");
        QTest::newRow("default") << true << QStringLiteral("Space") << QStringLiteral("Space");
        QTest::newRow("missing") << false << QString() << QString();
        QTest::newRow("empty") << true << QString() << QString();
        QTest::newRow("unknown key") << true << QStringLiteral("Ctrl+Foo") << QString();
        QTest::newRow("emoji") << true << QStringLiteral("🙂") << QString();
        QTest::newRow("several chords")
            << true << QStringLiteral("Ctrl+K, Ctrl+C") << QStringLiteral("Ctrl+K, Ctrl+C");
        QTest::newRow("lower case") << true << QStringLiteral("ctrl+a") << QStringLiteral("Ctrl+A");
    }

    void editors_start_from_the_map()
    {
        QFETCH(bool, present);
        QFETCH(QString, stored);
        QFETCH(QString, result);
        // Starting from the full default map and changing one entry lets the comparison at the end
        // also show that no other action was disturbed.
        ShortcutMap map = shortcuts_from_settings(load_config());
        if (present)
            map[PLAY_PAUSE] = stored;
        else
            map.remove(PLAY_PAUSE);
        const ShortcutSettingsDialog dialog(map);
        QCOMPARE(dialog.edits.value(PLAY_PAUSE)->keySequence().isEmpty(), result.isEmpty());

        ShortcutMap expected = shortcuts_from_settings(load_config());
        // Set even for the row whose entry was removed: the dialog gives back an entry for each
        // action, so a missing one returns as an empty text and not as a gap.
        expected[PLAY_PAUSE] = result;
        QCOMPARE(dialog.get_shortcuts(), expected);
    }

    void typed_keys_come_back_as_portable_text()
    {
        ShortcutSettingsDialog dialog(shortcuts_from_settings(load_config()));
        dialog.show();
        dialog.tabs->setCurrentWidget(dialog.tab_shortcuts);
        QKeySequenceEdit *edit = dialog.edits.value(MARK_START);
        QTest::mouseClick(edit, Qt::LeftButton);
        // Two presses in quick succession fall into one recording and become two chords of a
        // single sequence, hence "A, B". A long enough pause between them would end the recording,
        // and B would start a new one.
        QTest::keyClick(edit, Qt::Key_A);
        QTest::keyClick(edit, Qt::Key_B);
        QCOMPARE(dialog.get_shortcuts().value(MARK_START), QStringLiteral("A, B"));

        QKeySequenceEdit *other = dialog.edits.value(PLAY_PAUSE);
        QTest::mouseClick(other, Qt::LeftButton);
        QTest::keyClick(other, Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(dialog.get_shortcuts().value(PLAY_PAUSE), QStringLiteral("Ctrl+Shift+X"));
    }

    void opens_on_the_about_tab_every_time()
    {
        auto window = active_window();
        QVERIFY(window);
        const QPointer<ShortcutSettingsDialog> first
            = run_settings(*window, [](ShortcutSettingsDialog *dialog) {
                  QCOMPARE(dialog->tabs->currentWidget(), dialog->tab_about);
                  // The first dialog is left on another tab on purpose, so that the second one
                  // would show it if the choice were remembered.
                  dialog->tabs->setCurrentWidget(dialog->tab_shortcuts);
                  dialog->cancelBtn->click();
              });
        QVERIFY(first.isNull()); // discarded when it closed
        // Set only after the comparison in the lambda has passed, so it also reveals a dialog that
        // never opened and whose checks therefore never ran.
        bool checked = false;
        run_settings(*window, [&](ShortcutSettingsDialog *dialog) {
            QCOMPARE(dialog->tabs->currentWidget(), dialog->tab_about);
            checked = true;
            dialog->cancelBtn->click();
        });
        QVERIFY(checked);
    }

    void cancelling_changes_nothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel button") << QStringLiteral("button");
        QTest::newRow("Escape key") << QStringLiteral("escape");
        QTest::newRow("window closed") << QStringLiteral("close");
    }

    void cancelling_changes_nothing()
    {
        QFETCH(QString, how);
        // "extra" is a member the settings code has no use for, and the other actions are left
        // out. Any rewrite of the file, even one that kept the bindings, would be likely to change
        // these bytes.
        write_settings(R"({"shortcuts": {"mark_start": "Q"}, "extra": [1, 2]})");
        const QByteArray file_before = read_file(config_path());
        auto window = active_window();
        QVERIFY(window);
        const ShortcutMap map_before = window->shortcuts;
        const std::string config_before = serialize_settings(window->config);
        // The pointers themselves are kept: an equal list afterwards shows that cancelling did not
        // even rebuild the shortcuts, while equal keys alone would not show that.
        const QList<QShortcut *> objects_before = window->_shortcut_objects;
        // Position 0 is the play/pause shortcut, bound to Space by default. The same key is typed
        // into the editor below, and the spy shows whether it leaked through to the window.
        QSignalSpy play_fired(window->_shortcut_objects.at(0), &QShortcut::activated);

        run_settings(*window, [&](ShortcutSettingsDialog *dialog) {
            dialog->tabs->setCurrentWidget(dialog->tab_shortcuts);
            QKeySequenceEdit *edit = dialog->edits.value(MARK_START);
            QTest::mouseClick(edit, Qt::LeftButton);
            // A bound key goes to the editor, not to the window's shortcut.
            QTest::keyClick(edit, Qt::Key_Space);
            // Confirms that there is an edit to discard; without it, each way of cancelling would
            // pass by doing nothing.
            QCOMPARE(dialog->get_shortcuts().value(MARK_START), QStringLiteral("Space"));
            if (how == QLatin1String("button"))
                dialog->cancelBtn->click();
            else if (how == QLatin1String("escape"))
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                dialog->close();
        });

        QCOMPARE(play_fired.count(), 0);
        QCOMPARE(window->shortcuts, map_before);
        QCOMPARE(serialize_settings(window->config), config_before);
        // Compared byte for byte and not through file_content(), so a mere change of spacing
        // counts as a write.
        QCOMPARE(read_file(config_path()), file_before);
        QCOMPARE(window->_shortcut_objects, objects_before);
        QCOMPARE(shortcut_keys(*window).at(1), QStringLiteral("Q"));
    }

    void saving_without_changes_rewrites_the_same_map_data()
    {
        // `file` is the content before the dialog opens, with an empty array meaning that no file
        // is made. `written` lists only the six first actions; with_later_actions() completes it
        // before the comparison.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("no file")
            << QByteArray()
            << QByteArray(R"({"shortcuts": {"play_pause": "Space", "mark_start": "1", )"
                          R"("mark_end": "2", "prev_frame": "3", "next_frame": "4", )"
                          R"("play_selection": "P"}, "geometry": null})");
        // Shows what a save keeps and drops: "extra" stays in its place, the unknown action "zzz"
        // goes, the empty "mark_end" stays empty instead of falling back to "2", and the actions
        // missing from the file are written with their defaults. No "geometry" is added, as the
        // file had none.
        QTest::newRow("file with more members")
            << QByteArray("{\n  \"extra\": {\"a\": 1},\n  \"shortcuts\": {\"zzz\": \"X\", "
                          "\"next_frame\": \"Ctrl+K, Ctrl+C\", \"mark_end\": \"\"}\n}\n")
            << QByteArray(R"({"extra": {"a": 1}, "shortcuts": {"play_pause": "Space", )"
                          R"("mark_start": "1", "mark_end": "", "prev_frame": "3", )"
                          R"("next_frame": "Ctrl+K, Ctrl+C", "play_selection": "P"}})");
    }

    void saving_without_changes_rewrites_the_same_map()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, written);
        if (!file.isEmpty())
            write_settings(file);
        auto window = active_window();
        QVERIFY(window);
        const ShortcutMap map_before = window->shortcuts;
        const QStringList keys_before = shortcut_keys(*window);
        // Guarded pointers turn null when their object is destroyed, which lets the end of the
        // test see that the old shortcuts are really gone and not merely unused.
        QList<QPointer<QShortcut>> objects_before;
        for (QShortcut *shortcut : window->_shortcut_objects)
            objects_before.append(shortcut);

        run_settings(*window, [](ShortcutSettingsDialog *dialog) { dialog->saveBtn->click(); });

        QCOMPARE(
            file_content(),
            serialize_settings(SettingsData::parse(with_later_actions(written).toStdString())));
        // The loop alone would miss an action that had vanished from the map, so the size is
        // compared with the table as well.
        for (auto it = window->shortcuts.cbegin(); it != window->shortcuts.cend(); ++it)
            QCOMPARE(*it, map_before.value(it.key()));
        QCOMPARE(window->shortcuts.size(), qsizetype(ACTION_TABLE.size()));
        QCOMPARE(shortcut_keys(*window), keys_before);
        // A save builds new shortcut objects even when no key has changed, so a pointer taken
        // before a save must not be used after it.
        for (QShortcut *shortcut : window->_shortcut_objects)
            QVERIFY(!objects_before.contains(shortcut));
        // The old objects may be destroyed only once the event loop runs again, so this polls
        // instead of checking once.
        QTRY_VERIFY(std::all_of(
            objects_before.cbegin(), objects_before.cend(), [](auto &p) { return p.isNull(); }));
    }

    void a_changed_binding_takes_effect_and_is_saved()
    {
        auto window = active_window();
        QVERIFY(window);
        run_settings(*window, [](ShortcutSettingsDialog *dialog) {
            dialog->tabs->setCurrentWidget(dialog->tab_shortcuts);
            QKeySequenceEdit *edit = dialog->edits.value(MARK_START);
            QTest::mouseClick(edit, Qt::LeftButton);
            QTest::keyClick(edit, Qt::Key_M, Qt::AltModifier);
            dialog->saveBtn->click();
        });

        // The same binding is looked for in three places: the window's map, the config in memory
        // and the file as read back from disk.
        QCOMPARE(window->shortcuts.value(MARK_START), QStringLiteral("Alt+M"));
        QCOMPARE(shortcuts_from_settings(window->config), window->shortcuts);
        QCOMPARE(shortcuts_from_settings(load_config()), window->shortcuts);

        // The new key fires at once, the old one no longer does.
        QApplication::setActiveWindow(window.get());
        // The closed dialog had the activation, and keys sent to an inactive window would trigger
        // no shortcut. The check that the old key is dead would then pass for the wrong reason.
        QVERIFY(QTest::qWaitForWindowActive(window.get(), WAIT_MS));
        // The spy is attached after the save because saving replaces the shortcut objects; one
        // attached earlier would watch an object that is no longer in use.
        QSignalSpy fired(window->_shortcut_objects.at(1), &QShortcut::activated);
        // Key 1 is the default for mark_start, so it is the binding that Alt+M has just replaced.
        QTest::keyClick(window.get(), Qt::Key_1);
        QCOMPARE(fired.count(), 0);
        QTest::keyClick(window.get(), Qt::Key_M, Qt::AltModifier);
        QCOMPARE(fired.count(), 1);
    }

    // The fast export is on in files written before the setting existed; turned off, it is saved
    // as false and reaches the next export; turned on again, it is saved as true.
    void fast_export_setting_is_kept_in_the_file()
    {
        // The file has no member for the fast export, and the window has to read that absence as
        // switched on.
        write_settings(R"({"shortcuts": {}, "geometry": null})");
        auto window = active_window();
        QVERIFY(window);
        QVERIFY(fast_export_enabled(window->config));
        bool was_checked = false;
        run_settings(*window, [&](ShortcutSettingsDialog *dialog) {
            was_checked = dialog->fastExportBox->isChecked();
            dialog->tabs->setCurrentWidget(dialog->tab_export);
            dialog->fastExportBox->click();
            dialog->saveBtn->click();
        });
        QVERIFY(was_checked);
        QVERIFY(!fast_export_enabled(window->config));
        const SettingsData saved = load_config();
        QVERIFY(saved.contains(FAST_EXPORT_MEMBER));
        // The type is checked along with the value, so a number or a text standing for false would
        // not pass.
        QVERIFY(saved[FAST_EXPORT_MEMBER].is_boolean() && !saved[FAST_EXPORT_MEMBER].get<bool>());

        // The second round starts from the saved false: the box has to open unchecked, and one
        // click turns it on again. `was_checked` is reused and now has to come out false.
        run_settings(*window, [&](ShortcutSettingsDialog *dialog) {
            was_checked = dialog->fastExportBox->isChecked();
            dialog->fastExportBox->click();
            dialog->saveBtn->click();
        });
        QVERIFY(!was_checked);
        QVERIFY(load_config()[FAST_EXPORT_MEMBER].get<bool>());
        // Cancelled: nothing changes.
        run_settings(*window, [](ShortcutSettingsDialog *dialog) {
            dialog->fastExportBox->click();
            dialog->cancelBtn->click();
        });
        // The box was on and the click turned it off in the dialog only, so the file still has to
        // say on.
        QVERIFY(fast_export_enabled(load_config()));
    }

    void a_missing_action_saves_the_empty_text()
    {
        auto window = active_window();
        QVERIFY(window);
        // The entry is taken out of the live map because a file cannot bring this state about:
        // loading fills an action missing there with its default.
        window->shortcuts.remove(PLAY_PAUSE);
        bool empty_editor = false;
        run_settings(*window, [&](ShortcutSettingsDialog *dialog) {
            empty_editor = dialog->edits.value(PLAY_PAUSE)->keySequence().isEmpty();
            dialog->saveBtn->click();
        });
        QVERIFY(empty_editor);
        // The fallback "absent" tells an entry with an empty text from no entry at all; without it
        // both would read as an empty string.
        QCOMPARE(window->shortcuts.value(PLAY_PAUSE, QStringLiteral("absent")), QString());
        QCOMPARE(shortcuts_from_settings(load_config()).value(PLAY_PAUSE, QStringLiteral("absent")),
                 QString());
        // An empty key sequence leaves the shortcut object in its place in the list but with
        // nothing that could trigger it.
        QVERIFY(window->_shortcut_objects.at(0)->key().isEmpty());
    }

    void the_site_button_hands_the_address_over()
    {
        UrlReceiver receiver;
        // The handler holds for the whole process and takes over every https address, so the click
        // opens no real browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &receiver, "open_url");
        auto window = active_window();
        QVERIFY(window);
        bool stayed_open = false;
        run_settings(*window, [&](ShortcutSettingsDialog *dialog) {
            QTest::mouseClick(dialog->siteBtn, Qt::LeftButton);
            // Read inside the action, while the dialog is still up: a visible dialog with result 0
            // has been neither accepted nor closed by the click.
            stayed_open = dialog->isVisible() && dialog->result() == 0;
            dialog->cancelBtn->click();
        });
        // Withdrawn before the checks below, since a failed check leaves the function at once and
        // the receiver is a local object that goes with it.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QVERIFY(stayed_open);
        QCOMPARE(receiver.urls, QList<QUrl>{ShortcutSettingsDialog::site_url()});
        // Opening the dialog, using the button and cancelling must not create a settings file
        // where there was none.
        QVERIFY(!QFile::exists(config_path()));
    }

    // The settings file cannot be replaced (a folder holds its name): the user is told why, and
    // the new bindings still hold for this run.
    void a_failed_save_is_reported_and_keeps_the_new_bindings()
    {
        // The folder is there before the window starts, so loading meets it too; the window has to
        // come up all the same.
        QVERIFY(QDir().mkdir(config_path()));
        const QString log_path = QDir::current().filePath(QStringLiteral("test.log"));
        QVERIFY(applog::open(log_path, false));
        auto window = active_window();
        QVERIFY(window);

        QString title;
        QString text;
        // Armed before the settings dialog opens, because the message box appears while
        // run_settings() is still running. Until then this waiter sees only the settings dialog,
        // which is of another type, and keeps polling.
        when_modal_opens<QMessageBox>(window.get(), [&](QMessageBox *box) {
            title = box->windowTitle();
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        run_settings(*window, [](ShortcutSettingsDialog *dialog) {
            QKeySequenceEdit *edit = dialog->edits.value(MARK_START);
            QTest::mouseClick(edit, Qt::LeftButton);
            QTest::keyClick(edit, Qt::Key_Q);
            dialog->saveBtn->click();
        });
        // The log is closed before its content is read back at the end of the test.
        applog::close();

        QCOMPARE(title, QStringLiteral("설정 저장 실패"));
        QVERIFY2(text.startsWith(QStringLiteral("설정 파일을 저장하지 못했습니다.")),
                 qPrintable(text));
        // The second condition catches a message whose reason came out blank, which would end
        // right after the label and its colon.
        QVERIFY2(text.contains(QStringLiteral("원인: ")) && !text.endsWith(QStringLiteral(": ")),
                 qPrintable(text));
        // The reason names the file and the system's word for it, with no English of our own.
        QVERIFY2(text.contains(QFileInfo(config_path()).absoluteFilePath())
                     && !text.contains(QStringLiteral("cannot write")),
                 qPrintable(text));
        // Map, config and live shortcut all have to carry Q although nothing reached the disk: a
        // failed write does not roll the change back.
        QCOMPARE(window->shortcuts.value(MARK_START), QStringLiteral("Q"));
        QCOMPARE(shortcuts_from_settings(window->config), window->shortcuts);
        QCOMPARE(shortcut_keys(*window).at(1), QStringLiteral("Q"));
        QVERIFY(read_file(log_path).contains("ERROR - Could not save the settings: "));
    }

    // Pictures of both tabs as the screen shows them; runs when TALONTRIM_SCREENSHOT_DIR is set,
    // on a real display server (see scripts/dialog_screenshots.sh).
    void clashes_are_found_data()
    {
        // Each row binds the actions a, b and c in that order, an empty text meaning unbound. Each
        // expected clash is written as "first+second", so both the order within a pair and the
        // order of the pairs count.
        QTest::addColumn<QStringList>("keys"); // one binding per action a, b, c
        QTest::addColumn<QStringList>("clashes");
        QTest::newRow("all different")
            << QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}
            << QStringList();
        QTest::newRow("same key") << QStringList{QStringLiteral("2"),
                                                 QStringLiteral("3"),
                                                 QStringLiteral("2")}
                                  << QStringList{QStringLiteral("a+c")};
        // Clashes are reported pair by pair and not as one group, so three equal bindings give
        // three entries.
        QTest::newRow("three on one key")
            << QStringList{QStringLiteral("P"), QStringLiteral("P"), QStringLiteral("P")}
            << QStringList{QStringLiteral("a+b"), QStringLiteral("a+c"), QStringLiteral("b+c")};
        // "Ctrl+K" is complete after the first chord of "Ctrl+K, Ctrl+C", so the two cannot be
        // told apart at that point. Sharing a first chord without one being the start of the
        // other, as in the next row, is no clash.
        QTest::newRow("a chord that starts another")
            << QStringList{QStringLiteral("Ctrl+K, Ctrl+C"),
                           QStringLiteral("Ctrl+K"),
                           QStringLiteral("")}
            << QStringList{QStringLiteral("a+b")};
        QTest::newRow("chords that only share a first key")
            << QStringList{QStringLiteral("Ctrl+K, Ctrl+C"),
                           QStringLiteral("Ctrl+K, Ctrl+D"),
                           QStringLiteral("")}
            << QStringList();
        QTest::newRow("modifiers differ")
            << QStringList{QStringLiteral("Ctrl+2"), QStringLiteral("2"), QStringLiteral("Shift+2")}
            << QStringList();
        // An empty sequence is formally the start of every other one, so it has to be left out of
        // the comparison or each unbound action would clash with all the rest.
        QTest::newRow("empty bindings never clash")
            << QStringList{QStringLiteral(""), QStringLiteral(""), QStringLiteral("")}
            << QStringList();
    }
    void clashes_are_found()
    {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, clashes);
        const QStringList actions{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        QList<ActionBinding> bindings;
        for (int i = 0; i < 3; ++i)
            bindings.append({actions[i], QKeySequence::fromString(keys[i])});
        QStringList found;
        for (const ShortcutClash &clash : shortcut_clashes(bindings))
            found.append(clash.first + QLatin1Char('+') + clash.second);
        QCOMPARE(found, clashes);
    }

    // Both editors of a clash are marked and explained, saving is refused, and clearing one of
    // them or restoring the defaults mends it.
    void a_clash_cannot_be_saved()
    {
        ShortcutSettingsDialog dialog(shortcuts_from_settings(load_config()));
        dialog.show();
        QVERIFY(dialog.saveBtn->isEnabled());
        QVERIFY(!dialog.clash_label->isVisible());
        dialog.tabs->setCurrentWidget(dialog.tab_shortcuts);
        QKeySequenceEdit *start = dialog.edits.value(MARK_START);
        QKeySequenceEdit *end = dialog.edits.value(MARK_END);
        QTest::mouseClick(start, Qt::LeftButton);
        // Key 2 is the default of mark_end, so typing it for mark_start makes exactly these two
        // actions clash.
        QTest::keyClick(start, Qt::Key_2);
        // The editor ends its recording a moment after the last key.
        QTRY_VERIFY_WITH_TIMEOUT(start->property("clash").toBool(), WAIT_MS);
        QVERIFY(end->property("clash").toBool());
        QVERIFY(!dialog.edits.value(PLAY_PAUSE)->property("clash").toBool());
        QVERIFY(dialog.clash_label->isVisible());
        const QString why = dialog.clash_label->text();
        QVERIFY2(why.contains(QStringLiteral("시작점 설정"))
                     && why.contains(QStringLiteral("종료점 설정")),
                 qPrintable(why));
        QVERIFY(!dialog.saveBtn->isEnabled());
        // Calls accept() directly, past the disabled button, to show that the dialog itself
        // refuses: it stays open and its result stays at the initial Rejected.
        dialog.accept();
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));

        dialog.clear_buttons.value(MARK_END)->click();
        QVERIFY(end->keySequence().isEmpty());
        // The keys of this editor have not changed, yet its mark has to go: whether an editor is
        // marked depends on the other bindings too, so one change has to update both sides of a
        // pair.
        QVERIFY(!start->property("clash").toBool());
        QVERIFY(!dialog.clash_label->isVisible());
        QVERIFY(dialog.saveBtn->isEnabled());
        QCOMPARE(dialog.get_shortcuts().value(MARK_END), QString());
        QCOMPARE(dialog.get_shortcuts().value(MARK_START), QStringLiteral("2"));

        // Brings back both edited actions at once, mark_start from 2 to 1 and mark_end from empty
        // to 2, and the result is compared with the defaults of the whole table.
        dialog.defaultsBtn->click();
        ShortcutMap defaults;
        for (const ShortcutAction &action : ACTION_TABLE)
            defaults.insert(QString::fromLatin1(action.key),
                            QString::fromLatin1(action.default_keys));
        QCOMPARE(dialog.get_shortcuts(), defaults);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // The editor that takes keys says so, and only that one.
    void the_recording_editor_shows_it()
    {
        ShortcutSettingsDialog dialog(shortcuts_from_settings(load_config()));
        dialog.show();
        // Editors take the keyboard focus only in an active window, and the recording mark is
        // expected to follow the click that gives the focus.
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog, WAIT_MS));
        dialog.tabs->setCurrentWidget(dialog.tab_shortcuts);
        QKeySequenceEdit *start = dialog.edits.value(MARK_START);
        QKeySequenceEdit *play = dialog.edits.value(PLAY_PAUSE);
        QVERIFY(!start->property("recording").toBool());
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(start->property("recording").toBool(), WAIT_MS);
        QVERIFY(dialog.hint_label->text().contains(QStringLiteral("시작점 설정")));
        QTest::mouseClick(play, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(play->property("recording").toBool(), WAIT_MS);
        // Checked without waiting: by the time the second editor says it is recording, the first
        // must already have lost its mark.
        QVERIFY(!start->property("recording").toBool());
        QVERIFY(dialog.hint_label->text().contains(QStringLiteral("재생 / 일시정지")));
    }

    // A clash written into the file by hand: both actions stay unbound in effect (Qt fires
    // neither), and the dialog opens on the shortcuts with the clash shown.
    void a_hand_written_clash_is_shown_when_opened()
    {
        // Both actions are given "2". Loading keeps the clash as it stands and does not drop
        // either binding, which the check on the live keys confirms.
        write_settings(
            R"({"shortcuts": {"play_pause": "Space", "mark_start": "2", "mark_end": "2",)"
            R"( "prev_frame": "3", "next_frame": "4", "play_selection": "P"}})");
        auto window = active_window();
        QVERIFY(window);
        QCOMPARE(shortcut_keys(*window).mid(1, 2),
                 (QStringList{QStringLiteral("2"), QStringLiteral("2")}));
        QSignalSpy start_fired(window->_shortcut_objects.at(1), &QShortcut::activated);
        QSignalSpy end_fired(window->_shortcut_objects.at(2), &QShortcut::activated);
        // When two enabled shortcuts share a key, Qt emits activatedAmbiguously instead of
        // activated, so both spies have to stay at zero.
        QTest::keyClick(window.get(), Qt::Key_2);
        QCOMPARE(start_fired.count() + end_fired.count(), 0);

        bool shown = false;
        run_settings(*window, [&](ShortcutSettingsDialog *dialog) {
            // The exception to opening on the about tab: with a clash in the bindings the dialog
            // starts where it can be mended.
            QCOMPARE(dialog->tabs->currentWidget(), dialog->tab_shortcuts);
            QVERIFY(dialog->edits.value(MARK_START)->property("clash").toBool());
            QVERIFY(dialog->edits.value(MARK_END)->property("clash").toBool());
            QVERIFY(dialog->clash_label->isVisible());
            QVERIFY(!dialog->saveBtn->isEnabled());
            shown = true;
            dialog->cancelBtn->click();
        });
        QVERIFY(shown);
    }

    void screenshots()
    {
        const QString out_dir = qEnvironmentVariable("TALONTRIM_SCREENSHOT_DIR");
        if (out_dir.isEmpty())
            QSKIP("TALONTRIM_SCREENSHOT_DIR is not set");
        // The palette stays on the application afterwards. This test is declared last and test
        // functions run in that order, so the others are not drawn with it.
        apply_dark_palette(*qApp); // as the program's start-up does
        // No window manager on the virtual display: the windows are shown, not activated.
        auto window = std::make_unique<VideoCutApp>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get(), WAIT_MS));
        // Declared after the window, so it is destroyed first. In the other order the window,
        // being its parent, would try to delete an object that lives on the stack.
        ShortcutSettingsDialog dialog(window->shortcuts, window.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog, WAIT_MS));
        // Reads the area back from the screen instead of rendering the widget, so the picture
        // holds what the display server shows, including a frame if there is one. It returns false
        // when the file cannot be written, for example because the folder does not exist.
        const auto shoot = [&](QWidget *page, const QString &name) {
            dialog.tabs->setCurrentWidget(page);
            QTest::qWait(500); // let the display server show the repaint before it is read back
            const QPixmap picture = dialog.screen()->grabWindow(0,
                                                                dialog.x(),
                                                                dialog.y(),
                                                                dialog.frameGeometry().width(),
                                                                dialog.frameGeometry().height());
            return picture.save(QDir(out_dir).filePath(name));
        };
        QVERIFY(shoot(dialog.tab_about, QStringLiteral("settings_about.png")));
        QVERIFY(shoot(dialog.tab_shortcuts, QStringLiteral("settings_shortcuts.png")));
        QVERIFY(shoot(dialog.tab_export, QStringLiteral("settings_export.png")));
    }
};

// The moc file is included below because the Q_OBJECT classes are defined in this source file and
// not in a header; without it their meta-objects would be missing when linking.
TALONTRIM_TEST_MAIN(SettingsDialogTest)
#include "tst_settings_dialog.moc"
