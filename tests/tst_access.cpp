// Reaching the window without a mouse and without sight: Korean names on every control as a
// screen reader gets them, tooltips and descriptions that name the keys, the timeline's position
// as text, a bottom row the export notice never squeezes, the notice's lifetime, the folder
// button's message and the open dialog's starting folder.
#include "core/action_table.h"
#include "scratch_work_dir.h"
#include "test_main.h"
#include "test_videos.h"
#include "widgets/modern_slider.h"
#include "widgets/shortcut_settings_dialog.h"
#include "window/crop_controls.h"
#include "window/export_controller.h"
#include "window/export_notice.h"
#include "window/video_cut_app.h"
#include "window_helpers.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTimer>
#include <functional>
#include <memory>

using window_helpers::controls_of;

namespace {

constexpr int WAIT_MS = 30000;

bool has_hangul(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3;
    });
}

// What a screen reader gets for the widget.
QString accessible_text(QWidget *widget, QAccessible::Text kind)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(kind) : QString();
}

// The widgets a user can act on: buttons, sliders, menus, key editors and text fields, less the
// parts Qt builds inside scroll areas and menus, which are named by their owners.
QList<QWidget *> interactive_widgets(QWidget *top)
{
    QList<QWidget *> found;
    for (QWidget *widget : top->findChildren<QWidget *>()) {
        const bool interactive
            = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QAbstractSlider *>(widget)
              || qobject_cast<QComboBox *>(widget) || qobject_cast<QKeySequenceEdit *>(widget)
              || qobject_cast<QLineEdit *>(widget) || qobject_cast<QTabBar *>(widget);
        if (!interactive || widget->window() != top)
            continue;
        const QWidget *parent = widget->parentWidget();
        if (parent
            && (parent->objectName().startsWith(QLatin1String("qt_scrollarea"))
                || qobject_cast<const QTabBar *>(parent)))
            continue;
        found << widget;
    }
    return found;
}

QString describe(QWidget *widget)
{
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName());
}

// The longest notice the export can give: a long name, hours, a size in GB.
void show_longest_notice(VideoCutApp &window)
{
    const QString name
        = QStringLiteral("아주_긴_파일_이름_").repeated(12) + QStringLiteral("_cut.mp4");
    window.exporter()->notice()->show_export(
        QDir::temp().filePath(name), 99 * 3600000LL + 59 * 60000 + 59000, 1023LL << 30, 10799970);
}

// The controls of both rows and the timeline, by name, with their geometry in the window.
QMap<QString, QRect> control_geometry(VideoCutApp &window)
{
    QApplication::processEvents();
    window.centralWidget()->layout()->activate();
    const QList<QPair<QString, QWidget *>> controls = {
        {QStringLiteral("timeline"), controls_of(window).positionSlider},
        {QStringLiteral("setStartBtn"), controls_of(window).setStartBtn},
        {QStringLiteral("prevFrameBtn"), controls_of(window).prevFrameBtn},
        {QStringLiteral("playBtn"), controls_of(window).playBtn},
        {QStringLiteral("nextFrameBtn"), controls_of(window).nextFrameBtn},
        {QStringLiteral("setEndBtn"), controls_of(window).setEndBtn},
        {QStringLiteral("playRangeBtn"), controls_of(window).playRangeBtn},
        {QStringLiteral("volumeBtn"), controls_of(window).volumeBtn},
        {QStringLiteral("volumeSlider"), controls_of(window).volumeSlider},
        {QStringLiteral("settingsBtn"), controls_of(window).settingsBtn},
        {QStringLiteral("cropPresetBox"),
         window_helpers::control<QComboBox>(window, "cropPresetBox")},
        {QStringLiteral("cropResetBtn"),
         window_helpers::control<QPushButton>(window, "cropResetBtn")},
        {QStringLiteral("openBtn"), controls_of(window).openBtn},
        {QStringLiteral("saveBtn"), controls_of(window).saveBtn},
    };
    QMap<QString, QRect> geometry;
    for (const auto &[name, widget] : controls)
        geometry.insert(name, QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size()));
    return geometry;
}

} // namespace

class AccessTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScratchWorkDir> work_dir;

private slots:
    void init()
    {
        work_dir = std::make_unique<ScratchWorkDir>();
        QVERIFY(work_dir->isValid());
    }
    void cleanup() { work_dir.reset(); }

    // Every control of the window and of the settings dialog has a Korean name for a screen
    // reader, buttons drawn as icons or symbols ("▶", "✕", the gear) included.
    void every_control_has_a_korean_name()
    {
        VideoCutApp window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ShortcutSettingsDialog dialog(window.shortcuts, &window);
        QStringList unnamed;
        int walked = 0;
        for (QWidget *top : {static_cast<QWidget *>(&window), static_cast<QWidget *>(&dialog)}) {
            for (QWidget *widget : interactive_widgets(top)) {
                ++walked;
                const QString name = accessible_text(widget, QAccessible::Name);
                if (!has_hangul(name))
                    unnamed << describe(widget) + QStringLiteral(": ") + name;
            }
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char('\n'))));
        // The window's 14 controls, the notice's two buttons, the dialog's editors and buttons.
        QVERIFY2(walked >= 16 + 3 * int(ACTION_TABLE.size()), qPrintable(QString::number(walked)));
        // The icon buttons say what they do, not what they show.
        QCOMPARE(accessible_text(controls_of(window).playBtn, QAccessible::Name),
                 QStringLiteral("재생"));
        QCOMPARE(accessible_text(controls_of(window).volumeBtn, QAccessible::Name),
                 QStringLiteral("음소거"));
        // A text button is read as it shows.
        QCOMPARE(accessible_text(controls_of(window).playRangeBtn, QAccessible::Name),
                 controls_of(window).playRangeBtn->text());
        QCOMPARE(accessible_text(controls_of(window).settingsBtn, QAccessible::Name),
                 QStringLiteral("설정"));
        QCOMPARE(accessible_text(window.exporter()->notice()->closeBtn, QAccessible::Name),
                 QStringLiteral("알림 닫기"));
        // The ratio menu says what it is, not only its value; the readouts read their text.
        QCOMPARE(accessible_text(window_helpers::control<QComboBox>(window, "cropPresetBox"),
                                 QAccessible::Name),
                 QStringLiteral("자르기 비율: 자유"));
        window.crop_controls()->apply_preset(QStringLiteral("9:16"));
        QCOMPARE(accessible_text(window_helpers::control<QComboBox>(window, "cropPresetBox"),
                                 QAccessible::Name),
                 QStringLiteral("자르기 비율: 9:16"));
        QCOMPARE(accessible_text(controls_of(window).start_label, QAccessible::Name),
                 controls_of(window).start_label->text());
    }

    // The timeline tells its position and the marked range as text.
    void timeline_tells_its_position()
    {
        ModernSlider slider(Qt::Horizontal);
        QCOMPARE(accessible_text(&slider, QAccessible::Description),
                 QStringLiteral("00:00 / 00:00"));
        slider.setRange(0, 90500);
        slider.setValue(5025);
        QCOMPARE(accessible_text(&slider, QAccessible::Description),
                 QStringLiteral("00:05 / 01:30"));
        slider.set_range_markers(1000, 9999);
        QCOMPARE(accessible_text(&slider, QAccessible::Description),
                 QStringLiteral("00:05 / 01:30, 구간 00:01 ~ 00:09"));
        slider.setValue(0);
        QCOMPARE(slider.position_text(), QStringLiteral("00:00 / 01:30, 구간 00:01 ~ 00:09"));
    }

    // The play and sound buttons are named for what a press does now, as their pictures show.
    void button_names_follow_their_state()
    {
        VideoCutApp window;
        window.media_state_changed(MpvPlayer::PlayingState);
        QCOMPARE(controls_of(window).playBtn->text(), QStringLiteral("⏸"));
        QCOMPARE(accessible_text(controls_of(window).playBtn, QAccessible::Name),
                 QStringLiteral("일시정지"));
        window.media_state_changed(MpvPlayer::PausedState);
        QCOMPARE(accessible_text(controls_of(window).playBtn, QAccessible::Name),
                 QStringLiteral("재생"));

        window.toggle_mute();
        QCOMPARE(accessible_text(controls_of(window).volumeBtn, QAccessible::Name),
                 QStringLiteral("음소거 해제"));
        window.toggle_mute();
        QCOMPARE(accessible_text(controls_of(window).volumeBtn, QAccessible::Name),
                 QStringLiteral("음소거"));
    }

    // Each button's tooltip and description name its action and the key bound to it now.
    void tooltips_follow_the_bindings()
    {
        VideoCutApp window;
        const QList<QPair<QWidget *, QString>> controls = {
            {controls_of(window).playBtn, QStringLiteral("재생 / 일시정지 (Space)")},
            {controls_of(window).volumeBtn, QStringLiteral("음소거 / 해제 (M)")},
            {controls_of(window).settingsBtn, QStringLiteral("설정 열기 (Ctrl+,)")},
            {window_helpers::control<QPushButton>(window, "cropResetBtn"),
             QStringLiteral("자르기: 전체 영역 (Ctrl+0)")},
            {controls_of(window).openBtn, QStringLiteral("영상 열기 (Ctrl+O)")},
            {controls_of(window).saveBtn, QStringLiteral("비디오 내보내기 (Ctrl+E)")},
        };
        for (const auto &[widget, tip] : controls) {
            QCOMPARE(widget->toolTip(), tip);
            QCOMPARE(accessible_text(widget, QAccessible::Description), tip);
        }
        QVERIFY(window_helpers::control<QComboBox>(window, "cropPresetBox")
                    ->toolTip()
                    .contains(QStringLiteral("자르기 비율: 9:16 (Ctrl+4)")));
        QVERIFY(controls_of(window).positionSlider->toolTip().contains(
            QStringLiteral("5초 앞으로 (Ctrl+Shift+Right)")));

        window.shortcuts[QStringLiteral("open_file")] = QStringLiteral("Ctrl+K");
        window.shortcuts[QStringLiteral("export")] = QString();
        window.apply_shortcuts();
        QCOMPARE(controls_of(window).openBtn->toolTip(), QStringLiteral("영상 열기 (Ctrl+K)"));
        QCOMPARE(controls_of(window).saveBtn->toolTip(),
                 QStringLiteral("비디오 내보내기 (단축키 없음)"));
        QCOMPARE(accessible_text(controls_of(window).openBtn, QAccessible::Description),
                 QStringLiteral("영상 열기 (Ctrl+K)"));
    }

    // The longest notice takes only the room the row leaves: no control moves or shrinks when
    // it comes or goes, at the minimum size and at the size the window opens with.
    void notice_never_moves_the_controls_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("minimum") << QSize(1000, 750);
        QTest::newRow("opening size") << QSize();
        QTest::newRow("wide") << QSize(1800, 1000);
    }
    void notice_never_moves_the_controls()
    {
        QFETCH(QSize, size);
        VideoCutApp window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (size.isValid())
            window.resize(size);
        QTRY_VERIFY(!size.isValid() || window.size() == size);
        const QMap<QString, QRect> before = control_geometry(window);
        // Nothing is squeezed to begin with: every button keeps the width it asks for.
        for (QPushButton *button : {controls_of(window).openBtn,
                                    controls_of(window).saveBtn,
                                    window_helpers::control<QPushButton>(window, "cropResetBtn")})
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));

        show_longest_notice(window);
        QVERIFY(window.exporter()->notice()->isVisible());
        const QMap<QString, QRect> with_notice = control_geometry(window);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY2(with_notice.value(it.key()) == it.value(), qPrintable(it.key()));
        // Its buttons show whole, inside its box.
        for (QWidget *part : {static_cast<QWidget *>(window.exporter()->notice()->message_label),
                              static_cast<QWidget *>(window.exporter()->notice()->openFolderBtn),
                              static_cast<QWidget *>(window.exporter()->notice()->closeBtn)}) {
            const QRect inside(part->mapTo(window.exporter()->notice()->box, QPoint(0, 0)),
                               part->size());
            QVERIFY2(window.exporter()->notice()->box->rect().contains(inside),
                     qPrintable(describe(part)));
            QVERIFY2(part->height() >= part->minimumSizeHint().height(),
                     qPrintable(QStringLiteral("%1: %2 of %3 high")
                                    .arg(describe(part))
                                    .arg(part->height())
                                    .arg(part->minimumSizeHint().height())));
        }
        const QRect notice(window.exporter()->notice()->box->mapTo(&window, QPoint(0, 0)),
                           window.exporter()->notice()->box->size());
        QVERIFY2(notice.right() < before.value(QStringLiteral("openBtn")).left(),
                 qPrintable(QStringLiteral("notice ends at %1").arg(notice.right())));
        QVERIFY(notice.left() > before.value(QStringLiteral("cropResetBtn")).right());
        // The name gives way first, shortened in the middle (its start and extension stay) or
        // left out where even that does not fit; what the clip holds stays. The whole text is
        // kept for the tooltip and screen readers.
        const QString shown = window.exporter()->notice()->message_label->text();
        QVERIFY2(shown.endsWith(QStringLiteral(" GB")), qPrintable(shown));
        if (!shown.contains(QStringLiteral("…"))) {
            QString held = shown;
            held.remove(QRegularExpression(QStringLiteral("^내보내기 완료: ")));
            QVERIFY2(window.exporter()->notice()->full_text().endsWith(held), qPrintable(shown));
        }
        QVERIFY(window.exporter()->notice()->box->toolTip().startsWith(
            window.exporter()->notice()->full_text()));
        QCOMPARE(accessible_text(window.exporter()->notice()->box, QAccessible::Description),
                 window.exporter()->notice()->full_text());
        // Not taller than the row either.
        QVERIFY(notice.height() <= before.value(QStringLiteral("saveBtn")).height());

        window.exporter()->hide_notice();
        QCOMPARE(control_geometry(window), before);
    }

    // A short notice is shown whole where there is room.
    void short_notice_is_shown_whole()
    {
        VideoCutApp window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(1400, 900);
        QTRY_COMPARE(window.width(), 1400);
        window.exporter()->notice()->show_export(
            QDir::temp().filePath(QStringLiteral("a_cut.mp4")), 4500, 1234);
        QApplication::processEvents();
        QCOMPARE(window.exporter()->notice()->message_label->text(),
                 window.exporter()->notice()->full_text());
    }

    // The notice goes with a new load, with the start of a new export and with its ✕.
    void notice_goes_away()
    {
        const QString video = test_videos::basic();
        QVERIFY(!video.isEmpty());
        VideoCutApp window;
        QVERIFY(window_helpers::load_shown(window, video));

        show_longest_notice(window);
        window.exporter()->notice()->closeBtn->click();
        QVERIFY(!window.exporter()->notice()->isVisible());

        show_longest_notice(window);
        window.load_video(video);
        QVERIFY(!window.exporter()->notice()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(window.duration > 0, WAIT_MS);

        // A new export: the notice goes as soon as it starts, however it then ends.
        window_helpers::BoxCloser boxes;
        show_longest_notice(window);
        int asked = 0;
        window_helpers::prepare_export(
            window, 0, 1000, work_dir->filePath(QStringLiteral("c.mp4")));
        window.exporter()->ask_export_path = [&] {
            ++asked;
            return work_dir->filePath(QStringLiteral("c.mp4"));
        };
        bool hidden_while_busy = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, &window, [&] {
            if (!controls_of(window).saveBtn->isEnabled()
                && !window.exporter()->notice()->isVisible())
                hidden_while_busy = true;
        });
        watch.start(5);
        window.save_cut();
        QTRY_VERIFY_WITH_TIMEOUT(hidden_while_busy, WAIT_MS);
        QCOMPARE(asked, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!window.exporter()->export_running(), 120000);
    }

    // "폴더 열기" where nothing opens folders: a message with the folder's path to copy.
    void folder_that_cannot_be_opened_is_explained()
    {
        VideoCutApp window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QList<QUrl> asked;
        window.exporter()->notice()->open_url = [&](const QUrl &url, std::function<void()> failed) {
            asked << url;
            failed();
        };
        const QString target = work_dir->filePath(QStringLiteral("clip_cut.mp4"));
        window.exporter()->notice()->show_export(target, 1000, 2000);
        window.exporter()->notice()->openFolderBtn->click();
        QCOMPARE(asked, QList<QUrl>{QUrl::fromLocalFile(work_dir->path())});
        QMessageBox *box = window.exporter()->notice()->folderFailureBox;
        QVERIFY(box);
        QVERIFY(box->text().contains(QDir::toNativeSeparators(work_dir->path())));
        QVERIFY(has_hangul(box->text()) && has_hangul(box->informativeText()));
        QVERIFY(box->textInteractionFlags() & Qt::TextSelectableByMouse);
        box->close();

        // Where the desktop opens it, nothing more is said.
        QTRY_VERIFY(!window.exporter()->notice()->folderFailureBox);
        window.exporter()->notice()->open_url = [&](const QUrl &url, std::function<void()>) {
            asked << url;
        };
        window.exporter()->notice()->openFolderBtn->click();
        QCOMPARE(asked.size(), 2);
        QTRY_VERIFY(!window.exporter()->notice()->folderFailureBox);
    }

    // The open dialog starts in the folder of the last video, kept in the settings file; a
    // folder that has gone leaves the dialog at its default.
    void open_dialog_starts_where_the_last_video_was()
    {
        const QString video = test_videos::basic();
        QVERIFY(!video.isEmpty());
        const QString folder = QFileInfo(video).absolutePath();
        {
            VideoCutApp window;
            QCOMPARE(window.last_open_folder(), QString());
            QVERIFY(window_helpers::load_shown(window, video));
            QCOMPARE(window.last_open_folder(), folder);
            window.close();
        }
        QFile file(QString::fromLatin1(CONFIG_FILE));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("\"last_open_folder\": "));
        file.close();

        VideoCutApp window;
        window.show();
        QString shown;
        window_helpers::when_modal<QFileDialog>([&](QFileDialog *dialog) {
            shown = dialog->directory().absolutePath();
            dialog->reject();
        });
        window.open_file();
        QCOMPARE(shown, folder);
    }
};

TALONTRIM_TEST_MAIN(AccessTest)
#include "tst_access.moc"
