#pragma once
// The program's icon: the one installed in the icon theme, else the SVG built into the program.
#include <QIcon>
#include <QString>

// The desktop id: the name of the desktop entry, the metainfo and the theme icon.
inline constexpr char APP_ID[] = "io.github.talontrim.talontrim";
// The built-in copy of the scalable icon (a Qt resource).
inline constexpr char BUILT_IN_ICON[] = ":/talontrim/io.github.talontrim.talontrim.svg";

QIcon application_icon();
