#pragma once

#include <QtGlobal>

namespace platform {
class Archive;
class RowModel;
} // namespace platform

// The catalogue file: a 32-bit row count, then the eight texts of every row in list order.
// Both steps work on the row operations alone, so the program and the headless tools share them.

// Writes the count and every row's texts as the cells hold them.
void StoreCatalogue(platform::Archive &archive, const platform::RowModel &rows);

// Reads a catalogue into `rows`, which the caller has emptied. `nextNumber` becomes the stored
// count plus 1 as soon as the count is read. A failure leaves the rows read so far, the row
// being read with the texts read before the failure, and raises the archive's exception.
void LoadCatalogue(platform::Archive &archive, platform::RowModel &rows, qint32 &nextNumber);
