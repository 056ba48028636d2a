#pragma once

#include <QtGlobal>

#include <span>

namespace platform {

// The list's comparison: row keys of two rows and the caller's record; < 0, 0 or > 0.
using Compare = int (*)(qint32 key1, qint32 key2, const void *params);

// Digit `depth` of the row of `key`: false once the row's sequence of digits has ended. Rows
// whose sequences agree up to some digit end there together or not at all. Compared digit by
// digit, the sequences order the rows exactly as the comparison does.
using SortDigit = bool (*)(qint32 key, int depth, const void *params, quint64 *digit);

// Asks for the row of `key` to be fetched before its digits are read: stage 0 some rows ahead
// (the row's record), stage 1 a few rows ahead (its texts). Random reads then overlap.
struct SortPrefetch
{
    void (*function)(qint32 key, int stage, const void *context) = nullptr;
    const void *context = nullptr;
};

// Orders `keys` stably by their digit sequences, most significant digit first, so that a large
// sort compares numbers in a compact array and reads each row only for the digits it needs.
// Rows still tied after many digits are ordered by `compare`.
void sortByDigits(std::span<qint32> keys, SortDigit digit, Compare compare, const void *params,
                  SortPrefetch prefetch = {});

} // namespace platform
