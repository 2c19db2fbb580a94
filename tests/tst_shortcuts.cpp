// The six window shortcuts, driven by real key presses on the shown, active main window.
#include "playback/modern_slider.h"
#include "scratch_work_dir.h"
#include "shell/action_table.h"
#include "shell/video_cut_app.h"
#include "test_main.h"
#include "test_videos.h"

#include "media/mpv_audio_output.h"
#include "media/playhead.h"
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <vector>

namespace {

constexpr int WAIT_MS = 30000;

enum Action { PlayPause, MarkStart, MarkEnd, PrevFrame, NextFrame, PlaySelection };

// Counts the activations of each of the window's six shortcut objects.
class ShortcutSpies
{
public:
    explicit ShortcutSpies(const VideoCutApp &window)
    {
        for (QShortcut *shortcut : window._shortcut_objects)
            spies.push_back(std::make_unique<QSignalSpy>(shortcut, &QShortcut::activated));
    }
    // The activation counts in action-table order, e.g. {0, 1, 0, 0, 0, 0}.
    QList<int> counts() const
    {
        QList<int> result;
        for (const auto &spy : spies)
            result.append(int(spy->count()));
        return result;
    }
    static QList<int> only(int action)
    {
        QList<int> result(int(ACTION_TABLE.size()), 0);
        if (action >= 0)
            result[action] = 1;
        return result;
    }

private:
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};

} // namespace

class ShortcutsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScratchWorkDir> work_dir;

    static void write_settings(const QByteArray &json)
    {
        QFile file(QString::fromLatin1(CONFIG_FILE));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    static std::unique_ptr<VideoCutApp> active_window() { return make_active_window(WAIT_MS); }

    // Loads a video and puts the playhead, paused, on the frame at 1000 ms.
    static bool prepare_paused_video(VideoCutApp &window)
    {
        const QString path = test_videos::basic();
        if (path.isEmpty())
            return false;
        window.audioOutput->setMuted(true);
        window.load_video(path);
        if (!QTest::qWaitFor(
                [&] {
                    return !window.media_info.frame_times_us.isEmpty()
                           && !window.playhead->is_busy() && window.duration > 2500;
                },
                WAIT_MS))
            return false;
        window.seek_to(1000);
        return QTest::qWaitFor(
            [&] { return !window.playhead->is_busy() && window.shown_position() == 1000; },
            WAIT_MS);
    }

private slots:
    void init()
    {
        work_dir = std::make_unique<ScratchWorkDir>();
        QVERIFY(work_dir->isValid());
    }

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
        QVERIFY(!QFile::exists(QString::fromLatin1(CONFIG_FILE)));
        auto window = active_window();
        QVERIFY(window);
        QVERIFY(prepare_paused_video(*window));
        window->start_time = 0;
        window->end_time = 2000;

        ShortcutSpies spies(*window);
        QTest::keyClick(window.get(), Qt::Key(key));
        QCOMPARE(spies.counts(), ShortcutSpies::only(action));

        switch (action) {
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
        case NextFrame:
            // Frame 31 starts at 1033.3 ms.
            QTRY_COMPARE_WITH_TIMEOUT(window->shown_position(), qint64(1034), WAIT_MS);
            break;
        case PlaySelection:
            QVERIFY(window->is_range_playing);
            QTRY_COMPARE_WITH_TIMEOUT(
                window->mediaPlayer->playbackState(), MpvPlayer::PlayingState, WAIT_MS);
            break;
        }
    }

    // A binding that names no key leaves its action without a shortcut and the others working.
    void binding_without_a_key_never_fires_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("empty text") << QByteArray(R"("")");
        QTest::newRow("number") << QByteArray("5");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("object") << QByteArray(R"({"key": "Space"})");
        QTest::newRow("unknown key names") << QByteArray(R"("Ctrl+Foo+Bar")");
        QTest::newRow("emoji") << QByteArray(R"("\ud83d\ude42")");
        QTest::newRow("second chord unknown") << QByteArray(R"("Space, Foo")");
    }

    void binding_without_a_key_never_fires()
    {
        QFETCH(QByteArray, value);
        write_settings(R"({"shortcuts": {"play_pause": )" + value + "}}");
        auto window = active_window();
        QVERIFY(window);
        QCOMPARE(window->_shortcut_objects.size(), qsizetype(6));
        QVERIFY(window->_shortcut_objects[PlayPause]->key().isEmpty());

        ShortcutSpies spies(*window);
        QTest::keyClick(window.get(), Qt::Key_Space);
        QCOMPARE(spies.counts(), ShortcutSpies::only(-1));
        QTest::keyClick(window.get(), Qt::Key_4);
        QCOMPARE(spies.counts(), ShortcutSpies::only(NextFrame));
    }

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
        QTest::mouseClick(window->volumeBtn, Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), window->volumeBtn);
        const bool muted = window->audioOutput->isMuted();

        ShortcutSpies spies(*window);
        QTest::keyClick(window->volumeBtn, Qt::Key_Space);
        QCOMPARE(spies.counts(), ShortcutSpies::only(PlayPause));
        // Space went to the shortcut, not to the focused button.
        QCOMPARE(window->audioOutput->isMuted(), muted);
        QTest::keyClick(window->volumeBtn, Qt::Key_P);
        QCOMPARE(spies.counts(), (QList<int>{1, 0, 0, 0, 0, 1}));
    }

    // Only the volume button may hold the focus; a press on the window takes it back.
    void focus_stays_with_the_window()
    {
        auto window = active_window();
        QVERIFY(window);
        QCOMPARE(window->focusPolicy(), Qt::StrongFocus);
        QTRY_COMPARE(QApplication::focusWidget(), window.get());

        QHash<QWidget *, QString> names;
        names.insert(window->setStartBtn, QStringLiteral("setStartBtn"));
        names.insert(window->prevFrameBtn, QStringLiteral("prevFrameBtn"));
        names.insert(window->playBtn, QStringLiteral("playBtn"));
        names.insert(window->nextFrameBtn, QStringLiteral("nextFrameBtn"));
        names.insert(window->setEndBtn, QStringLiteral("setEndBtn"));
        names.insert(window->playRangeBtn, QStringLiteral("playRangeBtn"));
        names.insert(window->volumeSlider, QStringLiteral("volumeSlider"));
        names.insert(window->settingsBtn, QStringLiteral("settingsBtn"));
        names.insert(window->openBtn, QStringLiteral("openBtn"));
        names.insert(window->saveBtn, QStringLiteral("saveBtn"));
        names.insert(window->positionSlider, QStringLiteral("positionSlider"));
        QStringList focusable;
        const auto check = [&](QWidget *widget) {
            if (widget != window->volumeBtn && widget->focusPolicy() != Qt::NoFocus) {
                focusable.append(
                    names.value(widget, QString::fromLatin1(widget->metaObject()->className())));
            }
        };
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
            check(button);
        for (QAbstractSlider *slider : window->findChildren<QAbstractSlider *>())
            check(slider);
        QVERIFY2(focusable.isEmpty(), qPrintable(focusable.join(QStringLiteral(", "))));
        QCOMPARE(window->volumeBtn->focusPolicy(), Qt::StrongFocus);

        QTest::mouseClick(window->volumeBtn, Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), window->volumeBtn);
        // A press in the window's margin reaches the window itself.
        QTest::mouseClick(window->centralWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_COMPARE(QApplication::focusWidget(), window.get());
    }

    void apply_shortcuts_replaces_the_six_objects()
    {
        write_settings(R"({"shortcuts": {"next_frame": "Ctrl+K, Ctrl+C", "extra": "X"}})");
        auto window = active_window();
        QVERIFY(window);
        QList<QPointer<QShortcut>> old_objects;
        for (QShortcut *shortcut : window->_shortcut_objects)
            old_objects.append(shortcut);

        window->shortcuts.remove(QStringLiteral("mark_end"));
        window->shortcuts[QStringLiteral("prev_frame")] = QString();
        window->apply_shortcuts();

        const QStringList expected = {QStringLiteral("Space"),
                                      QStringLiteral("1"),
                                      QStringLiteral("2"), // missing from the map: the default
                                      QString(),
                                      QStringLiteral("Ctrl+K, Ctrl+C"),
                                      QStringLiteral("P")};
        QCOMPARE(window->_shortcut_objects.size(), qsizetype(6));
        for (int i = 0; i < 6; ++i) {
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
        QTest::keyClick(window.get(), Qt::Key_K, Qt::ControlModifier);
        QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(spies.counts(), (QList<int>{0, 0, 1, 0, 1, 0}));
    }
};

TALONTRIM_TEST_MAIN(ShortcutsTest)
#include "tst_shortcuts.moc"
