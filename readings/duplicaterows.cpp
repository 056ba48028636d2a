#include "readings/duplicaterows.h"

#include "core/hugepages.h"
#include "core/threadpool.h"
#include "readings/chosenrows.h"
#include "readings/rangedreading.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <utility>

namespace readings {

namespace {

// A row's number and, first, the hash of its key; later, the run of equal hashes it stands in,
// then its group.
struct Keyed
{
    quint64 key;
    qint64 row;
};
using KeyedRows = std::vector<Keyed, core::LargeAllocator<Keyed>>;

// Sorts in place on a few threads: first into 256 buckets by `bucketOf` (a byte, in the order
// the sort wants), then each bucket by `less`.
template <typename BucketOf, typename Less>
void sortInBuckets(std::span<Keyed> items, const BucketOf &bucketOf, const Less &less)
{
    std::array<size_t, 257> start{};
    for (const Keyed &item : items)
        ++start[bucketOf(item) + 1];
    for (size_t b = 1; b < start.size(); ++b)
        start[b] += start[b - 1];
    // Each item goes to its bucket along a cycle of swaps, no second array.
    std::array<size_t, 256> next{};
    std::copy_n(start.begin(), next.size(), next.begin());
    for (size_t b = 0; b < next.size(); ++b) {
        while (next[b] < start[b + 1]) {
            Keyed item = items[next[b]];
            for (size_t to = bucketOf(item); to != b; to = bucketOf(item))
                std::swap(item, items[next[to]++]);
            items[next[b]++] = item;
        }
    }
    core::parallelFor(256, [&](size_t b) {
        std::sort(items.begin() + qsizetype(start[b]), items.begin() + qsizetype(start[b + 1]),
                  less);
    });
}

void setBit(std::vector<quint64> &bits, qint64 row)
{
    bits[size_t(row / 64)] |= quint64(1) << (row % 64);
}

// What the rows of a few ranges give in the first reading (see readRowsInRanges): the hash of
// each row's key, none for a row whose key is empty.
struct HashKeys
{
    struct Part
    {
        std::array<quint64, rowsAtOnce> hashes;
        std::array<quint64, rowsAtOnce / 64> empty;
        void clear() { empty.fill(0); }
    };

    const DuplicateKey &key;
    KeyedRows &keyed;
    const unsigned columns = key.columnBits();

    void row(Part &part, qint64 i, const formats::RowTexts &texts) const
    {
        thread_local std::string folded;
        folded.clear();
        if (key.keyOf(texts, folded))
            part.hashes[size_t(i)] = key.hashOf(folded);
        else
            part.empty[size_t(i / 64)] |= quint64(1) << (i % 64);
    }
    void take(const RowRanges<Part> &range)
    {
        for (qint64 i = 0; i < range.rows; ++i) {
            if ((range.part.empty[size_t(i / 64)] >> (i % 64) & 1u) == 0)
                keyed.push_back({range.part.hashes[size_t(i)], range.first + i});
        }
    }
};

// The rows of each run of equal hashes in file order, their real keys compared: the first key
// of a run is kept, and a row whose key differs from it (a collision) is told apart by the
// keys kept for that run alone. Groups are numbered as their first rows come.
class KeyComparison
{
public:
    explicit KeyComparison(qint64 runs) : m_firstKey(size_t(runs), -1), m_firstGroup(size_t(runs))
    {}

    // The group of a row of run `run` with key `key`.
    qint32 groupOf(qint64 run, std::string_view key)
    {
        qint64 &at = m_firstKey[size_t(run)];
        if (at < 0) {
            at = qint64(m_keys.size());
            const auto size = static_cast<quint32>(key.size());
            m_keys.append(reinterpret_cast<const char *>(&size), sizeof size);
            m_keys.append(key.data(), qsizetype(key.size()));
            m_firstGroup[size_t(run)] = newGroup();
            return m_firstGroup[size_t(run)];
        }
        quint32 size = 0;
        std::memcpy(&size, m_keys.constData() + at, sizeof size);
        if (std::string_view(m_keys.constData() + at + sizeof size, size) == key)
            return m_firstGroup[size_t(run)];
        std::vector<std::pair<std::string, qint32>> &others = m_others[run];
        for (const auto &[other, group] : others) {
            if (other == key)
                return group;
        }
        others.emplace_back(std::string(key), newGroup());
        return others.back().second;
    }
    void count(qint32 group) { ++m_sizes[size_t(group)]; }
    // The rows of each group, for when the keys are no longer needed.
    std::vector<qint32> takeSizes() { return std::move(m_sizes); }

private:
    qint32 newGroup()
    {
        m_sizes.push_back(0);
        return qint32(m_sizes.size() - 1);
    }

    QByteArray m_keys;              // each run's first key, after its length
    std::vector<qint64> m_firstKey; // where a run's first key stands in m_keys
    std::vector<qint32> m_firstGroup;
    std::map<qint64, std::vector<std::pair<std::string, qint32>>> m_others;
    std::vector<qint32> m_sizes; // rows a group
};

} // namespace

DuplicateRows::DuplicateRows(CatalogueInput &input, const DuplicateKey &key)
{
    KeyedRows keyed;
    {
        RowReader reader(input);
        keyed.reserve(size_t(reader.plausibleCount()));
        HashKeys work{key, keyed};
        // The readings after this one are in ranges, which keep digests of their own.
        input.noteNoBlocks();
        m_rows = readRowsInRanges(input, reader, m_offsets, core::threadCount(), work);
        m_bytesAfter = reader.bytesAfterLastRow();
    }
    const auto words = size_t((m_rows + 63) / 64);
    m_groupedBits.assign(words, 0);
    m_laterBits.assign(words, 0);

    // Runs of equal hashes, by the hashes' top bytes first.
    sortInBuckets(
        keyed, [](const Keyed &k) { return size_t(k.key >> 56); },
        [](const Keyed &a, const Keyed &b) {
            return a.key != b.key ? a.key < b.key : a.row < b.row;
        });
    // The rows of runs of two or more, each with its run, in place of the others.
    std::vector<quint64> &again = m_groupedBits; // the rows to read again, for now
    size_t kept = 0;
    qint64 runs = 0;
    for (size_t i = 0, end = keyed.size(); i < end;) {
        size_t j = i + 1;
        while (j < end && keyed[j].key == keyed[i].key)
            ++j;
        if (j - i > 1) {
            for (size_t k = i; k < j; ++k) {
                setBit(again, keyed[k].row);
                keyed[kept++] = {quint64(runs), keyed[k].row};
            }
            ++runs;
        }
        i = j;
    }
    keyed.resize(kept);
    // In file order, as the second reading gives them.
    const qint64 rows = std::max<qint64>(m_rows, 1);
    sortInBuckets(
        keyed, [&](const Keyed &k) { return size_t(k.row * 256 / rows); },
        [](const Keyed &a, const Keyed &b) { return a.row < b.row; });

    // The rows of each group, its keys compared; the keys go once they are.
    std::vector<qint32> sizes;
    if (kept > 0) {
        KeyComparison comparison(runs);
        qint64 next = 0;
        writeChosenRows(
            input, m_rows, m_offsets, [&](qint64 row) { return bit(again, row); },
            [&](QByteArray &bytes, const RowChunk &chunk) {
                std::string folded;
                for (qsizetype i = 0; i < chunk.count(); ++i) {
                    folded.clear();
                    key.keyOf(chunk.row(i), folded);
                    const auto size = static_cast<quint32>(folded.size());
                    bytes.append(reinterpret_cast<const char *>(&size), sizeof size);
                    bytes.append(folded.data(), qsizetype(folded.size()));
                }
            },
            [&](const QByteArray &bytes) {
                for (qsizetype at = 0; at < bytes.size(); ++next) {
                    quint32 size = 0;
                    std::memcpy(&size, bytes.constData() + at, sizeof size);
                    at += qsizetype(sizeof size);
                    const qint32 group =
                        comparison.groupOf(qint64(keyed[size_t(next)].key),
                                           std::string_view(bytes.constData() + at, size));
                    comparison.count(group);
                    keyed[size_t(next)].key = quint64(group);
                    at += qsizetype(size);
                }
            });
        sizes = comparison.takeSizes();
    }
    // The groups of one row left (a run of hashes whose keys all differ) are none; the others
    // numbered again from 1, in the same order: a group's size gives way to its number, negated.
    m_groupedBits.assign(words, 0);
    qint64 grouped = 0;
    for (const qint32 size : sizes)
        grouped += size >= 2 ? size : 0;
    m_groupOf.reserve(size_t(grouped));
    for (const Keyed &k : keyed) {
        qint32 &size = sizes[size_t(k.key)];
        if (size == 1)
            continue;
        if (size > 0) {
            size = -qint32(++m_groups);
        } else {
            setBit(m_laterBits, k.row);
            ++m_later;
        }
        setBit(m_groupedBits, k.row);
        m_groupOf.push_back(-size);
    }
}

} // namespace readings
