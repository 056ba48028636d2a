#include "cli/rowcontent.h"

#include "core/columns.h"
#include "core/entrynumber.h"
#include "core/fileexception.h"
#include "core/parallel.h"
#include "formats/failures.h"
#include "readings/catalogueio.h"

#include <QFileDevice>
#include <QHashFunctions>
#include <QIODevice>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <numeric>

#include <unistd.h>

namespace cli {

ContentHash contentHashOf(const formats::RowTexts &row)
{
    // Hashed: the seven texts, each after its length (a byte below 255, else 0xFF and eight
    // bytes), so "ab", "c" is not "a", "bc". Mostly that is how the file itself holds them,
    // and the bytes are hashed where the reading left them.
    const auto at = [&](size_t c) { return reinterpret_cast<quintptr>(row[c].data()); };
    bool asStored = true;
    for (size_t c = core::colHandle; c < core::columnCount && asStored; ++c) {
        asStored = row[c].size() < 255 && at(c) == at(c - 1) + quintptr(row[c - 1].size()) + 1 &&
                   static_cast<uchar>(row[c].data()[-1]) == row[c].size();
    }
    QByteArrayView bytes;
    QByteArray laidOut;
    if (asStored) {
        bytes =
            QByteArrayView(row[core::colHandle].data() - 1, row[core::columnCount - 1].data() +
                                                                row[core::columnCount - 1].size() -
                                                                (row[core::colHandle].data() - 1));
    } else {
        for (size_t c = core::colHandle; c < core::columnCount; ++c) {
            const QByteArrayView text = row[c];
            if (text.size() < 255) {
                laidOut.append(static_cast<char>(text.size()));
            } else {
                laidOut.append('\xff');
                for (int shift = 0; shift < 64; shift += 8)
                    laidOut.append(static_cast<char>(quint64(text.size()) >> shift));
            }
            laidOut.append(text);
        }
        bytes = laidOut;
    }
    const auto size = static_cast<size_t>(bytes.size());
    return {qHashBits(bytes.data(), size, 0x243f6a8885a308d3ull),
            qHashBits(bytes.data(), size, 0x13198a2e03707344ull)};
}

void RowOffsets::note(qint64 row, qint64 offset)
{
    if (offset < 0)
        m_usable = false;
    if (m_usable && row % stride == 0)
        m_offsets.push_back(offset);
}

void RowOffsets::noteEnd(qint64 rows, qint64 offset)
{
    // A count of whole ranges ends where the next range would begin: noted already.
    if (rows % stride != 0) {
        if (offset < 0)
            m_usable = false;
        if (m_usable)
            m_offsets.push_back(offset);
    }
}

namespace {

// Bytes begin to end - 1 of a file, read at their places: threads of their own can each read
// a part of the same file at once.
class FileRange : public QIODevice
{
public:
    FileRange(int handle, qint64 begin, qint64 end) : m_handle(handle), m_begin(begin), m_end(end)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    qint64 size() const override { return m_end - m_begin; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 at = m_begin + pos();
        const auto want = static_cast<size_t>(std::min(maxSize, m_end - at));
        errno = 0;
        ssize_t got = 0;
        do {
            got = ::pread(m_handle, data, want, at);
        } while (got < 0 && errno == EINTR);
        return got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    int m_handle;
    qint64 m_begin;
    qint64 m_end;
};

[[noreturn]] void raiseChanged(const readings::CatalogueInput &input)
{
    throw formats::DataError(input.shownName(), QStringLiteral("Unexpected file format."));
}

// Works a file's rows a range at a time (see RowOffsets) on a few threads, while the one thread
// that reads the file through notes where each range ends: a thread takes the next range noted
// and reads it again at its place. The reading thread works ranges too when it has nothing else
// to do, so a thread that starts late, or not at all, holds no one up.
class RangeReading
{
public:
    RangeReading(readings::CatalogueInput &input, const RowOffsets &offsets, const RowsWork &work)
        : m_input(input), m_offsets(offsets), m_work(work)
    {
        if (const auto *file = qobject_cast<const QFileDevice *>(&input.device()))
            m_handle = file->handle();
    }

    // `note` keeps a place in the offsets, where `rows` rows have been read: the range that
    // ends there is worked from now on. False once the work has stopped.
    template <typename Note> bool noteRange(qint64 rows, const Note &note)
    {
        const std::lock_guard lock(m_mutex);
        note();
        m_rows = rows;
        m_known = m_offsets.ranges();
        m_changed.notify_one();
        return !m_stopped;
    }
    // Works the ranges noted and not taken yet here, then waits for the rest.
    void finish()
    {
        std::unique_lock lock(m_mutex);
        while (takeAndWork(lock)) {
        }
        m_changed.wait(lock, [&] { return m_busy == 0; });
    }
    // A working thread's share, until stop().
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_stopped || m_taken < m_known; });
            if (!takeAndWork(lock))
                return;
        }
    }
    void stop()
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }

private:
    bool takeAndWork(std::unique_lock<std::mutex> &lock)
    {
        if (m_stopped || m_taken >= m_known)
            return false;
        const qint64 k = m_taken++;
        const qint64 begin = m_offsets.begin(k);
        const qint64 end = m_offsets.end(k);
        const qint64 rows = std::min(RowOffsets::stride, m_rows - k * RowOffsets::stride);
        ++m_busy;
        const auto done = qScopeGuard([&] {
            lock.lock();
            // Only finish() waits for the ranges being worked.
            if (--m_busy == 0)
                m_changed.notify_all();
        });
        lock.unlock();
        try {
            workRange(k * RowOffsets::stride, rows, begin, end);
        } catch (...) {
            stop();
            throw;
        }
        return true;
    }
    void workRange(qint64 first, qint64 rows, qint64 begin, qint64 end)
    {
        try {
            FileRange device(m_handle, begin, end);
            core::Archive archive(device, core::Archive::Mode::load, m_input.shownName(),
                                  core::CodePage::ansi(), readings::readBufferSize);
            RangeRows texts(archive, m_work.columns);
            m_work.range(first, rows, texts);
            // The rows fill their range exactly, as they did a moment ago.
            if (!archive.atEnd() || device.pos() != device.size())
                raiseChanged(m_input);
        } catch (const core::ArchiveException &) {
            raiseChanged(m_input);
        } catch (const core::FileException &e) {
            m_input.raiseReadError(e.osError());
        }
    }

    readings::CatalogueInput &m_input;
    const RowOffsets &m_offsets;
    const RowsWork &m_work;
    int m_handle = -1;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_rows = 0;  // read when the last place was noted
    qint64 m_known = 0; // ranges whose end is noted
    qint64 m_taken = 0;
    int m_busy = 0;
    bool m_stopped = false;
};

} // namespace

void RangeRows::next(formats::RowTexts &row)
{
    qsizetype read = 0;
    m_archive.readTextViews(row, read);
    readings::cutAtZeroBytes(row, m_columns);
}

qint64 readRowsInRanges(readings::CatalogueInput &input, readings::RowReader &reader,
                        RowOffsets &places, const RowsWork &work)
{
    // A file is read here only for where its rows lie, and worked on other threads; a stream,
    // which cannot be read again at a place, is worked here.
    const bool inRanges = !input.isStream();
    RangeReading ranges(input, places, work);
    const auto makeRoom = [&](qint64 rows) {
        if (rows > work.room()) {
            ranges.finish();
            work.grow(rows);
        }
    };
    qint64 read = 0;
    core::runInParallel(inRanges ? work.threads : 1, [&](size_t part) {
        if (part != 0) {
            ranges.work();
            return;
        }
        const auto stop = qScopeGuard([&] { ranges.stop(); });
        formats::RowTexts row;
        for (;;) {
            if (read % RowOffsets::stride == 0) {
                makeRoom(read);
                if (!ranges.noteRange(read, [&] { places.note(read, reader.offset()); }))
                    return; // a range was not as it was found
            }
            if (inRanges) {
                const qsizetype skipped =
                    reader.skipWholeRows(RowOffsets::stride - read % RowOffsets::stride);
                read += skipped;
                if (skipped > 0)
                    continue;
            }
            if (!reader.next(row, inRanges ? 0u : work.columns))
                break;
            if (!inRanges) {
                makeRoom(read + 1);
                work.row(read, row);
            }
            ++read;
        }
        makeRoom(read);
        ranges.noteRange(read, [&] { places.noteEnd(read, reader.offset()); });
        ranges.finish();
    });
    return read;
}

ContentHashes readContentHashes(readings::CatalogueInput &input, qint32 *highest,
                                RowOffsets *offsets, const std::function<void(qint64)> &counted)
{
    readings::RowReader reader(input);
    const qint64 left = reader.bytesLeft();
    const qint64 claim = reader.plausibleCount();
    // A count that leaves the rows fewer than 24 bytes each (eight texts of two letters) is
    // more likely a damaged file's than rows: not told, so that no large table is made for it.
    if (counted)
        counted(input.isStream() || claim > left / 24 ? -1 : claim);
    ContentHashes hashes(static_cast<size_t>(claim));
    RowOffsets kept;
    std::atomic<qint32> highestSeen{0};
    const auto noteHighest = [&](qint32 number) {
        qint32 seen = highestSeen.load(std::memory_order_relaxed);
        while (number > seen && !highestSeen.compare_exchange_weak(seen, number)) {
        }
    };
    RowsWork work;
    // The ID is cut only for its number.
    work.columns = readings::RowReader::everyColumn & (highest ? ~0u : ~1u);
    // Two catalogues are read at once: a few threads each.
    work.threads = std::max<size_t>(core::workerThreads() / 2, 2);
    work.room = [&] { return qint64(hashes.size()); };
    work.grow = [&](qint64 rows) { hashes.resize(std::max(size_t(rows), 2 * hashes.size())); };
    work.row = [&](qint64 r, const formats::RowTexts &row) {
        if (highest)
            noteHighest(core::entryNumberValue(row[0]).value_or(0));
        hashes[size_t(r)] = contentHashOf(row);
    };
    work.range = [&](qint64 first, qint64 count, RangeRows &rows) {
        formats::RowTexts row;
        qint32 most = 0;
        ContentHash *into = hashes.data() + first;
        for (qint64 r = 0; r < count; ++r) {
            rows.next(row);
            if (highest)
                most = std::max(most, core::entryNumberValue(row[0]).value_or(0));
            into[r] = contentHashOf(row);
        }
        noteHighest(most);
    };
    const qint64 read = readRowsInRanges(input, reader, offsets ? *offsets : kept, work);
    hashes.resize(size_t(read));
    if (highest)
        *highest = highestSeen.load();
    return hashes;
}

formats::RowTexts RowChunk::row(qsizetype i) const
{
    formats::RowTexts texts;
    for (size_t c = 0; c < core::columnCount; ++c) {
        const Text &text = m_texts[static_cast<size_t>(i) * core::columnCount + c];
        texts[c] = QByteArrayView(m_bytes.constData() + text.begin, text.size);
    }
    readings::cutAtZeroBytes(texts, readings::RowReader::everyColumn);
    return texts;
}

void RowChunk::append(const formats::RowTexts &row)
{
    // The texts mostly lie one after another, their length prefixes between: one copy.
    const auto at = [&](size_t c) { return reinterpret_cast<quintptr>(row[c].data()); };
    const size_t last = core::columnCount - 1;
    bool together = at(0) != 0;
    for (size_t c = 1; c < core::columnCount && together; ++c)
        together = at(c) >= at(c - 1) + quintptr(row[c - 1].size()) &&
                   at(c) - at(c - 1) - quintptr(row[c - 1].size()) <= 9;
    const qsizetype span = together ? qsizetype(at(last) - at(0)) + row[last].size() : 0;
    qsizetype need = span;
    if (!together) {
        for (const QByteArrayView text : row)
            need += text.size();
    }
    if (m_bytes.size() < m_used + need)
        m_bytes.resize(std::max(m_used + need, 2 * m_bytes.size()));
    char *into = m_bytes.data() + m_used;
    if (together) {
        std::memcpy(into, row[0].data(), size_t(span));
        for (size_t c = 0; c < core::columnCount; ++c)
            m_texts.push_back({m_used + qsizetype(at(c) - at(0)), row[c].size()});
    } else {
        qsizetype offset = m_used;
        for (const QByteArrayView text : row) {
            if (!text.isEmpty())
                std::memcpy(m_bytes.data() + offset, text.data(), size_t(text.size()));
            m_texts.push_back({offset, text.size()});
            offset += text.size();
        }
    }
    m_used += need;
}

void RowChunk::clear(qint64 first)
{
    m_first = first;
    m_used = 0; // the bytes keep their room
    m_texts.clear();
}

namespace {

// The file's rows in ranges (see writeChosenRows): a few threads take the next range as they
// come free, read it and lay out its chosen rows into a slot of a ring, from which they are
// written in order. A thread waits while its range lies a ring's length ahead of the one
// written.
void writeChosenRowsInRanges(readings::CatalogueInput &input, qint64 rows,
                             const RowOffsets &offsets, const std::function<bool(qint64)> &chosen,
                             const LayOutRows &layOut,
                             const std::function<void(const QByteArray &)> &write)
{
    const auto *file = qobject_cast<const QFileDevice *>(&input.device());
    Q_ASSERT(file);
    const int handle = file->handle();
    const qint64 ranges = offsets.ranges();
    const auto rowsOf = [&](qint64 k) {
        return std::min(RowOffsets::stride, rows - k * RowOffsets::stride);
    };
    const auto failure = [&](const std::function<void()> &work) {
        try {
            work();
        } catch (const core::ArchiveException &) {
            raiseChanged(input); // it changed since
        } catch (const core::FileException &e) {
            input.raiseReadError(e.osError());
        }
    };
    // The count before the first row still says as many rows.
    failure([&] {
        FileRange device(handle, offsets.begin(0) - 4, offsets.begin(0));
        core::Archive archive(device, core::Archive::Mode::load, input.shownName());
        if (std::max(archive.readInt32(), 0) != rows)
            raiseChanged(input);
    });
    // Where each range's chosen rows stand among all those chosen.
    std::vector<qint64> firstChosen(size_t(ranges) + 1);
    core::runInParallel(core::workerThreads(), [&](size_t part) {
        const auto share = static_cast<qint64>(core::workerThreads());
        const auto p = static_cast<qint64>(part);
        for (qint64 k = ranges * p / share; k < ranges * (p + 1) / share; ++k) {
            qint64 count = 0;
            for (qint64 r = k * RowOffsets::stride, e = r + rowsOf(k); r < e; ++r)
                count += chosen(r) ? 1 : 0;
            firstChosen[size_t(k) + 1] = count;
        }
    });
    std::partial_sum(firstChosen.begin(), firstChosen.end(), firstChosen.begin());

    struct Slot
    {
        RowChunk chunk;
        QByteArray bytes;
        qint64 ready = -1; // the range laid out in it
    };
    const auto workers =
        static_cast<size_t>(std::min<qint64>(qint64(core::workerThreads()), ranges));
    std::vector<Slot> ring(2 * workers);
    std::mutex mutex;
    std::condition_variable changed;
    qint64 taken = 0;
    qint64 written = 0;
    bool writing = false;
    bool failed = false;
    const auto stopAll = [&] {
        const std::lock_guard lock(mutex);
        failed = true;
        changed.notify_all();
    };
    const auto lay = [&](qint64 k, Slot &slot) {
        FileRange device(handle, offsets.begin(k), offsets.end(k));
        core::Archive archive(device, core::Archive::Mode::load, input.shownName(),
                              core::CodePage::ansi(), readings::readBufferSize);
        slot.chunk.clear(firstChosen[size_t(k)]);
        formats::RowTexts row;
        for (qint64 r = k * RowOffsets::stride, e = r + rowsOf(k); r < e; ++r) {
            qsizetype read = 0;
            archive.readTextViews(row, read);
            // The texts are cut at a zero byte as they are laid out.
            if (chosen(r))
                slot.chunk.append(row);
        }
        // The rows fill their range exactly, as they did.
        if (!archive.atEnd() || device.pos() != device.size())
            raiseChanged(input);
        layOut(slot.bytes, slot.chunk, 0, slot.chunk.count());
    };
    // Whoever lays out the range next to be written writes it, and those after it that are
    // ready: the parts never wait for a part that may not have started.
    const auto writeReady = [&](std::unique_lock<std::mutex> &lock) {
        if (writing)
            return;
        writing = true;
        for (Slot *slot; (slot = &ring[size_t(written) % ring.size()])->ready == written;) {
            lock.unlock();
            if (!slot->bytes.isEmpty())
                write(slot->bytes);
            slot->bytes.resize(0);
            lock.lock();
            ++written;
            changed.notify_all();
        }
        writing = false;
    };
    core::runInParallel(workers, [&](size_t) {
        try {
            for (;;) {
                std::unique_lock lock(mutex);
                if (failed || taken == ranges)
                    return;
                const qint64 k = taken++;
                changed.wait(lock, [&] { return failed || k < written + qint64(ring.size()); });
                if (failed)
                    return;
                lock.unlock();
                Slot &slot = ring[size_t(k) % ring.size()];
                failure([&] { lay(k, slot); });
                lock.lock();
                slot.ready = k;
                writeReady(lock);
            }
        } catch (...) {
            stopAll();
            throw;
        }
    });
}

// A stream's rows (see writeChosenRows), read here in chunks.
void writeChosenRowsOfStream(readings::CatalogueInput &input, qint64 rows,
                             const std::function<bool(qint64)> &chosen, const LayOutRows &layOut,
                             const std::function<void(const QByteArray &)> &write)
{
    // Enough rows for every thread to lay out a batch of thousands, in a few MiB.
    constexpr qsizetype chunkRows = 32768;
    constexpr qsizetype chunkBytes = 4 * 1024 * 1024;
    const size_t threads = core::workerThreads();
    input.rewind();
    readings::RowReader reader(input);
    if (reader.count() != rows) // it changed since
        throw formats::DataError(input.shownName(), QStringLiteral("Unexpected file format."));
    qint64 next = 0;
    qint64 taken = 0;
    formats::RowTexts row;
    const auto fill = [&](RowChunk &chunk) {
        chunk.clear(taken);
        // The texts are cut at a zero byte as they are laid out, on the threads that do that.
        while (chunk.count() < chunkRows && chunk.bytes() < chunkBytes && reader.next(row, 0)) {
            if (chosen(next++))
                chunk.append(row);
        }
        taken += chunk.count();
    };
    // A chunk is laid out in many slices that the threads take as they come free, the reading
    // thread too once it has read the next chunk: on a busy machine a thread that starts late
    // holds no one up.
    const size_t slices = threads * 8;
    std::array<RowChunk, 2> chunks;
    std::array<std::vector<QByteArray>, 2> laidOut{std::vector<QByteArray>(slices),
                                                   std::vector<QByteArray>(slices)};
    const auto writeAll = [&](std::vector<QByteArray> &parts) {
        for (QByteArray &bytes : parts) {
            if (!bytes.isEmpty())
                write(bytes);
            bytes.resize(0);
        }
    };
    fill(chunks[0]);
    size_t round = 0;
    for (; chunks[round % 2].count() > 0; ++round) {
        const RowChunk &chunk = chunks[round % 2];
        std::vector<QByteArray> &parts = laidOut[round % 2];
        // A small chunk is laid out here alone.
        const size_t workers = chunk.count() < 1024 ? 0 : threads;
        const size_t sliced = workers == 0 ? 1 : slices;
        std::atomic<size_t> nextSlice{0};
        core::runInParallel(workers + 1, [&](size_t part) {
            if (part == 0) {
                writeAll(laidOut[(round + 1) % 2]);
                fill(chunks[(round + 1) % 2]);
            }
            const qsizetype n = chunk.count();
            const auto share = static_cast<qsizetype>(sliced);
            for (size_t s; (s = nextSlice.fetch_add(1)) < sliced;) {
                const auto p = static_cast<qsizetype>(s);
                layOut(parts[s], chunk, n * p / share, n * (p + 1) / share);
            }
        });
    }
    writeAll(laidOut[(round + 1) % 2]);
}

} // namespace

void writeChosenRows(readings::CatalogueInput &input, qint64 rows, const RowOffsets &offsets,
                     const std::function<bool(qint64)> &chosen, const LayOutRows &layOut,
                     const std::function<void(const QByteArray &)> &write)
{
    if (offsets.usable())
        writeChosenRowsInRanges(input, rows, offsets, chosen, layOut, write);
    else
        writeChosenRowsOfStream(input, rows, chosen, layOut, write);
}

ContentGroups::ContentGroups(std::span<const ContentHash> first,
                             std::span<const ContentHash> second, qsizetype groups)
    : ContentGroups(groups)
{
    setRows(first, second);
}

void ContentGroups::setRows(std::span<const ContentHash> first, std::span<const ContentHash> second)
{
    m_sides = {first, second};
}

ContentGroups::ContentGroups(qsizetype groups)
{
    // A part a thread, for tables worth sharing out: then each part's share of the groups
    // stays well within its room (a third more than the even share).
    if (groups >= 65536)
        m_parts = std::bit_floor(core::workerThreads());
    m_partShift = 63 - std::countr_zero(m_parts);
    // At most three quarters full: with linear probing a look-up still takes a cache line or
    // two, and the table stays within a few bytes a row.
    const quint64 size = std::bit_ceil(std::max<quint64>(
        static_cast<quint64>(std::max<qsizetype>(groups, 8)) * 4 / 3 / m_parts, 8));
    // Fresh pages are set up on a few threads: for a large table that takes longer than the
    // passes over it.
    m_slots.reserve(size * m_parts);
    core::prepareLarge(m_slots.data(), size * m_parts * sizeof(Group));
    m_slots.resize(size * m_parts);
    m_used.resize(m_parts);
    m_mask = size - 1;
}

namespace {

// The hash's bits that neither the part nor the slot within it take.
quint32 tagOf(const ContentHash &hash)
{
    return static_cast<quint32>(hash.high) | 1u;
}

} // namespace

quint64 ContentGroups::probe(int side, int row) const
{
    const ContentHash &hash = hashOf(side, size_t(row));
    const quint32 tag = tagOf(hash);
    const quint64 home = homeOf(hash);
    const quint64 base = home - (home & m_mask);
    for (quint64 i = home;; i = base + ((i + 1) & m_mask)) {
        const Group &group = m_slots[i];
        if (group.tag == 0)
            return i;
        if (group.tag != tag)
            continue;
        const int groupSide = group.row < 0 ? 1 : 0;
        const int groupRow = group.row < 0 ? -1 - group.row : group.row;
        if (hashOf(groupSide, size_t(groupRow)) == hash)
            return i;
    }
}

quint64 ContentGroups::findOrAdd(int side, int row, bool *isNew)
{
    const quint64 slot = probe(side, row);
    Group &group = m_slots[slot];
    *isNew = group.tag == 0;
    if (*isNew) {
        // One free slot a part at least, where a look-up ends.
        if (++m_used[slot / (m_mask + 1)] > m_mask)
            throw std::bad_alloc();
        group.tag = tagOf(hashOf(side, size_t(row)));
        group.row = side == 0 ? row : -1 - row;
    }
    return slot;
}

ContentGroups::Group *ContentGroups::find(int side, int row)
{
    Group &group = m_slots[probe(side, row)];
    return group.tag == 0 ? nullptr : &group;
}

} // namespace cli
