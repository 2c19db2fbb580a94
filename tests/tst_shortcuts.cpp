// The six window shortcuts, driven by real key presses on the shown, active main window.
#include "core/action_table.h"
#include "core/crop_preset.h"
#include "core/key_sequence_text.h"
#include "core/shortcut_clash.h"
#include "scratch_work_dir.h"
#include "test_main.h"
#include "test_videos.h"
#include "widgets/crop_overlay.h"
#include "widgets/modern_slider.h"
#include "widgets/shortcut_settings_dialog.h"
#include "window/action_operations.h"
#include "window/export_controller.h"
#include "window/export_notice.h"
#include "window/load_session.h"
#include "window/video_cut_app.h"
#include "window_helpers.h"

#include "core/timeline_map.h"
#include "media/mpv_audio_output.h"
#include "media/playhead.h"
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

using window_helpers::controls_of;

namespace {

// An upper bound for waits on the player. The waiting calls return as soon as their condition
// holds, so a large value costs time only when a test fails.
constexpr int WAIT_MS = 30000;

// The values serve as indexes into the window's shortcut objects and into the count lists, so
// their order must match the first six rows of ACTION_TABLE. Actions further down the table are
// found by their key text instead.
enum Action { PlayPause, MarkStart, MarkEnd, PrevFrame, NextFrame, PlaySelection };

// Counts the activations of each of the window's six shortcut objects.
class ShortcutSpies
{
public:
    // A spy counts from its construction and stays tied to one shortcut object. Build the spies
    // after the window exists, and after any apply_shortcuts() call, because that call puts new
    // objects in place of the watched ones.
    explicit ShortcutSpies(const VideoCutApp &window)
    {
        for (QShortcut *shortcut : window._shortcut_objects)
            spies.push_back(std::make_unique<QSignalSpy>(shortcut, &QShortcut::activated));
    }
    // The activation counts in action-table order, e.g. {0, 1, 0, 0, 0, 0}.
    QList<int> counts() const
    {
        // The list has one entry per shortcut object, so comparing it with only() also fails when
        // the number of objects differs from the number of table rows.
        QList<int> result;
        for (const auto &spy : spies)
            result.append(int(spy->count()));
        return result;
    }
    // Builds the expected counts: only(1) is a 1 at index 1 and zeros elsewhere, and only(-1) is
    // all zeros, meaning that nothing fired.
    static QList<int> only(int action)
    {
        QList<int> result(int(ACTION_TABLE.size()), 0);
        if (action >= 0)
            result[action] = 1;
        return result;
    }

private:
    // QSignalSpy is a QObject and cannot be copied or moved, so the vector holds pointers to the
    // spies.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};

} // namespace

// A test runs in its own scratch directory. It writes a settings file if it needs one, then
// creates the window, then builds the spies, and last sends the keys. The settings have to come
// before the window, because the tests expect its bindings to reflect the file from the start.
class ShortcutsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScratchWorkDir> work_dir;

    static void write_settings(const QByteArray &json)
    {
        QFile file(QString::fromLatin1(CONFIG_FILE));
        // On failure this returns from the helper alone. The test is marked as failed, but its
        // body goes on after the call.
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The data is flushed and the file closed when the local QFile goes out of scope, so the
        // content is complete before the caller creates a window.
        file.write(json);
    }

    // Callers check the result for null before using it. They own the window through a local
    // pointer, so it is destroyed at the end of the test function, before cleanup() drops the
    // scratch directory.
    static std::unique_ptr<VideoCutApp> active_window() { return make_active_window(WAIT_MS); }

    // Loads a video and puts the playhead, paused, on the frame at 1000 ms.
    static bool prepare_paused_video(VideoCutApp &window)
    {
        const QString path = test_videos::basic();
        // Without a test video the helper reports failure, and the calling test fails rather than
        // being skipped.
        if (path.isEmpty())
            return false;
        // Muted before loading, so that tests which start playback make no sound. The mute test
        // therefore starts from a muted window and expects the key to unmute it.
        window.audioOutput->setMuted(true);
        window.load_video(path);
        if (!QTest::qWaitFor(
                [&] {
                    // Frame stepping needs the frame times, and the seek below needs an idle
                    // playhead. The length above 2500 ms leaves room for the end marker at 2000 ms
                    // and for a seek of one second forward from 1000 ms.
                    return !window.load_session()->media_info().frame_times_us.isEmpty()
                           && !window.playhead->is_busy() && window.duration > 2500;
                },
                WAIT_MS))
            return false;
        window.seek_to(1000);
        // The seek finishes asynchronously, so the helper waits for the shown position and not
        // just for the request. A key sent earlier could act on the old frame.
        return QTest::qWaitFor(
            [&] { return !window.playhead->is_busy() && window.shown_position() == 1000; },
            WAIT_MS);
    }

private slots:
    // Qt Test calls this before every test function and again for every data row. If the check
    // fails, the test function itself is not run.
    void init()
    {
        work_dir = std::make_unique<ScratchWorkDir>();
        QVERIFY(work_dir->isValid());
    }

    // Dropping the directory after each row keeps a settings file written by one test from
    // reaching the next.
    void cleanup() { work_dir.reset(); }

    void default_keys_trigger_their_operations_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("action");
        QTest::newRow("Space plays") << int(Qt::Key_Space) << int(PlayPause);
        QTest::newRow("1 sets the start marker") << int(Qt::Key_1) << int(MarkStart);
        QTest::newRow("2 sets the end marker") << int(Qt::Key_2) << int(MarkEnd);
        QTest::newRow("3 steps back") << int(Qt::Key_3) << int(PrevFrame);
        QTest::newRow("4 steps forward") << int(Qt::Key_4) << int(NextFrame);
        QTest::newRow("P plays the range") << int(Qt::Key_P) << int(PlaySelection);
    }

    void default_keys_trigger_their_operations()
    {
        QFETCH(int, key);
        QFETCH(int, action);
        // With no settings file present, the keys under test can come only from the built-in
        // defaults.
        QVERIFY(!QFile::exists(QString::fromLatin1(CONFIG_FILE)));
        auto window = active_window();
        QVERIFY(window);
        QVERIFY(prepare_paused_video(*window));
        // The playhead at 1000 ms lies strictly between the markers, so setting either marker
        // there gives a valid range and a visible change: 0 becomes 1000, or 2000 becomes 1000.
        window->start_time = 0;
        window->end_time = 2000;

        ShortcutSpies spies(*window);
        QTest::keyClick(window.get(), Qt::Key(key));
        // Comparing the whole list proves two things at once: the expected shortcut fired exactly
        // once, and no other one fired with it.
        QCOMPARE(spies.counts(), ShortcutSpies::only(action));

        switch (action) {
        // The player changes state asynchronously, so this case waits. The marker cases below
        // compare at once, because the markers must be set by the time the key press returns.
        case PlayPause:
            QTRY_COMPARE_WITH_TIMEOUT(
                window->mediaPlayer->playbackState(), MpvPlayer::PlayingState, WAIT_MS);
            break;
        case MarkStart:
            QCOMPARE(window->start_time, qint64(1000));
            QCOMPARE(window->end_time, qint64(2000));
            break;
        case MarkEnd:
            QCOMPARE(window->end_time, qint64(1000));
            QCOMPARE(window->start_time, qint64(0));
            break;
        case PrevFrame:
            // The frame before, at its own first position (frame 29 starts at 966.7 ms).
            QTRY_COMPARE_WITH_TIMEOUT(window->shown_position(), qint64(967), WAIT_MS);
            break;
        // The position is the first whole millisecond inside the frame, so 1033.3 is rounded up to
        // 1034. Rounding to the nearest would give 1033, which still belongs to frame 30.
        case NextFrame:
            // Frame 31 starts at 1033.3 ms.
            QTRY_COMPARE_WITH_TIMEOUT(window->shown_position(), qint64(1034), WAIT_MS);
            break;
        case PlaySelection:
            // The range flag must be set as soon as the key press returns, while the playing state
            // may follow later.
            QVERIFY(window->is_range_playing);
            QTRY_COMPARE_WITH_TIMEOUT(
                window->mediaPlayer->playbackState(), MpvPlayer::PlayingState, WAIT_MS);
            break;
        }
    }

    // A binding that names no key leaves its action without a shortcut and the others working.
    void binding_without_a_key_never_fires_data()
    {
        // The values are raw JSON fragments that the test splices into the settings text, so the
        // ones meant as strings carry their own quotes.
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("empty text") << QByteArray(R"("")");
        QTest::newRow("number") << QByteArray("5");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("object") << QByteArray(R"({"key": "Space"})");
        QTest::newRow("unknown key names") << QByteArray(R"("Ctrl+Foo+Bar")");
        // The raw literal keeps the backslashes, which leaves the escapes for the JSON parser to
        // read.
        QTest::newRow("emoji") << QByteArray(R"("\ud83d\ude42")");
        // One unreadable chord voids the whole binding. It must not shrink to the readable first
        // part, or Space would still fire.
        QTest::newRow("second chord unknown") << QByteArray(R"("Space, Foo")");
    }

    void binding_without_a_key_never_fires()
    {
        QFETCH(QByteArray, value);
        // For the row "number" the file reads {"shortcuts": {"play_pause": 5}}. The other actions
        // are left out of it and so keep their defaults.
        write_settings(R"({"shortcuts": {"play_pause": )" + value + "}}");
        auto window = active_window();
        QVERIFY(window);
        // An action without a key still has its shortcut object, with an empty sequence. This
        // keeps the objects aligned with the table rows, so that indexing by action stays valid.
        QCOMPARE(window->_shortcut_objects.size(), qsizetype(ACTION_TABLE.size()));
        QVERIFY(window->_shortcut_objects[PlayPause]->key().isEmpty());

        ShortcutSpies spies(*window);
        // Space is the default for this action, so the press shows that an unusable value does not
        // bring the default back.
        QTest::keyClick(window.get(), Qt::Key_Space);
        QCOMPARE(spies.counts(), ShortcutSpies::only(-1));
        QTest::keyClick(window.get(), Qt::Key_4);
        QCOMPARE(spies.counts(), ShortcutSpies::only(NextFrame));
    }

    // When several enabled shortcuts share a sequence, Qt emits activatedAmbiguously instead of
    // activated, so the spies count nothing and the markers stay put. M is also the default key of
    // the mute action.
    void two_actions_on_one_key_fire_neither()
    {
        write_settings(R"({"shortcuts": {"mark_start": "M", "mark_end": "M"}})");
        auto window = active_window();
        QVERIFY(window);
        QVERIFY(prepare_paused_video(*window));
        window->start_time = 0;
        window->end_time = 2000;

        ShortcutSpies spies(*window);
        QTest::keyClick(window.get(), Qt::Key_M);
        QCOMPARE(spies.counts(), ShortcutSpies::only(-1));
        QCOMPARE(window->start_time, qint64(0));
        QCOMPARE(window->end_time, qint64(2000));
        // The other bindings are unaffected.
        QTest::keyClick(window.get(), Qt::Key_3);
        QCOMPARE(spies.counts(), ShortcutSpies::only(PrevFrame));
    }

    void shortcuts_fire_while_the_volume_button_has_the_focus()
    {
        auto window = active_window();
        QVERIFY(window);
        QTest::mouseClick(controls_of(*window).volumeBtn, Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), controls_of(*window).volumeBtn);
        // Read after the mouse click, so that a difference found later can come only from the key
        // press and not from the click itself.
        const bool muted = window->audioOutput->isMuted();

        ShortcutSpies spies(*window);
        // The key is sent to the button, which would take Space as a click if the window's
        // shortcut did not claim it first.
        QTest::keyClick(controls_of(*window).volumeBtn, Qt::Key_Space);
        QCOMPARE(spies.counts(), ShortcutSpies::only(PlayPause));
        // Space went to the shortcut, not to the focused button.
        QCOMPARE(window->audioOutput->isMuted(), muted);
        QTest::keyClick(controls_of(*window).volumeBtn, Qt::Key_P);
        // Counts add up over the life of the spies, so the earlier Space press is still in the
        // list when P is checked.
        QList<int> both = ShortcutSpies::only(PlayPause);
        both[PlaySelection] = 1;
        QCOMPARE(spies.counts(), both);
    }

    // Only the volume button may hold the focus; a press on the window takes it back.
    void focus_stays_with_the_window()
    {
        auto window = active_window();
        QVERIFY(window);
        // StrongFocus includes focus by click, which the window needs to take the focus back from
        // the button at the end of this test.
        QCOMPARE(window->focusPolicy(), Qt::StrongFocus);
        QTRY_COMPARE(QApplication::focusWidget(), window.get());

        // The names serve only the failure message. A widget that is not listed here is reported
        // by its class name.
        QHash<QWidget *, QString> names;
        names.insert(controls_of(*window).setStartBtn, QStringLiteral("setStartBtn"));
        names.insert(controls_of(*window).prevFrameBtn, QStringLiteral("prevFrameBtn"));
        names.insert(controls_of(*window).playBtn, QStringLiteral("playBtn"));
        names.insert(controls_of(*window).nextFrameBtn, QStringLiteral("nextFrameBtn"));
        names.insert(controls_of(*window).setEndBtn, QStringLiteral("setEndBtn"));
        names.insert(controls_of(*window).playRangeBtn, QStringLiteral("playRangeBtn"));
        names.insert(controls_of(*window).volumeSlider, QStringLiteral("volumeSlider"));
        names.insert(controls_of(*window).settingsBtn, QStringLiteral("settingsBtn"));
        names.insert(controls_of(*window).openBtn, QStringLiteral("openBtn"));
        names.insert(controls_of(*window).saveBtn, QStringLiteral("saveBtn"));
        names.insert(controls_of(*window).positionSlider, QStringLiteral("positionSlider"));
        QStringList focusable;
        // Offending widgets are collected instead of failing on the first, so one run names them
        // all.
        const auto check = [&](QWidget *widget) {
            if (widget != controls_of(*window).volumeBtn && widget->focusPolicy() != Qt::NoFocus) {
                focusable.append(
                    names.value(widget, QString::fromLatin1(widget->metaObject()->className())));
            }
        };
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
            check(button);
        for (QAbstractSlider *slider : window->findChildren<QAbstractSlider *>())
            check(slider);
        QVERIFY2(focusable.isEmpty(), qPrintable(focusable.join(QStringLiteral(", "))));
        QCOMPARE(controls_of(*window).volumeBtn->focusPolicy(), Qt::StrongFocus);

        QTest::mouseClick(controls_of(*window).volumeBtn, Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), controls_of(*window).volumeBtn);
        // A press in the window's margin reaches the window itself.
        QTest::mouseClick(window->centralWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_COMPARE(QApplication::focusWidget(), window.get());
    }

    // The defaults: every one a key Qt reads, none clashing with another, none on the arrow
    // keys that move and size the crop while the pointer is over the picture.
    void defaults_clash_with_nothing()
    {
        // Both lists are filled in the loop and judged after it, since clashes and duplicates show
        // only across the whole table.
        QList<ActionBinding> bindings;
        QSet<QString> keys;
        for (const ShortcutAction &action : ACTION_TABLE) {
            const QKeySequence sequence
                = key_sequence_from_text(QString::fromLatin1(action.default_keys));
            // This check must stay ahead of the read of sequence[0] below, which needs at least
            // one chord.
            QVERIFY2(!sequence.isEmpty(), action.key);
            QVERIFY2(!QString::fromUtf8(action.label).isEmpty(), action.key);
            // Each action does one thing in the window: a plain operation, or a preset's.
            const ActionOperation *bound = operation_of(action);
            QVERIFY2(bound, action.key);
            // Comparing the two as bools with != demands exactly one of them: it fails when both
            // are set and when neither is.
            QVERIFY2(bool(bound->operation) != bool(bound->keyed_operation), action.key);
            // A row has an argument exactly when its operation takes one, so a preset row cannot
            // be bound to a plain operation or the reverse.
            QVERIFY2(bool(bound->keyed_operation) == bool(action.argument), action.key);
            keys.insert(QString::fromLatin1(action.key));
            bindings.append({QString::fromLatin1(action.key), sequence});
            const QKeyCombination first = sequence[0];
            // Defaults such as Ctrl+Left use arrow keys too, so the crop stepping has to leave
            // those combinations alone for this to pass.
            QVERIFY2(!crop_key_step(first.key(), first.keyboardModifiers()), action.key);
        }
        // A key text used by two rows would be stored once in the set and make it smaller than the
        // table.
        QCOMPARE(keys.size(), qsizetype(ACTION_TABLE.size()));
        QCOMPARE(shortcut_clashes(bindings), QList<ShortcutClash>());
        // Every crop preset has its key, and every key's preset exists.
        QStringList presets;
        for (const ShortcutAction &action : ACTION_TABLE) {
            if (action.argument)
                presets << QString::fromLatin1(action.argument);
        }
        QStringList menu;
        for (const CropPreset &preset : crop_presets())
            menu << preset.key;
        // Lists are compared in order, so the preset rows of the table must also follow the order
        // of the presets themselves.
        QCOMPARE(presets, menu);
    }

    // The actions beyond the transport, each from its default key, with its effect.
    void other_default_keys_run_their_actions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        const int ctrl = int(Qt::ControlModifier);
        const int ctrl_shift = int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("Ctrl+O opens a video")
            << QStringLiteral("open_file") << int(Qt::Key_O) << ctrl;
        QTest::newRow("Ctrl+E exports") << QStringLiteral("export") << int(Qt::Key_E) << ctrl;
        QTest::newRow("Ctrl+Shift+O opens the export folder")
            << QStringLiteral("open_export_folder") << int(Qt::Key_O) << ctrl_shift;
        QTest::newRow("Ctrl+, opens the settings")
            << QStringLiteral("open_settings") << int(Qt::Key_Comma) << ctrl;
        QTest::newRow("Ctrl+Left: 1 s back")
            << QStringLiteral("seek_back_1s") << int(Qt::Key_Left) << ctrl;
        QTest::newRow("Ctrl+Right: 1 s on")
            << QStringLiteral("seek_forward_1s") << int(Qt::Key_Right) << ctrl;
        QTest::newRow("Ctrl+Shift+Left: 5 s back, not before 0")
            << QStringLiteral("seek_back_5s") << int(Qt::Key_Left) << ctrl_shift;
        QTest::newRow("Ctrl+Shift+Right: 5 s on, not past the end")
            << QStringLiteral("seek_forward_5s") << int(Qt::Key_Right) << ctrl_shift;
        QTest::newRow("Home: the start marker")
            << QStringLiteral("go_to_start") << int(Qt::Key_Home) << 0;
        QTest::newRow("End: the end marker")
            << QStringLiteral("go_to_end") << int(Qt::Key_End) << 0;
        QTest::newRow("Ctrl+Up: louder") << QStringLiteral("volume_up") << int(Qt::Key_Up) << ctrl;
        QTest::newRow("Ctrl+Down: quieter")
            << QStringLiteral("volume_down") << int(Qt::Key_Down) << ctrl;
        QTest::newRow("M mutes") << QStringLiteral("mute") << int(Qt::Key_M) << 0;
        // The array is indexed by the running number of the preset row, so it needs an entry for
        // every table row with an argument. Adding a preset means adding its key here as well.
        const int digits[]
            = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6, Qt::Key_7};
        int index = 0;
        // The index advances only on rows with an argument, so the first preset row gets Ctrl+1
        // wherever it stands in the table.
        for (const ShortcutAction &action : ACTION_TABLE) {
            if (!action.argument)
                continue;
            QTest::newRow(qPrintable(QStringLiteral("Ctrl+%1: %2")
                                         .arg(index + 1)
                                         .arg(QString::fromLatin1(action.argument))))
                << QString::fromLatin1(action.key) << digits[index] << ctrl;
            ++index;
        }
        QTest::newRow("Ctrl+0: the whole picture")
            << QStringLiteral("crop_reset") << int(Qt::Key_0) << ctrl;
    }

    void other_default_keys_run_their_actions()
    {
        QFETCH(QString, action);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        auto window = active_window();
        QVERIFY(window);
        QVERIFY(prepare_paused_video(*window));
        // Both markers differ from the playhead at 1000 ms, so Home and End have to move it to
        // pass.
        window->start_time = 500;
        window->end_time = 2000;
        // Seeking past the end rests on the last frame, which starts one frame before the end.
        const qint64 last_frame_ms
            = window->load_session()->media_info().frame_times_us.isEmpty()
                  ? window->duration
                  : frame_position_ms(
                      window->load_session()->media_info(),
                      int(window->load_session()->media_info().frame_times_us.size()) - 1);
        // Starting from the middle leaves room both ways: one step up must give 60 and one step
        // down 40.
        controls_of(*window).volumeSlider->setValue(50);
        // A crop smaller than the picture gives the reset something to undo.
        controls_of(*window).cropOverlay->set_rect(QRectF(0.2, 0.2, 0.5, 0.5));
        window->config["last_open_folder"] = work_dir->path().toStdString();
        int export_asked = 0;
        // Replaces the question for a file path, so no dialog opens during the test. The stub
        // counts the request and returns an empty path.
        window->exporter()->ask_export_path = [&] {
            ++export_asked;
            return QString();
        };
        QList<QUrl> folders_asked;
        // Records the address instead of handing it to the desktop. The replacement has to be in
        // place before the key is sent.
        window->exporter()->notice()->open_url = [&](const QUrl &url, std::function<void()>) {
            folders_asked << url;
        };
        // Puts a finished export on the notice. The folder action is then expected to open the
        // directory that holds c.mp4, which is the scratch directory.
        window->exporter()->notice()->show_export(
            work_dir->filePath(QStringLiteral("c.mp4")), 10, 10);
        QString dialog_seen;
        // The handlers are set up before the key press, since a modal dialog can keep that press
        // from returning until it is closed. They note what the dialog shows and reject it.
        if (action == QLatin1String("open_file")) {
            window_helpers::when_modal<QFileDialog>(
                [&](QFileDialog *dialog) {
                    dialog_seen = dialog->directory().absolutePath();
                    dialog->reject();
                },
                window.get());
        } else if (action == QLatin1String("open_settings")) {
            window_helpers::when_modal<ShortcutSettingsDialog>(
                [&](ShortcutSettingsDialog *dialog) {
                    dialog_seen = dialog->windowTitle();
                    dialog->reject();
                },
                window.get());
        }
        const bool muted = window->audioOutput->isMuted();
        const ShortcutAction *table_row = find_action(action);
        QVERIFY(table_row);
        // The distance from the start of the table is the row number, which is also the index of
        // the shortcut object and its count.
        const int index = int(table_row - ACTION_TABLE.data());

        ShortcutSpies spies(*window);
        QTest::keyClick(window.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(spies.counts(), ShortcutSpies::only(index));

        // Returns a bool instead of checking by itself, because a QVERIFY inside the lambda would
        // leave only the lambda and not the test.
        const auto position_reaches = [&](qint64 ms) {
            return QTest::qWaitFor([&] { return window->mediaPlayer->position() == ms; }, WAIT_MS);
        };
        if (action == QLatin1String("open_file")) {
            QCOMPARE(dialog_seen, QDir(work_dir->path()).absolutePath());
        } else if (action == QLatin1String("open_export_folder")) {
            QCOMPARE(folders_asked, QList<QUrl>{QUrl::fromLocalFile(work_dir->path())});
        } else if (action == QLatin1String("export")) {
            QCOMPARE(export_asked, 1);
        } else if (action == QLatin1String("open_settings")) {
            QCOMPARE(dialog_seen, QStringLiteral("설정"));
        } else if (action == QLatin1String("seek_back_1s")) {
            QVERIFY(position_reaches(0));
        } else if (action == QLatin1String("seek_forward_1s")) {
            QVERIFY(position_reaches(2000));
        } else if (action == QLatin1String("seek_back_5s")) {
            // Five seconds back from 1000 ms would be -4000, so the result is held at 0.
            QVERIFY(position_reaches(0));
        } else if (action == QLatin1String("seek_forward_5s")) {
            QVERIFY2(position_reaches(last_frame_ms),
                     qPrintable(QStringLiteral("at %1 of %2 ms, the last frame at %3 ms")
                                    .arg(window->mediaPlayer->position())
                                    .arg(window->duration)
                                    .arg(last_frame_ms)));
        } else if (action == QLatin1String("go_to_start")) {
            QVERIFY(position_reaches(500));
        } else if (action == QLatin1String("go_to_end")) {
            QVERIFY(position_reaches(2000));
        } else if (action == QLatin1String("volume_up")) {
            QCOMPARE(controls_of(*window).volumeSlider->value(), 60);
            QCOMPARE(window->audioOutput->volume(), 0.6f);
        } else if (action == QLatin1String("volume_down")) {
            QCOMPARE(controls_of(*window).volumeSlider->value(), 40);
        } else if (action == QLatin1String("mute")) {
            QCOMPARE(window->audioOutput->isMuted(), !muted);
        } else if (action == QLatin1String("crop_reset")) {
            QCOMPARE(controls_of(*window).cropOverlay->crop_rect, QRectF(0.0, 0.0, 1.0, 1.0));
        } else {
            // The remaining rows are the crop presets, whose argument is the preset key. A new
            // action added to the data needs its own branch above, or it ends up here.
            QCOMPARE(window_helpers::control<QComboBox>(*window, "cropPresetBox")
                         ->currentData()
                         .toString(),
                     QString::fromLatin1(table_row->argument));
            // The choice has to reach the stored settings as well as the box.
            QCOMPARE(QString::fromStdString(window->config["crop_preset"].get<std::string>()),
                     QString::fromLatin1(table_row->argument));
        }
    }

    // A settings file of an older version, with the six transport actions alone: the others get
    // their defaults and work at once, the six keep what the file says.
    void older_file_gets_the_new_actions()
    {
        // K differs from the default Space, which makes a kept value distinguishable from a
        // default. The other five entries equal their defaults, so the loop below can compare
        // every remaining row with the table.
        write_settings(R"({"shortcuts": {"play_pause": "K", "mark_start": "1", "mark_end": "2", )"
                       R"("prev_frame": "3", "next_frame": "4", "play_selection": "P"}})");
        auto window = active_window();
        QVERIFY(window);
        QCOMPARE(window->shortcuts.value(QStringLiteral("play_pause")), QStringLiteral("K"));
        for (const ShortcutAction &action : ACTION_TABLE) {
            if (qstrcmp(action.key, "play_pause") != 0)
                QCOMPARE(window->shortcuts.value(QString::fromLatin1(action.key)),
                         QString::fromLatin1(action.default_keys));
        }
        int asked = 0;
        window->exporter()->ask_export_path = [&] {
            ++asked;
            return QString();
        };
        QVERIFY(window_helpers::load_shown(*window, test_videos::basic()));
        window->end_time = 1000;
        QTest::keyClick(window.get(), Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(asked, 1);
    }

    void apply_shortcuts_replaces_the_objects()
    {
        // The entry "extra" matches no table row and must not add a shortcut object. The two
        // chords for next_frame test a sequence that needs two presses.
        write_settings(R"({"shortcuts": {"next_frame": "Ctrl+K, Ctrl+C", "extra": "X"}})");
        auto window = active_window();
        QVERIFY(window);
        // A QPointer turns null when its object is deleted, which lets the test see later that the
        // old shortcuts are gone.
        QList<QPointer<QShortcut>> old_objects;
        for (QShortcut *shortcut : window->_shortcut_objects)
            old_objects.append(shortcut);

        // A missing entry and an empty one mean different things: without an entry the action
        // falls back to its default, while an empty text leaves it with no key.
        window->shortcuts.remove(QStringLiteral("mark_end"));
        window->shortcuts[QStringLiteral("prev_frame")] = QString();
        window->apply_shortcuts();

        const QStringList expected = {QStringLiteral("Space"),
                                      QStringLiteral("1"),
                                      QStringLiteral("2"), // missing from the map: the default
                                      QString(),
                                      QStringLiteral("Ctrl+K, Ctrl+C"),
                                      QStringLiteral("P")};
        QCOMPARE(window->_shortcut_objects.size(), qsizetype(ACTION_TABLE.size()));
        // Covers the first six rows, for which the expected texts are listed. The rest of the
        // table is covered by the size check alone.
        for (int i = 0; i < int(expected.size()); ++i) {
            QShortcut *shortcut = window->_shortcut_objects[i];
            QVERIFY(!old_objects.contains(shortcut));
            QCOMPARE(shortcut->parent(), window.get());
            QCOMPARE(shortcut->context(), Qt::WindowShortcut);
            QVERIFY(shortcut->autoRepeat());
            QCOMPARE(shortcut->key().toString(QKeySequence::PortableText), expected[i]);
        }
        // The old ones go once control is back in the event loop.
        QTRY_VERIFY(std::all_of(
            old_objects.cbegin(), old_objects.cend(), [](const auto &p) { return p.isNull(); }));

        ShortcutSpies spies(*window);
        QTest::keyClick(window.get(), Qt::Key_2);
        QCOMPARE(spies.counts(), ShortcutSpies::only(MarkEnd));
        // A sequence of two chords activates once, on its second press, so these two clicks add a
        // single count for the next frame.
        QTest::keyClick(window.get(), Qt::Key_K, Qt::ControlModifier);
        QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
        QList<int> both = ShortcutSpies::only(MarkEnd);
        both[NextFrame] = 1;
        QCOMPARE(spies.counts(), both);
    }
};

// The include after this line brings in the meta-object code for the test class, which is needed
// because a class with Q_OBJECT is declared in a source file and not in a header.
TALONTRIM_TEST_MAIN(ShortcutsTest)
#include "tst_shortcuts.moc"
