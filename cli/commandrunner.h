#pragma once

#include <QString>
#include <QStringList>

namespace cli {

// One line on standard error, after the companion's name; a name's bytes that are not UTF-8 and
// every control character are shown as escapes (formats/shown.h).
void printError(const QString &line);

// Runs a command (see commands.h) and turns what it raises into its message and exit code. A
// command that runs out of memory has written no file: files are written whole or not at all.
// Standard output, which cannot be taken back, is said to be incomplete when bytes went out
// before the command failed.
using Command = int (*)(const QStringList &arguments);
int runCommand(Command run, const QStringList &arguments);

} // namespace cli
