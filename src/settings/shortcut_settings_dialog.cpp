/*
 * Builds a modal-style settings window with an information tab and a tab holding one key editor
 * for each row of ACTION_TABLE. The constructor copies the caller's shortcuts first, because
 * building the second tab fills the editors from that copy. Edits stay inside the editors: saving
 * and cancelling only close the dialog with an accepted or rejected result. The caller then reads
 * the edited bindings through get_shortcuts(), which walks the same table and finds each editor by
 * its action key.
 */
#include "settings/shortcut_settings_dialog.h"

#include "build_config.h"
#include "settings/key_sequence_text.h"
#include "shell/action_table.h"

#include <QDesktopServices>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Applied to the dialog as a whole, so its type selectors also reach the child widgets. A style
// sheet set on a single widget, as on the buttons and headings below, wins over these rules where
// both set the same property.
const char DIALOG_STYLE_SHEET[] = R"(
QDialog { background-color: #1a1a1a; }
QTabWidget::pane { border: 1px solid #333; background: #202020; border-radius: 8px; top: -1px; }
QTabBar::tab { background: #2a2a2a; color: #888; padding: 8px 15px; border-top-left-radius: 6px; border-top-right-radius: 6px; margin-right: 4px; font-weight: bold; }
QTabBar::tab:selected { background: #007bff; color: #fff; }
QLabel { color: #ffffff; font-size: 14px; }
QKeySequenceEdit { background-color: #ffffff !important; color: #000000 !important; border: 2px solid #555; padding: 4px; border-radius: 4px; font-size: 14px; font-weight: bold; }
)";

// Rich text in UTF-8: it has to be decoded with fromUtf8 and shown by a label in rich text format,
// or the markup would appear as plain characters.
const char SUPPORT_TEXT[]
    = "<div style='font-size: 14px; color: #fff; font-weight: bold;'>💖 개발자 응원하기</div>"
      "<div style='height: 10px;'></div>"
      "<div style='font-size: 13px; color: #aaa;'>이 프로그램이 유용하셨나요?<br>"
      "상단의 <b style='color: #ff4757;'>배너를 통해 쿠팡 쇼핑</b>을 이용해 주시면<br>"
      "개발자에게 큰 힘이 됩니다!</div>";

} // namespace

// The copy in shortcuts must exist before init_ui() runs, since the editors take their starting
// text from it. The caller's map is never written to; changes come back only through
// get_shortcuts().
ShortcutSettingsDialog::ShortcutSettingsDialog(const ShortcutMap &shortcut_map, QWidget *parent)
    : QDialog(parent)
    , shortcuts(shortcut_map)
{
    setWindowTitle(QStringLiteral("설정"));
    setFixedWidth(400);
    init_ui();
    apply_styles();
}

QUrl ShortcutSettingsDialog::site_url()
{
    return QUrl(QString::fromUtf8(build_config::SITE_URL));
}

QString ShortcutSettingsDialog::site_short()
{
    return QString::fromUtf8(build_config::SITE_SHORT);
}

// Creates both tab pages before filling them, because each init function installs its layout on a
// page that must already exist. The order of the addTab calls is the order on screen, so the
// information tab comes first and is the one open at the start.
void ShortcutSettingsDialog::init_ui()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 15, 15, 15);

    tabs = new QTabWidget(this);
    tab_about = new QWidget(tabs);
    tab_shortcuts = new QWidget(tabs);
    init_about_tab();
    tabs->addTab(tab_about, QStringLiteral("프로그램 정보"));
    init_shortcuts_tab();
    tabs->addTab(tab_shortcuts, QStringLiteral("단축키 설정"));
    layout->addWidget(tabs);

    // Created without a parent; addLayout() below hands it to the main layout, which then owns it.
    // The buttons have the dialog as parent from the start.
    auto *button_row = new QHBoxLayout;
    button_row->setAlignment(Qt::AlignCenter);
    saveBtn = new QPushButton(QStringLiteral("저장"), this);
    saveBtn->setStyleSheet(
        QStringLiteral("background-color: #007bff; color: white; border: none; padding: 10px 30px; "
                       "font-weight: bold; border-radius: 6px;"));
    // Accepting stores nothing by itself. It ends the dialog with the accepted result, and the
    // editors keep their content for a later get_shortcuts().
    connect(saveBtn, &QPushButton::clicked, this, &QDialog::accept);
    cancelBtn = new QPushButton(QStringLiteral("취소"), this);
    cancelBtn->setStyleSheet(QStringLiteral(
        "background-color: #333; color: white; border: 1px solid #444; padding: 10px 30px; "
        "font-weight: bold; border-radius: 6px;"));
    // Rejecting does not restore the editors, so get_shortcuts() would still return the edited
    // keys; the caller has to look at the dialog's result before using them.
    connect(cancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    button_row->addWidget(saveBtn);
    button_row->addSpacing(20);
    button_row->addWidget(cancelBtn);
    layout->addLayout(button_row);
}

// Fills tab_about from top to bottom: title, description, framed support text and the site button.
// Every widget gets the page or the frame as its parent, so all of them are deleted with the
// dialog.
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
    // Set explicitly so that the label does not have to detect whether the text is markup.
    support_label->setTextFormat(Qt::RichText);
    support_label->setAlignment(Qt::AlignCenter);
    support_layout->addWidget(support_label);
    layout->addWidget(support_box);

    // Comes on top of the layout's regular spacing of 15, which sets the button further apart from
    // the support box than the other items are from each other.
    layout->addSpacing(10);

    // The caption shows the short form of the address, while a click opens the full one from
    // site_url(); both come from build_config and have to name the same site.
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

// Adds one labelled editor for each row of ACTION_TABLE, in table order, and records it in edits
// under the action's key. A new table row therefore appears here without further work.
// get_shortcuts() depends on this function having made an editor for every row.
void ShortcutSettingsDialog::init_shortcuts_tab()
{
    auto *layout = new QVBoxLayout(tab_shortcuts);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(10);

    auto *hint = new QLabel(QStringLiteral("입력창 클릭 후 키를 누르세요"), tab_shortcuts);
    hint->setStyleSheet(QStringLiteral("color: #00d2ff; font-style: italic; font-weight: bold;"));
    layout->addWidget(hint);

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft);
    form->setFormAlignment(Qt::AlignLeft);
    form->setVerticalSpacing(15);
    form->setHorizontalSpacing(15);
    for (const ShortcutAction &action : ACTION_TABLE) {
        const QString key = QString::fromLatin1(action.key);
        // A missing action, and text that names no keys, start as an empty editor.
        auto *edit
            = new QKeySequenceEdit(key_sequence_from_text(shortcuts.value(key)), tab_shortcuts);
        edit->setFixedWidth(140);
        // Black on white is fixed here because the system palette may be a dark one, whose light
        // text would be hard to read on the white field.
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, QColor(0xff, 0xff, 0xff));
        palette.setColor(QPalette::Text, QColor(0x00, 0x00, 0x00));
        edit->setPalette(palette);
        // QKeySequenceEdit draws its text in an inner QLineEdit, which is reached only by
        // searching the children. If none is found, the editor still works and merely lacks the
        // right alignment and the inner style.
        if (auto *line_edit = edit->findChild<QLineEdit *>()) {
            line_edit->setAlignment(Qt::AlignRight);
            line_edit->setStyleSheet(
                QStringLiteral("background: white; color: black; border: none;"));
        }
        // The map only refers to the editor; the tab page owns it. The key must be built the same
        // way here and in get_shortcuts(), or the lookup there finds nothing.
        edits.insert(key, edit);
        form->addRow(QString::fromUtf8(action.label) + QStringLiteral(":"), edit);
    }
    // The form has no parent until this call, which passes it to the page's layout. The stretch
    // after it takes up the spare height, so the rows stay together at the top.
    layout->addLayout(form);
    layout->addStretch();
}

void ShortcutSettingsDialog::apply_styles()
{
    setStyleSheet(QString::fromUtf8(DIALOG_STYLE_SHEET));
}

// Reads the current content of every editor into a new map with one entry for each table row. The
// editors are not compared with each other, so two actions given the same keys are both returned
// that way. The shortcuts the dialog was opened with play no part here.
ShortcutMap ShortcutSettingsDialog::get_shortcuts() const
{
    ShortcutMap result;
    for (const ShortcutAction &action : ACTION_TABLE) {
        const QString key = QString::fromLatin1(action.key);
        // value() gives a null pointer for an absent key and the result is used at once, so every
        // table row must have its editor in edits. The constructor sees to that through
        // init_shortcuts_tab().
        result.insert(key, key_sequence_to_text(edits.value(key)->keySequence()));
    }
    return result;
}

void ShortcutSettingsDialog::open_site()
{
    QDesktopServices::openUrl(site_url());
}
