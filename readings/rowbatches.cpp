#include "readings/rowbatches.h"

#include "formats/rowtexts.h"
#include "readings/catalogueio.h"

#include <utility>

namespace readings {

namespace {

// A batch is handed on as one piece of work, which pays only for many rows at a time; most end
// before, where a buffer is set aside.
constexpr qsizetype batchRows = 32768;
constexpr std::size_t mostApart = 1024 * 1024;

} // namespace

RowBatchReader::RowBatchReader(RowReader &reader, std::vector<int> columns)
    : m_reader(reader), m_columns(std::move(columns))
{
    m_reader.archive().keepTakenRows();
}

// Those set aside hold this batch's rows, or those of the batches before it.
bool RowBatchReader::keepAside(RowBatch &batch)
{
    std::vector<std::unique_ptr<char[]>> aside = m_reader.archive().setAside();
    for (std::unique_ptr<char[]> &buffer : aside)
        batch.buffers.push_back(std::move(buffer));
    return !aside.empty();
}

bool RowBatchReader::operator()(RowBatch &batch)
{
    if (m_ended)
        return false;
    m_reader.archive().giveBack(std::exchange(batch.buffers, {}));
    batch.firstRow = m_rows;
    batch.starts.clear();
    batch.apart.resize(m_columns.size());
    for (ApartTexts &texts : batch.apart)
        texts.clear();
    formats::RowTexts row;
    std::size_t apartBytes = 0;
    while (batch.starts.size() < std::size_t(batchRows)) {
        const qsizetype taken =
            m_reader.takeWholeRows(batchRows - qsizetype(batch.starts.size()), batch.starts);
        m_rows += taken;
        if (taken > 0)
            continue;
        // The texts are cut at a zero byte as they are looked at.
        if (!m_reader.next(row, 0)) {
            keepAside(batch);
            m_ended = true;
            return !batch.starts.empty();
        }
        batch.starts.push_back(nullptr);
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            const QByteArrayView text = row[static_cast<std::size_t>(m_columns[c])];
            batch.apart[c].add(text);
            apartBytes += static_cast<std::size_t>(text.size());
        }
        ++m_rows;
        if (keepAside(batch) || apartBytes >= mostApart)
            break;
    }
    return true;
}

} // namespace readings
