#pragma once

#include "core/hugepages.h"
#include "core/textcompare.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace core {

class RowModel;

// What the parts of the list's sort share: the items they order, the groups of items that still
// tie, and the sizes they must agree on.
//
// The sort orders each row by eight folded bytes of its key's text at a time (a chunk, read as
// one big-endian number), key after key, going on only with the rows that tie so far.

// The sizes the parts agree on, together because they are bound to one another: the counting
// partition orders a large group by its chunks' first `partitionBytes` bytes only, and the
// dictionary ranking writes a text's rank into just those bytes, so that one partition orders
// ranked items whole. A key is therefore ranked only while its ranks fit those bytes.
struct SortSizes
{
    static constexpr int partitionBytes = 2;
    static constexpr std::size_t partitionDigits = std::size_t(1) << (8 * partitionBytes);
    // Where a rank stands in a chunk: in its first `partitionBytes` bytes.
    static constexpr int rankShift = 64 - 8 * partitionBytes;
    // Distinct texts beyond these many leave a key unranked.
    static constexpr quint32 rankLimit = partitionDigits;
    static_assert(rankLimit <= partitionDigits, "a rank must fit the partition's digits");
    // A group larger than this is ordered by the counting partition, and a key with this many
    // items still to look at is worth a dictionary.
    static constexpr qsizetype largeGroup = 65536;
    // A key is ranked only where its groups hold at least this many items on average.
    static constexpr qsizetype rankedGroupMean = 256;
    // A group larger than this is placed by the counting partition before comparisons order
    // what ties on the leading bytes.
    static constexpr qsizetype partitionedGroup = 4096;
    // A group this small is finished by comparisons instead of more passes.
    static constexpr qsizetype smallGroup = 16;
    // The sort shares its passes among core::threadCount() threads, the pool's and the
    // caller's. Threads pay off only for parts of at least this many items; for a pass that reads
    // the rows, whose every item waits for memory, for far fewer.
    static constexpr qsizetype itemsForAThread = 65536;
    static constexpr qsizetype itemsForAPassThread = 8192;
    // How far ahead a pass that reads the rows asks for their records, their lengths, and the
    // texts it reads.
    static constexpr qsizetype recordsAhead = 32;
    static constexpr qsizetype textsAhead = 16;
    static constexpr qsizetype cellsAhead = 8;
    // The same for small runs finished by comparisons, in runs.
    static constexpr std::size_t recordRunsAhead = 4;
    static constexpr std::size_t textRunsAhead = 2;
};

struct SortKey
{
    int column;
    bool ascending;
};

struct SortItem
{
    quint64 chunk;    // of the text being looked at, inverted for a descending key
    const char *text; // the text of the key being looked at, once the group's `textKnown`
    quint32 length;
    qint32 key;
};
using SortItems = std::vector<SortItem, LargeAllocator<SortItem>>;

// Items [begin, end) tie on the keys before `keyIndex` and on that key's first `offset` bytes.
struct SortGroup
{
    qint32 begin;
    qint32 end;
    qsizetype offset;
    qint32 keyIndex;
    bool textKnown; // the items hold that key's texts
    // The items' chunks are to hold the rank of their texts among the key's distinct texts.
    bool ranked = false;
};
using SortGroups = std::vector<SortGroup>;

// Eight bytes of a text as the comparison sees them, from byte `offset` on, folded and read as
// one big-endian number: the text ends at its end or at its first zero byte and reads as zeros
// after it. Texts that are equal before `offset` and whose numbers differ compare as the
// numbers do; equal numbers ending in a zero byte mean equal texts.
inline quint64 foldedChunk(QByteArrayView text, qsizetype offset)
{
    quint64 chunk = 0;
    qsizetype i = 0;
    if (offset < text.size()) {
        // No zero byte lies before `offset`: offsets move on only past chunks without one.
        const qsizetype n = std::min<qsizetype>(text.size() - offset, 8);
        for (; i < n && text[offset + i] != 0; ++i)
            chunk = (chunk << 8) | foldByte(static_cast<unsigned char>(text[offset + i]));
    }
    return i == 0 ? 0 : chunk << (8 * (8 - i));
}

} // namespace core
