#pragma once

#include "core/hugepages.h"
#include "core/prefetch.h"

#include <QtGlobal>

#include <vector>

namespace readings {

// The first entry that holds each number below a bound, for finding numbers that repeat: a bit
// each for the numbers seen. Numbers come in any order, and a table of a million first entries
// by number is slow to write at random, so until a number repeats the first entry of each is only
// noted down in the order seen; the first repeat turns the notes into the table, which is kept
// from then on.
class FirstEntries
{
public:
    // Numbers from 0 to bound - 1; about `expected` of them will be noted.
    explicit FirstEntries(qint64 bound, qint64 expected = 0);

    qint64 bound() const { return m_bound; }
    // The first entry (from 0) that held `number`, below the bound, after noting `entry` as its
    // first when none did. Entries are fewer than 2^31.
    qint64 firstOf(qint64 number, qint64 entry)
    {
        const auto n = static_cast<size_t>(number);
        quint64 &word = m_seen[n / 64];
        const quint64 bit = quint64(1) << (n % 64);
        if (!(word & bit)) {
            word |= bit;
            if (m_firstByNumber.empty())
                m_notes.push_back({static_cast<qint32>(number), static_cast<qint32>(entry)});
            else
                m_firstByNumber[n] = static_cast<qint32>(entry);
            return entry;
        }
        if (m_firstByNumber.empty())
            makeTable();
        return m_firstByNumber[n];
    }
    // Asks for what firstOf(number) reads, ahead of the look-up.
    void prefetch(qint64 number) const
    {
        const auto n = static_cast<size_t>(number);
        core::prefetchAddress(m_seen.data() + n / 64);
        if (!m_firstByNumber.empty())
            core::prefetchAddress(m_firstByNumber.data() + n);
    }

private:
    void makeTable();

    struct Note
    {
        qint32 number;
        qint32 entry;
    };
    qint64 m_bound;
    std::vector<quint64> m_seen;
    std::vector<Note> m_notes;
    std::vector<qint32, core::LargeAllocator<qint32>> m_firstByNumber; // each set before read
};

// The same for numbers below a bound, in a few ranges of numbers, each range of its own: the
// ranges can be looked up on threads of their own, and a range's bits stay in one core's cache.
class FirstEntryRanges
{
public:
    FirstEntryRanges(qint64 bound, qint64 expected, size_t ranges);

    qint64 bound() const { return m_bound; }
    size_t ranges() const { return m_ranges.size(); }
    size_t rangeOf(qint64 number) const { return static_cast<size_t>(number / m_span); }
    // As FirstEntries::firstOf, for a number of the range; one thread at a time for a range.
    qint64 firstOf(size_t range, qint64 number, qint64 entry)
    {
        return m_ranges[range].firsts.firstOf(number - static_cast<qint64>(range) * m_span, entry);
    }
    void prefetch(size_t range, qint64 number) const
    {
        m_ranges[range].firsts.prefetch(number - static_cast<qint64>(range) * m_span);
    }

private:
    // Apart from the next one, which another thread writes.
    struct alignas(128) Range
    {
        FirstEntries firsts;
    };
    qint64 m_bound;
    qint64 m_span; // the numbers of a range
    std::vector<Range> m_ranges;
};

} // namespace readings
