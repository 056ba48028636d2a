#include "readings/checkbatches.h"

#include "core/archive.h"
#include "core/columns.h"

namespace readings {

CheckBatchReader::CheckBatchReader(CatalogueScanner &scanner)
    : m_scanner(scanner), m_archive(scanner.archive())
{
    // Whole rows are taken where they lie: their buffers are set aside for their batches.
    m_archive.keepTakenRows();
}

bool CheckBatchReader::operator()(CheckBatch &batch)
{
    if (m_over)
        return false;
    // The batch read into this place before is reported: its buffers can be reused.
    m_archive.giveBack(std::move(batch.buffers));
    batch.clear();
    batch.first = m_scanner.entry() + 1;
    try {
        m_over = !readEntries(batch);
    } catch (...) {
        // What was read before the failure is checked and reported first.
        m_failure = std::current_exception();
        m_over = true;
    }
    batch.buffers = m_archive.setAside();
    return batch.size() > 0;
}

bool CheckBatchReader::readEntries(CheckBatch &batch)
{
    const auto skip = [&](int column) { m_scanner.readInPieces(column, [](QByteArrayView) {}); };
    for (;;) {
        // Most entries lie whole in the buffer: only where they start is noted here.
        m_scanner.takeWholeEntries(qsizetype(batchEntries - batch.size()), batch.rows);
        if (batch.size() < batchEntries) {
            // Column by column, the columns known here.
            if (!m_scanner.nextEntry())
                return false;
            CheckBatch::Entry &entry = batch.copyNext();
            batch.read(m_scanner, core::colId, entry, m_id);
            skip(core::colHandle);
            skip(core::colGroups);
            skip(core::colRealName);
            batch.read(m_scanner, core::colCountry, entry, m_sample);
            skip(core::colTitle);
            batch.read(m_scanner, core::colDate, entry, m_sample);
            skip(core::colRemarks);
        }
        if (batch.size() == batchEntries || m_archive.setAsideBytes() >= batchBufferBytes)
            return true;
    }
}

void CheckBatchReader::raiseFailure() const
{
    if (m_failure)
        std::rethrow_exception(m_failure);
}

} // namespace readings
