#pragma once
// The six keyboard actions: keys, defaults, operations and dialog labels, in the order used
// everywhere.
#include <QString>
#include <array>

class VideoCutApp;

struct ShortcutAction
{
    const char *key;          // settings key, e.g. "play_pause"
    const char *default_keys; // default key sequence in Qt's portable text
    void (VideoCutApp::*operation)();
    const char *label; // UTF-8 label shown in the settings dialog
};

// Defined in action_table.cpp; order is the order of the settings file, the shortcuts and the
// dialog.
extern const std::array<ShortcutAction, 6> ACTION_TABLE;

// The default binding of an action key, or an empty string for an unknown key.
QString default_shortcut_for(const QString &action_key);
