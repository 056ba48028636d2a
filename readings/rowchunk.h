#pragma once

#include "formats/rowtexts.h"

#include <QByteArray>
#include <QtGlobal>

#include <vector>

namespace readings {

// Rows copied out of a catalogue being read, to be laid out while the next ones are read.
class RowChunk
{
public:
    qsizetype count() const { return qsizetype(m_texts.size() / core::columnCount); }
    qsizetype bytes() const { return m_used; }
    // Row i's texts, as the program keeps them (up to a zero byte).
    formats::RowTexts row(qsizetype i) const;
    // Row i's place among all the rows chosen, from 0.
    qint64 chosenIndex(qsizetype i) const { return m_first + i; }
    // Copies a row's texts, not yet cut at a zero byte.
    void append(const formats::RowTexts &row);
    // Empties it for rows chosen from `first` on.
    void clear(qint64 first);

private:
    struct Text
    {
        qsizetype begin;
        qsizetype size;
    };

    qint64 m_first = 0;
    QByteArray m_bytes;
    qsizetype m_used = 0;
    std::vector<Text> m_texts;
};

} // namespace readings
