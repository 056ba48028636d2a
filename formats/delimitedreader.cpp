// The CSV and TSV import: a scanner of our own over the input's pieces, one field parser for
// both forms. A record is parsed where it lies; a record cut off by the end of a piece is parsed
// again once more has been read.

#include "formats/failures.h"
#include "formats/fields.h"
#include "formats/importers.h"
#include "formats/importinput.h"
#include "formats/importreaders.h"
#include "formats/shown.h"

#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace formats {

namespace {

// The byte a TSV escape's letter stands for, or 0.
char tsvUnescaped(char letter)
{
    switch (letter) {
    case 't':
        return '\t';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case '\\':
        return '\\';
    default:
        return 0;
    }
}

// What a byte means to the scanner. The first two stand inside a text that does not begin with
// a quote.
enum Kind : unsigned char
{
    ordinary,
    quote,
    separator,
    lineFeed,
    carriageReturn,
    backslash,
    zero,
};

// The longest text a catalogue can hold: its layout gives a length 32 bits.
constexpr qint64 longestText = 0xFFFFFFFF;

struct Field
{
    qsizetype at = 0;     // where it starts in the piece, for messages
    qsizetype offset = 0; // where its text starts: in the piece, or in the room for copies
    qsizetype size = 0;
    bool copied = false; // its text is a copy with the escapes undone
};

class DelimitedReader
{
public:
    DelimitedReader(ImportInput &input, const DelimitedDialect &dialect, TextEncoder &encoder,
                    RowSink &rows)
        : m_input(input), m_dialect(dialect), m_encoder(encoder), m_rows(rows)
    {}

    void read();
    DelimitedHeader header();
    void rows(const DelimitedHeader &header, qint64 rowsBefore);

private:
    enum class Parse
    {
        complete,
        needMore,
    };

    void setSeparator(char separator);
    void readHeader();
    std::optional<QString> takeHeader(QByteArrayView bytes, std::vector<int> &columns,
                                      qsizetype *failedAt) const;
    Parse skipEmptyLines(QByteArrayView bytes, qsizetype &pos, bool atEnd) const;
    Parse parseRecord(QByteArrayView bytes, qsizetype &pos, bool atEnd);
    // One field of either form: a CSV text in quotes (RFC 4180) or as it stands, or a TSV text
    // with its backslash escapes.
    // Laid out inside the record's loop: fields are many and short.
    Q_ALWAYS_INLINE Parse parseField(QByteArrayView bytes, qsizetype &pos, bool atEnd,
                                     bool &lastField);
    // The first byte from `p` on that ends a run of a text's own bytes, or `n`: most fields are
    // short runs, so four bytes are looked at a step.
    qsizetype endOfRun(const char *data, qsizetype p, qsizetype n) const
    {
        const auto ends = [this](char c) { return m_kinds[static_cast<unsigned char>(c)] > quote; };
        for (; n - p >= 4; p += 4) {
            if (ends(data[p]))
                return p;
            if (ends(data[p + 1]))
                return p + 1;
            if (ends(data[p + 2]))
                return p + 2;
            if (ends(data[p + 3]))
                return p + 3;
        }
        while (p < n && !ends(data[p]))
            ++p;
        return p;
    }
    // The rest of a field is still to be read; a field that outgrows any text is refused first.
    Parse needMore(const Field &field, qsizetype scanned) const
    {
        if (scanned - field.at > longestText)
            failTooLong(field.at);
        return Parse::needMore;
    }
    // Appends to the field's copy, which it begins on its first escape.
    void copy(Field &field, const char *from, qsizetype size);
    QByteArrayView textOf(const Field &field, QByteArrayView bytes) const
    {
        return field.copied ? QByteArrayView(m_unescaped.constData() + field.offset, field.size)
                            : bytes.sliced(field.offset, field.size);
    }
    // The line end at pos, if there is one: how many bytes it takes, or 0.
    Parse lineEnd(QByteArrayView bytes, qsizetype pos, bool atEnd, qsizetype &length) const;
    void readRows();
    void takeRow(QByteArrayView bytes, qsizetype recordAt);
    // Raises the encoding fault found before `end`, if there is one.
    void requireValidBefore(qsizetype end) const;
    void checkUtf8();

    [[noreturn]] void fail(qsizetype at, const QString &message) const;
    [[noreturn]] void failZero(qsizetype at) const;
    // The faults a field can have, kept out of the parser's way.
    [[noreturn]] void failUnclosedQuote(qsizetype at) const;
    [[noreturn]] void failTooLong(qsizetype at) const;
    [[noreturn]] void failFieldCount(qsizetype at) const;
    [[noreturn]] void failAfterClosingQuote(qsizetype at) const;
    [[noreturn]] void failTsvEscape(const char *data, qsizetype at, bool atEnd) const;
    QString columnOfField(qsizetype field) const;

    ImportInput &m_input;
    const DelimitedDialect m_dialect;
    TextEncoder &m_encoder;
    RowSink &m_rows;

    char m_separator = ',';
    std::array<Kind, 256> m_kinds{};
    std::vector<int> m_columns; // the column of each field, from the header line
    std::vector<Field> m_fields;
    struct Text
    {
        QByteArrayView text;
        bool changed = false; // the code page changes it
    };
    std::vector<Text> m_texts; // of each field of the row being taken
    qint64 m_row = 0;          // rows after the header line
    // Room for texts that do not stand in the input as they are: unescaped (and then encoded
    // where they lie), or encoded. Each grows to what the largest record needs of it, and only
    // the bytes written are touched.
    QByteArray m_unescaped;
    qsizetype m_unescapedUsed = 0;
    QByteArray m_encoded;
    // The UTF-8 check runs ahead over each piece; a fault is raised once the record that holds
    // it is reached, so that what goes wrong first is said first.
    qint64 m_checkedUpTo = 0;
    qint64 m_invalidUtf8At = -1;
};

void DelimitedReader::setSeparator(char separator)
{
    m_separator = separator;
    m_kinds.fill(ordinary);
    m_kinds[static_cast<unsigned char>(separator)] = Kind::separator;
    m_kinds['\n'] = lineFeed;
    m_kinds['\r'] = m_dialect.tsv ? ordinary : carriageReturn;
    m_kinds[0] = zero;
    if (m_dialect.tsv)
        m_kinds['\\'] = backslash;
    else
        m_kinds['"'] = quote;
}

void DelimitedReader::fail(qsizetype at, const QString &message) const
{
    // A fault in the encoding before this place is the first thing wrong.
    const qint64 invalid = m_invalidUtf8At - m_input.offset();
    if (m_invalidUtf8At >= 0 && invalid <= at) {
        m_input.fail(invalid, QStringLiteral("not valid UTF-8 (the byte %1); name the input's "
                                             "code page with --encoding")
                                  .arg(byteName(m_input.available()[invalid])));
    }
    m_input.fail(at, message);
}

QString DelimitedReader::columnOfField(qsizetype field) const
{
    if (static_cast<size_t>(field) < m_columns.size() && m_columns[static_cast<size_t>(field)] >= 0)
        return QStringLiteral("column \"%1\"")
            .arg(columnTitle(m_columns[static_cast<size_t>(field)]));
    return QStringLiteral("field %1").arg(field + 1);
}

// The field being parsed, the last one laid out, holds the zero byte.
void DelimitedReader::failZero(qsizetype at) const
{
    const QString where =
        m_columns.empty() ? QStringLiteral("the header line")
                          : QStringLiteral("row %1, %2")
                                .arg(m_row + 1)
                                .arg(columnOfField(static_cast<qsizetype>(m_fields.size()) - 1));
    fail(at,
         QStringLiteral("%1 holds a zero byte, which no text of a catalogue can hold").arg(where));
}

void DelimitedReader::checkUtf8()
{
    if (!m_encoder.isUtf8() || m_invalidUtf8At >= 0)
        return;
    const QByteArrayView bytes = m_input.available();
    const qsizetype from = m_checkedUpTo - m_input.offset();
    qsizetype complete = 0;
    const qsizetype invalid = invalidUtf8At(bytes.sliced(from), !m_input.atEnd(), &complete);
    if (invalid >= 0)
        m_invalidUtf8At = m_input.offset() + from + invalid;
    m_checkedUpTo = m_input.offset() + from + complete;
}

DelimitedReader::Parse DelimitedReader::lineEnd(QByteArrayView bytes, qsizetype pos, bool atEnd,
                                                qsizetype &length) const
{
    length = 0;
    if (pos >= bytes.size())
        return Parse::complete;
    if (bytes[pos] == '\n') {
        length = 1;
    } else if (bytes[pos] == '\r' && !m_dialect.tsv) {
        // CRLF, or a carriage return alone, as Python's csv module takes it.
        if (pos + 1 == bytes.size() && !atEnd)
            return Parse::needMore;
        length = pos + 1 < bytes.size() && bytes[pos + 1] == '\n' ? 2 : 1;
    } else if (bytes[pos] == '\r' && m_dialect.tsv) {
        if (pos + 1 == bytes.size() && !atEnd)
            return Parse::needMore;
        if (pos + 1 < bytes.size() && bytes[pos + 1] == '\n')
            length = 2;
    }
    return Parse::complete;
}

DelimitedReader::Parse DelimitedReader::skipEmptyLines(QByteArrayView bytes, qsizetype &pos,
                                                       bool atEnd) const
{
    for (;;) {
        qsizetype length = 0;
        if (lineEnd(bytes, pos, atEnd, length) == Parse::needMore)
            return Parse::needMore;
        if (length == 0)
            return Parse::complete;
        pos += length;
    }
}

void DelimitedReader::failUnclosedQuote(qsizetype at) const
{
    fail(at, QStringLiteral("the quote that opens this text is never closed"));
}

void DelimitedReader::failAfterClosingQuote(qsizetype at) const
{
    fail(at, QStringLiteral("a quoted text ends at its closing quote, but more follows where a "
                            "delimiter or a line end belongs"));
}

void DelimitedReader::failTsvEscape(const char *data, qsizetype at, bool atEnd) const
{
    if (atEnd && at + 1 == m_input.available().size())
        fail(at, QStringLiteral("a backslash ends the input; a backslash in a text is written "
                                "\\\\"));
    // The backslash and the whole character after it, quoted as any input text.
    qsizetype end = at + 2;
    while (end < m_input.available().size() &&
           (static_cast<unsigned char>(data[end]) & 0xC0) == 0x80)
        ++end;
    fail(at, QStringLiteral("%1 is not an escape of the TSV form (\\t, \\n, \\r and \\\\)")
                 .arg(quotedUtf8(QByteArrayView(data + at, end - at))));
}

void DelimitedReader::failFieldCount(qsizetype at) const
{
    fail(at, QStringLiteral("row %1 has %2 %3, but the header line has %4")
                 .arg(m_row)
                 .arg(m_fields.size())
                 .arg(m_fields.size() == 1 ? QStringLiteral("field") : QStringLiteral("fields"))
                 .arg(m_columns.size()));
}

void DelimitedReader::failTooLong(qsizetype at) const
{
    fail(at, QStringLiteral("this field is longer than a text of a catalogue can be (%1 bytes)")
                 .arg(longestText));
}

void DelimitedReader::copy(Field &field, const char *from, qsizetype size)
{
    if (!field.copied) {
        field.copied = true;
        field.offset = m_unescapedUsed;
        field.size = 0;
    }
    const qsizetype end = field.offset + field.size + size;
    if (m_unescaped.size() < end)
        m_unescaped.resize(end); // its room grows by more, untouched
    std::copy(from, from + size, m_unescaped.data() + field.offset + field.size);
    field.size += size;
}

DelimitedReader::Parse DelimitedReader::parseField(QByteArrayView bytes, qsizetype &pos, bool atEnd,
                                                   bool &lastField)
{
    const char *data = bytes.data();
    const qsizetype n = bytes.size();
    // Laid out where it stays: a record cut off is parsed again from its start.
    Field &field = m_fields.emplace_back(Field{pos, pos, 0, false});
    qsizetype p = pos;
    qsizetype end = 0;      // where the text ends in the piece
    qsizetype runStart = p; // the bytes from here to the next escape stand as they are
    if (m_kinds[static_cast<unsigned char>(p < n ? data[p] : 0)] == quote && p < n) {
        // RFC 4180: up to the quote that is not doubled; the text after it must end the field.
        runStart = field.offset = ++p;
        for (;;) {
            while (p < n && data[p] != '"' && data[p] != '\0')
                ++p;
            if (p == n) {
                if (!atEnd)
                    return needMore(field, p);
                failUnclosedQuote(field.at);
            }
            if (data[p] == '\0')
                failZero(p);
            if (p + 1 == n && !atEnd)
                return needMore(field, p); // a doubled quote, or the closing one?
            if (p + 1 < n && data[p + 1] == '"') {
                copy(field, data + runStart, p + 1 - runStart); // with one of the two
                p += 2;
                runStart = p;
                continue;
            }
            break;
        }
        end = p++; // the closing quote
        if (p < n && m_kinds[static_cast<unsigned char>(data[p])] != Kind::separator &&
            data[p] != '\n' && data[p] != '\r')
            failAfterClosingQuote(p);
    } else {
        // A quote inside a text that does not begin with one stands for itself.
        for (;;) {
            p = endOfRun(data, p, n);
            if (p == n && !atEnd)
                return needMore(field, p);
            if (p < n && data[p] == '\0')
                failZero(p);
            if (p == n || m_kinds[static_cast<unsigned char>(data[p])] != backslash)
                break;
            if (p + 1 == n) {
                if (!atEnd)
                    return needMore(field, p);
                failTsvEscape(data, p, atEnd);
            }
            const char unescaped = tsvUnescaped(data[p + 1]);
            if (unescaped == 0)
                failTsvEscape(data, p, atEnd);
            copy(field, data + runStart, p - runStart);
            copy(field, &unescaped, 1);
            p += 2;
            runStart = p;
        }
        end = p;
        // In TSV a carriage return is a text's own, but for one before the line feed.
        if (m_dialect.tsv && p < n && data[p] == '\n' && end > runStart && data[end - 1] == '\r')
            --end;
    }
    if (field.copied) {
        copy(field, data + runStart, end - runStart);
        m_unescapedUsed += field.size;
    } else {
        field.size = end - field.offset;
    }
    if (field.size > longestText)
        needMore(field, end);
    if (p < n && data[p] == m_separator) {
        pos = p + 1;
        lastField = false;
        return Parse::complete;
    }
    qsizetype length = 0;
    if (lineEnd(bytes, p, atEnd, length) == Parse::needMore)
        return Parse::needMore;
    pos = p + length;
    lastField = true;
    return Parse::complete;
}

DelimitedReader::Parse DelimitedReader::parseRecord(QByteArrayView bytes, qsizetype &pos,
                                                    bool atEnd)
{
    m_fields.clear();
    m_unescapedUsed = 0;
    qsizetype p = pos;
    bool last = false;
    while (!last) {
        if (parseField(bytes, p, atEnd, last) == Parse::needMore)
            return Parse::needMore;
    }
    pos = p;
    return Parse::complete;
}

std::optional<QString> DelimitedReader::takeHeader(QByteArrayView bytes, std::vector<int> &columns,
                                                   qsizetype *failedAt) const
{
    columns.clear();
    // No title is longer than this: a longer field is decoded only to be quoted.
    constexpr qsizetype longestTitle = 64;
    for (const Field &field : m_fields) {
        const QByteArrayView title = textOf(field, bytes);
        // What --map and --drop say comes first; a field they leave out is skipped (-1).
        std::optional<int> column;
        if (m_dialect.fields || title.size() <= longestTitle) {
            const QString name = QString::fromUtf8(title);
            column = m_dialect.fields ? m_dialect.fields->find(name) : std::nullopt;
            if (!column)
                column = columnByTitle(name);
        }
        *failedAt = field.at;
        if (column == FieldMap::dropped) {
            columns.push_back(FieldMap::dropped);
            continue;
        }
        if (!column) {
            QStringList known;
            for (int c = 0; c < core::columnCount; ++c)
                known << columnTitle(c);
            return QStringLiteral("unknown column %1 in the header line (the columns are %2)")
                .arg(quotedUtf8(title), known.join(QStringLiteral(", ")));
        }
        const auto other = std::find(columns.begin(), columns.end(), *column);
        if (other != columns.end()) {
            // Said by a --map, the two titles differ: each is named with what sent it there.
            const QByteArrayView first =
                textOf(m_fields[static_cast<size_t>(other - columns.begin())], bytes);
            const auto named = [this](QByteArrayView text) {
                const QString said =
                    m_dialect.fields ? m_dialect.fields->said(QString::fromUtf8(text)) : QString();
                return said.isEmpty()
                           ? quotedUtf8(text)
                           : QStringLiteral("%1 (%2)").arg(quotedUtf8(text), shownText(said));
            };
            if (named(first) == quotedUtf8(first) && named(title) == quotedUtf8(title))
                return QStringLiteral("the column %1 stands twice in the header line")
                    .arg(quotedUtf8(title));
            return QStringLiteral("the header line's %1 and %2 both go into the column \"%3\"")
                .arg(named(first), named(title), columnTitle(*column));
        }
        columns.push_back(*column);
    }
    return std::nullopt;
}

void DelimitedReader::readHeader()
{
    std::vector<char> candidates;
    if (m_dialect.tsv)
        candidates = {'\t'};
    else if (m_dialect.delimiter != 0)
        candidates = {m_dialect.delimiter};
    else
        candidates = {'\t', ';', ','}; // the first that names only known columns

    for (;;) {
        const QByteArrayView bytes = m_input.available();
        const bool atEnd = m_input.atEnd();
        qsizetype pos = 0;
        if (skipEmptyLines(bytes, pos, atEnd) == Parse::complete && pos == bytes.size() && atEnd)
            fail(pos, QStringLiteral("no header line naming the columns"));

        struct Try
        {
            std::vector<int> columns;
            std::optional<QString> failure;
            qsizetype failedAt = 0;
            std::optional<DataError> unreadable; // the line does not parse with this delimiter
            qsizetype end = 0;
        };
        std::vector<Try> tries(candidates.size());
        bool complete = true;
        for (size_t i = 0; i < candidates.size() && complete; ++i) {
            setSeparator(candidates[i]);
            Try &attempt = tries[i];
            qsizetype end = pos;
            try {
                // A quoted title ends at its closing quote only with the right delimiter.
                if (parseRecord(bytes, end, atEnd) == Parse::needMore) {
                    complete = false;
                    break;
                }
            } catch (const DataError &e) {
                attempt.unreadable = e;
                continue;
            }
            attempt.end = end;
            attempt.failure = takeHeader(bytes, attempt.columns, &attempt.failedAt);
        }
        if (!complete) {
            m_input.fill();
            checkUtf8();
            continue;
        }
        // The first that names only known columns; else the one that names the most.
        size_t chosen = 0;
        for (size_t i = 0; i < tries.size(); ++i) {
            if (!tries[i].failure && !tries[i].unreadable) {
                chosen = i;
                break;
            }
            if (tries[i].columns.size() > tries[chosen].columns.size() ||
                (tries[chosen].unreadable && !tries[i].unreadable))
                chosen = i;
        }
        setSeparator(candidates[chosen]);
        if (tries[chosen].unreadable)
            throw *tries[chosen].unreadable;
        if (tries[chosen].failure)
            fail(tries[chosen].failedAt, *tries[chosen].failure);
        requireValidBefore(tries[chosen].end);
        m_columns = tries[chosen].columns;
        m_input.consume(tries[chosen].end);
        return;
    }
}

void DelimitedReader::requireValidBefore(qsizetype end) const
{
    if (m_invalidUtf8At >= 0 && m_invalidUtf8At - m_input.offset() < end)
        fail(end, QString());
}

void DelimitedReader::readRows()
{
    for (;;) {
        const QByteArrayView bytes = m_input.available();
        const bool atEnd = m_input.atEnd();
        qsizetype pos = 0;
        for (;;) {
            if (skipEmptyLines(bytes, pos, atEnd) == Parse::needMore)
                break;
            if (pos == bytes.size())
                break;
            const qsizetype start = pos;
            if (parseRecord(bytes, pos, atEnd) == Parse::needMore) {
                pos = start;
                break;
            }
            requireValidBefore(pos);
            takeRow(bytes, start);
        }
        m_input.consume(pos);
        if (atEnd)
            return;
        m_input.fill();
        checkUtf8();
    }
}

void DelimitedReader::takeRow(QByteArrayView bytes, qsizetype recordAt)
{
    ++m_row;
    if (m_fields.size() != m_columns.size())
        failFieldCount(recordAt);
    std::array<QByteArrayView, 8> texts;
    // The fields' texts, and whether the code page changes them; room for those that stand in
    // the input.
    m_texts.resize(m_fields.size());
    qsizetype room = 0;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_columns[i] == FieldMap::dropped)
            continue;
        QByteArrayView text = textOf(m_fields[i], bytes);
        if (m_dialect.spreadsheet && text.startsWith('\'') && looksLikeFormula(text))
            text = text.sliced(1); // the apostrophe that the spreadsheet CSV put in front
        const bool changed = !m_encoder.keepsAsItIs(text);
        m_texts[i] = {text, changed};
        if (changed && !m_fields[i].copied)
            room += text.size();
    }
    if (m_encoded.size() < room)
        m_encoded.resize(room);
    char *encoded = m_encoded.data();
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_columns[i] == FieldMap::dropped)
            continue;
        QByteArrayView text = m_texts[i].text;
        if (m_texts[i].changed) {
            // A copy of our own is encoded where it lies: no text grows when encoded.
            char *into = m_fields[i].copied ? const_cast<char *>(text.data()) : encoded;
            const qsizetype size = m_encoder.encode(text, into);
            text = QByteArrayView(into, size);
            if (!m_fields[i].copied)
                encoded += size;
        }
        texts[static_cast<size_t>(m_columns[i])] = text;
    }
    m_rows.append(texts);
}

void DelimitedReader::read()
{
    header();
    readRows();
}

DelimitedHeader DelimitedReader::header()
{
    m_input.setCountsUtf8(m_encoder.isUtf8());
    m_input.setCarriageReturnEndsLine(!m_dialect.tsv);
    m_input.fill();
    if (m_encoder.isUtf8()) {
        m_input.skipByteOrderMark(); // spreadsheets write one
        m_checkedUpTo = m_input.offset();
    }
    checkUtf8();
    readHeader();
    return {m_separator, m_columns};
}

void DelimitedReader::rows(const DelimitedHeader &header, qint64 rowsBefore)
{
    m_input.setCountsUtf8(m_encoder.isUtf8());
    m_input.setCarriageReturnEndsLine(!m_dialect.tsv);
    setSeparator(header.separator);
    m_columns = header.columns;
    m_row = rowsBefore;
    m_checkedUpTo = m_input.offset();
    checkUtf8();
    readRows();
}

// Rows go nowhere while the header line is read.
class NoRows : public RowSink
{
public:
    void append(const std::array<QByteArrayView, 8> &) override {}
};

} // namespace

void readDelimited(ImportInput &input, const DelimitedDialect &dialect, TextEncoder &encoder,
                   RowSink &rows)
{
    DelimitedReader(input, dialect, encoder, rows).read();
}

DelimitedHeader readDelimitedHeader(ImportInput &input, const DelimitedDialect &dialect,
                                    TextEncoder &encoder)
{
    NoRows none;
    return DelimitedReader(input, dialect, encoder, none).header();
}

void readDelimitedRows(ImportInput &input, const DelimitedDialect &dialect,
                       const DelimitedHeader &header, qint64 rowsBefore, TextEncoder &encoder,
                       RowSink &rows)
{
    DelimitedReader(input, dialect, encoder, rows).rows(header, rowsBefore);
}

} // namespace formats
