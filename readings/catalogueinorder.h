#pragma once

#include "core/sortparams.h"

#include <QString>
#include <QtGlobal>

#include <functional>

namespace readings {

// Writes the catalogue file `name` to `output` (a file, not "-") as writeCatalogueFile writes a
// sort of its rows by `params`, when the rows already stand in that order and a save would
// write them back byte for byte: every text in the short form, none holding a zero byte. A sort
// then has nothing to move or rewrite, and the output is the file's own bytes, copied by the
// system while the rows are checked, none of them loaded. `accept` is given the bytes after the
// last entry, which no reading takes, before `output` is replaced; it may raise to refuse.
//
// Returns false, with nothing written, for anything else: a stream, rows out of order, a file
// that does not read as a catalogue or that changes while it is read. The caller's own sort then
// says what it is.
bool copyIfInOrder(const QString &name, const core::SortParams &params, const QString &output,
                   const std::function<void(qint64 bytesAfter)> &accept);

} // namespace readings
