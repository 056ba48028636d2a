#include "readings/matchingrows.h"

#include "core/threadpool.h"
#include "formats/failures.h"
#include "readings/rangedreading.h"

#include <algorithm>
#include <array>

namespace readings {

namespace {

// The bits of a few ranges fill whole words of their own.
static_assert(RowOffsets::stride % 64 == 0 && MatchingRows::rangedRowLimit % rowsAtOnce == 0);

// What the rows of a few ranges give (see readRowsInRanges): a bit a row found, taken into the
// catalogue's bits in file order.
struct FindRows
{
    struct Part
    {
        std::array<quint64, rowsAtOnce / 64> bits;
        qint64 hits = 0;
        void clear()
        {
            bits.fill(0);
            hits = 0;
        }
    };

    const RowFilter &filter;
    std::vector<quint64> &found;
    const unsigned columns = filter.columns();
    qint64 hits = 0;

    void row(Part &part, qint64 i, const formats::RowTexts &texts) const
    {
        if (filter.holds(texts)) {
            part.bits[size_t(i / 64)] |= quint64(1) << (i % 64);
            ++part.hits;
        }
    }
    void take(const RowRanges<Part> &range)
    {
        hits += range.part.hits;
        if (range.first >= MatchingRows::rangedRowLimit)
            return;
        const auto word = size_t(range.first / 64);
        const auto words = size_t((range.rows + 63) / 64);
        // A stream cannot tell how many rows it holds, nor a file that grew.
        if (word + words > found.size())
            found.resize(std::min(std::max(word + words, 2 * found.size()),
                                  size_t(MatchingRows::rangedRowLimit / 64)));
        std::copy_n(range.part.bits.begin(), words, found.begin() + qsizetype(word));
    }
};

} // namespace

MatchingRows::MatchingRows(CatalogueInput &input, const RowFilter &filter)
    : m_input(input), m_filter(filter)
{
    RowReader reader(input);
    m_storedCount = reader.count();
    m_found.resize(size_t((std::min(reader.plausibleCount(), rangedRowLimit) + 63) / 64));
    FindRows work{filter, m_found};
    m_rows = readRowsInRanges(input, reader, m_offsets, core::threadCount(), work);
    m_bytesAfter = reader.bytesAfterLastRow();
    m_count = work.hits;
}

void MatchingRows::eachFound(const std::function<void(const formats::RowTexts &)> &write) const
{
    m_input.rewind();
    RowReader reader(m_input);
    formats::RowTexts row;
    qint64 left = m_count;
    const unsigned looked = m_filter.columns();
    if (reader.count() == m_storedCount) {
        while (left > 0 && reader.next(row, looked)) {
            if (m_filter.holds(row)) {
                cutAtZeroBytes(row, RowReader::everyColumn & ~looked);
                write(row);
                --left;
            }
        }
    }
    if (left > 0) // the file changed since
        throw formats::DataError(m_input.shownName(), QStringLiteral("Unexpected file format."));
}

} // namespace readings
