#pragma once

#include <QStringList>

// The companion's commands. Each takes the whole command line (the program, the command's name,
// then its options and arguments) and returns the process's exit code; a usage error raises
// UsageError, data that cannot be processed DataError.
namespace cli {

// Writes a catalogue to standard output as json, csv, tsv or html.
int exportCommand(const QStringList &arguments);
// Reads rows in json, csv or tsv and writes them as a catalogue.
int importCommand(const QStringList &arguments);
// Reads a whole catalogue and reports what the program would not have written itself.
int checkCommand(const QStringList &arguments);
// Sorts a catalogue by up to three keys with the program's own comparison.
int sortCommand(const QStringList &arguments);

} // namespace cli
