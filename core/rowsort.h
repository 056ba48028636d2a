#pragma once

#include "core/sortparams.h"

#include <QtGlobal>

#include <vector>

namespace core {
class RowModel;
} // namespace core

// The list's sort: orders the rows as a stable sort with CompareRows does, by folded bytes of
// the keys' texts instead of comparisons, on a few threads for many rows.

// Sorts the rows with CompareRows; rows that tie on all keys keep their order.
void SortRows(core::RowModel &rows, const SortParams &params);

// The order SortRows gives, without moving the rows: order[i] is the row that goes to place i.
std::vector<qint32> SortedOrder(const core::RowModel &rows, const SortParams &params);

// For rows that stand in order under the keys but for the one at `changed`: moves that row to
// the place SortRows would give it, found by binary search, and returns its new index. Among
// rows it ties with, it keeps its place relative to them, as a stable sort keeps it.
int PlaceRow(core::RowModel &rows, const SortParams &params, int changed);

// Remembers that the rows stood in order under some keys, for as long as nothing changes the
// rows or the keys: a change to one row can then be placed by PlaceRow instead of a full sort.
class KnownOrder
{
public:
    // The rows stand in order under these keys now.
    void note(const core::RowModel &rows, const SortParams &params);
    void forget() { m_rows = nullptr; }
    // Whether the rows are unchanged since note() and the keys the same.
    bool holds(const core::RowModel &rows, const SortParams &params) const;

private:
    const core::RowModel *m_rows = nullptr;
    quint64 m_revision = 0;
    bool m_ascending[3] = {};
    qint32 m_column[3] = {};
};
