#include "readings/exportrows.h"

namespace readings {

EveryRow::EveryRow(CatalogueInput &input) : m_input(input)
{
    RowReader reader(input);
    m_count = reader.count();
    // Only where the rows lie: the rows whole in the reader's buffer are skipped, the others
    // read, which also sees a damaged or cut file where verifyCatalogue would.
    formats::RowTexts row;
    qint64 read = 0;
    for (;;) {
        const qint64 inRange = read % RowOffsets::stride;
        if (inRange == 0)
            m_offsets.note(read, reader.offset());
        if (const qsizetype skipped = reader.skipWholeRows(RowOffsets::stride - inRange);
            skipped > 0) {
            read += skipped;
            continue;
        }
        if (!reader.next(row, 0))
            break;
        ++read;
    }
    m_offsets.noteEnd(read, reader.offset());
    m_rows = read;
    m_bytesAfter = reader.bytesAfterLastRow();
}

void EveryRow::writeAll(const LayOutRows &layOut,
                        const std::function<void(const QByteArray &)> &write) const
{
    writeChosenRows(
        m_input, m_rows, m_offsets, [](qint64) { return true; }, layOut, write);
}

} // namespace readings
