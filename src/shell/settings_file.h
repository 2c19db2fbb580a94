#pragma once
// The settings file: read once at start-up, written whole on close and when the settings dialog saves.
#include <QMap>
#include <QString>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

// Generic JSON object that keeps every member it was read with, in the order read.
using SettingsData = nlohmann::ordered_json;
// Action key -> key sequence text (Qt portable text). A missing key means "use the default".
using ShortcutMap = QMap<QString, QString>;

inline constexpr char CONFIG_FILE[] = "shortcuts_config.json";

// Raised by save_config when the file cannot be written; what() is an English description.
class SettingsWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The six actions with their default key sequences, in action-table order.
SettingsData default_shortcuts();

// Reads CONFIG_FILE in the current working directory; never fails (falls back to the defaults).
SettingsData load_config();
SettingsData load_config_from(const QString &path);

// Writes the settings data whole to CONFIG_FILE (temporary file, then rename). Throws SettingsWriteError.
void save_config(const SettingsData &config_data);
void save_config_to(const QString &path, const SettingsData &config_data);

// The exact one-line, pure-ASCII form the program writes.
std::string serialize_settings(const SettingsData &config_data);

// The window's shortcut map taken from the settings data's "shortcuts" member.
// A value that is not text maps to the empty text (the action gets no key).
ShortcutMap shortcuts_from_settings(const SettingsData &config_data);
// Replaces "shortcuts" with exactly the six actions of the map, in action-table order.
void store_shortcuts(SettingsData &config_data, const ShortcutMap &shortcut_map);
