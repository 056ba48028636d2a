#include "readings/firstentries.h"

#include <algorithm>

namespace readings {

FirstEntries::FirstEntries(qint64 bound, qint64 expected)
    : m_bound(bound), m_seen(static_cast<size_t>((bound + 63) / 64), 0)
{
    m_notes.reserve(static_cast<size_t>(std::min(expected, bound)));
}

FirstEntryRanges::FirstEntryRanges(qint64 bound, qint64 expected, size_t ranges)
    : m_bound(bound), m_span(std::max<qint64>(1, (bound + qint64(ranges) - 1) /
                                                     qint64(std::max<size_t>(ranges, 1))))
{
    const qint64 count = (bound + m_span - 1) / m_span;
    m_ranges.reserve(static_cast<size_t>(count));
    for (qint64 range = 0; range < count; ++range) {
        const qint64 span = std::min(m_span, bound - range * m_span);
        // Numbers spread over the ranges as entries are numbered: about their share each.
        m_ranges.push_back({FirstEntries(span, expected / count + expected / count / 8)});
    }
}

void FirstEntries::makeTable()
{
    // The first repeat: the first entries are looked up by number from now on.
    m_firstByNumber.resize(static_cast<size_t>(m_bound));
    for (const Note &note : m_notes)
        m_firstByNumber[static_cast<size_t>(note.number)] = note.entry;
    m_notes = {};
}

} // namespace readings
