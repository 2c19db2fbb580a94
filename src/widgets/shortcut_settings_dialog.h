#pragma once
// The settings dialog: an About tab with the distribution site, and editors for the shortcuts.
#include <QDialog>
#include <QMap>
#include <QSet>
#include <QString>

#include "core/settings_file.h"

class QCheckBox;
class QKeySequenceEdit;
class QLabel;
class QPushButton;
class QToolButton;
class QTabWidget;
class QUrl;
class QWidget;

class ShortcutSettingsDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShortcutSettingsDialog)

public:
    explicit ShortcutSettingsDialog(const ShortcutMap &shortcut_map, QWidget *parent = nullptr);
    ~ShortcutSettingsDialog() override;

    // Every action key with its editor's sequence in portable text (empty when it holds none).
    ShortcutMap get_shortcuts() const;

    // The distribution site address and its short form, as fixed by the build.
    static QUrl site_url();
    static QString site_short();

    // The handed-in map; it only seeds the editors.
    ShortcutMap shortcuts;
    // One editor per action key.
    QMap<QString, QKeySequenceEdit *> edits;
    QTabWidget *tabs = nullptr;
    QWidget *tab_about = nullptr;
    QWidget *tab_shortcuts = nullptr;
    // The export tab: whether an uncropped clip may be written fast.
    QWidget *tab_export = nullptr;
    QCheckBox *fastExportBox = nullptr;
    QLabel *fast_export_hint = nullptr;
    void set_fast_export(bool enabled);
    bool fast_export() const;
    QPushButton *siteBtn = nullptr;
    QPushButton *saveBtn = nullptr;
    QPushButton *cancelBtn = nullptr;
    // Beside each editor: clears its binding.
    QMap<QString, QToolButton *> clear_buttons;
    // Puts the default bindings back into the editors.
    QPushButton *defaultsBtn = nullptr;
    // The hint above the editors; it names the editor that is taking keys.
    QLabel *hint_label = nullptr;
    // Says which bindings clash; hidden while none do.
    QLabel *clash_label = nullptr;

    // The action keys whose editors clash right now.
    QSet<QString> clashing() const;
    // Marks clashing editors, explains the clash and allows saving only without one.
    void update_clash_state();

    void accept() override;

private:
    void show_recording(QWidget *now);
    QMetaObject::Connection focus_watch; // application-wide: ended before the editors go
    void restore_defaults();
    void init_ui();
    void init_shortcuts_tab();
    void init_about_tab();
    void init_export_tab();
    void apply_styles();
    void open_site();
};
