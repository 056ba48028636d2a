#pragma once

#include <QtGlobal>

#include <vector>

namespace core {

// Where the rows of length-prefixed texts lie in a buffer: from a row's start on, the rows that
// lie whole in it with every text in the short form (a length byte below 0xFF), as walking them
// one after another finds them, up to the first that does not. Each text's place depends on the
// one before, so a large buffer is walked on several threads: each walks its share from a
// guessed start, and the chain from the known start joins each guessed one where they meet
// (two walks that reach the same place go on alike), walking on by itself where it does not.
// What a walk of the whole buffer found is kept for the next takes, until forget().
class WholeRows
{
public:
    // Below this many bytes a buffer is walked on one thread.
    static constexpr qsizetype sharedBytes = qsizetype(1) << 20;

    // Appends the starts of up to `most` rows of `textsPerRow` texts from `pos` on in
    // buffer[0, end); returns where the last ends (`pos` when none lies whole).
    qsizetype take(const char *buffer, qsizetype pos, qsizetype end, qsizetype textsPerRow,
                   qsizetype most, std::vector<const char *> &starts);
    // The buffer was read into anew.
    void forget()
    {
        m_found = false;
        m_alone = false;
    }

    // Finds every row from `from` on in bytes[0, end), on several threads for a large buffer.
    void find(const unsigned char *bytes, qsizetype from, qsizetype end, qsizetype textsPerRow);
    qsizetype count() const { return qsizetype(m_starts.size()); }
    qsizetype start(qsizetype row) const { return m_starts[size_t(row)]; }
    // Where the last row found ends.
    qsizetype end() const { return m_end; }

private:
    // A share's walk from its guessed start: the places of its texts, where it stopped, and
    // whether it stopped at a text not whole in the short form rather than past its share.
    struct Walk
    {
        std::vector<quint32> texts;
        qsizetype end = 0;
        bool broken = false;
    };

    void walkShare(const unsigned char *bytes, qsizetype from, qsizetype to, qsizetype end,
                   Walk &walk) const;

    std::vector<qsizetype> m_starts;
    qsizetype m_end = 0;
    std::vector<Walk> m_walks;
    // What the last find() holds for take(): the next row, where it starts, its texts a row.
    bool m_found = false;
    qsizetype m_next = 0;
    qsizetype m_nextPos = 0;
    qsizetype m_texts = 0;
    // The buffer is walked on one thread until it is read into anew: a find() stopped at a row
    // not whole, and one after every such row would walk the rest of the buffer each time.
    bool m_alone = false;
};

} // namespace core
