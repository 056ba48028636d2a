#include "cli/firstentries.h"

namespace cli {

FirstEntries::FirstEntries(qint64 bound, qint64 expected)
    : m_bound(bound), m_seen(static_cast<size_t>((bound + 63) / 64), 0)
{
    m_notes.reserve(static_cast<size_t>(std::min(expected, bound)));
}

void FirstEntries::makeTable()
{
    // The first repeat: the first entries are looked up by number from now on.
    m_firstByNumber.resize(static_cast<size_t>(m_bound));
    for (const Note &note : m_notes)
        m_firstByNumber[static_cast<size_t>(note.number)] = note.entry;
    m_notes = {};
}

} // namespace cli
