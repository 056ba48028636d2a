#pragma once

#include "core/parallel.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <vector>

namespace core {

// Writes items 0 to count - 1 out in order, where turning items into bytes is what takes the
// time: `threads` threads lay out batches of `batchItems` items into byte arrays
// (`layOut(bytes, begin, end)` appends items begin to end - 1 to `bytes`), while the caller's
// thread hands the batches of the round before to `write(bytes)`, in order.
template <typename LayOut, typename Write>
void writeInBatches(qsizetype count, qsizetype batchItems, std::size_t threads,
                    const LayOut &layOut, const Write &write)
{
    std::array<std::vector<QByteArray>, 2> batches{std::vector<QByteArray>(threads),
                                                   std::vector<QByteArray>(threads)};
    const auto writeAll = [&](const std::vector<QByteArray> &laidOut) {
        for (const QByteArray &bytes : laidOut)
            write(bytes);
    };
    const qsizetype itemsPerRound = batchItems * static_cast<qsizetype>(threads);
    std::size_t round = 0;
    for (qsizetype first = 0; first < count; first += itemsPerRound, ++round) {
        std::vector<QByteArray> &next = batches[round % 2];
        const std::vector<QByteArray> &previous = batches[(round + 1) % 2];
        runInParallel(threads + 1, [&](std::size_t part) {
            if (part == 0) {
                writeAll(previous); // empty in the first round
                return;
            }
            QByteArray &bytes = next[part - 1];
            bytes.resize(0); // keeps its room
            const qsizetype begin = first + batchItems * static_cast<qsizetype>(part - 1);
            if (begin < count)
                layOut(bytes, begin, std::min(count, begin + batchItems));
        });
    }
    writeAll(batches[(round + 1) % 2]);
}

} // namespace core
