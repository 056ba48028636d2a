/*
 * Matches the rows of two catalogues by content hash, to tell which have no equal left in the
 * other or which a merge has to add. Both functions sort the rows into the table's parts and work
 * the parts in parallel. Equal rows share a part, so the passes need no locks, but within a part
 * their order matters.
 */
#include "readings/contentmatch.h"

#include "core/threadpool.h"

#include <array>

namespace readings {

Difference differingRows(ContentGroups &groups, std::span<const ContentHash> firstHashes,
                         std::span<const ContentHash> secondHashes)
{
    // Group.first: how often the group stands in the first catalogue; Group.second: how many
    // of those the second matches.
    groups.setRows(firstHashes, secondHashes);
    // A slot index takes 32 bits: the table has at most 2^32 slots.
    std::vector<quint32> places(firstHashes.size());
    Difference difference;
    difference.onlyInFirst.resize(firstHashes.size());
    difference.onlyInSecond.resize(secondHashes.size());
    std::vector<std::array<qint64, 2>> counts(groups.parts());
    core::parallelFor(groups.parts(), [&](size_t part) {
        bool isNew = false;
        // Counted here, the parts' counts apart: each is another thread's.
        std::array<qint64, 2> count{};
        groups.forEachRow(0, part, [&](int r) {
            // The slot is kept for the last pass, which then needs no second look-up; it stays
            // right because the table never moves its groups.
            places[size_t(r)] = static_cast<quint32>(groups.findOrAdd(0, r, &isNew));
            ++groups.at(places[size_t(r)]).first;
        });
        groups.forEachRow(1, part, [&](int r) {
            ContentGroups::Group *group = groups.find(1, r);
            // A look-up that adds nothing, so the table needs room for the first catalogue's
            // groups only. With two equal rows in the first and three in the second, the third
            // finds both counts at 2 and is flagged.
            if (group && group->second < group->first) {
                ++group->second;
            } else {
                difference.onlyInSecond[size_t(r)] = 1;
                ++count[1];
            }
        });
        // The first rows of a group are the ones matched.
        groups.forEachRow(0, part, [&](int r) {
            ContentGroups::Group &group = groups.at(places[size_t(r)]);
            // Uses up the matches counted above: of three equal rows with second at 2, the third
            // is flagged.
            if (group.second > 0) {
                --group.second;
            } else {
                difference.onlyInFirst[size_t(r)] = 1;
                ++count[0];
            }
        });
        counts[part] = count;
    });
    for (const std::array<qint64, 2> &count : counts) {
        difference.firstCount += count[0];
        difference.secondCount += count[1];
    }
    return difference;
}

std::vector<char> rowsToAdd(ContentGroups &groups, std::span<const ContentHash> firstHashes,
                            std::span<const ContentHash> secondHashes, qint64 *count)
{
    groups.setRows(firstHashes, secondHashes);
    // A char a row, as threads may set neighbouring flags at once, which packed bits would not
    // allow.
    std::vector<char> added(secondHashes.size());
    std::vector<qint64> counts(groups.parts());
    core::parallelFor(groups.parts(), [&](size_t part) {
        bool isNew = false;
        qint64 partCount = 0;
        // Whether these are new does not matter; they must all be in before the second catalogue's
        // rows ask.
        groups.forEachRow(0, part, [&](int r) { groups.findOrAdd(0, r, &isNew); });
        groups.forEachRow(1, part, [&](int r) {
            groups.findOrAdd(1, r, &isNew);
            if (isNew) {
                added[size_t(r)] = 1;
                ++partCount;
            }
        });
        counts[part] = partCount;
    });
    *count = 0;
    for (const qint64 partCount : counts)
        *count += partCount;
    return added;
}

} // namespace readings
