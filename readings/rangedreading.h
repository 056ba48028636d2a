#pragma once

#include "core/pipeline.h"
#include "formats/rowtexts.h"
#include "readings/catalogueio.h"
#include "readings/filerange.h"
#include "readings/rowoffsets.h"

#include <cstddef>
#include <span>
#include <vector>

namespace readings {

// A range of rows that a first reading found (see readRowsInRanges), and what its rows gave.
template <typename Part> struct RowRange
{
    qint64 first = 0; // its first row's number, from 0
    qint64 rows = 0;
    // Where its bytes lie in the file; -1 on a stream, whose rows were worked as they were read.
    qint64 begin = -1;
    qint64 end = -1;
    Part part;
};

// Reads `input` through from where `reader` stands, and works its rows a range of
// RowOffsets::stride rows at a time, in three steps that run side by side on up to `threads`
// threads:
// - the reading, in file order: a file is read only for where its rows lie, which `places`
//   keeps; a stream, which cannot be read again, has its rows worked here as they are read;
// - on any thread, a file's range read again at its place (see RangeReader), its rows worked;
// - in file order, what the range's rows gave taken into place.
// `Work` says what a row gives:
// - `Work::Part`, what a range's rows give, with clear(); a range's part keeps its room;
// - `work.columns`, the columns whose texts are cut at a zero byte (see RowReader::next);
// - `work.row(part, i, row)`, on any thread, for the range's i-th row;
// - `work.take(range)`, one range at a time in file order.
// Only the reading finds damage, so the first in file order raises its DataError; a range that
// no longer holds its rows raises "Unexpected file format.". Returns the rows read.
template <typename Work>
qint64 readRowsInRanges(CatalogueInput &input, RowReader &reader, RowOffsets &places,
                        std::size_t threads, Work &work)
{
    using Range = RowRange<typename Work::Part>;
    const bool inRanges = !input.isStream();
    const RangeReader again(input);
    qint64 read = 0;
    bool ended = false;
    formats::RowTexts row;
    const auto findRange = [&](Range &range) {
        if (ended)
            return false;
        places.note(read, reader.offset());
        range.first = read;
        range.begin = inRanges ? reader.offset() : -1;
        range.part.clear();
        qint64 count = 0;
        while (count < RowOffsets::stride) {
            if (inRanges) {
                const qsizetype skipped = reader.skipWholeRows(RowOffsets::stride - count);
                count += skipped;
                if (skipped > 0)
                    continue;
            }
            if (!reader.next(row, inRanges ? 0u : work.columns)) {
                ended = true;
                break;
            }
            if (!inRanges)
                work.row(range.part, count, row);
            ++count;
        }
        read += count;
        range.rows = count;
        range.end = inRanges ? reader.offset() : -1;
        if (ended)
            places.noteEnd(read, reader.offset());
        return count > 0;
    };
    const auto workRange = [&](Range &range) {
        if (range.begin >= 0)
            again.readRows(
                range.begin, range.end, range.rows, work.columns,
                [&](qint64 i, const formats::RowTexts &texts) { work.row(range.part, i, texts); });
    };
    std::vector<Range> ranges(2 * std::max<std::size_t>(threads, 1));
    core::runPipeline(std::span<Range>(ranges), threads, findRange, core::Parallel{workRange},
                      core::Serial{[&](Range &range) { work.take(range); }});
    return read;
}

} // namespace readings
