#pragma once

#include "core/prefetch.h"
#include "core/rowmodel.h"
#include "core/sortitem.h"

#include <vector>

namespace core {

// About equal shares of the items still tied, one a thread: groups [firstGroup, endGroup) have
// items in the share [begin, end), the first and the last maybe only some of theirs. A pass
// reads the share; the groups that begin in it are ordered with it.
struct SortSlice
{
    std::size_t firstGroup;
    std::size_t endGroup;
    qsizetype begin;
    qsizetype end;
    std::size_t index; // among the pass's slices
};

// The shares of a pass, as many as pay off; a group of more than a share is cut among them.
std::vector<SortSlice> sliceGroups(const SortGroups &groups);

// Asks for what reading the texts of `column` takes, for the rows of the items ahead of item `i`
// in a pass that ends at `end`: three steps, each needing the one before it to have come, so
// each runs further ahead than the next: an item's record, its row's lengths, and the line
// where its text begins (often not the lengths' line). `rowOf(j)` gives item j's row.
template <typename RowOf>
void askForTextsAhead(const RowModel &rows, const RowOf &rowOf, qsizetype i, qsizetype end,
                      int column)
{
    if (i + SortSizes::recordsAhead < end)
        rows.prefetchRecord(rowOf(i + SortSizes::recordsAhead));
    if (i + SortSizes::textsAhead < end)
        rows.prefetchTexts(rowOf(i + SortSizes::textsAhead));
    if (i + SortSizes::cellsAhead < end)
        prefetchAddress(rows.cellText(rowOf(i + SortSizes::cellsAhead), column).data());
}

// The sweep: reads the next chunk of every item still tied in one pass over a share of them,
// with the rows asked for ahead, rather than reading two rows at random for every comparison.
// Threads share the items out by slices and only read the rows.
class SortSweep
{
public:
    SortSweep(const RowModel &rows, const std::vector<SortKey> &keys, SortItems &items)
        : m_rows(rows), m_keys(keys), m_items(items)
    {}

    // The next chunk of every item in the slice, but in ranked groups (the dictionary's).
    void readChunks(const SortGroups &groups, const SortSlice &slice) const;

private:
    int row(qsizetype item) const;

    const RowModel &m_rows;
    const std::vector<SortKey> &m_keys;
    SortItems &m_items;
};

} // namespace core
