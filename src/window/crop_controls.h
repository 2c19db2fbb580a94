#pragma once
// The crop's controls beside the picture: the ratio menu, the reset to the whole picture and the
// arrow-key nudges over the picture. The chosen ratio is remembered in the settings.
#include "core/settings_file.h"

#include <QObject>
#include <QString>
#include <functional>

class CropOverlay;
class QComboBox;
class QHBoxLayout;
class QKeyEvent;
class QPushButton;
class QWidget;

class CropControls final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CropControls)

public:
    // Builds the controls for overlay in window and lays them into row. The preset is read from
    // and kept in config; a key bound in shortcuts stays that action's; loaded tells whether a
    // video is in the window.
    CropControls(QWidget *window,
                 QHBoxLayout *row,
                 CropOverlay *overlay,
                 SettingsData &config,
                 const ShortcutMap &shortcuts,
                 std::function<bool()> loaded);

    // Holds the crop to a preset and remembers it in the settings ("crop_preset"); an unknown
    // key is free-hand.
    void apply_preset(const QString &key);
    // The crop back over the whole picture (the largest box of the preset's ratio).
    void reset();
    // An arrow key while the pointer is over the picture: moves or resizes the crop, unless the
    // key is bound to one of the shortcuts. True when the key was used.
    bool handle_key(const QKeyEvent *event);

    QComboBox *preset_box() const { return presetBox; }
    QPushButton *reset_button() const { return resetBtn; }

private:
    QWidget *window;
    CropOverlay *overlay;
    SettingsData &config;
    const ShortcutMap &shortcuts;
    std::function<bool()> is_loaded;
    QComboBox *presetBox = nullptr;
    QPushButton *resetBtn = nullptr;
};
