#pragma once

#include "core/sortparams.h"

#include <QtGlobal>

#include <vector>

namespace core {

class RowModel;

// The list's sort: orders the rows as a stable sort with CompareRows does, by folded bytes of
// the keys' texts instead of comparisons, on a few threads for many rows.

// Sorts the rows with CompareRows; rows that tie on all keys keep their order.
void sortRows(RowModel &rows, const SortParams &params);

// The order sortRows gives, without moving the rows: order[i] is the row that goes to place i.
std::vector<qint32> sortedOrder(const RowModel &rows, const SortParams &params);

// For rows that stand in order under the keys but for the one at `changed`: moves that row to
// the place sortRows would give it, found by binary search, and returns its new index. Among
// rows it ties with, it keeps its place relative to them, as a stable sort keeps it.
int placeRow(RowModel &rows, const SortParams &params, int changed);

// Keeps the rows in order under the keys in force across changes, and remembers whether they
// stand in order: from a sort until anything changes the rows or the keys. A change to one row
// made through it is then placed by placeRow instead of a full sort; any other change, or new
// keys, make the next sort a full one.
class KnownOrder
{
public:
    // Sorts the rows with the keys, unless they are known to stand in order under them.
    void sort(RowModel &rows, const SortParams &params);
    // Runs `change`, which changes the texts of one row or appends one and returns its index,
    // then sorts the rows again with the keys.
    template <typename Change>
    int changeOneRow(RowModel &rows, const SortParams &params, Change &&change);
    // Runs `change`, which leaves the rows that remain in their order (a deletion).
    template <typename Change>
    void keepOrderThrough(RowModel &rows, const SortParams &params, Change &&change);
    // The order is no longer known, whatever the rows say.
    void forget() { m_rows = nullptr; }
    // Whether the rows are unchanged since the last sort and the keys are the same.
    bool holds(const RowModel &rows, const SortParams &params) const;

private:
    void note(const RowModel &rows, const SortParams &params);

    const RowModel *m_rows = nullptr;
    quint64 m_revision = 0;
    bool m_ascending[3] = {};
    qint32 m_column[3] = {};
};

template <typename Change>
int KnownOrder::changeOneRow(RowModel &rows, const SortParams &params, Change &&change)
{
    // Checked before the change, which itself moves the rows on from what was noted.
    const bool inOrder = holds(rows, params);
    int row = change();
    if (inOrder)
        row = placeRow(rows, params, row);
    else
        sortRows(rows, params);
    note(rows, params);
    return row;
}

template <typename Change>
void KnownOrder::keepOrderThrough(RowModel &rows, const SortParams &params, Change &&change)
{
    const bool inOrder = holds(rows, params);
    change();
    if (inOrder)
        note(rows, params);
}

} // namespace core
