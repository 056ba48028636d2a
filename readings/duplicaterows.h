#pragma once

#include "readings/catalogueio.h"
#include "readings/duplicatekeys.h"
#include "readings/rowoffsets.h"

#include <QtGlobal>

#include <vector>

namespace readings {

// The rows of a catalogue that share their key (see DuplicateKey) with another row: groups of
// likely the same cover under different numbers. Found in readings that hold no row's texts:
// - the first reads the whole catalogue, so that nothing is written before it has, and keeps a
//   hash of each row's key and its number (16 bytes a row), then sorts those on a few threads;
// - rows whose hash another row shares are read again, and their real keys compared, so that
//   two keys of one hash are never taken as one;
// what is kept then is a bit or two a row and a group number a row in a group, for a reading
// that writes them (see writeChosenRows). The groups are numbered from 1 in the order of their
// first rows.
class DuplicateRows
{
public:
    // Reads `input` through from its start and again where it must. A catalogue that does not
    // read completely, or no longer holds what it held, raises DataError.
    DuplicateRows(CatalogueInput &input, const DuplicateKey &key);

    qint64 rows() const { return m_rows; }
    qint64 groups() const { return m_groups; }
    // The rows in a group, and those after the first of their group.
    qint64 grouped() const { return qint64(m_groupOf.size()); }
    qint64 later() const { return m_later; }
    bool isGrouped(qint64 row) const { return bit(m_groupedBits, row); }
    bool isLater(qint64 row) const { return bit(m_laterBits, row); }
    // The group of the i-th row in a group, in file order.
    qint32 groupOf(qint64 i) const { return m_groupOf[size_t(i)]; }

    const RowOffsets &offsets() const { return m_offsets; }
    // The bytes of a file after its last entry (see RowReader::bytesAfterLastRow).
    qint64 bytesAfterLastEntry() const { return m_bytesAfter; }

private:
    static bool bit(const std::vector<quint64> &bits, qint64 row)
    {
        return (bits[size_t(row / 64)] >> (row % 64) & 1u) != 0;
    }

    qint64 m_rows = 0;
    qint64 m_groups = 0;
    qint64 m_later = 0;
    qint64 m_bytesAfter = 0;
    std::vector<quint64> m_groupedBits;
    std::vector<quint64> m_laterBits;
    std::vector<qint32> m_groupOf;
    RowOffsets m_offsets;
};

} // namespace readings
