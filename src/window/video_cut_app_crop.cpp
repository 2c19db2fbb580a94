// Crop controls: the ratio presets, the reset to the whole picture and the arrow-key nudges.
#include "window/video_cut_app.h"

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
    // The window is also the QObject parent, so the filter is destroyed with it and the stored
    // pointer does not outlive its target.
    explicit CropKeyFilter(VideoCutApp *window)
        : QObject(window)
        , window(window)
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *widget = qobject_cast<QWidget *>(watched);
        // A dialog is its own window even when this one is its parent, so arrow keys typed there
        // pass through untouched.
        if (!widget || widget->window() != window)
            return false;
        // A result of true consumes the key, so the focused widget never receives it; false lets
        // it travel on as usual.
        return window->handle_crop_key(static_cast<QKeyEvent *>(event));
    }

private:
    VideoCutApp *window;
};

// The preset stored in the settings, or free-hand for a missing or unknown value.
QString stored_crop_preset(const SettingsData &config)
{
    // The key must be a string and also one that is_crop_preset_key accepts, so a hand-edited
    // settings file cannot select a preset that is not offered.
    const auto it = config.find(CROP_PRESET_MEMBER);
    if (it == config.end() || !it->is_string())
        return free_crop_preset();
    const QString key = QString::fromStdString(it->get<std::string>());
    return is_crop_preset_key(key) ? key : free_crop_preset();
}

} // namespace

// Needs cropOverlay to exist already, because the stored preset is applied to it here.
void VideoCutApp::build_crop_controls(QHBoxLayout *row)
{
    cropPresetBox = new CropPresetBox(this);
    cropPresetBox->setObjectName(QStringLiteral("cropPresetBox"));
    cropPresetBox->setFocusPolicy(Qt::NoFocus);
    cropPresetBox->setToolTip(
        QStringLiteral("자르기 비율\n영상 위에서 화살표 키: 1픽셀 이동 (Shift: 10픽셀), "
                       "Alt+화살표 키: 크기 조절"));
    // The label is what the user sees; the key travels as item data, and findData and itemData
    // translate between index and key.
    for (const CropPreset &preset : crop_presets())
        cropPresetBox->addItem(preset.label, preset.key);

    cropResetBtn = new QPushButton(QStringLiteral("전체 영역"), this);
    cropResetBtn->setObjectName(QStringLiteral("cropResetBtn"));
    cropResetBtn->setFocusPolicy(Qt::NoFocus);
    cropResetBtn->setToolTip(
        QStringLiteral("자르기 영역을 화면 전체로 되돌립니다 (영역 안을 더블클릭해도 됩니다)"));
    cropResetBtn->setStyleSheet(QString::fromUtf8(CROP_RESET_STYLE));
    connect(cropResetBtn, &QPushButton::clicked, this, &VideoCutApp::reset_crop);

    row->addSpacing(10);
    row->addWidget(cropPresetBox);
    row->addWidget(cropResetBtn);

    // The stored choice is restored before the signal is connected, so apply_crop_preset does not
    // run and config is not rewritten; that is why the overlay gets the preset directly.
    const QString key = stored_crop_preset(config);
    cropPresetBox->setCurrentIndex(cropPresetBox->findData(key));
    cropOverlay->set_preset(key);
    connect(cropPresetBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index is -1 when the box has no current item, and there is no key to apply then.
        if (index >= 0)
            apply_crop_preset(cropPresetBox->itemData(index).toString());
    });

    // Installed on the application, so it sees events for other windows too and has to sort them
    // out itself.
    qApp->installEventFilter(new CropKeyFilter(this));
}

// Brings the box, the overlay and the settings to the same preset, whether the call comes from the
// box or from code.
void VideoCutApp::apply_crop_preset(const QString &key)
{
    const QString known = is_crop_preset_key(key) ? key : free_crop_preset();
    {
        // Without the blocker, setCurrentIndex would emit currentIndexChanged and enter this
        // function again through the connected lambda.
        const QSignalBlocker blocker(cropPresetBox);
        cropPresetBox->setCurrentIndex(cropPresetBox->findData(known));
    }
    cropOverlay->set_preset(known);
    // Stores the key actually applied, so an unknown one is recorded as the free-hand preset.
    config[CROP_PRESET_MEMBER] = known.toStdString();
}

void VideoCutApp::reset_crop()
{
    cropOverlay->reset_crop();
}

// Returns true only when the crop box was told to move or resize; every false leaves the key to
// the rest of the window.
bool VideoCutApp::handle_crop_key(const QKeyEvent *event)
{
    if (!video_path || !cropOverlay->isVisible() || !cropOverlay->pointer_inside)
        return false;
    // An empty step means that this key and its modifiers are not a crop nudge.
    const auto step = crop_key_step(event->key(), event->modifiers());
    if (!step)
        return false;
    // A key the user bound to an action, alone or as the first of several, stays that action's.
    const QKeySequence pressed(
        QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key())));
    // The keypad flag was removed from the pressed key because Qt can set it on arrow keys, and a
    // binding written as plain "Left" would then not match.
    for (const QString &text : std::as_const(shortcuts)) {
        // A pressed Right against a binding of "Right, 1" gives PartialMatch, and against "Right"
        // ExactMatch; both leave the key to the shortcut.
        if (pressed.matches(key_sequence_from_text(text)) != QKeySequence::NoMatch)
            return false;
    }
    cropOverlay->apply_key_step(*step);
    return true;
}
