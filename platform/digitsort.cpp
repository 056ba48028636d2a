#include "platform/digitsort.h"

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// Beyond this many equal digits the comparison takes over; it gives the same order.
constexpr int deepestDigit = 48;
// How far ahead rows are fetched: their records first, then their texts.
constexpr std::ptrdiff_t recordsAhead = 32;
constexpr std::ptrdiff_t textsAhead = 12;

struct Entry
{
    quint64 digit;
    qint32 key;
    bool more;
};

// Rows whose digits agree so far, with the depth of their next digit.
struct Range
{
    size_t begin;
    size_t end;
    int depth;
};

} // namespace

void sortByDigits(std::span<qint32> keys, SortDigit digit, Compare compare, const void *params,
                  SortPrefetch prefetch)
{
    std::vector<Entry> entries(keys.size());
    std::transform(keys.begin(), keys.end(), entries.begin(), [](qint32 key) {
        return Entry{0, key, true};
    });

    std::vector<Range> pending;
    if (entries.size() > 1)
        pending.push_back({0, entries.size(), 0});
    while (!pending.empty()) {
        const Range range = pending.back();
        pending.pop_back();
        const auto first = entries.begin() + static_cast<std::ptrdiff_t>(range.begin);
        const auto last = entries.begin() + static_cast<std::ptrdiff_t>(range.end);
        if (range.depth == deepestDigit) {
            std::stable_sort(first, last, [compare, params](const Entry &a, const Entry &b) {
                return compare(a.key, b.key, params) < 0;
            });
            continue;
        }
        for (auto entry = first; entry != last; ++entry) {
            if (prefetch.function) {
                if (last - entry > recordsAhead)
                    prefetch.function((entry + recordsAhead)->key, 0, prefetch.context);
                if (last - entry > textsAhead)
                    prefetch.function((entry + textsAhead)->key, 1, prefetch.context);
            }
            entry->digit = 0;
            entry->more = digit(entry->key, range.depth, params, &entry->digit);
        }
        // The rows of a range end together: they tie on every digit and keep their order.
        if (!first->more)
            continue;
        std::stable_sort(first, last,
                         [](const Entry &a, const Entry &b) { return a.digit < b.digit; });
        for (auto run = first; run != last;) {
            const auto runEnd = std::find_if(
                run + 1, last, [value = run->digit](const Entry &e) { return e.digit != value; });
            if (runEnd - run > 1)
                pending.push_back({static_cast<size_t>(run - entries.begin()),
                                   static_cast<size_t>(runEnd - entries.begin()), range.depth + 1});
            run = runEnd;
        }
    }
    std::transform(entries.begin(), entries.end(), keys.begin(),
                   [](const Entry &entry) { return entry.key; });
}

} // namespace platform
