#pragma once

#include "core/rowmodel.h"

#include <QtGlobal>

#include <vector>

// The record handed to the list's sort together with CompareRows: up to three keys, key 0 first.
struct SortParams
{
    // The list whose rows are sorted; the comparison reads the rows through it.
    const core::RowModel *pView = nullptr;
    qint32 bAscending[3] = {1, 1, 1}; // any value other than 0 is ascending
    qint32 nColumn[3] = {0, 0, 0};
};

// The list's comparison: finds the rows of both keys and compares their texts key by key.
int CompareRows(qint32 key1, qint32 key2, const void *params);

// Sorts the rows of params.pView with CompareRows; rows that tie on all keys keep their order.
void SortRows(core::RowModel &rows, const SortParams &params);

// The order SortRows gives, without moving the rows: order[i] is the row that goes to place i.
std::vector<qint32> SortedOrder(const core::RowModel &rows, const SortParams &params);
