/*
 * Builds the crop's ratio menu and reset button and keeps three things in step: the menu, the
 * overlay that holds the crop, and the preset stored in the settings. A choice from the menu or
 * from outside goes through apply_preset, which updates all three. Arrow keys arrive through an
 * application-wide event filter and reach handle_key, which either nudges the crop and swallows
 * the key or lets it travel on.
 */
#include "window/crop_controls.h"

#include "core/crop_preset.h"
#include "core/key_sequence_text.h"
#include "widgets/crop_overlay.h"
#include "widgets/crop_preset_box.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

constexpr char CROP_PRESET_MEMBER[] = "crop_preset";

const char CROP_RESET_STYLE[] = R"(
QPushButton { background-color: #1a1a1a; border: 1px solid #333; border-radius: 8px; padding: 6px 12px; font-size: 14px; color: #e0e0e0; }
QPushButton:hover { border-color: #ffff00; color: #ffffff; }
)";

// Hands the window's arrow keys to the crop editing. It watches the whole application because a
// key goes first to whichever widget of the window has the focus.
class CropKeyFilter final : public QObject
{
public:
    // The controls own the filter, so it goes when they do and its pointer to them does not
    // outlive them.
    CropKeyFilter(QWidget *window, CropControls *controls)
        : QObject(controls)
        , window(window)
        , controls(controls)
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        // Key events also go to objects that are not widgets, and to widgets of other windows such
        // as dialogs; both pass untouched.
        const auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() != window)
            return false;
        return controls->handle_key(static_cast<QKeyEvent *>(event));
    }

private:
    QWidget *window;
    CropControls *controls;
};

// The preset stored in the settings, or free-hand for a missing or unknown value.
QString stored_crop_preset(const SettingsData &config)
{
    // The type is checked first because get throws on a value that is not a string.
    const auto it = config.find(CROP_PRESET_MEMBER);
    if (it == config.end() || !it->is_string())
        return free_crop_preset();
    const QString key = QString::fromStdString(it->get<std::string>());
    return is_crop_preset_key(key) ? key : free_crop_preset();
}

} // namespace

// The settings and the shortcuts are kept by reference, so both must outlive this object.
CropControls::CropControls(QWidget *parent_window,
                           QHBoxLayout *row,
                           CropOverlay *crop_overlay,
                           SettingsData &config_data,
                           const ShortcutMap &bound_shortcuts,
                           std::function<bool()> loaded)
    : QObject(parent_window)
    , window(parent_window)
    , overlay(crop_overlay)
    , config(config_data)
    , shortcuts(bound_shortcuts)
    , is_loaded(std::move(loaded))
{
    presetBox = new CropPresetBox(window);
    presetBox->setObjectName(QStringLiteral("cropPresetBox"));
    presetBox->setFocusPolicy(Qt::NoFocus);
    presetBox->setToolTip(
        QStringLiteral("자르기 비율\n영상 위에서 화살표 키: 1픽셀 이동 (Shift: 10픽셀), "
                       "Alt+화살표 키: 크기 조절"));
    presetBox->setAccessibleName(QStringLiteral("자르기 비율"));
    for (const CropPreset &preset : crop_presets())
        presetBox->addItem(preset.label, preset.key);

    resetBtn = new QPushButton(QStringLiteral("전체 영역"), window);
    resetBtn->setObjectName(QStringLiteral("cropResetBtn"));
    resetBtn->setFocusPolicy(Qt::NoFocus);
    resetBtn->setToolTip(
        QStringLiteral("자르기 영역을 화면 전체로 되돌립니다 (영역 안을 더블클릭해도 됩니다)"));
    resetBtn->setAccessibleName(QStringLiteral("자르기 영역 전체로"));
    resetBtn->setStyleSheet(QString::fromUtf8(CROP_RESET_STYLE));
    connect(resetBtn, &QPushButton::clicked, this, &CropControls::reset);

    row->addSpacing(10);
    row->addWidget(presetBox);
    row->addWidget(resetBtn);

    const QString key = stored_crop_preset(config);
    // Set before the signal is connected, so that showing the stored preset does not run
    // apply_preset and write the settings.
    presetBox->setCurrentIndex(presetBox->findData(key));
    overlay->set_preset(key);
    connect(presetBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index is -1 when the menu has no current item.
        if (index >= 0)
            apply_preset(presetBox->itemData(index).toString());
    });

    qApp->installEventFilter(new CropKeyFilter(window, this));
}

void CropControls::apply_preset(const QString &key)
{
    const QString known = is_crop_preset_key(key) ? key : free_crop_preset();
    {
        // Without the blocker, a preset set from outside would come back through
        // currentIndexChanged and run this method a second time.
        const QSignalBlocker blocker(presetBox);
        presetBox->setCurrentIndex(presetBox->findData(known));
    }
    overlay->set_preset(known);
    config[CROP_PRESET_MEMBER] = known.toStdString();
}

void CropControls::reset()
{
    overlay->reset_crop();
}

bool CropControls::handle_key(const QKeyEvent *event)
{
    // Away from the picture the arrow keys keep their usual work.
    if (!is_loaded() || !overlay->isVisible() || !overlay->pointer_inside)
        return false;
    const auto step = crop_key_step(event->key(), event->modifiers());
    if (!step)
        return false;
    // A key the user bound to an action, alone or as the first of several, stays that action's.
    const QKeySequence pressed(
        QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key())));
    // The keypad flag was taken out of the pressed key, because it can come with arrow keys and
    // would spoil the match. The shortcuts are read anew at each press, so a changed binding
    // counts at once.
    for (const QString &text : std::as_const(shortcuts)) {
        if (pressed.matches(key_sequence_from_text(text)) != QKeySequence::NoMatch)
            return false;
    }
    overlay->apply_key_step(*step);
    return true;
}
