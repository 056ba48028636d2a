/*
 * Buffers the bytes of an import, keeps track of their line and column, checks UTF-8 and converts
 * texts to the target code page. A reader looks at available(), calls consume() for what it has
 * finished and fill() when it needs more; fill() and takeFront() may move the buffer, so views
 * taken before them must not be used afterwards. Places are counted onward from m_place, which
 * consume() advances but takeFront() does not. TextEncoder stands apart from the input and keeps a
 * running count of replaced characters.
 */
#include "formats/importinput.h"

#include "core/codepage.h"
#include "formats/failures.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace formats {

namespace {

// Bytes a character of the lead byte takes, or 0 where no character starts.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    // 0x80 to 0xBF only continue a character, and 0xC0 and 0xC1 could only begin overlong forms of
    // ASCII, so none of them starts one.
    if (lead < 0xC2)
        return 0;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    if (lead < 0xF5)
        return 4;
    return 0;
}

// Whether the `length` bytes at `p` are one valid character: no overlong form, no surrogate,
// nothing beyond U+10FFFF.
bool isCharacter(const unsigned char *p, int length)
{
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return false;
    }
    // The second byte decides: E0 80 to E0 9F would fit in two bytes, and ED A0 to ED BF would be
    // surrogates. Overlong two-byte forms need no test, since sequenceLength() refuses their lead
    // bytes.
    if (length == 3)
        return !(p[0] == 0xE0 && p[1] < 0xA0) && !(p[0] == 0xED && p[1] >= 0xA0);
    // F0 80 to F0 8F would fit in three bytes, and F4 90 is the first step past U+10FFFF.
    if (length == 4)
        return !(p[0] == 0xF0 && p[1] < 0x90) && !(p[0] == 0xF4 && p[1] >= 0x90);
    return true;
}

} // namespace

QString byteName(char byte)
{
    // Without the cast a byte from 0x80 up could be negative where char is signed, and would print
    // as more than two digits.
    return QStringLiteral("0x%1").arg(QString::number(static_cast<unsigned char>(byte), 16)
                                          .toUpper()
                                          .rightJustified(2, QLatin1Char('0')));
}

qsizetype invalidUtf8At(QByteArrayView bytes, bool more, qsizetype *complete)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype whole = size;
    // A character cut off by the end of what has been read so far.
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const unsigned char byte = data[size - back];
        if ((byte & 0xC0) == 0x80)
            continue;
        // For 61 E2 82 the loop passes over 82, then finds E2 at back = 2; it needs three bytes,
        // so `whole` becomes 1 and the last two bytes wait for the rest.
        if (sequenceLength(byte) > back)
            whole = size - back;
        break;
    }
    if (complete)
        *complete = whole;
    // The quick check covers nearly all input. When it passes, only a cut-off tail can be wrong,
    // and only if nothing more is to come. The loop below runs just to find the position of a
    // fault.
    if (QByteArrayView(bytes.data(), whole).isValidUtf8())
        return whole < size && !more ? whole : -1;
    for (qsizetype i = 0; i < whole;) {
        const int length = sequenceLength(data[i]);
        if (length == 0 || i + length > whole || !isCharacter(data + i, length))
            return i;
        i += length;
    }
    return -1;
}

ImportInput::ImportInput(QIODevice &device, QString name)
    : m_device(&device), m_name(std::move(name))
{}

ImportInput::ImportInput(QByteArrayView chunk, QString name, qint64 offset, Place place,
                         bool endKnown)
    : m_device(nullptr), m_name(std::move(name)),
      m_buffer(QByteArray::fromRawData(chunk.data(), chunk.size())), m_consumed(offset),
      m_atEnd(endKnown), m_place(place)
{}

void ImportInput::takeFront(qsizetype bytes, QByteArray &into)
{
    const qsizetype rest = m_buffer.size() - m_begin - bytes;
    // After the swap `into` owns the old buffer and m_buffer the room `into` had. Only the bytes
    // behind the record are copied across, so the cost follows the rest and not the record.
    std::swap(m_buffer, into);
    m_buffer.resize(rest); // keeps the room of what `into` held
    std::memcpy(m_buffer.data(), into.constData() + m_begin + bytes, size_t(rest));
    if (m_begin > 0)
        std::memmove(into.data(), into.constData() + m_begin, size_t(bytes));
    into.resize(bytes);
    m_consumed += bytes;
    m_begin = 0;
}

bool ImportInput::fill()
{
    if (m_atEnd)
        return false;
    // A chunk has no device: its first fill() only marks the end, so a reader's loop ends just as
    // it does on a device.
    if (!m_device) {
        m_atEnd = true;
        return false;
    }
    const qsizetype rest = m_buffer.size() - m_begin;
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.constData() + m_begin, static_cast<size_t>(rest));
        m_buffer.resize(rest); // keeps its room
        m_begin = 0;
    }
    // Large pieces, and larger ones while a single record outgrows them, so that a reader that
    // starts a record again after each fill reads every byte a bounded number of times.
    const qsizetype piece = std::clamp(rest, m_pieceSize, largestPiece);
    // With the default piece size, 100 KiB left over asks for 1 MiB more, 3 MiB left over for
    // another 3 MiB, and 100 MiB left over for 64 MiB.
    m_buffer.resize(rest + piece);
    for (;;) {
        const qint64 got = m_device->read(m_buffer.data() + rest, piece);
        if (got < 0)
            throw DataError(m_name, QStringLiteral("cannot read: %1").arg(m_device->errorString()));
        if (got == 0 && m_device->isSequential() && m_device->waitForReadyRead(-1))
            continue; // a socket or process that has more to come
        // A read may give less than was asked for; the unused room must go, or available() would
        // show bytes that were never read.
        m_buffer.resize(rest + got);
        if (got == 0)
            m_atEnd = true;
        return got > 0;
    }
}

qsizetype ImportInput::columnsIn(QByteArrayView bytes) const
{
    if (!m_utf8)
        return bytes.size();
    // Each byte that is not a continuation byte counts as one character, so C3 A9 is one column.
    qsizetype characters = 0;
    for (const char byte : bytes)
        characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return characters;
}

ImportInput::Place ImportInput::placeAfter(QByteArrayView bytes, Place from) const
{
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    Place place = from;
    qsizetype lineStart = -1;
    // Finds each `end` byte, adds a line for it and moves lineStart past it. Both passes share
    // lineStart, which keeps the furthest line start whichever pass finds it.
    const auto count = [&](char end) {
        for (const char *p = data;
             (p = static_cast<const char *>(std::memchr(p, end, size_t(size - (p - data))))); ++p) {
            const qsizetype at = p - data;
            // A carriage return and a line feed after it end one line.
            const bool crlf =
                end == '\n' && m_crEndsLine && (at == 0 ? from.afterCarriageReturn : p[-1] == '\r');
            if (!crlf)
                ++place.line;
            lineStart = std::max(lineStart, at + 1);
        }
    };
    // For "a\r\nb" this pass does not count the line feed but puts lineStart at 3; the next pass
    // counts the carriage return. The result is one more line, and column 2 after "b".
    count('\n');
    if (m_crEndsLine)
        count('\r');
    if (lineStart >= 0)
        place.column = 1 + columnsIn(bytes.sliced(lineStart));
    else
        place.column += columnsIn(bytes);
    // An empty run of bytes keeps the flag from `from`, so a pair split between two consume()
    // calls still counts as one line end.
    if (size > 0)
        place.afterCarriageReturn = m_crEndsLine && data[size - 1] == '\r';
    return place;
}

void ImportInput::consume(qsizetype bytes)
{
    m_place = placeAfter(available().first(bytes), m_place);
    m_begin += bytes;
    m_consumed += bytes;
}

std::pair<qint64, qint64> ImportInput::lineAndColumn(qsizetype offset) const
{
    // Counts afresh from m_place on each call, so it suits messages rather than every row. An
    // offset past the data is held to its end.
    const Place place =
        placeAfter(available().first(std::min(offset, available().size())), m_place);
    return {place.line, place.column};
}

QString ImportInput::where(qsizetype offset) const
{
    const auto [line, column] = lineAndColumn(offset);
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

void ImportInput::skipByteOrderMark()
{
    const auto startsWithMark = [this] {
        // A device may give fewer than three bytes at a time, so this reads on until the mark can
        // be judged or the input ends.
        while (available().size() < 3 && fill()) {
        }
        return available().startsWith("\xEF\xBB\xBF");
    };
    if (!startsWithMark())
        return;
    skip(3);
    if (startsWithMark())
        fail(0, QStringLiteral("a second byte order mark follows the first; the input's "
                               "first text would begin with it"));
}

void ImportInput::fail(qsizetype offset, const QString &message) const
{
    throw DataError(m_name, where(offset) + QStringLiteral(": ") + message);
}

// ---- encoding

TextEncoder::TextEncoder(const QByteArray &inputEncoding, const core::CodePage &codePage)
    : m_codePage(codePage), m_utf8(inputEncoding == "utf-8")
{
    if (m_utf8)
        return;
    const core::CodePage input(inputEncoding);
    m_sameCodePage = input.name() == codePage.name();
    // Each input byte is taken through its Unicode character once here, so that encode() needs
    // only a lookup. Bytes the target cannot hold are flagged, to be counted each time they occur.
    for (int b = 0; b < 256; ++b) {
        qsizetype unheld = 0;
        m_bytes[static_cast<size_t>(b)] =
            codePage.fromCharacter(input.toCharacter(static_cast<char>(b)), &unheld);
        m_unheld[static_cast<size_t>(b)] = unheld != 0;
    }
}

bool TextEncoder::keepsAsItIs(QByteArrayView text) const
{
    if (m_sameCodePage)
        return true;
    // Eight bytes at a time: most texts are ASCII.
    const char *p = text.data();
    const char *end = p + text.size();
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        // The mask picks the top bit of each of the eight bytes; one set bit means a byte outside
        // ASCII.
        if (word & 0x8080808080808080u)
            return false;
    }
    for (; p != end; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    }
    return true;
}

qsizetype TextEncoder::encode(QByteArrayView text, char *into)
{
    if (m_utf8)
        return m_codePage.fromUtf8(text, into, &m_replaced);
    char *out = into;
    for (const char byte : text) {
        const auto b = static_cast<unsigned char>(byte);
        *out++ = m_bytes[b];
        // Adds 1 for a flagged byte and 0 for the others; the total runs on over all texts this
        // encoder handles.
        m_replaced += m_unheld[b];
    }
    return out - into;
}

std::array<QByteArrayView, 8> TextEncoder::encodeRow(const std::array<QByteArrayView, 8> &texts,
                                                     std::vector<char> &room)
{
    // Room only for the texts that change: one that stands as it is may be as large as a text
    // gets, and is never copied.
    std::array<bool, 8> keeps{};
    size_t needed = 0;
    for (size_t c = 0; c < texts.size(); ++c) {
        keeps[c] = keepsAsItIs(texts[c]);
        if (!keeps[c])
            needed += static_cast<size_t>(texts[c].size());
    }
    if (needed == 0)
        return texts; // most rows: plain ASCII
    // The room has its full size before the first view is made, since growing it later would move
    // the texts already written. Views into it last only until the next row uses the same room.
    if (room.size() < needed)
        room.resize(needed);
    std::array<QByteArrayView, 8> encoded;
    char *into = room.data();
    for (size_t c = 0; c < texts.size(); ++c) {
        if (keeps[c]) {
            encoded[c] = texts[c];
        } else {
            const qsizetype size = encode(texts[c], into);
            encoded[c] = QByteArrayView(into, size);
            // Moves on by the bytes written, not by the input's size: a UTF-8 text of 6 bytes that
            // encodes to 5 leaves the next one starting at 5.
            into += size;
        }
    }
    return encoded;
}

} // namespace formats
