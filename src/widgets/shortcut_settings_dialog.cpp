/*
 * Builds a tabbed settings window around one key editor per row of ACTION_TABLE, and refuses to be
 * accepted while two bindings collide. The `edits` map, keyed by action key, is the shared state:
 * the constructor fills it from the handed-in map, and the clash checks, focus marks, defaults and
 * get_shortcuts() reach the editors through it. A changed editor runs update_clash_state(), which
 * sets the red marks, the explanation, the save button and the tab title together. Focus changes
 * run show_recording(). The edited values are read out through get_shortcuts() and fast_export().
 */
#include "widgets/shortcut_settings_dialog.h"

#include "build_config.h"
#include "core/action_table.h"
#include "core/key_sequence_text.h"
#include "core/korean_particle.h"
#include "core/shortcut_clash.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The recording and clash selectors have equal specificity, so the later one wins: an editor with
// both flags gets the red border. restyle_editor() keeps the same priority. Selectors with # match
// object names set in the init functions, so the two must change together.
const char DIALOG_STYLE_SHEET[] = R"(
QDialog { background-color: #1a1a1a; }
QTabWidget::pane { border: 1px solid #333; background: #202020; border-radius: 8px; top: -1px; }
QTabBar::tab { background: #2a2a2a; color: #888; padding: 8px 15px; border-top-left-radius: 6px; border-top-right-radius: 6px; margin-right: 4px; font-weight: bold; }
QTabBar::tab:selected { background: #007bff; color: #fff; }
QLabel { color: #ffffff; font-size: 14px; }
QKeySequenceEdit { background-color: #ffffff !important; color: #000000 !important; border: 2px solid #555; padding: 4px; border-radius: 4px; font-size: 14px; font-weight: bold; }
QKeySequenceEdit[recording="true"] { border: 2px solid #00d2ff; }
QKeySequenceEdit[clash="true"] { border: 2px solid #ff4757; }
QToolButton#clearShortcutBtn { background: #333; color: #ddd; border: 1px solid #444; border-radius: 4px; padding: 2px 6px; font-size: 13px; }
QToolButton#clearShortcutBtn:hover { background: #444; color: #fff; }
QPushButton#defaultsBtn { background-color: #2a2a2a; color: #ddd; border: 1px solid #444; border-radius: 6px; padding: 6px 14px; font-size: 13px; font-weight: bold; }
QPushButton#defaultsBtn:hover { background-color: #3a3a3a; color: #fff; }
QPushButton:disabled { background-color: #2a2a2a; color: #666; }
QCheckBox#fastExportBox { color: #ffffff; font-size: 14px; font-weight: bold; }
QLabel#fastExportHint { color: #aaaaaa; font-size: 13px; }
QLabel#clashLabel { color: #ff6b78; font-size: 13px; font-weight: bold; }
QScrollArea#shortcutRows, QWidget#shortcutRowsPage { background: transparent; }
QScrollArea#shortcutRows QScrollBar:vertical { background: #202020; width: 10px; margin: 0; border: none; }
QScrollArea#shortcutRows QScrollBar::handle:vertical { background: #555; border-radius: 5px; min-height: 30px; }
QScrollArea#shortcutRows QScrollBar::add-line:vertical, QScrollArea#shortcutRows QScrollBar::sub-line:vertical { height: 0; border: none; }
QScrollArea#shortcutRows QScrollBar::add-page:vertical, QScrollArea#shortcutRows QScrollBar::sub-page:vertical { background: none; }
)";

const char HINT_TEXT[] = "입력창 클릭 후 키를 누르세요";

// The editor's inner line edit fills it and carries the look: white, tinted with a coloured
// frame while it takes keys (cyan) or clashes (red).
void restyle_editor(QWidget *editor)
{
    // Null when the widget has no line edit below it; then there is nothing to tint.
    auto *line_edit = editor->findChild<QLineEdit *>();
    if (!line_edit)
        return;
    // Starts from the plain look, so clearing both flags takes the tint off again. Clash is tested
    // before recording: an editor that takes keys while it clashes stays red.
    QString sheet = QStringLiteral("background: white; color: black; border: none;");
    if (editor->property("clash").toBool())
        sheet = QStringLiteral("background: #ffe4e7; color: black; border: 2px solid #ff4757;");
    else if (editor->property("recording").toBool())
        sheet = QStringLiteral("background: #e8fbff; color: black; border: 2px solid #00d2ff;");
    line_edit->setStyleSheet(sheet);
}

// Re-reads a dynamic property into the look.
void set_flag(QWidget *widget, const char *name, bool on)
{
    // An unset property reads as false, so switching off a flag that was never on stops here. This
    // also spares the restyling when update_clash_state() passes over editors whose state has not
    // changed.
    if (widget->property(name).toBool() == on)
        return;
    // The property must change first. A style sheet is not matched again when a dynamic property
    // changes, so unpolish and polish force its selectors to be evaluated with the new value.
    widget->setProperty(name, on);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    restyle_editor(widget);
    widget->update();
}

const char SUPPORT_TEXT[]
    = "<div style='font-size: 14px; color: #fff; font-weight: bold;'>💖 개발자 응원하기</div>"
      "<div style='height: 10px;'></div>"
      "<div style='font-size: 13px; color: #aaa;'>이 프로그램이 유용하셨나요?<br>"
      "상단의 <b style='color: #ff4757;'>배너를 통해 쿠팡 쇼핑</b>을 이용해 주시면<br>"
      "개발자에게 큰 힘이 됩니다!</div>";

// The dialog label of an action key.
const char *action_label(const QString &key)
{
    // Linear search by key; the returned pointer is the table's own text. An unknown key gives an
    // empty string rather than null.
    for (const ShortcutAction &action : ACTION_TABLE) {
        if (key == QLatin1String(action.key))
            return action.label;
    }
    return "";
}

} // namespace

ShortcutSettingsDialog::ShortcutSettingsDialog(const ShortcutMap &shortcut_map, QWidget *parent)
    : QDialog(parent)
    , shortcuts(shortcut_map)
{
    setWindowTitle(QStringLiteral("설정"));
    setFixedWidth(400);
    // The order matters: update_clash_state() uses the editors, labels, tabs and save button that
    // init_ui() creates. It is called by hand because the editors get their first sequences before
    // their change signal is connected.
    init_ui();
    apply_styles();
    update_clash_state();
    // A clash from the settings file is shown at once, where it can be mended.
    if (!clashing().isEmpty())
        tabs->setCurrentWidget(tab_shortcuts);
    // Connected last, so show_recording() finds the editors and the hint label in place. The
    // handle is kept so that the destructor can end exactly this connection.
    focus_watch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        show_recording(now);
    });
}

ShortcutSettingsDialog::~ShortcutSettingsDialog()
{
    // Hiding and deleting the editors ends their recording and focus; nothing is left to update.
    disconnect(focus_watch);
    // This runs while `edits` still exists. The child widgets are deleted later, by the base class
    // destructor, when the members are already gone; a signal handled then would read a destroyed
    // map. std::as_const keeps the loop from detaching the map.
    for (QKeySequenceEdit *edit : std::as_const(edits))
        edit->disconnect(this);
}

QUrl ShortcutSettingsDialog::site_url()
{
    return QUrl(QString::fromUtf8(build_config::SITE_URL));
}

QString ShortcutSettingsDialog::site_short()
{
    return QString::fromUtf8(build_config::SITE_SHORT);
}

void ShortcutSettingsDialog::init_ui()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);

    tabs = new QTabWidget(this);
    tab_about = new QWidget(tabs);
    tab_shortcuts = new QWidget(tabs);
    // Each page exists before its init function runs, since that function parents its layout and
    // widgets to it. update_clash_state() finds the shortcuts tab by its widget, not by a fixed
    // index, so reordering the tabs does not affect it.
    init_about_tab();
    tabs->addTab(tab_about, QStringLiteral("프로그램 정보"));
    init_shortcuts_tab();
    tabs->addTab(tab_shortcuts, QStringLiteral("단축키 설정"));
    tab_export = new QWidget(tabs);
    init_export_tab();
    tabs->addTab(tab_export, QStringLiteral("내보내기"));
    layout->addWidget(tabs);

    auto *button_row = new QHBoxLayout;
    button_row->setAlignment(Qt::AlignCenter);
    saveBtn = new QPushButton(QStringLiteral("저장"), this);
    // A sheet set on the button itself outranks the dialog's, so the disabled colours must be
    // given here too; the dialog's general rule for disabled buttons would not take effect.
    saveBtn->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #007bff; color: white; border: none; "
                       "padding: 10px 30px; font-weight: bold; border-radius: 6px; } "
                       // While a clash keeps it from saving.
                       "QPushButton:disabled { background-color: #243447; color: #6f8296; }"));
    // The slot is named through the base class, but accept() is virtual, so the click reaches the
    // override below with its clash check.
    connect(saveBtn, &QPushButton::clicked, this, &QDialog::accept);
    cancelBtn = new QPushButton(QStringLiteral("취소"), this);
    cancelBtn->setStyleSheet(QStringLiteral(
        "background-color: #333; color: white; border: 1px solid #444; padding: 10px 30px; "
        "font-weight: bold; border-radius: 6px;"));
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    button_row->addWidget(saveBtn);
    button_row->addSpacing(20);
    button_row->addWidget(cancelBtn);
    layout->addLayout(button_row);
}

void ShortcutSettingsDialog::init_export_tab()
{
    auto *layout = new QVBoxLayout(tab_export);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(8);
    layout->setAlignment(Qt::AlignTop);
    fastExportBox = new QCheckBox(QStringLiteral("빠른 내보내기"), tab_export);
    fastExportBox->setObjectName(QStringLiteral("fastExportBox"));
    // Checked until set_fast_export() or the user changes it, so fast_export() gives true for a
    // dialog nobody has touched.
    fastExportBox->setChecked(true);
    layout->addWidget(fastExportBox);
    fast_export_hint = new QLabel(QStringLiteral("자르지 않은 H.264 영상은 양 끝만 다시 인코딩하고 "
                                                 "가운데는 원본 그대로 복사합니다."),
                                  tab_export);
    fast_export_hint->setObjectName(QStringLiteral("fastExportHint"));
    fast_export_hint->setWordWrap(true);
    // Repeats the visible hint for screen readers, which would otherwise not connect the separate
    // label with the box.
    fastExportBox->setAccessibleDescription(fast_export_hint->text());
    layout->addWidget(fast_export_hint);
    layout->addStretch(1);
}

void ShortcutSettingsDialog::set_fast_export(bool enabled)
{
    fastExportBox->setChecked(enabled);
}

bool ShortcutSettingsDialog::fast_export() const
{
    return fastExportBox->isChecked();
}

void ShortcutSettingsDialog::init_about_tab()
{
    auto *layout = new QVBoxLayout(tab_about);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(15);
    layout->setAlignment(Qt::AlignTop);

    auto *title = new QLabel(QStringLiteral("TALONTRIM v0.9"), tab_about);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(
        QStringLiteral("font-size: 26px; font-weight: 900; color: #00d2ff; margin-bottom: 5px;"));
    layout->addWidget(title);

    auto *description
        = new QLabel(QStringLiteral("제가 직접 쓰려고 만든 작은 컷 편집 프로그램입니다.\n"
                                    "복잡한 기능 없이 빠르고 직관적인 편집을 지향합니다."),
                     tab_about);
    description->setAlignment(Qt::AlignCenter);
    description->setWordWrap(true);
    description->setStyleSheet(
        QStringLiteral("font-size: 14px; color: #cccccc; line-height: 1.5; font-weight: 500;"));
    layout->addWidget(description);

    auto *support_box = new QFrame(tab_about);
    support_box->setStyleSheet(QStringLiteral(
        "QFrame { background-color: #252525; border: 1px solid #3a3a3a; border-radius: 10px; }"));
    auto *support_layout = new QVBoxLayout(support_box);
    support_layout->setContentsMargins(15, 15, 15, 15);
    auto *support_label = new QLabel(QString::fromUtf8(SUPPORT_TEXT), support_box);
    // Set explicitly, so the markup is rendered without relying on Qt's guess at the text format.
    support_label->setTextFormat(Qt::RichText);
    support_label->setAlignment(Qt::AlignCenter);
    support_layout->addWidget(support_label);
    layout->addWidget(support_box);

    layout->addSpacing(10);

    siteBtn = new QPushButton(
        QStringLiteral("🌐 공식 배포 사이트 (") + site_short() + QStringLiteral(")"), tab_about);
    siteBtn->setCursor(Qt::PointingHandCursor);
    siteBtn->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #007bff; color: white; border: none; padding: 12px; "
        "border-radius: 8px; font-weight: bold; font-size: 14px; } "
        "QPushButton:hover { background-color: #0056b3; }"));
    connect(siteBtn, &QPushButton::clicked, this, &ShortcutSettingsDialog::open_site);
    layout->addWidget(siteBtn);

    layout->addStretch();
}

void ShortcutSettingsDialog::init_shortcuts_tab()
{
    auto *layout = new QVBoxLayout(tab_shortcuts);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(10);

    hint_label = new QLabel(QString::fromUtf8(HINT_TEXT), tab_shortcuts);
    hint_label->setStyleSheet(
        QStringLiteral("color: #00d2ff; font-style: italic; font-weight: bold;"));
    layout->addWidget(hint_label);

    // Many actions: the rows scroll, the hint, the clash and the buttons stay in view.
    auto *scroll = new QScrollArea(tab_shortcuts);
    scroll->setObjectName(QStringLiteral("shortcutRows"));
    // Lets the scroll area resize the rows page to its viewport. With the horizontal bar switched
    // off, a row wider than the viewport could not be scrolled into view.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumHeight(320);
    scroll->setAccessibleName(QStringLiteral("단축키 목록"));
    auto *rows = new QWidget(scroll);
    rows->setObjectName(QStringLiteral("shortcutRowsPage"));
    auto *form = new QFormLayout(rows);
    form->setLabelAlignment(Qt::AlignLeft);
    form->setFormAlignment(Qt::AlignLeft);
    form->setVerticalSpacing(15);
    form->setHorizontalSpacing(15);
    // The table order gives the order of the rows on screen, while `edits` and `clear_buttons` are
    // sorted by key. The other loops over the table dereference edits.value(key) without a check,
    // so each table row must get its editor here.
    for (const ShortcutAction &action : ACTION_TABLE) {
        const QString key = QString::fromLatin1(action.key);
        // A missing action, and text that names no keys, start as an empty editor.
        auto *edit = new QKeySequenceEdit(key_sequence_from_text(shortcuts.value(key)), rows);
        edit->setFixedWidth(140);
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, QColor(0xff, 0xff, 0xff));
        palette.setColor(QPalette::Text, QColor(0x00, 0x00, 0x00));
        edit->setPalette(palette);
        if (auto *line_edit = edit->findChild<QLineEdit *>()) {
            line_edit->setAlignment(Qt::AlignRight);
            // The plain look is set by hand because set_flag() returns early for an editor whose
            // flags have never been on, and so would not style it.
            line_edit->setStyleSheet(
                QStringLiteral("background: white; color: black; border: none;"));
        }
        edits.insert(key, edit);
        // Connected after the editor has its first sequence, so building the rows triggers no
        // update. An update at this point would dereference saveBtn and clash_label, which are
        // still null, and the editors of later rows, which do not exist yet.
        connect(edit,
                &QKeySequenceEdit::keySequenceChanged,
                this,
                &ShortcutSettingsDialog::update_clash_state);
        const QString label = QString::fromUtf8(action.label);
        edit->setAccessibleName(label + QStringLiteral(" 단축키"));
        edit->setAccessibleDescription(QStringLiteral("누른 키가 새 단축키가 됩니다"));
        if (auto *line_edit = edit->findChild<QLineEdit *>())
            line_edit->setAccessibleName(label + QStringLiteral(" 단축키"));
        auto *clear = new QToolButton(rows);
        // The name is shared by the clear buttons of all rows as the hook for the style sheet;
        // `clear_buttons` is the way to reach the button of one action.
        clear->setObjectName(QStringLiteral("clearShortcutBtn"));
        clear->setText(QStringLiteral("✕"));
        clear->setToolTip(QStringLiteral("이 단축키 지우기"));
        clear->setAccessibleName(QStringLiteral("'%1' 단축키 지우기").arg(label));
        // A click leaves the keyboard focus where it is, so an editor that is recording keeps its
        // mark and its hint.
        clear->setFocusPolicy(Qt::NoFocus);
        // Clearing goes through the editor, so its change signal brings the clash state up to date
        // as well.
        connect(clear, &QToolButton::clicked, edit, &QKeySequenceEdit::clear);
        clear_buttons.insert(key, clear);
        auto *field = new QHBoxLayout;
        field->setSpacing(6);
        field->addWidget(edit);
        field->addWidget(clear);
        auto *row_label = new QLabel(label + QStringLiteral(":"), rows);
        row_label->setBuddy(edit);
        form->addRow(row_label, field);
    }
    // Done after the page has its layout, as QScrollArea requires for the page to be visible. The
    // scroll area takes ownership of the page.
    scroll->setWidget(rows);
    layout->addWidget(scroll, 1);

    clash_label = new QLabel(tab_shortcuts);
    clash_label->setObjectName(QStringLiteral("clashLabel"));
    clash_label->setWordWrap(true);
    // Stays hidden until update_clash_state() has a clash to explain.
    clash_label->hide();
    layout->addWidget(clash_label);

    defaultsBtn = new QPushButton(QStringLiteral("기본값으로 되돌리기"), tab_shortcuts);
    defaultsBtn->setObjectName(QStringLiteral("defaultsBtn"));
    defaultsBtn->setFocusPolicy(Qt::NoFocus);
    defaultsBtn->setToolTip(QStringLiteral("모든 단축키를 처음 값으로 되돌립니다 (저장해야 적용)"));
    connect(defaultsBtn, &QPushButton::clicked, this, &ShortcutSettingsDialog::restore_defaults);
    layout->addWidget(defaultsBtn, 0, Qt::AlignLeft);
    layout->addStretch();
}

void ShortcutSettingsDialog::apply_styles()
{
    setStyleSheet(QString::fromUtf8(DIALOG_STYLE_SHEET));
}

ShortcutMap ShortcutSettingsDialog::get_shortcuts() const
{
    ShortcutMap result;
    // Walks the table rather than the handed-in map: an unbound action still gets its entry, and
    // entries of `shortcuts` whose key is not in the table are left out.
    for (const ShortcutAction &action : ACTION_TABLE) {
        const QString key = QString::fromLatin1(action.key);
        result.insert(key, key_sequence_to_text(edits.value(key)->keySequence()));
    }
    return result;
}

void ShortcutSettingsDialog::open_site()
{
    QDesktopServices::openUrl(site_url());
}

QSet<QString> ShortcutSettingsDialog::clashing() const
{
    // Reads the editors afresh instead of their clash marks, so the answer that accept() gets does
    // not depend on update_clash_state() having run.
    QList<ActionBinding> bindings;
    for (const ShortcutAction &action : ACTION_TABLE) {
        const QString key = QString::fromLatin1(action.key);
        bindings.append({key, edits.value(key)->keySequence()});
    }
    return clashing_actions(shortcut_clashes(bindings));
}

void ShortcutSettingsDialog::update_clash_state()
{
    // Gathers the same list as clashing() but keeps the pairs: the messages need to know which
    // action clashes with which, while the marks need just the set of keys.
    QList<ActionBinding> bindings;
    for (const ShortcutAction &action : ACTION_TABLE) {
        const QString key = QString::fromLatin1(action.key);
        bindings.append({key, edits.value(key)->keySequence()});
    }
    const QList<ShortcutClash> clashes = shortcut_clashes(bindings);
    const QSet<QString> marked = clashing_actions(clashes);
    // Runs over the whole map, not just the marked keys, so an editor whose clash has been
    // resolved loses its red frame.
    for (auto it = edits.cbegin(); it != edits.cend(); ++it)
        set_flag(it.value(), "clash", marked.contains(it.key()));

    QStringList lines;
    for (const ShortcutClash &clash : clashes) {
        const QKeySequence first = edits.value(clash.first)->keySequence();
        const QKeySequence second = edits.value(clash.second)->keySequence();
        const QString first_label = QString::fromUtf8(action_label(clash.first));
        const QString second_label = QString::fromUtf8(action_label(clash.second));
        if (first == second) {
            // The particles depend on the label before them, so they are looked up for each label.
            // The multi-argument arg() fills the places in one pass, so a percent sign in a label
            // is not taken for a place.
            lines.append(QStringLiteral("'%1'%2 '%3'%4 같은 키(%5)를 씁니다.")
                             .arg(first_label,
                                  particle_for(first_label, Particle::GwaWa),
                                  second_label,
                                  particle_for(second_label, Particle::IGa),
                                  first.toString(QKeySequence::NativeText)));
        } else {
            // count() is the number of key presses in a sequence, and the shorter sequence is the
            // one that begins the other. With first = "Ctrl+K, Ctrl+S" (2) and second = "Ctrl+K"
            // (1), first_shorter is false, so the message names the second action with Ctrl+K,
            // then the first action with its full sequence. The text reads the same whichever way
            // round the pair arrives.
            const bool first_shorter = first.count() < second.count();
            lines.append(
                QStringLiteral("'%1'의 키(%2)가 '%3'의 키(%4)의 앞부분과 같습니다.")
                    .arg(first_shorter ? first_label : second_label,
                         (first_shorter ? first : second).toString(QKeySequence::NativeText),
                         first_shorter ? second_label : first_label,
                         (first_shorter ? second : first).toString(QKeySequence::NativeText)));
        }
    }
    if (lines.isEmpty()) {
        clash_label->hide();
        clash_label->clear();
        saveBtn->setToolTip(QString());
    } else {
        // The advice is added once, after the clash lines. Because it is appended inside this
        // branch, `lines` is still empty exactly when there is no clash, which the save button and
        // the tab title below rely on.
        lines.append(QStringLiteral("이대로는 두 동작 모두 키로 실행되지 않습니다. "
                                    "한쪽을 바꾸거나 ✕로 지운 뒤 저장하세요."));
        clash_label->setText(lines.join(QLatin1Char('\n')));
        clash_label->show();
        saveBtn->setToolTip(QStringLiteral("겹치는 단축키를 먼저 고치세요"));
    }
    saveBtn->setEnabled(lines.isEmpty());
    // The tab says so too, for a dialog that shows the other tab.
    tabs->setTabText(tabs->indexOf(tab_shortcuts),
                     lines.isEmpty() ? QStringLiteral("단축키 설정")
                                     : QStringLiteral("단축키 설정 ⚠"));
}

// The save button is disabled during a clash, but accept() can also be called directly. It then
// returns without a result and the dialog stays open.
void ShortcutSettingsDialog::accept()
{
    // Two actions on the same keys would both stop working: such a map is never saved.
    if (!clashing().isEmpty())
        return;
    QDialog::accept();
}

void ShortcutSettingsDialog::show_recording(QWidget *now)
{
    // Stays empty when the focus is outside the editors, or when `now` is null because no widget
    // of the application has it; the hint then returns to its general text.
    QString recording_label;
    for (const ShortcutAction &action : ACTION_TABLE) {
        QKeySequenceEdit *edit = edits.value(QString::fromLatin1(action.key));
        // The focus may sit on the editor itself or on a child such as its inner line edit, so
        // both count as recording.
        const bool on = now && (now == edit || edit->isAncestorOf(now));
        // Called for the unfocused editors too, which takes the mark off the editor that was just
        // left.
        set_flag(edit, "recording", on);
        if (on)
            recording_label = QString::fromUtf8(action.label);
    }
    hint_label->setText(
        recording_label.isEmpty()
            ? QString::fromUtf8(HINT_TEXT)
            : QStringLiteral("'%1' 입력 중: 새 키를 누르세요").arg(recording_label));
}

void ShortcutSettingsDialog::restore_defaults()
{
    // Changes the editors alone; `shortcuts` keeps the handed-in values, and cancelling the dialog
    // still discards the defaults.
    for (const ShortcutAction &action : ACTION_TABLE)
        edits.value(QString::fromLatin1(action.key))
            ->setKeySequence(key_sequence_from_text(QString::fromLatin1(action.default_keys)));
    // Each editor that changes in the loop triggers an update of its own, and a default may
    // briefly clash with a binding that is not reset yet. This last call settles the state with
    // all defaults in place.
    update_clash_state();
}
