// Settings button and dialog.
#include "window/video_cut_app.h"

#include "core/log.h"
#include "widgets/shortcut_settings_dialog.h"

#include <QMessageBox>
#include <QPushButton>

QPushButton *VideoCutApp::build_settings_button()
{
    settingsBtn = new QPushButton(this);
    settingsBtn->setIcon(create_white_icon(QStringLiteral("settings")));
    settingsBtn->setIconSize(QSize(24, 24));
    settingsBtn->setObjectName(QStringLiteral("settingsBtn"));
    settingsBtn->setFixedSize(40, 40);
    settingsBtn->setFocusPolicy(Qt::NoFocus);
    settingsBtn->setToolTip(QStringLiteral("단축키 설정"));
    connect(settingsBtn, &QPushButton::clicked, this, &VideoCutApp::open_settings);
    return settingsBtn;
}

void VideoCutApp::open_settings()
{
    bool saved = true;
    QString failure;
    {
        // Built anew for every opening, so it always starts on the About tab.
        ShortcutSettingsDialog dialog(shortcuts, this);
        dialog.set_fast_export(fast_export_enabled(config));
        if (dialog.exec() != QDialog::Accepted)
            return;
        shortcuts = dialog.get_shortcuts();
        // Written only when changed: a file without the member keeps the default it implies.
        if (dialog.fast_export() != fast_export_enabled(config))
            store_fast_export(config, dialog.fast_export());
    }
    store_shortcuts(config, shortcuts);
    try {
        save_config(config);
    } catch (const SettingsWriteError &e) {
        saved = false;
        failure = e.system_reason.isEmpty()
                      ? QString::fromUtf8(e.what())
                      : e.file_path + QStringLiteral(" (") + e.system_reason + QStringLiteral(")");
        applog::error(QStringLiteral("Could not save the settings: ")
                      + QString::fromUtf8(e.what()));
    }
    // The new bindings hold for this run even when the file could not take them.
    apply_shortcuts();
    if (!saved)
        report_settings_save_failure(failure);
}

void VideoCutApp::report_settings_save_failure(const QString &reason)
{
    QMessageBox box(QMessageBox::Warning,
                    QStringLiteral("설정 저장 실패"),
                    QStringLiteral("설정 파일을 저장하지 못했습니다.\n"
                                   "바뀐 단축키는 프로그램을 닫을 때까지만 적용됩니다.\n\n"
                                   "원인: ")
                        + reason,
                    QMessageBox::Ok,
                    this);
    box.exec();
}
