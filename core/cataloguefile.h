#pragma once

#include <QtGlobal>

#include <functional>
#include <span>

namespace core {

class Archive;
class RowModel;

// The catalogue file: a 32-bit row count, then the eight texts of every row in list order.
// Both steps work on the row operations alone, so the program and the headless tools share them.

// Writes the count and every row's texts as the cells hold them, in list order, or in `order`
// when one is given (order[i]: the row written i-th), which names every row exactly once. A
// sort's order can be written so without moving the rows first.
void storeCatalogue(Archive &archive, const RowModel &rows, std::span<const qint32> order = {});

// Writes `count` rows in order, `storeRange(archive, begin, end)` writing rows [begin, end) to
// the archive it is given. With many rows, batches are laid out in memory on the pool's threads
// at once (core::runPipeline), so `storeRange` must be safe to run on several threads for
// different ranges; the archive is written on any of them, one batch at a time, in order.
void storeInBatches(Archive &archive, int count,
                    const std::function<void(Archive &, int, int)> &storeRange);

// How far a load got, so that a failure can say where it stopped.
struct LoadProgress
{
    bool countRead = false;
    qint32 count = 0;
    int column = -1; // of the last row, the column being read when the load stopped in it
};

// Reads a catalogue into `rows`, which the caller has emptied. `nextNumber` becomes the stored
// count plus 1 as soon as the count is read, and at the end no less than one more than the
// highest entry number that a row read carries (see entryNumberValue), so that no number is
// issued twice; noNumberLeft when that number is the largest 32-bit number. A failure leaves the
// rows read so far, the row being read with the texts read before the failure, and raises the
// archive's exception.
void loadCatalogue(Archive &archive, RowModel &rows, qint32 &nextNumber,
                   LoadProgress *progress = nullptr);

} // namespace core
