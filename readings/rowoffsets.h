#pragma once

#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace readings {

// Where a catalogue file's rows begin, every `stride`-th of them, as its first reading found
// them: a second reading can then read ranges of `stride` rows on several threads. A stream has
// no places to go back to, and none are kept for it.
class RowOffsets
{
public:
    static constexpr qint64 stride = 4096;

    // Whether a second reading can take the rows in ranges.
    bool usable() const { return m_usable && m_offsets.size() > 1; }
    // The ranges: all of `stride` rows but the last, which holds the rest.
    qint64 ranges() const { return qint64(m_offsets.size()) - 1; }
    // Where range k's rows begin, and where they end.
    qint64 begin(qint64 k) const { return m_offsets[size_t(k)]; }
    qint64 end(qint64 k) const { return m_offsets[size_t(k) + 1]; }
    // The rows of range k, of `rows` in all.
    static qint64 rowsOf(qint64 k, qint64 rows) { return std::min(stride, rows - k * stride); }
    // Called before row `row` is read: keeps every stride-th place. -1 (a stream) makes them
    // unusable.
    void note(qint64 row, qint64 offset);
    // Called once the `rows` rows are read: keeps where the last range ends.
    void noteEnd(qint64 rows, qint64 offset);
    // What the first reading of range k's bytes gave (see RangeReader::readRows), noted in
    // order; a second reading must meet it.
    void noteDigest(quint64 digest) { m_digests.push_back(digest); }
    bool meets(qint64 k, quint64 digest) const
    {
        return size_t(k) < m_digests.size() && m_digests[size_t(k)] == digest;
    }

private:
    std::vector<qint64> m_offsets;
    std::vector<quint64> m_digests;
    bool m_usable = true;
};

} // namespace readings
