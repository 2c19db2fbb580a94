#pragma once
// The settings file: read once at start-up, written whole on close and when the settings dialog
// saves.
//
// The JSON is read and written by hand, over nlohmann's value type, because the file is given back
// as it was read and neither library does that: QJsonDocument sorts an object's members by name
// (a repeated member loses its place with them), and nlohmann's own reader refuses escapes of lone
// UTF-16 surrogates ("\ud800"), which its writer could not write back either; its ordered object
// also searches every member at each insert, so a large object would take quadratic time. The
// reader is the bounded one as well: a size and a nesting limit, no recursion. Numbers are left to
// nlohmann's own reader and writer.
#include <QMap>
#include <QString>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

// Generic JSON object that keeps every member it was read with, in the order read.
using SettingsData = nlohmann::ordered_json;
// Action key -> key sequence text (Qt portable text). A missing key means "use the default".
using ShortcutMap = QMap<QString, QString>;

// Relative: resolved against the working directory at each read and write.
inline constexpr char CONFIG_FILE[] = "shortcuts_config.json";

// Raised by save_config when the file cannot be written; what() is an English description
// naming the file and the system's reason.
class SettingsWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    SettingsWriteError(const QString &file, const QString &reason)
        : std::runtime_error("cannot write the settings file " + file.toStdString() + ": "
                             + reason.toStdString())
        , file_path(file)
        , system_reason(reason)
    {}

    // The file as shown to the user and the system's own reason ("Permission denied").
    QString file_path;
    QString system_reason;
};

// The actions with their default key sequences, in action-table order.
extern const SettingsData DEFAULT_SHORTCUTS;
// A fresh copy of DEFAULT_SHORTCUTS.
SettingsData default_shortcuts();
// {"shortcuts": <defaults>, "geometry": null}, in this order.
SettingsData default_settings();

// What reading a settings file found.
enum class SettingsFileState {
    Missing,    // no file at the path
    Read,       // read and usable
    Unreadable, // present but refused: not a regular file, too large or too deep, not JSON...
};
struct SettingsFileRead
{
    SettingsFileState state = SettingsFileState::Missing;
    SettingsData data;   // the data read, with missing actions filled in; the defaults otherwise
    std::string problem; // why an unreadable file was refused, for the log
};

// Limits no real settings file comes near; a larger or deeper file counts as unreadable.
inline constexpr qint64 MAX_SETTINGS_FILE_BYTES = 4 * 1024 * 1024;
inline constexpr int MAX_SETTINGS_DEPTH = 512;

// Reads one settings file: only a regular file (a FIFO or a device is never opened for reading),
// at most MAX_SETTINGS_FILE_BYTES, nested at most MAX_SETTINGS_DEPTH arrays and objects deep, in
// time linear in its size and without recursion. Members keep their order; a repeated member
// keeps its first place and its last value. Escapes of lone UTF-16 surrogates ("\ud800") are
// kept as read and written back unchanged.
SettingsFileRead read_settings_file(const QString &path);
// Parses settings JSON text (the reader's rules, without the file checks); throws
// std::runtime_error naming the fault.
SettingsData parse_settings_text(const char *begin, const char *end);

// The name an unreadable settings file is kept under before a save replaces it.
QString settings_backup_path(const QString &path);

// Reads config_load_path() (app/user_files.h: CONFIG_FILE in the working directory in development
// builds, the per-user folder in packaged ones); never fails (falls back to the defaults).
// Missing action keys are filled in from the defaults; every other member is kept as read.
// Bytes outside ASCII in a hand-edited file are read as UTF-8; a file that is not valid UTF-8
// counts as unreadable and gives the defaults.
SettingsData load_config();
SettingsData load_config_from(const QString &path);

// Writes the settings data whole to config_file_path() in one step (temporary file, then rename),
// so an existing file is either replaced or left as it was. Where the folder takes no new file but
// the file itself is writable, the file is written in place instead. A file there that could not be
// read is first renamed to settings_backup_path (replacing an older backup), so hand-edited
// content is never lost; when that fails, nothing is written. Throws SettingsWriteError.
void save_config(const SettingsData &config_data);
void save_config_to(const QString &path, const SettingsData &config_data);

// The exact form the program writes: one line, no line end, ", " between members and items,
// ": " after a member name, members in the order held, pure ASCII (everything outside printable
// ASCII as a lowercase \uXXXX escape, characters beyond the basic plane as a surrogate pair).
// Iterative: any depth is written without recursion.
std::string serialize_settings(const SettingsData &config_data);

// The window's shortcut map taken from the settings data's "shortcuts" member.
// A value that is not text maps to the empty text (the action gets no key).
ShortcutMap shortcuts_from_settings(const SettingsData &config_data);
// Replaces "shortcuts" with exactly the actions of the action table, in its order
// (an action missing from the map gets its default).
void store_shortcuts(SettingsData &config_data, const ShortcutMap &shortcut_map);

// The member that says whether exports may go fast (ends re-encoded, middle copied).
inline constexpr char FAST_EXPORT_MEMBER[] = "fast_export";
// Whether the fast export is on: true unless the member holds false (files written before the
// setting existed, and hand-edited values that are no boolean, keep it on).
bool fast_export_enabled(const SettingsData &config_data);
// Stores the setting as a JSON boolean.
void store_fast_export(SettingsData &config_data, bool enabled);
