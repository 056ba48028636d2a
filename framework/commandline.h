#pragma once

#include <QString>
#include <QStringList>

namespace framework {

// What the command line asks of start-up.
struct CommandLineInfo
{
    enum Shell
    {
        FileNew,  // no file named: an empty catalogue
        FileOpen, // open m_strFileName
        Help,     // print the usage and end
        Version,  // print the version and end
    };
    Shell m_nShellCommand = FileNew;
    QString m_strFileName;
};

// Reads the arguments after the program's name (arguments[0]). An argument beginning with "-" is
// a flag until "--", which ends the flags; unknown flags are ignored. The first argument that is
// not a flag names the file, the rest are ignored; an empty argument names nothing. "-h", "--help",
// "-?" and "-v", "--version" ask for the usage and the version.
CommandLineInfo ParseCommandLine(const QStringList &arguments);

// The texts printed for Help and Version.
QString commandLineUsage(const QString &program);
QString commandLineVersion();

} // namespace framework
