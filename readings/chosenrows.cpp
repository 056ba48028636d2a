#include "readings/chosenrows.h"

#include "core/archive.h"
#include "core/fileexception.h"
#include "core/pipeline.h"
#include "core/threadpool.h"
#include "formats/failures.h"
#include "readings/filerange.h"

#include <QBuffer>

#include <new>
#include <numeric>
#include <span>
#include <vector>

namespace readings {

namespace {

// A chunk of rows chosen, and the bytes they are laid out into.
struct LaidOutRows
{
    qint64 firstRange = 0; // of a file: ranges firstRange to endRange - 1
    qint64 endRange = 0;
    RowChunk chunk;
    QByteArray bytes;
};

// A slot for each thread to lay out into, and a third more for chunks waiting to be written:
// each holds a chunk and its bytes, a MiB or two, and twice as many slots were no faster.
std::size_t slotsFor(std::size_t threads)
{
    return threads + (threads + 2) / 3;
}

void writeLaidOut(LaidOutRows &rows, const std::function<void(const QByteArray &)> &write)
{
    if (!rows.bytes.isEmpty())
        write(rows.bytes);
    rows.bytes.resize(0); // it keeps its room for the slot's next rows
}

// A file's rows, a few ranges at a time: read again at their place and laid out on any thread,
// then written in order.
void writeChosenRowsInRanges(CatalogueInput &input, qint64 rows, const RowOffsets &offsets,
                             const std::function<bool(qint64)> &chosen, const LayOutRows &layOut,
                             const std::function<void(const QByteArray &)> &write)
{
    const RangeReader again(input);
    const qint64 ranges = offsets.ranges();
    // The count before the first row still says as many rows.
    again.checkCount(offsets.begin(0), rows);
    // Where each range's chosen rows stand among all those chosen.
    std::vector<qint64> firstChosen(size_t(ranges) + 1);
    core::parallelFor(size_t(ranges), [&](size_t k) {
        qint64 count = 0;
        const qint64 first = qint64(k) * RowOffsets::stride;
        for (qint64 r = first, e = first + RowOffsets::rowsOf(qint64(k), rows); r < e; ++r)
            count += chosen(r) ? 1 : 0;
        firstChosen[k + 1] = count;
    });
    std::partial_sum(firstChosen.begin(), firstChosen.end(), firstChosen.begin());

    const std::size_t threads = core::threadCount();
    std::vector<LaidOutRows> laidOut(slotsFor(threads));
    // Ranges with few rows chosen go together, up to a range's worth of rows chosen: a chunk is
    // then worth its hand-offs between the threads, and stays small.
    constexpr qint64 mostRanges = 16;
    qint64 next = 0;
    core::runPipeline(
        std::span<LaidOutRows>(laidOut), threads,
        [&](LaidOutRows &laid) {
            if (next == ranges)
                return false;
            laid.firstRange = next;
            do {
                ++next;
            } while (next < ranges && next - laid.firstRange < mostRanges &&
                     firstChosen[size_t(next) + 1] - firstChosen[size_t(laid.firstRange)] <=
                         RowOffsets::stride);
            laid.endRange = next;
            return true;
        },
        core::Parallel{[&](LaidOutRows &laid) {
            laid.chunk.clear(firstChosen[size_t(laid.firstRange)]);
            for (qint64 k = laid.firstRange; k < laid.endRange; ++k) {
                const qint64 first = k * RowOffsets::stride;
                // The texts are cut at a zero byte as they are laid out.
                const quint64 digest =
                    again.readRows(offsets.begin(k), offsets.end(k), RowOffsets::rowsOf(k, rows), 0,
                                   [&](qint64 i, const formats::RowTexts &row) {
                                       if (chosen(first + i))
                                           laid.chunk.append(row);
                                   });
                // Rewritten since, to the same length: nothing of the range goes out.
                if (!offsets.meets(k, digest))
                    again.raiseChanged();
            }
            layOut(laid.bytes, laid.chunk);
        }},
        core::Serial{[&](LaidOutRows &laid) { writeLaidOut(laid, write); }});
}

// A stream's rows, read a chunk at a time, laid out on any thread, then written in order.
void writeChosenRowsOfStream(CatalogueInput &input, qint64 rows,
                             const std::function<bool(qint64)> &chosen, const LayOutRows &layOut,
                             const std::function<void(const QByteArray &)> &write)
{
    // Thousands of rows a chunk, in a MiB or so: a few chunks a thread stay small.
    constexpr qsizetype chunkRows = 4096;
    constexpr qsizetype chunkBytes = 1024 * 1024;
    input.rewind();
    RowReader reader(input);
    if (reader.count() != rows) // it changed since
        throw formats::DataError(input.shownName(), QStringLiteral("Unexpected file format."));
    qint64 next = 0;
    qint64 taken = 0;
    bool ended = false;
    formats::RowTexts row;
    const std::size_t threads = core::threadCount();
    std::vector<LaidOutRows> laidOut(slotsFor(threads));
    core::runPipeline(
        std::span<LaidOutRows>(laidOut), threads,
        [&](LaidOutRows &laid) {
            RowChunk &chunk = laid.chunk;
            chunk.clear(taken);
            // The texts are cut at a zero byte as they are laid out.
            while (!ended && chunk.count() < chunkRows && chunk.bytes() < chunkBytes) {
                if (!reader.next(row, 0))
                    ended = true;
                else if (chosen(next++))
                    chunk.append(row);
            }
            taken += chunk.count();
            return chunk.count() > 0;
        },
        core::Parallel{[&](LaidOutRows &laid) { layOut(laid.bytes, laid.chunk); }},
        core::Serial{[&](LaidOutRows &laid) { writeLaidOut(laid, write); }});
}

} // namespace

void writeChosenRows(CatalogueInput &input, qint64 rows, const RowOffsets &offsets,
                     const std::function<bool(qint64)> &chosen, const LayOutRows &layOut,
                     const std::function<void(const QByteArray &)> &write)
{
    if (offsets.usable())
        writeChosenRowsInRanges(input, rows, offsets, chosen, layOut, write);
    else
        writeChosenRowsOfStream(input, rows, chosen, layOut, write);
}

LayOutRows storedEntries(const StoreRow &store)
{
    return [store](QByteArray &bytes, const RowChunk &chunk) {
        QBuffer device(&bytes);
        device.open(QIODevice::WriteOnly);
        core::Archive to(device, core::Archive::Mode::store);
        try {
            for (qsizetype i = 0; i < chunk.count(); ++i)
                store(to, chunk, i);
            to.Close();
        } catch (const core::FileException &) {
            throw std::bad_alloc(); // writing into memory fails only for want of room
        }
    };
}

} // namespace readings
