#include "core/wholerows.h"

#include "core/threadpool.h"

#include <algorithm>
#include <limits>

namespace core {

namespace {

// A share of a buffer is worth its thread from this size on.
constexpr qsizetype shareBytes = qsizetype(256) << 10;
// A text's length byte, below the escape of the long form, and the text whole before `end`.
bool wholeShortText(const unsigned char *bytes, qsizetype at, qsizetype end)
{
    const qsizetype length = bytes[at];
    return length < 0xFF && length < end - at;
}

} // namespace

qsizetype WholeRows::take(const char *buffer, qsizetype pos, qsizetype end, qsizetype textsPerRow,
                          qsizetype most, std::vector<const char *> &starts)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(buffer);
    if (!(m_found && pos == m_nextPos && textsPerRow == m_texts)) {
        if (m_alone || end - pos < sharedBytes) {
            for (qsizetype taken = 0; taken < most; ++taken) {
                qsizetype at = pos;
                for (qsizetype t = 0; t < textsPerRow; ++t) {
                    if (at >= end || !wholeShortText(bytes, at, end))
                        return pos;
                    at += 1 + bytes[at];
                }
                starts.push_back(buffer + pos);
                pos = at;
            }
            return pos;
        }
        find(bytes, pos, end, textsPerRow);
        m_found = true;
        m_next = 0;
        m_texts = textsPerRow;
        m_alone = m_end < end; // it stopped at a row not whole
    }
    const qsizetype taken = std::min(most, count() - m_next);
    for (qsizetype row = m_next; row < m_next + taken; ++row)
        starts.push_back(buffer + start(row));
    m_next += taken;
    m_nextPos = m_next < count() ? start(m_next) : m_end;
    return m_nextPos;
}

void WholeRows::walkShare(const unsigned char *bytes, qsizetype from, qsizetype to, qsizetype end,
                          Walk &walk) const
{
    walk.texts.clear();
    walk.broken = false;
    qsizetype at = from;
    while (at < to) {
        if (!wholeShortText(bytes, at, end)) {
            walk.broken = true;
            break;
        }
        walk.texts.push_back(static_cast<quint32>(at));
        at += 1 + bytes[at];
    }
    walk.end = at;
}

void WholeRows::find(const unsigned char *bytes, qsizetype from, qsizetype end,
                     qsizetype textsPerRow)
{
    m_starts.clear();
    const qsizetype size = end - from;
    const auto shares = static_cast<size_t>(
        end <= qsizetype(std::numeric_limits<quint32>::max())
            ? std::clamp<qsizetype>(size / shareBytes, 1, qsizetype(threadCount()))
            : 1);
    const auto bound = [&](size_t share) {
        return from + size * qsizetype(share) / qsizetype(shares);
    };
    if (m_walks.size() < shares)
        m_walks.resize(shares);
    parallelFor(shares, [&](size_t share) {
        walkShare(bytes, bound(share), bound(share + 1), end, m_walks[share]);
    });

    // The chain from `from`: `texts` of it so far, `at` its next text.
    qsizetype at = from;
    qsizetype texts = 0;
    const auto note = [&](qsizetype place) {
        if (texts % textsPerRow == 0)
            m_starts.push_back(place);
        ++texts;
    };
    bool broken = false;
    for (size_t share = 0; share < shares && !broken; ++share) {
        const Walk &walk = m_walks[share];
        const qsizetype to = bound(share + 1);
        auto met = std::lower_bound(walk.texts.begin(), walk.texts.end(), quint32(at));
        // Walks on by itself until it meets the share's walk, or passes the share.
        while (at < to && !(met != walk.texts.end() && *met == quint32(at))) {
            if (!wholeShortText(bytes, at, end)) {
                broken = true;
                break;
            }
            note(at);
            at += 1 + bytes[at];
            while (met != walk.texts.end() && *met < quint32(at))
                ++met;
        }
        if (broken || at >= to)
            continue;
        // Met: the rest of the share's walk is the chain's.
        const auto first = static_cast<size_t>(met - walk.texts.begin());
        const size_t skip = size_t((textsPerRow - texts % textsPerRow) % textsPerRow);
        for (size_t text = first + skip; text < walk.texts.size(); text += size_t(textsPerRow))
            m_starts.push_back(walk.texts[text]);
        texts += qsizetype(walk.texts.size() - first);
        at = walk.end;
        broken = walk.broken;
    }
    // The last row counts only when all its texts were found.
    const auto rows = static_cast<size_t>(texts / textsPerRow);
    if (m_starts.size() > rows) {
        m_end = m_starts[rows];
        m_starts.resize(rows);
    } else {
        m_end = at;
    }
}

} // namespace core
