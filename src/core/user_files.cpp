/*
 * Decides where the settings and the log live and checks that their folders can be written to. One
 * shared Locations value backs everything: use_locations replaces it, and current_locations,
 * config_file_path and config_load_path read it at each call. Paths asked for before use_locations
 * therefore still point to the working folder. prepare_folder works on whatever path it is given
 * and does not touch that shared value.
 */
#include "core/user_files.h"

#include "core/log.h"
#include "core/settings_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

// The value is built on the first call and lives until the program ends, so references to it stay
// valid. A reference from current_locations shows later changes made by use_locations.
user_files::Locations &chosen()
{
    static user_files::Locations instance = user_files::working_folder_locations();
    return instance;
}

// An XDG base folder: the variable's value when it is an absolute path (relative ones are to be
// ignored), else the fallback below the home folder.
QString xdg_base(const QString &value, const QString &home, const QString &fallback)
{
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(home + QLatin1Char('/') + fallback);
}

QString in_folder(const QString &base, const char *file)
{
    return QDir::cleanPath(base + QLatin1Char('/') + QLatin1String(user_files::FOLDER_NAME)
                           + QLatin1Char('/') + QLatin1String(file));
}

// The nearest folder above `path` (or `path` itself) that exists, or the first thing that
// exists in its place.
QFileInfo nearest_existing(const QString &path)
{
    // The path is made absolute first so that going up ends at a root; a relative path would run
    // out of parents too early.
    QString current = QDir::cleanPath(QDir(path).absolutePath());
    while (!QFileInfo::exists(current)) {
        // A root is its own parent, which is what ends the loop when nothing on the way up exists.
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    return QFileInfo(current);
}

// Whether a new file can be made in `folder`; the system's reason in *error when not.
bool can_create_file_in(const QString &folder, QString *error)
{
    // Actually creating a file also catches refusals that permission bits do not show, such as a
    // read-only file system. The X's are replaced by a unique name, and the file is removed when
    // probe goes out of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".talontrim-write-check-XXXXXX")));
    if (probe.open())
        return true;
    if (error)
        *error = probe.errorString();
    return false;
}

} // namespace

namespace user_files {

Locations working_folder_locations()
{
    return {QString::fromLatin1(CONFIG_FILE), QString(), QString::fromLatin1(applog::LOG_FILE)};
}

Locations xdg_locations(const QString &home, const QString &config_home, const QString &state_home)
{
    Locations locations;
    // With config_home empty or relative, such as "conf", the result is
    // .config/talontrim/shortcuts_config.json below home.
    locations.config_file
        = in_folder(xdg_base(config_home, home, QStringLiteral(".config")), CONFIG_FILE);
    locations.legacy_config_file = QString::fromLatin1(CONFIG_FILE);
    locations.log_file
        = in_folder(xdg_base(state_home, home, QStringLiteral(".local/state")), applog::LOG_FILE);
    return locations;
}

Locations per_user_locations()
{
#if defined(Q_OS_WIN)
    // %APPDATA% roams with the user; the log stays on this machine in %LOCALAPPDATA%.
    QString roaming = qEnvironmentVariable("APPDATA");
    if (roaming.isEmpty())
        roaming = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (local.isEmpty())
        local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    Locations locations;
    locations.config_file = in_folder(QDir::fromNativeSeparators(roaming), CONFIG_FILE);
    locations.legacy_config_file = QString::fromLatin1(CONFIG_FILE);
    locations.log_file = in_folder(QDir::fromNativeSeparators(local), applog::LOG_FILE);
    return locations;
#elif defined(Q_OS_MACOS)
    Locations locations;
    locations.config_file = in_folder(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), CONFIG_FILE);
    locations.legacy_config_file = QString::fromLatin1(CONFIG_FILE);
    locations.log_file
        = in_folder(QDir::homePath() + QStringLiteral("/Library/Logs"), applog::LOG_FILE);
    return locations;
#else
    return xdg_locations(QDir::homePath(),
                         qEnvironmentVariable("XDG_CONFIG_HOME"),
                         qEnvironmentVariable("XDG_STATE_HOME"));
#endif
}

void use_locations(const Locations &locations)
{
    chosen() = locations;
}

const Locations &current_locations()
{
    return chosen();
}

bool prepare_folder(const QString &file_path, QString *error)
{
    const QString folder = QFileInfo(file_path).absolutePath();
    // mkpath also succeeds when the folder is already there, so this branch means that it could
    // not be made.
    if (!QDir().mkpath(folder)) {
        // If "a" is a file and the folder wanted is "a/b/c", this finds "a", and the message can
        // name the real obstacle.
        const QFileInfo blocker = nearest_existing(folder);
        if (blocker.exists() && !blocker.isDir()) {
            if (error)
                *error = QStringLiteral("%1 is a file, not a folder")
                             .arg(QDir::toNativeSeparators(blocker.absoluteFilePath()));
            return false;
        }
        // The system's reason for refusing a new entry there, when it gives one.
        QString reason = QStringLiteral("cannot create the folder");
        // Called only for its error text, so the result is ignored. If the probe file can be
        // created after all, reason keeps the general wording set above.
        can_create_file_in(blocker.absoluteFilePath(), &reason);
        if (error)
            *error = reason;
        return false;
    }
    // An existing folder may still refuse new files, so success of mkpath alone is not enough.
    return can_create_file_in(folder, error);
}

} // namespace user_files

QString config_file_path()
{
    return user_files::current_locations().config_file;
}

QString config_load_path()
{
    const user_files::Locations &locations = user_files::current_locations();
    // The legacy file is chosen only when it exists and the current one does not. With neither
    // present the current path is returned, and the load finds no file there. The test runs at
    // each call, so the first save to the new place ends the use of the legacy file.
    if (locations.legacy_config_file.isEmpty() || QFileInfo::exists(locations.config_file)
        || !QFileInfo::exists(locations.legacy_config_file))
        return locations.config_file;
    return locations.legacy_config_file;
}
