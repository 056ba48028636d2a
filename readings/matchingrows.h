#pragma once

#include "formats/rowtexts.h"
#include "readings/catalogueio.h"
#include "readings/rowcondition.h"
#include "readings/rowoffsets.h"

#include <QtGlobal>

#include <functional>
#include <vector>

namespace readings {

// The rows of a catalogue that a filter picks, found by a first reading that holds no row and
// sees that the whole catalogue reads, so that nothing is written before it has: a bit a row
// and where a file's rows stand, for a second reading that writes them (see writeChosenRows).
class MatchingRows
{
public:
    // A bit a row for the ranged second reading, while the bits stay small beside the rest of
    // find's room; past that many rows the second reading goes row by row, as on a stream.
    static constexpr qint64 rangedRowLimit = qint64(1) << 27;

    // Reads `input` through from its start (see readRowsInRanges). A catalogue that does not
    // read completely raises DataError, which says where it stops.
    MatchingRows(CatalogueInput &input, const RowFilter &filter);

    // The rows found, and the rows read.
    qint64 count() const { return m_count; }
    qint64 rows() const { return m_rows; }
    // Whether the bits tell the rows found, for writeChosenRows.
    bool ranged() const { return m_rows <= rangedRowLimit; }
    bool found(qint64 row) const { return (m_found[size_t(row / 64)] >> (row % 64) & 1u) != 0; }
    const RowOffsets &offsets() const { return m_offsets; }
    // The bytes of a file after its last entry (see RowReader::bytesAfterLastRow).
    qint64 bytesAfterLastEntry() const { return m_bytesAfter; }
    // Reads the input again from its start, row by row, and gives each row found to
    // `write`, whole. An input that no longer holds them raises DataError.
    void eachFound(const std::function<void(const formats::RowTexts &)> &write) const;

private:
    CatalogueInput &m_input;
    const RowFilter &m_filter;
    qint32 m_storedCount = 0;
    qint64 m_rows = 0;
    qint64 m_count = 0;
    qint64 m_bytesAfter = 0;
    std::vector<quint64> m_found;
    RowOffsets m_offsets;
};

} // namespace readings
