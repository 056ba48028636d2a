#include "readings/exportrows.h"

#include "core/threadpool.h"
#include "readings/rangedreading.h"

namespace readings {

namespace {

// Nothing of a row is kept (see readRowsInRanges): the first reading only sees that the whole
// file reads, and notes where its ranges lie and what their bytes were, for the second.
struct WholeRows
{
    struct Part
    {
        void clear() {}
    };

    const unsigned columns = 0;

    void row(Part &, qint64, const formats::RowTexts &) const {}
    void take(const RowRanges<Part> &) {}
};

} // namespace

EveryRow::EveryRow(CatalogueInput &input) : m_input(input)
{
    RowReader reader(input);
    m_count = reader.count();
    WholeRows work;
    m_rows = readRowsInRanges(input, reader, m_offsets, core::threadCount(), work);
    m_bytesAfter = reader.bytesAfterLastRow();
}

void EveryRow::writeAll(const LayOutRows &layOut,
                        const std::function<void(const QByteArray &)> &write) const
{
    writeChosenRows(
        m_input, m_rows, m_offsets, [](qint64) { return true; }, layOut, write);
}

} // namespace readings
