#pragma once
// Where the program keeps its two files: the working folder in development builds, the
// desktop's per-user folders in packaged builds.
#include <QString>

namespace user_files {

// The folder name under the per-user configuration and state folders.
inline constexpr char FOLDER_NAME[] = "talontrim";

struct Locations
{
    QString config_file;        // the settings are written here, and read once it exists
    QString legacy_config_file; // read while config_file does not exist yet; empty: none
    QString log_file;
};

// The relative names, resolved against the working folder at each use.
Locations working_folder_locations();
// The XDG rule: an absolute XDG_CONFIG_HOME / XDG_STATE_HOME, else ~/.config and
// ~/.local/state; the working folder's settings file is the legacy one.
Locations xdg_locations(const QString &home, const QString &config_home, const QString &state_home);
// The per-user locations of this platform, from the environment: XDG on Linux and other Unix
// systems, %APPDATA% (settings) and %LOCALAPPDATA% (log) on Windows.
Locations per_user_locations();

// Start-up's choice for the rest of the run; until then the working folder is used.
void use_locations(const Locations &locations);
const Locations &current_locations();

// Creates the folder that holds file_path and checks that a file can be created in it.
// Returns false with the system's reason in *error.
bool prepare_folder(const QString &file_path, QString *error);

} // namespace user_files

// The settings file that saves write.
QString config_file_path();
// The settings file that the load reads: config_file_path() once it exists, else the legacy file
// from the working folder when there is one (so bindings of earlier versions carry over).
QString config_load_path();
