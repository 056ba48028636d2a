#pragma once

#include "readings/catalogueio.h"
#include "readings/chosenrows.h"
#include "readings/rowoffsets.h"

#include <QByteArray>
#include <QtGlobal>

#include <functional>

namespace readings {

// Every row of a catalogue, to be written out: a first reading that holds no row sees that the
// whole catalogue reads, so that nothing is written before it has, and notes where a file's
// rows stand; writeAll() then reads them again and lays them out on a few threads.
class EveryRow
{
public:
    // Reads `input` through from its start. A catalogue that does not read completely raises
    // DataError, which says where it stops.
    explicit EveryRow(CatalogueInput &input);

    // The stored count (the rows there are, once they all read).
    qint32 count() const { return m_count; }
    // The bytes of a file after its last entry (see RowReader::bytesAfterLastRow).
    qint64 bytesAfterLastEntry() const { return m_bytesAfter; }
    // Reads the input again from its start and lays out its rows in chunks, which `write` gets
    // in file order (see writeChosenRows).
    void writeAll(const LayOutRows &layOut,
                  const std::function<void(const QByteArray &)> &write) const;

private:
    CatalogueInput &m_input;
    qint32 m_count = 0;
    qint64 m_rows = 0;
    qint64 m_bytesAfter = 0;
    RowOffsets m_offsets;
};

} // namespace readings
