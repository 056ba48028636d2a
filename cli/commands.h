#pragma once

#include "cli/commandrunner.h"

#include <QString>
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
// Compares two catalogues by the seven columns other than the ID; exit codes as diff(1).
int diffCommand(const QStringList &arguments);
// Writes one catalogue's rows, then the other's that the first lacks, with fresh entry numbers.
int mergeCommand(const QStringList &arguments);
// Counts entries and the most frequent countries, years, groups and handles.
int statsCommand(const QStringList &arguments);
// Writes the rows whose columns hold the given texts.
int findCommand(const QStringList &arguments);
// Writes the rows the program's Open keeps of a damaged or cut catalogue to a new catalogue.
int rescueCommand(const QStringList &arguments);
// Lists the rows that are likely the same cover under other numbers, grouped, or writes the
// catalogue without them but the first of each group.
int duplicatesCommand(const QStringList &arguments);

// The command of that name, or null when there is none.
Command commandNamed(const QString &name);

} // namespace cli
