/*
 * Reads, completes and writes the settings as JSON and converts the shortcuts between that form
 * and the map used by the dialog. Loading never reports an error: a file that is missing or
 * unusable gives the defaults, and missing shortcuts are filled in from ACTION_TABLE. Saving does
 * report errors, by throwing SettingsWriteError. The text is produced by a small writer here,
 * which keeps everything on one line and in plain ASCII.
 */
#include "shell/settings_file.h"

#include "app/user_files.h"
#include "shell/action_table.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Appends utf8 as a quoted JSON string in ASCII. Each continue goes on with the next character of
// the loop, past the general output below the switch.
void append_escaped_string(std::string &out, const std::string &utf8)
{
    static const char HEX[] = "0123456789abcdef";
    out += '"';
    // Through UTF-16, so characters beyond the basic plane come out as surrogate pairs; a byte
    // sequence that is not UTF-8 (only possible for data built in code) becomes U+FFFD.
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        switch (unit) {
        case u'"':
            out += "\\\"";
            continue;
        case u'\\':
            out += "\\\\";
            continue;
        case u'\n':
            out += "\\n";
            continue;
        case u'\r':
            out += "\\r";
            continue;
        case u'\t':
            out += "\\t";
            continue;
        case u'\b':
            out += "\\b";
            continue;
        case u'\f':
            out += "\\f";
            continue;
        default:
            break;
        }
        if (unit >= 0x20 && unit < 0x7f) {
            out += char(unit);
        } else {
            out += "\\u";
            out += HEX[(unit >> 12) & 0xf];
            out += HEX[(unit >> 8) & 0xf];
            out += HEX[(unit >> 4) & 0xf];
            out += HEX[unit & 0xf];
        }
    }
    out += '"';
}

// Writes one value and calls itself for nested ones, so the depth of the data is the depth of the
// recursion. Separators go before every item but the first, which gives text such as {"a": 1, "b":
// [2, 3]} and plain {} or [] for empty containers.
void append_value(std::string &out, const SettingsData &value)
{
    switch (value.type()) {
    case SettingsData::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto &[key, member] : value.items()) {
            if (!first)
                out += ", ";
            first = false;
            append_escaped_string(out, key);
            out += ": ";
            append_value(out, member);
        }
        out += '}';
        return;
    }
    case SettingsData::value_t::array: {
        out += '[';
        bool first = true;
        for (const SettingsData &item : value) {
            if (!first)
                out += ", ";
            first = false;
            append_value(out, item);
        }
        out += ']';
        return;
    }
    case SettingsData::value_t::string:
        append_escaped_string(out, value.get_ref<const std::string &>());
        return;
    case SettingsData::value_t::boolean:
    case SettingsData::value_t::number_integer:
    case SettingsData::value_t::number_unsigned:
    case SettingsData::value_t::number_float:
        // The library's own number form: shortest round-trip text; NaN and infinities as null.
        out += value.dump();
        return;
    // JSON text has no form for the last two kinds, so they are written as null too, which keeps
    // the output readable by the parser.
    case SettingsData::value_t::null:
    case SettingsData::value_t::binary:
    case SettingsData::value_t::discarded:
        out += "null";
        return;
    }
}

QString shown_path(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

} // namespace

SettingsData default_shortcuts()
{
    SettingsData shortcuts = SettingsData::object();
    for (const ShortcutAction &action : ACTION_TABLE)
        shortcuts[action.key] = action.default_keys;
    return shortcuts;
}

// Built during program start-up, so start-up code in other source files cannot count on it being
// filled; default_shortcuts() has no such limit.
const SettingsData DEFAULT_SHORTCUTS = default_shortcuts();

// Makes a fresh object on each call, so callers may change the result freely. The null geometry
// means that none is stored.
SettingsData default_settings()
{
    SettingsData defaults = SettingsData::object();
    defaults["shortcuts"] = default_shortcuts();
    defaults["geometry"] = nullptr;
    return defaults;
}

SettingsData load_config()
{
    return load_config_from(config_load_path());
}

// Returns an object that has a shortcuts object with an entry for every action, whatever the file
// holds. Other members of a usable file are kept, so a later save writes them back.
SettingsData load_config_from(const QString &path)
{
    if (!QFileInfo::exists(path))
        return default_settings();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return default_settings();
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got even when reading breaks off, so only this check tells a
    // partial file from a complete one.
    if (file.error() != QFileDevice::NoError)
        return default_settings();
    try {
        SettingsData data
            = SettingsData::parse(bytes.constData(), bytes.constData() + bytes.size());
        if (!data.is_object())
            return default_settings();
        const auto found = data.find("shortcuts");
        if (found == data.end()) {
            data["shortcuts"] = default_shortcuts();
            return data;
        }
        SettingsData &shortcuts = *found;
        // Shortcuts of the wrong type discard the whole file, other members included, whereas
        // absent shortcuts above are simply added.
        if (!shortcuts.is_object())
            return default_settings();
        // Adds only the missing actions, for example after a new table row. Existing entries stay
        // untouched, even empty or non-string ones, and so do keys that are not in the table.
        for (const ShortcutAction &action : ACTION_TABLE) {
            if (!shortcuts.contains(action.key))
                shortcuts[action.key] = action.default_keys;
        }
        return data;
    } catch (const std::exception &) {
        // Not JSON, not UTF-8, or too deep to read: the file is not usable.
        return default_settings();
    }
}

std::string serialize_settings(const SettingsData &config_data)
{
    std::string out;
    append_value(out, config_data);
    return out;
}

void save_config(const SettingsData &config_data)
{
    save_config_to(config_file_path(), config_data);
}

// Writes through QSaveFile, which collects the data in a temporary file and puts it in place of
// the old one only in commit(). If any step fails, the previous settings file remains as it was
// and SettingsWriteError carries the full path and the reason.
void save_config_to(const QString &path, const SettingsData &config_data)
{
    const std::string text = serialize_settings(config_data);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw SettingsWriteError(shown_path(path), file.errorString());
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        // Taken before cancelWriting(), so that the message describes the failed write and not
        // anything that follows it.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw SettingsWriteError(shown_path(path), reason);
    }
    if (!file.commit())
        throw SettingsWriteError(shown_path(path), file.errorString());
}

// Turns the stored shortcuts into a map and gives an empty map if there are none. A value that is
// not a string becomes empty text. No defaults are added here; load_config_from() has already done
// that for loaded data.
ShortcutMap shortcuts_from_settings(const SettingsData &config_data)
{
    ShortcutMap map;
    if (!config_data.is_object())
        return map;
    const auto it = config_data.find("shortcuts");
    if (it == config_data.end() || !it->is_object())
        return map;
    for (const auto &[key, value] : it->items()) {
        map.insert(QString::fromStdString(key),
                   value.is_string() ? QString::fromStdString(value.get<std::string>())
                                     : QString());
    }
    return map;
}

// Replaces the whole shortcuts member with one entry for each table row, so keys outside the table
// are dropped. An action absent from the map gets its default, while one present with empty text
// stays empty and so keeps a cleared shortcut cleared. Other members of config_data are left
// alone; it must be an object or null, since any other type makes the assignment throw.
void store_shortcuts(SettingsData &config_data, const ShortcutMap &shortcut_map)
{
    SettingsData shortcuts = SettingsData::object();
    for (const ShortcutAction &action : ACTION_TABLE) {
        const QString key = QString::fromLatin1(action.key);
        const auto found = shortcut_map.constFind(key);
        shortcuts[action.key]
            = (found != shortcut_map.constEnd() ? *found : QString::fromLatin1(action.default_keys))
                  .toStdString();
    }
    config_data["shortcuts"] = shortcuts;
}
