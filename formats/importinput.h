#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <utility>
#include <vector>

class QIODevice;

namespace core {
class CodePage;
}

namespace formats {

// The bytes of an import, read in large pieces, with the line and column of any of them for
// messages. The readers take what they need from the front (available()), say how much of it
// they are done with (consume()), and ask for more (fill()); the bytes not yet consumed stay
// where they are until then.
class ImportInput
{
public:
    ImportInput(QIODevice &device, QString name);
    // Where a place of the input stands for messages: the lines before it, and the characters
    // of its own line.
    struct Place
    {
        qint64 line = 1;
        qint64 column = 1;
        bool afterCarriageReturn = false; // a line feed next is part of that line end
    };
    // A chunk of a larger input, already read: its first byte stands at `offset` and `place` of
    // that input. It has no more to read, and learns so as a device does, on its first fill(),
    // unless `endKnown`.
    ImportInput(QByteArrayView chunk, QString name, qint64 offset, Place place,
                bool endKnown = false);

    QByteArrayView available() const { return QByteArrayView(m_buffer).sliced(m_begin); }
    // Reads more onto the end of available(); false at the end of the input. A read failure
    // raises DataError.
    bool fill();
    void consume(qsizetype bytes);
    // Consumes bytes that stand in no line or column, such as a byte order mark.
    void skip(qsizetype bytes)
    {
        m_begin += bytes;
        m_consumed += bytes;
    }
    // Skips the UTF-8 byte order mark that many programs write first; a second one is refused,
    // since it would be taken for part of the first text.
    void skipByteOrderMark();
    bool atEnd() const { return m_atEnd; }
    // A chunk of a larger input (see its constructor).
    bool isChunk() const { return m_device == nullptr; }

    // The input offset of available()'s first byte, and its place.
    qint64 offset() const { return m_consumed; }
    Place place() const { return m_place; }
    // Hands the first `bytes` of available() over to `into` without counting their lines, as
    // skip() does. The room of the two is exchanged, so that a large record is never copied.
    void takeFront(qsizetype bytes, QByteArray &into);
    // Reads pieces of this size, or larger ones while a record outgrows them.
    void setPieceSize(qsizetype bytes) { m_pieceSize = bytes; }

    // Raises DataError naming the input, and the line and column of the byte at `offset`
    // (counted from the front of available(); it may lie one past its end).
    [[noreturn]] void fail(qsizetype offset, const QString &message) const;
    // "line L, column C" of that byte, counted from 1; a column counts characters.
    QString where(qsizetype offset) const;
    // The same as numbers: the line, and the column counted from 1.
    std::pair<qint64, qint64> lineAndColumn(qsizetype offset) const;

    const QString &name() const { return m_name; }
    // The column counts UTF-8 characters, or bytes for a single-byte code page.
    void setCountsUtf8(bool utf8) { m_utf8 = utf8; }
    // Whether a carriage return alone ends a line (CSV, JSON), or only a line feed does (TSV,
    // where a carriage return is a text's own).
    void setCarriageReturnEndsLine(bool ends) { m_crEndsLine = ends; }

    // The largest piece read at once: a record longer than that grows the room for it by this
    // much at a time, so that memory follows the record and not twice it.
    static constexpr qsizetype largestPiece = 64 * 1024 * 1024;

private:
    qsizetype columnsIn(QByteArrayView bytes) const;
    // The line and column after `bytes`, which follow a place at `line` and `column`.
    Place placeAfter(QByteArrayView bytes, Place from) const;

    QIODevice *m_device; // none for a chunk
    QString m_name;
    QByteArray m_buffer;
    qsizetype m_begin = 0; // first byte not consumed
    qint64 m_consumed = 0;
    bool m_atEnd = false;
    bool m_utf8 = true;
    bool m_crEndsLine = true;
    qsizetype m_pieceSize = 1024 * 1024;
    // Where the consumed bytes end: the lines before, and the characters of the last line.
    Place m_place{1, 1, false};
};

// Texts of the input's encoding turned into the catalogue's code page: UTF-8 (checked by the
// readers), or a code page of its own, byte by byte through a table.
class TextEncoder
{
public:
    // `inputEncoding` is "utf-8" or a code page's name.
    TextEncoder(const QByteArray &inputEncoding, const core::CodePage &codePage);

    bool isUtf8() const { return m_utf8; }
    // Encodes `text` into `into`, which has room for text.size() bytes and may be text.data()
    // itself (no byte is written before it is read); returns the bytes written.
    qsizetype encode(QByteArrayView text, char *into);
    // Whether encode() would give the bytes unchanged: plain ASCII, or the catalogue's own
    // code page.
    bool keepsAsItIs(QByteArrayView text) const;
    qsizetype replaced() const { return m_replaced; }
    // A row's texts encoded: each one that keepsAsItIs() as it stands, the others written into
    // `room`, which grows to hold them.
    std::array<QByteArrayView, 8> encodeRow(const std::array<QByteArrayView, 8> &texts,
                                            std::vector<char> &room);

private:
    const core::CodePage &m_codePage;
    bool m_utf8 = true;
    bool m_sameCodePage = false;
    std::array<char, 256> m_bytes{};  // input byte to catalogue byte
    std::array<bool, 256> m_unheld{}; // the catalogue's code page cannot hold it
    qsizetype m_replaced = 0;
};

// "0xFF" for a byte in messages.
QString byteName(char byte);

// The first byte of `bytes` that is not part of valid UTF-8, or -1. A sequence cut off at the
// end counts as valid when `more` says that the rest is still to come; `complete` then
// receives how many bytes end in whole characters.
qsizetype invalidUtf8At(QByteArrayView bytes, bool more, qsizetype *complete);

} // namespace formats
