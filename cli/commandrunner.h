#pragma once

#include <QString>
#include <QStringList>

namespace cli {

// One line on standard error, after the companion's name; a name's bytes that are not UTF-8 are
// shown as \xHH.
void printError(const QString &line);

// Runs a command (see commands.h) and turns what it raises into its message and exit code. A
// command that runs out of memory has written nothing: its output is written whole or not at
// all.
using Command = int (*)(const QStringList &arguments);
int runCommand(Command run, const QStringList &arguments);

} // namespace cli
