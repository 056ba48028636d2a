#pragma once

#include <QtGlobal>

namespace core {

class RowModel;

// The record handed to the list's sort together with CompareRows: up to three keys, key 0 first.
struct SortParams
{
    // The list whose rows are sorted; the comparison reads the rows through it.
    const RowModel *pView = nullptr;
    qint32 bAscending[3] = {1, 1, 1}; // any value other than 0 is ascending
    qint32 nColumn[3] = {0, 0, 0};
};

// The list's comparison: finds the rows of both keys and compares their texts key by key.
int CompareRows(qint32 key1, qint32 key2, const void *params);

} // namespace core
