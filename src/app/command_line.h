#pragma once
// The program's command line: "talontrim [FILE]", "--help" and "--version".
#include "program_version.h"

#include <QString>
#include <QStringList>

struct CommandLine
{
    bool help = false;
    bool version = false;
    // The video to open, as given (a path, or a file: address); empty when none.
    QString file;
    // Options the program does not know and further files, for the log.
    QStringList ignored;
};

// Reads the arguments (the program's name first, as QCoreApplication::arguments gives them).
// A single dash also starts a long option ("-platform" is one unknown option, not eight letters),
// and "--" ends the options, so a file whose name starts with a dash can be named after it.
CommandLine parse_command_line(const QStringList &arguments);

// The text of --help and of --version, each ending in a line end.
QString command_line_help();
QString command_line_version();

// A file argument as a local path: file: addresses are turned into paths; relative paths are
// taken from the working directory.
QString command_line_file_path(const QString &argument);
