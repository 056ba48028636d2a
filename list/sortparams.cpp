#include "list/sortparams.h"

#include "platform/textcompare.h"

#include <algorithm>
#include <exception>
#include <numeric>
#include <thread>
#include <vector>

int CompareRows(qint32 key1, qint32 key2, const void *params)
{
    const auto &sort = *static_cast<const SortParams *>(params);
    const platform::RowModel &rows = *sort.pView;
    const int first = rows.findRowByKey(key1);
    const int second = rows.findRowByKey(key2);
    for (int i = 0; i < 3; ++i) {
        const int column = sort.nColumn[i];
        const QByteArrayView a = rows.cellText(first, column);
        const QByteArrayView b = rows.cellText(second, column);
        const int result =
            sort.bAscending[i] != 0 ? platform::compareNoCase(a, b) : platform::compareNoCase(b, a);
        if (result != 0)
            return result;
    }
    return 0;
}

namespace {

// Eight bytes of a text as the comparison sees them, from byte `offset` on, folded and read as
// one big-endian number: the text ends at its end or at its first zero byte and reads as zeros
// after it. Texts that are equal before `offset` and whose numbers differ compare as the
// numbers do; equal numbers ending in a zero byte mean equal texts.
quint64 foldedChunk(QByteArrayView text, qsizetype offset)
{
    quint64 chunk = 0;
    qsizetype i = 0;
    if (offset < text.size()) {
        // No zero byte lies before `offset`: offsets move on only past chunks without one.
        const qsizetype n = std::min<qsizetype>(text.size() - offset, 8);
        for (; i < n && text[offset + i] != 0; ++i)
            chunk = (chunk << 8) | platform::foldByte(static_cast<unsigned char>(text[offset + i]));
    }
    return i == 0 ? 0 : chunk << (8 * (8 - i));
}

struct SortItem
{
    quint64 chunk;    // of the text being looked at, inverted for a descending key
    const char *text; // the text of the key being looked at, once the group's `textKnown`
    quint32 length;
    qint32 key;
};

// Items [begin, end) tie on the keys before `keyIndex` and on that key's first `offset` bytes.
struct Group
{
    qsizetype begin;
    qsizetype end;
    qsizetype offset;
    int keyIndex;
    bool textKnown; // the items hold that key's texts
};

// Orders the rows as a stable sort with CompareRows does, without calling it: CompareRows
// compares key by key, and each key's texts byte by byte as folded bytes up to the first
// difference, so ordering by eight folded bytes at a time (two, for a very large group), key
// after key, and going on only with the rows that tie so far, gives the same order. Every
// step keeps tied rows in their order, so rows that tie on all keys keep it to the end.
//
// Each pass reads the next bytes of every row still tied in one sweep, with the rows asked for
// ahead, rather than reading two rows at random for every comparison; the sweep, and the
// ordering of the groups of tied rows, are shared out among a few threads, which only read
// the rows.
class RowSorter
{
public:
    RowSorter(const platform::RowModel &rows, const SortParams &params) : m_rows(rows)
    {
        // A key whose column an earlier key already has decides nothing: equal texts stay
        // equal whichever way they are compared.
        for (int i = 0; i < 3; ++i) {
            bool repeated = false;
            for (int j = 0; j < i; ++j)
                repeated = repeated || params.nColumn[j] == params.nColumn[i];
            if (!repeated)
                m_keys.push_back({params.nColumn[i], params.bAscending[i] != 0});
        }
    }

    // order[i]: the row that goes to place i.
    std::vector<qint32> order()
    {
        const int n = m_rows.count();
        m_items.resize(static_cast<size_t>(n));
        for (int r = 0; r < n; ++r)
            m_items[static_cast<size_t>(r)] = {0, nullptr, 0, m_rows.rowKey(r)};
        std::vector<Group> groups;
        if (n > 1)
            groups.push_back({0, n, 0, 0, false});
        while (!groups.empty()) {
            const std::vector<Slice> slices = slice(groups);
            runInParallel(slices.size(), [&](size_t s) { readChunks(groups, slices[s]); });
            // A group can span two slices of the sweep, so the groups are ordered once it is
            // done; each thread orders and splits whole groups, and the parts stay in order.
            std::vector<std::vector<Group>> next(slices.size());
            runInParallel(slices.size(), [&](size_t s) {
                for (size_t g = slices[s].firstGroup; g < slices[s].endGroup; ++g) {
                    if (groups[g].begin >= slices[s].begin) // the group begins in this slice
                        orderAndSplit(groups[g], next[s]);
                }
            });
            groups.clear();
            for (const std::vector<Group> &part : next)
                groups.insert(groups.end(), part.begin(), part.end());
        }
        std::vector<qint32> result(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            result[static_cast<size_t>(i)] = row(i);
        return result;
    }

private:
    struct Key
    {
        int column;
        bool ascending;
    };

    // About equal shares of the items: groups [firstGroup, endGroup) have items in the share
    // [begin, end), the first and the last maybe only some of theirs. The sweep reads the
    // share; the groups that begin in it are ordered with it.
    struct Slice
    {
        size_t firstGroup;
        size_t endGroup;
        qsizetype begin;
        qsizetype end;
    };

    std::vector<Slice> slice(const std::vector<Group> &groups) const
    {
        qsizetype items = 0;
        for (const Group &group : groups)
            items += group.end - group.begin;
        // Threads pay off only for many rows.
        constexpr qsizetype itemsForAThread = 1 << 16;
        const qsizetype threads =
            std::clamp<qsizetype>(static_cast<qsizetype>(threadCount()), 1,
                                  std::max<qsizetype>(items / itemsForAThread, 1));
        const qsizetype share = (items + threads - 1) / threads;

        std::vector<Slice> slices;
        qsizetype taken = share; // items in the last slice
        for (size_t g = 0; g < groups.size(); ++g) {
            // A group of more than a share is cut among slices for the sweep.
            for (qsizetype from = groups[g].begin; from < groups[g].end;) {
                if (taken == share) {
                    slices.push_back({g, g + 1, from, from});
                    taken = 0;
                }
                const qsizetype step = std::min(groups[g].end - from, share - taken);
                slices.back().endGroup = g + 1;
                slices.back().end = from + step;
                taken += step;
                from += step;
            }
        }
        return slices;
    }

    static size_t threadCount()
    {
        return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
    }

    // Runs work(0) to work(parts - 1), each on a thread of its own but the first, which runs
    // here; a failure in any of them is raised here once all are done.
    template <typename Work> static void runInParallel(size_t parts, const Work &work)
    {
        std::vector<std::exception_ptr> failures(parts);
        const auto guarded = [&](size_t part) {
            try {
                work(part);
            } catch (...) {
                failures[part] = std::current_exception();
            }
        };
        std::vector<std::thread> threads;
        for (size_t part = 1; part < parts; ++part)
            threads.emplace_back(guarded, part);
        guarded(0);
        for (std::thread &thread : threads)
            thread.join();
        for (const std::exception_ptr &failure : failures) {
            if (failure)
                std::rethrow_exception(failure);
        }
    }

    // The next chunk of every item in the slice. The rows lie anywhere, so what the items
    // ahead will read is asked for ahead; those items may belong to the next group, or to
    // none, which does no harm, but never to another thread's slice.
    void readChunks(const std::vector<Group> &groups, const Slice &slice)
    {
        constexpr qsizetype recordsAhead = 32;
        constexpr qsizetype textsAhead = 16;
        for (size_t g = slice.firstGroup; g < slice.endGroup; ++g) {
            const Group &group = groups[g];
            const Key key = m_keys[static_cast<size_t>(group.keyIndex)];
            const qsizetype end = std::min(group.end, slice.end);
            for (qsizetype i = std::max(group.begin, slice.begin); i < end; ++i) {
                SortItem &item = m_items[static_cast<size_t>(i)];
                if (!group.textKnown) {
                    // A key's first look at its texts goes through the rows' records.
                    if (i + recordsAhead < slice.end)
                        m_rows.prefetchRecord(row(i + recordsAhead));
                    if (i + textsAhead < slice.end)
                        m_rows.prefetchText(row(i + textsAhead), key.column);
                    const QByteArrayView text = m_rows.cellText(row(i), key.column);
                    item.text = text.data();
                    item.length = static_cast<quint32>(text.size());
                } else if (i + textsAhead < slice.end) {
                    const SortItem &ahead = m_items[static_cast<size_t>(i + textsAhead)];
                    if (ahead.text && group.offset < ahead.length)
                        platform::prefetchAddress(ahead.text + group.offset);
                }
                const quint64 chunk =
                    foldedChunk(QByteArrayView(item.text, item.length), group.offset);
                item.chunk = key.ascending ? chunk : ~chunk;
            }
        }
    }

    int row(qsizetype item) const
    {
        return m_rows.findRowByKey(m_items[static_cast<size_t>(item)].key);
    }

    // Orders the group's items by their chunks, stably, and passes on the runs that still tie.
    void orderAndSplit(const Group &group, std::vector<Group> &next) const
    {
        const qsizetype size = group.end - group.begin;
        const auto begin = m_items.begin() + group.begin;
        const auto end = m_items.begin() + group.end;
        int bytes = 8; // of the chunk that the order decides
        if (size <= 32) {
            for (auto it = begin + 1; it < end; ++it) {
                const SortItem item = *it;
                auto hole = it;
                for (; hole != begin && (hole - 1)->chunk > item.chunk; --hole)
                    *hole = *(hole - 1);
                *hole = item;
            }
        } else if (size <= 65536) {
            // A group's items stand in the order they had before the sort, the order of their
            // keys, so ordering by chunk and then key is the stable order, and needs no room.
            std::sort(begin, end, [](const SortItem &a, const SortItem &b) {
                return a.chunk != b.chunk ? a.chunk < b.chunk : a.key < b.key;
            });
        } else {
            partitionByTopBytes(group);
            bytes = 2;
        }
        split(group, bytes, next);
    }

    // For a large group: a stable counting sort by the chunks' first two bytes only; the runs
    // go on with the bytes after them. The items are counted and placed by a few threads, each
    // for a part of them, the parts in order, so the order stays stable.
    void partitionByTopBytes(const Group &group) const
    {
        constexpr size_t digits = 65536;
        const auto size = static_cast<size_t>(group.end - group.begin);
        SortItem *items = m_items.data() + group.begin;
        const size_t parts = std::clamp<size_t>(threadCount(), 1, size / (1 << 16) + 1);
        const auto partBegin = [&](size_t part) { return size * part / parts; };
        const auto digit = [](const SortItem &item) { return item.chunk >> 48; };

        std::vector<std::vector<quint32>> places(parts, std::vector<quint32>(digits));
        runInParallel(parts, [&](size_t part) {
            for (size_t i = partBegin(part); i < partBegin(part + 1); ++i)
                ++places[part][digit(items[i])];
        });
        quint32 place = 0;
        for (size_t d = 0; d < digits; ++d) {
            for (size_t part = 0; part < parts; ++part) {
                const quint32 here = places[part][d];
                places[part][d] = place;
                place += here;
            }
        }
        std::vector<SortItem> sorted(size);
        runInParallel(parts, [&](size_t part) {
            std::vector<quint32> &next = places[part];
            for (size_t i = partBegin(part); i < partBegin(part + 1); ++i)
                sorted[next[digit(items[i])]++] = items[i];
        });
        runInParallel(parts, [&](size_t part) {
            std::copy(sorted.begin() + static_cast<std::ptrdiff_t>(partBegin(part)),
                      sorted.begin() + static_cast<std::ptrdiff_t>(partBegin(part + 1)),
                      items + partBegin(part));
        });
    }

    // The runs of items whose first `bytes` chunk bytes tie go on: with the bytes after them
    // while their texts go on, else with the next key; ties on the last key are done.
    void split(const Group &group, int bytes, std::vector<Group> &next) const
    {
        const bool ascending = m_keys[static_cast<size_t>(group.keyIndex)].ascending;
        const int drop = 8 * (8 - bytes);
        for (qsizetype run = group.begin; run < group.end;) {
            const quint64 decided = m_items[static_cast<size_t>(run)].chunk >> drop;
            qsizetype runEnd = run + 1;
            while (runEnd < group.end &&
                   (m_items[static_cast<size_t>(runEnd)].chunk >> drop) == decided)
                ++runEnd;
            if (runEnd - run > 1) {
                // Zeros stand after a text's end, so a last byte that is not zero means the
                // texts go on.
                const quint64 bytesSeen = ascending ? decided : ~decided;
                if ((bytesSeen & 0xFF) != 0)
                    next.push_back({run, runEnd, group.offset + bytes, group.keyIndex, true});
                else if (group.keyIndex + 1 < static_cast<int>(m_keys.size()))
                    next.push_back({run, runEnd, 0, group.keyIndex + 1, false});
            }
            run = runEnd;
        }
    }

    const platform::RowModel &m_rows;
    std::vector<Key> m_keys;
    // Written by the threads, each in its own part, between the passes.
    mutable std::vector<SortItem> m_items;
};

} // namespace

namespace {

// An Insert or an Edit of the last row leaves the list in order but for its last rows.
constexpr int fewRows = 16;

// The order a stable sort gives when only the rows from `inOrder` on may be out of place:
// each goes after the rows before it that it ties with.
std::vector<qint32> orderWithTailPlaced(int count, int inOrder, const SortParams &params)
{
    std::vector<qint32> order(static_cast<size_t>(inOrder));
    std::iota(order.begin(), order.end(), 0);
    for (qint32 row = inOrder; row < count; ++row) {
        const auto place =
            std::upper_bound(order.begin(), order.end(), row, [&params](qint32 a, qint32 b) {
                return CompareRows(a, b, &params) < 0;
            });
        order.insert(place, row);
    }
    return order;
}

} // namespace

void SortRows(platform::RowModel &rows, const SortParams &params)
{
    SortParams bound = params;
    bound.pView = &rows;
    const int n = rows.count();
    int inOrder = std::min(n, 1);
    while (inOrder < n && CompareRows(inOrder - 1, inOrder, &bound) <= 0)
        ++inOrder;
    if (inOrder == n)
        return; // nothing would move
    if (n - inOrder <= fewRows) {
        rows.reorderRows(orderWithTailPlaced(n, inOrder, bound));
        return;
    }
    rows.reorderRows(RowSorter(rows, params).order());
}
