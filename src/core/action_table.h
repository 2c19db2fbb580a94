#pragma once
// The keyboard actions: keys, defaults and dialog labels, in the order used everywhere. What each
// action does in the window is bound there (window/action_operations.h).
#include <QString>
#include <array>

struct ShortcutAction
{
    const char *key;          // settings key, e.g. "play_pause"
    const char *default_keys; // default key sequence in Qt's portable text
    // A crop preset's key for the actions that pick one; nullptr for the others.
    const char *argument;
    const char *label; // UTF-8 label shown in the settings dialog
};

inline constexpr std::size_t ACTION_COUNT = 27;

// Defined in action_table.cpp; order is the order of the settings file, the shortcuts and the
// dialog.
extern const std::array<ShortcutAction, ACTION_COUNT> ACTION_TABLE;

// The action of a settings key, or nullptr for an unknown key.
const ShortcutAction *find_action(const QString &action_key);

// The default binding of an action key, or an empty string for an unknown key.
QString default_shortcut_for(const QString &action_key);
