#include "core/cataloguefile.h"

#include "core/archive.h"
#include "core/entrynumber.h"
#include "core/fileexception.h"
#include "core/pipeline.h"
#include "core/rowmodel.h"
#include "core/textcompare.h"
#include "core/threadpool.h"

#include <QBuffer>

#include <algorithm>
#include <array>
#include <new>
#include <span>
#include <vector>

namespace core {

namespace {

// Every row takes at least eight bytes in the file; a count larger than the file allows is
// never believed when setting room aside.
constexpr qint64 smallestRowSize = core::RowModel::cellCount;
// Room for texts is set aside up to this much a row: the rows the item form composes hold less,
// and bytes after the last row, which are never read, set nothing aside.
constexpr qint64 textRoomPerRow = 1024;

// Writes places [begin, end) of the order: the rows' texts as the cells hold them.
void storeRows(core::Archive &archive, const core::RowModel &rows, std::span<const qint32> order,
               int begin, int end)
{
    const auto row = [&](int i) {
        return order.empty() || i >= end ? i : order[static_cast<size_t>(i)];
    };
    // After a sort the rows' records and texts lie anywhere: they are asked for ahead.
    constexpr int recordsAhead = 16;
    constexpr int textsAhead = 8;
    for (int i = begin; i < end; ++i) {
        rows.prefetchRecord(row(i + recordsAhead));
        rows.prefetchTexts(row(i + textsAhead));
        for (const QByteArrayView text : rows.rowTexts(row(i)))
            archive.writeText(text);
    }
}

// A cell ends at the first zero byte of its text; most rows hold none.
void keepUntilZeroBytes(core::RowModel &rows, int begin, int end)
{
    for (int row = begin; row < end; ++row) {
        if (!rows.holdsZeroByte(row))
            continue;
        for (int c = 0; c < core::RowModel::cellCount; ++c) {
            const QByteArrayView text = rows.cellText(row, c);
            const QByteArrayView kept = core::untilZeroByte(text);
            if (kept.size() != text.size())
                rows.setCellText(row, c, kept);
        }
    }
}

// The highest entry number that rows [begin, end) carry, 0 for none; many rows are read on a
// few threads.
qint32 highestNumber(const core::RowModel &rows, int begin, int end)
{
    const auto inRange = [&rows](int from, int to) {
        qint32 highest = 0;
        for (int row = from; row < to; ++row)
            highest = std::max(highest, entryNumberValue(rows.cellText(row, 0)).value_or(0));
        return highest;
    };
    const int count = std::max(end - begin, 0);
    const auto parts = std::clamp<size_t>(core::threadCount(), 1, size_t(count) / (1 << 14) + 1);
    if (parts == 1)
        return inRange(begin, end);
    std::vector<qint32> highest(parts, 0);
    core::parallelFor(parts, [&](size_t part) {
        highest[part] = inRange(begin + int(size_t(count) * part / parts),
                                begin + int(size_t(count) * (part + 1) / parts));
    });
    return *std::max_element(highest.begin(), highest.end());
}

} // namespace

void storeCatalogue(core::Archive &archive, const core::RowModel &rows,
                    std::span<const qint32> order)
{
    const int n = rows.count();
    Q_ASSERT(order.empty() || order.size() == size_t(n));
    archive.writeInt32(n);
    storeInBatches(archive, n, [&](core::Archive &part, int begin, int end) {
        storeRows(part, rows, order, begin, end);
    });
}

void storeInBatches(core::Archive &archive, int n,
                    const std::function<void(core::Archive &, int, int)> &storeRange)
{
    // Reading the rows where they lie is what takes the time, so with many rows the pool's
    // threads lay out batches of them in memory, each with an archive of its own, while the
    // batches laid out before are written, in order: a pipeline whose reading takes the next
    // batch of rows, whose parallel stage lays it out into bytes and whose serial stage writes
    // them.
#if defined(TEMBROLIA_FUZZING)
    // Inputs of a few kilobytes take this path too; smaller batches would send nearly every
    // input through the pipeline and slow the fuzzer down.
    constexpr int batchRows = 64;
#else
    constexpr int batchRows = 8192;
#endif
    const size_t threads = core::threadCount();
    if (n < 4 * batchRows || threads < 2) {
        storeRange(archive, 0, n);
        return;
    }
    struct Batch
    {
        int begin = 0;
        int end = 0;
        QByteArray bytes; // keeps its room from batch to batch
    };
    // Two batches a thread: one laid out while the one before waits to be written.
    std::vector<Batch> batches(2 * threads);
    int taken = 0;
    core::runPipeline(
        std::span<Batch>(batches), threads,
        [&](Batch &batch) {
            if (taken >= n)
                return false;
            batch.begin = taken;
            batch.end = std::min(n, taken + batchRows);
            taken = batch.end;
            return true;
        },
        core::Parallel{[&](Batch &batch) {
            batch.bytes.resize(0);
            QBuffer device(&batch.bytes);
            device.open(QIODevice::WriteOnly);
            core::Archive part(device, core::Archive::Mode::store);
            try {
                storeRange(part, batch.begin, batch.end);
                part.Close();
            } catch (const core::FileException &) {
                throw std::bad_alloc(); // writing into memory fails only for want of room
            }
        }},
        core::Serial{[&](Batch &batch) { archive.writeRaw(batch.bytes); }});
}

void loadCatalogue(core::Archive &archive, core::RowModel &rows, qint32 &nextNumber,
                   LoadProgress *progress)
{
    const qint32 n = archive.readInt32();
    nextNumber = nextNumberAfter(n);
    if (progress) {
        progress->countRead = true;
        progress->count = n;
    }
    if (n <= 0)
        return;

    core::RowModel::BulkChange bulk(rows);
    const qint64 left = archive.bytesLeft();
    if (left >= 0) {
        // The texts take what the file holds but for their length prefixes.
        const qint64 expected = std::min<qint64>(n, left / smallestRowSize);
        rows.reserve(expected,
                     std::min(left - expected * smallestRowSize, expected * textRoomPerRow));
    }
    // Each row's texts are read together and set in one step. A row that stops part-way is
    // still added, with the texts read before the failure.
    std::array<QByteArrayView, core::RowModel::cellCount> texts{};
    // The numbers go on after the highest that a row read carries, also when the load stops.
    qint32 highest = 0;
    const auto goOnAfterHighest = [&] { nextNumber = numberAfterCatalogue(n, highest); };
    const auto addRow = [&](qsizetype complete) {
        for (qsizetype c = complete; c < core::RowModel::cellCount; ++c)
            texts[size_t(c)] = {};
        const int row = rows.appendRow(texts);
        keepUntilZeroBytes(rows, row, row + 1);
        highest = std::max(highest, highestNumber(rows, row, row + 1));
    };
    std::vector<const char *> starts;
    for (qint32 i = 0; i < n;) {
        // The rows that lie whole in the buffer go in at once, their bytes written on a few
        // threads; the row that crosses the buffer's end is read on its own.
        starts.clear();
        archive.takeWholeRows(core::RowModel::cellCount, n - i, starts);
        if (!starts.empty()) {
            const int first = rows.appendRows(qsizetype(starts.size()), [&](qsizetype r) {
                core::RowStore::Texts whole;
                core::Archive::textsAt(starts[size_t(r)], whole);
                return whole;
            });
            keepUntilZeroBytes(rows, first, rows.count());
            highest = std::max(highest, highestNumber(rows, first, rows.count()));
            i += static_cast<qint32>(starts.size());
            continue;
        }
        qsizetype read = 0;
        try {
            archive.readTextViews(texts, read);
        } catch (...) {
            if (progress)
                progress->column = static_cast<int>(read);
            addRow(read);
            goOnAfterHighest();
            throw;
        }
        addRow(core::RowModel::cellCount);
        ++i;
    }
    goOnAfterHighest();
    // The large steps are over: their room goes back before the rows are shown, which sets up
    // room of its own (a list view's header holds an item a row).
    archive.shrinkBuffer(core::Archive::defaultBufferSize);
}

} // namespace core
