/*
 * Copies rows into one growing byte buffer and keeps a begin and size for each text, columnCount
 * entries a row, from which a row's views are rebuilt. Begins are offsets, so they hold when the
 * buffer moves as it grows; views already handed out may not. Zero bytes are copied too, and cut
 * at only when a row is looked at.
 */
#include "readings/rowchunk.h"

#include "core/columns.h"
#include "readings/catalogueio.h"

#include <algorithm>
#include <cstring>

namespace readings {

formats::RowTexts RowChunk::row(qsizetype i) const
{
    formats::RowTexts texts;
    for (size_t c = 0; c < core::columnCount; ++c) {
        const Text &text = m_texts[static_cast<size_t>(i) * core::columnCount + c];
        texts[c] = QByteArrayView(m_bytes.constData() + text.begin, text.size);
    }
    cutAtZeroBytes(texts, RowReader::everyColumn);
    return texts;
}

void RowChunk::append(const formats::RowTexts &row)
{
    // The texts mostly lie one after another, their length prefixes between: one copy.
    const auto at = [&](size_t c) { return reinterpret_cast<quintptr>(row[c].data()); };
    const size_t last = core::columnCount - 1;
    bool together = at(0) != 0;
    // A text that starts before the last one ends, or over 9 bytes after it, sends the row to the
    // copy text by text.
    for (size_t c = 1; c < core::columnCount && together; ++c)
        together = at(c) >= at(c - 1) + quintptr(row[c - 1].size()) &&
                   at(c) - at(c - 1) - quintptr(row[c - 1].size()) <= 9;
    const qsizetype span = together ? qsizetype(at(last) - at(0)) + row[last].size() : 0;
    qsizetype need = span;
    if (!together) {
        for (const QByteArrayView text : row)
            need += text.size();
    }
    // The array's size is the room, m_used the part filled.
    if (m_bytes.size() < m_used + need)
        m_bytes.resize(std::max(m_used + need, 2 * m_bytes.size()));
    char *into = m_bytes.data() + m_used;
    if (together) {
        std::memcpy(into, row[0].data(), size_t(span));
        // The gaps are copied too: after a 3-byte text and a 1-byte gap, the second begins at
        // m_used + 4.
        for (size_t c = 0; c < core::columnCount; ++c)
            m_texts.push_back({m_used + qsizetype(at(c) - at(0)), row[c].size()});
    } else {
        qsizetype offset = m_used;
        for (const QByteArrayView text : row) {
            if (!text.isEmpty())
                std::memcpy(m_bytes.data() + offset, text.data(), size_t(text.size()));
            m_texts.push_back({offset, text.size()});
            offset += text.size();
        }
    }
    m_used += need;
}

void RowChunk::clear(qint64 first)
{
    m_first = first;
    m_used = 0; // the bytes keep their room
    m_texts.clear();
}

} // namespace readings
