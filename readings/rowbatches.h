#pragma once

#include "core/archive.h"
#include "core/columns.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace readings {

class RowReader;

// A column's texts for rows read apart, one after another, as they stand in the file.
class ApartTexts
{
public:
    void clear()
    {
        m_bytes.clear(); // keeps its room
        m_ends.clear();
    }
    void add(QByteArrayView text)
    {
        m_bytes.append(text.data(), static_cast<std::size_t>(text.size()));
        m_ends.push_back(m_bytes.size());
    }
    QByteArrayView text(std::size_t i) const
    {
        const std::size_t begin = i == 0 ? 0 : m_ends[i - 1];
        return {m_bytes.data() + begin, qsizetype(m_ends[i] - begin)};
    }

private:
    std::string m_bytes;
    std::vector<std::size_t> m_ends;
};

// A batch of rows in file order: where each starts in a read buffer, or, for a row read apart,
// the texts of the columns it was read for.
struct RowBatch
{
    qint64 firstRow = 0;
    std::vector<const char *> starts;             // null for a row read apart
    std::vector<ApartTexts> apart;                // a column read for each
    std::vector<std::unique_ptr<char[]>> buffers; // set aside while it was read

    // Calls take(text, row) for each row's text of `column`, the `kept`th of the columns it
    // was read for, in file order. The texts are not cut at a zero byte.
    template <typename Take> void eachText(int column, std::size_t kept, const Take &take) const
    {
        const auto last = static_cast<std::size_t>(column);
        std::array<QByteArrayView, core::columnCount> texts;
        const std::span<QByteArrayView> upToColumn(texts.data(), last + 1);
        std::size_t nextApart = 0;
        for (std::size_t r = 0; r < starts.size(); ++r) {
            QByteArrayView text;
            if (starts[r] != nullptr) {
                core::Archive::textsAt(starts[r], upToColumn);
                text = texts[last];
            } else {
                text = apart[kept].text(nextApart++);
            }
            take(text, firstRow + qint64(r));
        }
    }
};

// Reads a catalogue's rows in batches, the reading stage of a pass that looks at a few columns
// of every row: of a row that lies whole in the read buffer only where it starts, of one that
// does not (across the buffer's end, a long or wide text) the texts of those columns. The
// buffers a batch's rows lie in are set aside as the reading goes on and belong to the batch
// then being read, or a later one, until that batch is read into again: so a batch's rows are
// valid until the batches after it are done with too, and no buffer is copied.
class RowBatchReader
{
public:
    // Batches of the rows of `reader`, with the texts of `columns` for the rows read apart.
    RowBatchReader(RowReader &reader, std::vector<int> columns);

    // Fills `batch` with the next rows, giving back the buffers it held; false when no row is
    // left. A batch ends where a buffer it refers to is set aside, or once the texts it reads
    // apart pass 1 MiB: the batches in flight hold a few MiB, whatever the rows.
    bool operator()(RowBatch &batch);

    // The rows read so far.
    qint64 rows() const { return m_rows; }

private:
    bool keepAside(RowBatch &batch);

    RowReader &m_reader;
    const std::vector<int> m_columns;
    qint64 m_rows = 0;
    bool m_ended = false;
};

} // namespace readings
