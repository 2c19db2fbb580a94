#include "shell/settings_file.h"

#include "shell/action_table.h"

#include <QFile>
#include <QSaveFile>

SettingsData default_shortcuts()
{
    SettingsData shortcuts = SettingsData::object();
    for (const ShortcutAction &action : ACTION_TABLE)
        shortcuts[action.key] = action.default_keys;
    return shortcuts;
}

SettingsData load_config()
{
    return load_config_from(QString::fromLatin1(CONFIG_FILE));
}

SettingsData load_config_from(const QString &path)
{
    SettingsData defaults = SettingsData::object();
    defaults["shortcuts"] = default_shortcuts();
    defaults["geometry"] = nullptr;
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return defaults;
    try {
        SettingsData data = SettingsData::parse(file.readAll().toStdString());
        if (!data.is_object())
            return defaults;
        if (!data.contains("shortcuts")) {
            data["shortcuts"] = default_shortcuts();
        } else {
            SettingsData &shortcuts = data["shortcuts"];
            if (!shortcuts.is_object())
                return defaults;
            for (const ShortcutAction &action : ACTION_TABLE) {
                if (!shortcuts.contains(action.key))
                    shortcuts[action.key] = action.default_keys;
            }
        }
        return data;
    } catch (const SettingsData::exception &) {
        return defaults;
    }
}

std::string serialize_settings(const SettingsData &config_data)
{
    return config_data.dump(-1, ' ', true);
}

void save_config(const SettingsData &config_data)
{
    save_config_to(QString::fromLatin1(CONFIG_FILE), config_data);
}

void save_config_to(const QString &path, const SettingsData &config_data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw SettingsWriteError(file.errorString().toStdString());
    const std::string text = serialize_settings(config_data);
    file.write(text.data(), qint64(text.size()));
    if (!file.commit())
        throw SettingsWriteError(file.errorString().toStdString());
}

ShortcutMap shortcuts_from_settings(const SettingsData &config_data)
{
    ShortcutMap map;
    const auto it = config_data.find("shortcuts");
    if (it == config_data.end() || !it->is_object())
        return map;
    for (const auto &[key, value] : it->items()) {
        map.insert(QString::fromStdString(key),
                   value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString());
    }
    return map;
}

void store_shortcuts(SettingsData &config_data, const ShortcutMap &shortcut_map)
{
    SettingsData shortcuts = SettingsData::object();
    for (const ShortcutAction &action : ACTION_TABLE)
        shortcuts[action.key] = shortcut_map.value(QString::fromLatin1(action.key)).toStdString();
    config_data["shortcuts"] = shortcuts;
}
