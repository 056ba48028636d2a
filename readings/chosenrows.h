#pragma once

#include "readings/catalogueio.h"
#include "readings/rowchunk.h"
#include "readings/rowoffsets.h"

#include <QByteArray>

#include <functional>

namespace core {
class Archive;
} // namespace core

namespace readings {

// Reads `input` again from its start, which held `rows` rows at `offsets` when it was first
// read, and lays out the rows that `chosen(row)` picks (row counting from 0, in file order) in
// chunks (`layOut(bytes, chunk)` appends the chunk's rows to `bytes`), which `write` gets in
// order. A file is read a range of rows at a time, a stream a chunk at a time, and the chunks
// are laid out on a few threads while the next are read and those before written. What is held
// does not grow with the catalogue. An input that no longer holds those rows raises DataError.
using LayOutRows = std::function<void(QByteArray &bytes, const RowChunk &chunk)>;
void writeChosenRows(CatalogueInput &input, qint64 rows, const RowOffsets &offsets,
                     const std::function<bool(qint64)> &chosen, const LayOutRows &layOut,
                     const std::function<void(const QByteArray &)> &write);

// Lays out a chunk's rows as a catalogue's entries: `store(archive, chunk, i)` writes row i's
// eight texts into an archive of the chunk's own.
using StoreRow = std::function<void(core::Archive &archive, const RowChunk &chunk, qsizetype i)>;
LayOutRows storedEntries(const StoreRow &store);

} // namespace readings
