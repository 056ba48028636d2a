#pragma once

#include "core/hugepages.h"
#include "core/pipeline.h"
#include "formats/rowtexts.h"
#include "readings/catalogueio.h"
#include "readings/filerange.h"
#include "readings/rowoffsets.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace readings {

// The ranges of RowOffsets::stride rows that one step of a first reading takes (see
// readRowsInRanges): a few, so that each step is worth its hand-offs between the threads.
constexpr qint64 rangesAtOnce = 8;
constexpr qint64 rowsAtOnce = rangesAtOnce * RowOffsets::stride;

// A few ranges of rows that a first reading found (see readRowsInRanges), and what their rows
// gave.
template <typename Part> struct RowRanges
{
    qint64 first = 0; // its first row's number, from 0
    qint64 rows = 0;
    // Where each range's bytes begin in the file, and where the last ends: ranges + 1 places,
    // none on a stream, whose rows were worked as they were read.
    qint64 ranges = 0;
    std::array<qint64, rangesAtOnce + 1> places{};
    std::array<quint64, rangesAtOnce> digests{}; // of each range's bytes, for a second reading
    Part part;
};

// Reads `input` through from where `reader` stands, and works its rows a few ranges of
// RowOffsets::stride rows at a time (see rangesAtOnce), in three stages that run side by side on
// up to `threads` threads:
// - the reading, in file order: a file is read only for where its rows lie, which `places`
//   keeps; a stream, which cannot be read again, has its rows worked here as they are read;
// - on any thread, a file's ranges read again at their places (see RangeReader), their rows
//   worked, and a digest of each range's bytes kept in `places` for a second reading;
// - in file order, what the rows gave taken into place.
// `Work` says what a row gives:
// - `Work::Part`, what the rows of a few ranges give (rowsAtOnce at most), with clear(); it
//   keeps its room from one step to the next;
// - `work.columns`, the columns whose texts are cut at a zero byte (see RowReader::next);
// - `work.row(part, i, row)`, on any thread, for the i-th row of the ranges; or, for a work
//   that reads a file's rows itself, `work.readRow(part, i, archive)` there (a stream's rows
//   still go to work.row);
// - `work.take(ranges)`, one step at a time in file order.
// Only the reading finds damage, so the first in file order raises its DataError; a range that
// no longer holds its rows raises "Unexpected file format.". Returns the rows read.
template <typename Work>
qint64 readRowsInRanges(CatalogueInput &input, RowReader &reader, RowOffsets &places,
                        std::size_t threads, Work &work)
{
    using Range = RowRanges<typename Work::Part>;
    const bool inRanges = !input.isStream();
    const RangeReader again(input);
    qint64 read = 0;
    bool ended = false;
    formats::RowTexts row;
    const auto findRanges = [&](Range &range) {
        if (ended)
            return false;
        range.first = read;
        range.ranges = 0;
        range.part.clear();
        qint64 count = 0;
        while (!ended && range.ranges < rangesAtOnce) {
            places.note(read + count, reader.offset());
            if (inRanges)
                range.places[size_t(range.ranges)] = reader.offset();
            ++range.ranges;
            const qint64 end = count + RowOffsets::stride;
            while (count < end) {
                if (inRanges) {
                    const qsizetype skipped = reader.skipWholeRows(end - count);
                    count += skipped;
                    if (skipped > 0)
                        continue;
                }
                if (inRanges ? !reader.passOver() : !reader.next(row, work.columns)) {
                    ended = true;
                    break;
                }
                if (!inRanges)
                    work.row(range.part, count, row);
                ++count;
            }
        }
        read += count;
        range.rows = count;
        if (inRanges)
            range.places[size_t(range.ranges)] = reader.offset();
        if (ended)
            places.noteEnd(read, reader.offset());
        return count > 0;
    };
    const auto workRanges = [&](Range &range) {
        if (!inRanges)
            return;
        for (qint64 k = 0; k < range.ranges; ++k) {
            const qint64 first = k * RowOffsets::stride;
            const qint64 begin = range.places[size_t(k)];
            const qint64 end = range.places[size_t(k) + 1];
            const qint64 rows = std::min(RowOffsets::stride, range.rows - first);
            if constexpr (requires(core::Archive & archive) {
                              work.readRow(range.part, first, archive);
                          }) {
                range.digests[size_t(k)] =
                    again.readRowsBy(begin, end, rows, [&](qint64 i, core::Archive &archive) {
                        work.readRow(range.part, first + i, archive);
                    });
            } else {
                range.digests[size_t(k)] = again.readRows(
                    begin, end, rows, work.columns, [&](qint64 i, const formats::RowTexts &texts) {
                        work.row(range.part, first + i, texts);
                    });
            }
        }
    };
    // In huge pages, made without a value: the parts are first touched by the threads that
    // fill them.
    std::vector<Range, core::LargeAllocator<Range>> ranges(2 * std::max<std::size_t>(threads, 1));
    core::runPipeline(std::span<Range>(ranges), threads, findRanges, core::Parallel{workRanges},
                      core::Serial{[&](Range &range) {
                          if (inRanges)
                              for (qint64 k = 0; k < range.ranges; ++k)
                                  places.noteDigest(range.digests[size_t(k)]);
                          work.take(range);
                      }});
    return read;
}

} // namespace readings
