#pragma once

#include "readings/contentgroups.h"
#include "readings/contenthashes.h"

#include <QtGlobal>

#include <span>
#include <vector>

namespace readings {

// The rows of each of two catalogues with no equal row in the other (see differingRows).
struct Difference
{
    std::vector<char> onlyInFirst; // a flag a row
    std::vector<char> onlyInSecond;
    qint64 firstCount = 0;
    qint64 secondCount = 0;
};

// What diff compares: the rows of each catalogue with no equal row in the other; repeated equal
// rows count as often as they stand, the first ones standing for those of the other catalogue.
// `groups` has room for the groups of the first catalogue's rows and none in it yet.
Difference differingRows(ContentGroups &groups, std::span<const ContentHash> firstHashes,
                         std::span<const ContentHash> secondHashes);

// What merge adds: the rows of the second catalogue with no equal row in the first, nor in the
// second before them, a flag a row of the second; `count` gets how many. `groups` has room for
// the groups of both catalogues' rows and none in it yet.
std::vector<char> rowsToAdd(ContentGroups &groups, std::span<const ContentHash> firstHashes,
                            std::span<const ContentHash> secondHashes, qint64 *count);

} // namespace readings
