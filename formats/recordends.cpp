#include "formats/recordends.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace formats {

namespace {

const char *findByte(const char *from, const char *end, char byte)
{
    return static_cast<const char *>(std::memchr(from, byte, size_t(end - from)));
}

// Of 64 bytes, loaded once: bit i of each mask stands for byte i.
struct Block
{
    explicit Block(const char *bytes)
    {
        for (int part = 0; part < 4; ++part)
            m_parts[part] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + 16 * part));
    }
    // Where the byte is `byte`.
    quint64 equal(char byte) const
    {
        const __m128i wanted = _mm_set1_epi8(byte);
        quint64 bits = 0;
        for (int part = 0; part < 4; ++part)
            bits |= quint64(quint32(_mm_movemask_epi8(_mm_cmpeq_epi8(m_parts[part], wanted))))
                    << (16 * part);
        return bits;
    }
    // Where the byte, its bits `mask` kept, is `byte`.
    quint64 equal(char mask, char byte) const
    {
        const __m128i kept = _mm_set1_epi8(mask);
        const __m128i wanted = _mm_set1_epi8(byte);
        quint64 bits = 0;
        for (int part = 0; part < 4; ++part)
            bits |= quint64(quint32(_mm_movemask_epi8(
                        _mm_cmpeq_epi8(_mm_and_si128(m_parts[part], kept), wanted))))
                    << (16 * part);
        return bits;
    }
    __m128i m_parts[4];
};

// Bit i set where an odd number of the bits 0 to i are: inside a string, for quotes.
quint64 prefixXor(quint64 bits)
{
    for (int shift = 1; shift < 64; shift *= 2)
        bits ^= bits << shift;
    return bits;
}

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

} // namespace

RecordEnds::RecordEnds(Form form, char separator) : m_form(form), m_separator(separator) {}

qsizetype RecordEnds::find(QByteArrayView bytes, qsizetype from)
{
    if (m_faultAt >= 0)
        return -1;
    const qsizetype found = m_form == Form::json ? findJson(bytes.data(), bytes.size(), from)
                                                 : findDelimited(bytes.data(), bytes.size(), from);
    if (found >= 0)
        m_scanned = found;
    return found;
}

void RecordEnds::cutAt(qsizetype at)
{
    m_scanned = std::max<qsizetype>(0, m_scanned - at);
    if (m_faultAt >= 0)
        m_faultAt -= at;
    if (m_form == Form::json)
        m_chunkFrom = m_level == Level::beforeList ? JsonPart::From::start
                      : m_level == Level::inList   ? JsonPart::From::insideList
                                                   : JsonPart::From::afterDocument;
}

qsizetype RecordEnds::findDelimited(const char *data, qsizetype n, qsizetype from)
{
    const char *end = data + n;
    qsizetype p = m_scanned;
    while (p < n) {
        if (m_quoted) {
            // Up to the quote that is not doubled.
            const char *quote = findByte(data + p, end, '"');
            if (!quote) {
                m_scanned = n;
                return -1;
            }
            const qsizetype q = quote - data;
            if (q + 1 == n) {
                m_scanned = q; // doubled or closing: the next byte tells
                return -1;
            }
            if (data[q + 1] == '"') {
                p = q + 2;
                continue;
            }
            m_quoted = false;
            const char next = data[q + 1];
            if (next != m_separator && next != '\n' && next != '\r') {
                m_faultAt = q + 1;
                return -1;
            }
            p = q + 1;
            continue;
        }
        // Outside quotes a record ends at the first line end; a quote opens a text only where a
        // field begins (TSV has no quotes).
        const char *quote = m_form == Form::csv ? findByte(data + p, end, '"') : nullptr;
        const qsizetype limit = quote ? quote - data : n;
        const qsizetype look = std::max(p, from - 1);
        if (look < limit) {
            const char *lineFeed = findByte(data + look, data + limit, '\n');
            const char *lineEnd = lineFeed ? lineFeed : data + limit;
            if (m_form == Form::csv) {
                if (const char *carriageReturn = findByte(data + look, lineEnd, '\r'))
                    lineEnd = carriageReturn;
            }
            if (lineEnd < data + limit) {
                const qsizetype e = lineEnd - data;
                if (data[e] == '\n')
                    return e + 1;
                // A carriage return, with or without a line feed after it.
                if (e + 1 == n) {
                    m_scanned = e;
                    return -1;
                }
                return data[e + 1] == '\n' ? e + 2 : e + 1;
            }
        }
        if (!quote) {
            m_scanned = n;
            return -1;
        }
        const char before = limit == 0 ? '\n' : data[limit - 1];
        m_quoted = before == m_separator || before == '\n' || before == '\r';
        p = limit + 1;
    }
    m_scanned = n;
    return -1;
}

bool RecordEnds::skipBlock(const char *bytes)
{
    const Block block(bytes);
    if (m_escaped || block.equal('\\') != 0)
        return false;
    const quint64 inside = prefixXor(block.equal('"')) ^ (m_inString ? ~quint64(0) : 0);
    // { } [ ] and a few more (Y _ y DEL) that share their other bits: told apart below.
    quint64 brackets = block.equal(char(0xD9), 0x59) & ~inside;
    int depth = m_depth;
    for (; brackets != 0; brackets &= brackets - 1) {
        const char c = bytes[__builtin_ctzll(brackets)];
        if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']')
            --depth;
        if (depth < 1 || depth > 2)
            return false;
    }
    m_depth = depth;
    m_inString = (inside >> 63) != 0;
    return true;
}

qsizetype RecordEnds::findJson(const char *data, qsizetype n, qsizetype from)
{
    qsizetype p = m_scanned;
    qsizetype bytewise = 0; // up to here byte by byte, after a block that needed it
    for (; p < n; ++p) {
        // Most of a list of rows lies well before the next cut: 64 bytes at a time.
        if (m_level == Level::inList && p >= bytewise) {
            while (p + 64 <= std::min(n, from) && skipBlock(data + p))
                p += 64;
            bytewise = p + 64;
            if (p >= n)
                break;
        }
        const char c = data[p];
        if (m_inString) {
            if (m_escaped)
                m_escaped = false;
            else if (c == '\\')
                m_escaped = true;
            else if (c == '"')
                m_inString = false;
            continue;
        }
        switch (m_level) {
        case Level::beforeList:
            if (c == '[') {
                m_level = Level::inList;
                m_depth = 1;
            } else if (!isJsonSpace(c)) {
                m_faultAt = p;
                return -1;
            }
            break;
        case Level::afterList:
            if (c == '\n' && p + 1 >= from) {
                m_scanned = p + 1;
                return p + 1;
            }
            if (!isJsonSpace(c)) {
                m_faultAt = p;
                return -1;
            }
            break;
        case Level::inList:
            if (c == '"') {
                m_inString = true;
            } else if (c == '{' || c == '[') {
                if (++m_depth > 2) {
                    m_faultAt = p;
                    return -1;
                }
            } else if (c == '}' || c == ']') {
                if (--m_depth == 0)
                    m_level = Level::afterList;
            } else if (c == ',' && m_depth == 1 && p + 1 >= from) {
                return p + 1;
            }
            break;
        }
    }
    m_scanned = n;
    return -1;
}

} // namespace formats
