#pragma once

#include "core/hugepages.h"
#include "core/prefetch.h"
#include "formats/rowtexts.h"
#include "readings/catalogueio.h"

#include <QByteArray>
#include <QtGlobal>

#include <array>
#include <functional>
#include <span>
#include <vector>

namespace cli {

// Two catalogues' entries are the same cover when the seven texts other than the ID are equal:
// each catalogue numbers its own entries. diff and merge hold no texts, only a 128-bit hash of
// each row's seven texts; two rows are taken as equal when their hashes are (two keyed 64-bit
// hashes: a false match among a billion rows has a chance of about 2^-68).
// Made without a value, it holds none (a large array of them is filled by a few threads).
struct ContentHash
{
    quint64 low;
    quint64 high;
    bool operator==(const ContentHash &) const = default;
};
using ContentHashes = std::vector<ContentHash, core::LargeAllocator<ContentHash>>;

ContentHash contentHashOf(const formats::RowTexts &row);

// Where a catalogue file's rows begin, every `stride`-th of them, as its first reading found
// them: a second reading can then read ranges of `stride` rows on several threads. A stream has
// no places to go back to, and none are kept for it.
class RowOffsets
{
public:
    static constexpr qint64 stride = 4096;

    // Whether a second reading can take the rows in ranges.
    bool usable() const { return m_usable && m_offsets.size() > 1; }
    // The ranges: all of `stride` rows but the last, which holds the rest.
    qint64 ranges() const { return qint64(m_offsets.size()) - 1; }
    // Where range k's rows begin, and where they end.
    qint64 begin(qint64 k) const { return m_offsets[size_t(k)]; }
    qint64 end(qint64 k) const { return m_offsets[size_t(k) + 1]; }
    // Called before row `row` is read: keeps every stride-th place. -1 (a stream) makes them
    // unusable.
    void note(qint64 row, qint64 offset);
    // Called once the `rows` rows are read: keeps where the last range ends.
    void noteEnd(qint64 rows, qint64 offset);

private:
    std::vector<qint64> m_offsets;
    bool m_usable = true;
};

// A range's rows, read again at their place on a thread of its own (see readRowsInRanges).
class RangeRows
{
public:
    RangeRows(core::Archive &archive, unsigned columns) : m_archive(archive), m_columns(columns) {}
    // The next row, only the texts of the reading's columns cut at a zero byte.
    void next(formats::RowTexts &row);

private:
    core::Archive &m_archive;
    unsigned m_columns;
};

// What a first reading of a catalogue does with its rows (see readRowsInRanges).
struct RowsWork
{
    // The columns whose texts are cut at a zero byte (see readings::RowReader::next).
    unsigned columns = readings::RowReader::everyColumn;
    // The threads that share a file's ranges, the reading one among them.
    size_t threads = 1;
    // How many rows the caller has room for, and makes room for at least that many rows; it
    // grows only while no range is being worked.
    std::function<qint64()> room;
    std::function<void(qint64)> grow;
    // A stream's row, read on the reading thread, by its number from 0.
    std::function<void(qint64, const formats::RowTexts &)> row;
    // The rows first to first + count - 1, a range of a file, on any of the threads.
    std::function<void(qint64 first, qint64 count, RangeRows &rows)> range;
};

// Reads `input` through from where `reader` stands: a file only for where its rows lie, which
// `places` keeps, and every range of RowOffsets::stride rows found is read again at its place by
// one of a few threads while the next are found; a stream, which cannot be read again, row by row
// here. Only the reading thread finds damage, so the first in file order raises its DataError; a
// range that no longer holds its rows raises "Unexpected file format.". Returns the rows read.
qint64 readRowsInRanges(readings::CatalogueInput &input, readings::RowReader &reader,
                        RowOffsets &places, const RowsWork &work);

// Reads `input` through from where it stands, row by row (see readings::RowReader), and gives every
// row's content hash in file order, the rows that lie whole in the read buffer hashed on a few
// threads while the next are read. `highest`, when given, gets the highest entry number an ID
// carries (0 for none), `offsets`, when given, the places of the rows, and `counted`, when given,
// is told before the rows are read how many a file that reads completely holds (-1 on a stream,
// which cannot tell, and for a count too large for the file's rows to be plausible; a file that
// grows meanwhile may hold more). A catalogue that does not read completely raises DataError,
// which says where it stops.
ContentHashes readContentHashes(readings::CatalogueInput &input, qint32 *highest = nullptr,
                                RowOffsets *offsets = nullptr,
                                const std::function<void(qint64)> &counted = {});

// Rows copied out of a catalogue being read, to be laid out while the next ones are read.
class RowChunk
{
public:
    qsizetype count() const { return qsizetype(m_texts.size() / core::columnCount); }
    qsizetype bytes() const { return m_used; }
    // Row i's texts, as the program keeps them (up to a zero byte).
    formats::RowTexts row(qsizetype i) const;
    // Row i's place among all the rows chosen, from 0.
    qint64 chosenIndex(qsizetype i) const { return m_first + i; }
    // Copies a row's texts, not yet cut at a zero byte.
    void append(const formats::RowTexts &row);
    // Empties it for rows chosen from `first` on.
    void clear(qint64 first);

private:
    struct Text
    {
        qsizetype begin;
        qsizetype size;
    };

    qint64 m_first = 0;
    QByteArray m_bytes;
    qsizetype m_used = 0;
    std::vector<Text> m_texts;
};

// Reads `input` again from its start, which held `rows` rows at `offsets` when it was first
// read, and lays out the rows that `chosen(row)` picks (row counting from 0, in file order) in
// chunks (`layOut(bytes, chunk, begin, end)` appends rows begin to end - 1 of the chunk to
// `bytes`), which `write` gets in order. A file is read in ranges of rows, a few threads reading
// and laying out a range each while this one writes; a stream is read here, a few threads laying
// out a part of a chunk each. What is held does not grow with the catalogue. An input that no
// longer holds those rows raises DataError.
using LayOutRows = std::function<void(QByteArray &, const RowChunk &, qsizetype, qsizetype)>;
void writeChosenRows(readings::CatalogueInput &input, qint64 rows, const RowOffsets &offsets,
                     const std::function<bool(qint64)> &chosen, const LayOutRows &layOut,
                     const std::function<void(const QByteArray &)> &write);

// Groups of rows of up to two catalogues with the same content, found by their hashes. Each group
// remembers the row it was found by first, and two counts for its caller. The table is cut into
// parts by the hashes, a few threads working a part each: a group lies in one part, and a part's
// rows are visited in file order, so the result is that of one pass.
class ContentGroups
{
public:
    struct Group
    {
        quint32 tag = 0; // 0: a free slot
        qint32 row = 0;  // a row of the first catalogue, or -1 - a row of the second
        qint32 first = 0;
        qint32 second = 0;
    };

    // Room for `groups` groups of the rows whose hashes `first` and `second` hold, which stay
    // as they are.
    ContentGroups(std::span<const ContentHash> first, std::span<const ContentHash> second,
                  qsizetype groups);
    // Room for `groups` groups, for rows given later: a large table's fresh pages take a while
    // to set up, which can be done while the rows are read.
    explicit ContentGroups(qsizetype groups);
    void setRows(std::span<const ContentHash> first, std::span<const ContentHash> second);

    // The parts, each for one thread.
    size_t parts() const { return m_parts; }
    // Calls visit(row) for the rows of catalogue `side` whose groups lie in `part`, in file
    // order.
    template <typename Visit> void forEachRow(int side, size_t part, const Visit &visit) const;

    // The group of row `row` of catalogue `side` (0 or 1), as the index of its slot; a new group
    // when there is none, with `isNew` set.
    quint64 findOrAdd(int side, int row, bool *isNew);
    // The group, or none.
    Group *find(int side, int row);
    Group &at(quint64 slot) { return m_slots[slot]; }

private:
    const ContentHash &hashOf(int side, size_t row) const
    {
        return m_sides[static_cast<size_t>(side)][row];
    }
    size_t partOf(const ContentHash &hash) const
    {
        return static_cast<size_t>(hash.high >> m_partShift >> 1);
    }
    quint64 homeOf(const ContentHash &hash) const
    {
        return partOf(hash) * (m_mask + 1) + (hash.low & m_mask);
    }
    quint64 probe(int side, int row) const;

    std::array<std::span<const ContentHash>, 2> m_sides;
    std::vector<Group, core::LargeAllocator<Group>> m_slots;
    std::vector<quint64> m_used; // slots taken, a part
    size_t m_parts = 1;
    int m_partShift = 63; // partOf takes the hash's top bits, none for one part
    quint64 m_mask = 0;   // of a slot within its part
};

template <typename Visit>
void ContentGroups::forEachRow(int side, size_t part, const Visit &visit) const
{
    // The rows of the part a few ahead, their slots asked for before they are visited.
    constexpr size_t ahead = 8;
    const size_t count = m_sides[static_cast<size_t>(side)].size();
    std::array<size_t, ahead> queue{};
    size_t head = 0;
    size_t tail = 0;
    size_t next = 0;
    const auto look = [&] {
        for (; tail - head < ahead && next < count; ++next) {
            const ContentHash &hash = hashOf(side, next);
            if (partOf(hash) == part) {
                core::prefetchAddress(&m_slots[homeOf(hash)]);
                queue[tail++ % ahead] = next;
            }
        }
    };
    look();
    while (head < tail) {
        const size_t row = queue[head++ % ahead];
        look();
        visit(static_cast<int>(row));
    }
}

} // namespace cli
