// The CSV and TSV import: a scanner of our own over the input's pieces. A record is parsed
// where it lies; a record cut off by the end of a piece is parsed again once more has been read.

#include "formats/failures.h"
#include "formats/fields.h"
#include "formats/importers.h"
#include "formats/importinput.h"
#include "formats/importreaders.h"

#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace formats {

namespace {

// What a byte means to the scanner.
enum Kind : unsigned char
{
    ordinary,
    separator,
    lineFeed,
    carriageReturn,
    quote,
    backslash,
    zero,
};

struct Field
{
    const char *data = nullptr;
    qsizetype size = 0;
    qsizetype at = 0; // where it starts in the piece, for messages

    QByteArrayView view() const { return QByteArrayView(data, size); }
};

class DelimitedReader
{
public:
    DelimitedReader(ImportInput &input, const DelimitedDialect &dialect, TextEncoder &encoder,
                    RowSink &rows)
        : m_input(input), m_dialect(dialect), m_encoder(encoder), m_rows(rows)
    {}

    void read();

private:
    enum class Parse
    {
        complete,
        needMore,
    };

    void setSeparator(char separator);
    void readHeader();
    std::optional<QString> takeHeader(std::vector<int> &columns, qsizetype *failedAt) const;
    Parse skipEmptyLines(QByteArrayView bytes, qsizetype &pos, bool atEnd) const;
    Parse parseRecord(QByteArrayView bytes, qsizetype &pos, bool atEnd);
    Parse parseCsvField(QByteArrayView bytes, qsizetype &pos, bool atEnd, bool &lastField);
    Parse parseTsvField(QByteArrayView bytes, qsizetype &pos, bool atEnd, bool &lastField);
    // The line end at pos, if there is one: how many bytes it takes, or 0.
    Parse lineEnd(QByteArrayView bytes, qsizetype pos, bool atEnd, qsizetype &length) const;
    void readRows();
    void takeRow(qsizetype recordAt);
    // Raises the encoding fault found before `end`, if there is one.
    void requireValidBefore(qsizetype end) const;
    void prepareScratch(qsizetype size);
    void checkUtf8();

    [[noreturn]] void fail(qsizetype at, const QString &message) const;
    [[noreturn]] void failZero(qsizetype at) const;
    QString columnOfField(qsizetype field) const;

    ImportInput &m_input;
    const DelimitedDialect m_dialect;
    TextEncoder &m_encoder;
    RowSink &m_rows;

    char m_separator = ',';
    std::array<Kind, 256> m_kinds{};
    std::vector<int> m_columns; // the column of each field, from the header line
    std::vector<Field> m_fields;
    qint64 m_row = 0; // rows after the header line
    // Room for texts that do not stand in the input as they are: unescaped, then encoded.
    // Each is as large as the piece, so it never moves while a piece is parsed.
    std::vector<char> m_unescaped;
    qsizetype m_unescapedUsed = 0;
    std::vector<char> m_encoded;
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

void DelimitedReader::failZero(qsizetype at) const
{
    const QString where = m_columns.empty()
                              ? QStringLiteral("the header line")
                              : QStringLiteral("row %1, %2")
                                    .arg(m_row + 1)
                                    .arg(columnOfField(static_cast<qsizetype>(m_fields.size())));
    fail(at,
         QStringLiteral("%1 holds a zero byte, which no text of a catalogue can hold").arg(where));
}

void DelimitedReader::prepareScratch(qsizetype size)
{
    if (static_cast<qsizetype>(m_unescaped.size()) < size) {
        m_unescaped.resize(static_cast<size_t>(size));
        m_encoded.resize(static_cast<size_t>(size));
    }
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

DelimitedReader::Parse DelimitedReader::parseCsvField(QByteArrayView bytes, qsizetype &pos,
                                                      bool atEnd, bool &lastField)
{
    const char *data = bytes.data();
    const qsizetype n = bytes.size();
    const qsizetype start = pos;
    Field field{data + start, 0, start};
    qsizetype p = start;
    if (p < n && data[p] == '"') {
        // RFC 4180: up to the quote that is not doubled; the text after it must end the field.
        ++p;
        const qsizetype textStart = p;
        char *copy = nullptr; // once a doubled quote is met, the text is copied without it
        qsizetype runStart = p;
        for (;;) {
            while (p < n && data[p] != '"' && data[p] != '\0')
                ++p;
            if (p == n) {
                if (!atEnd)
                    return Parse::needMore;
                fail(start, QStringLiteral("the quote that opens this text is never closed"));
            }
            if (data[p] == '\0')
                failZero(p);
            if (p + 1 == n && !atEnd)
                return Parse::needMore; // a doubled quote, or the closing one?
            if (p + 1 < n && data[p + 1] == '"') {
                if (!copy) {
                    copy = m_unescaped.data() + m_unescapedUsed;
                    field.data = copy;
                }
                std::copy(data + runStart, data + p + 1, copy + field.size);
                field.size += p + 1 - runStart;
                p += 2;
                runStart = p;
                continue;
            }
            break;
        }
        if (copy) {
            std::copy(data + runStart, data + p, copy + field.size);
            field.size += p - runStart;
            m_unescapedUsed += field.size;
        } else {
            field.data = data + textStart;
            field.size = p - textStart;
        }
        ++p; // the closing quote
        if (p < n && m_kinds[static_cast<unsigned char>(data[p])] != Kind::separator &&
            data[p] != '\n' && data[p] != '\r')
            fail(p, QStringLiteral("a quoted text ends at its closing quote, but more follows "
                                   "where a delimiter or a line end belongs"));
    } else {
        // A quote inside a text that does not begin with one stands for itself.
        while (p < n) {
            const Kind kind = m_kinds[static_cast<unsigned char>(data[p])];
            if (kind == ordinary || kind == quote) {
                ++p;
                continue;
            }
            if (kind == zero)
                failZero(p);
            break;
        }
        if (p == n && !atEnd)
            return Parse::needMore;
        field.size = p - start;
    }
    m_fields.push_back(field);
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

DelimitedReader::Parse DelimitedReader::parseTsvField(QByteArrayView bytes, qsizetype &pos,
                                                      bool atEnd, bool &lastField)
{
    const char *data = bytes.data();
    const qsizetype n = bytes.size();
    const qsizetype start = pos;
    Field field{data + start, 0, start};
    char *copy = nullptr; // once an escape is met, the text is copied with it undone
    qsizetype runStart = start;
    qsizetype p = start;
    for (;;) {
        while (p < n && m_kinds[static_cast<unsigned char>(data[p])] == ordinary)
            ++p;
        if (p == n && !atEnd)
            return Parse::needMore;
        if (p == n || data[p] != '\\') {
            if (p < n && data[p] == '\0')
                failZero(p);
            break;
        }
        if (p + 1 == n) {
            if (!atEnd)
                return Parse::needMore;
            fail(p, QStringLiteral("a backslash ends the input; a backslash in a text is "
                                   "written \\\\"));
        }
        char unescaped = 0;
        switch (data[p + 1]) {
        case 't':
            unescaped = '\t';
            break;
        case 'n':
            unescaped = '\n';
            break;
        case 'r':
            unescaped = '\r';
            break;
        case '\\':
            unescaped = '\\';
            break;
        default:
            fail(p, QStringLiteral("\"\\%1\" is not an escape of the TSV form (\\t, \\n, \\r "
                                   "and \\\\)")
                        .arg(QString::fromLatin1(QByteArrayView(data + p + 1, 1))));
        }
        if (!copy) {
            copy = m_unescaped.data() + m_unescapedUsed;
            field.data = copy;
        }
        std::copy(data + runStart, data + p, copy + field.size);
        field.size += p - runStart;
        copy[field.size++] = unescaped;
        p += 2;
        runStart = p;
    }
    qsizetype end = p;
    qsizetype length = 0;
    if (p < n && data[p] == '\n') {
        length = 1;
        if (end > runStart && data[end - 1] == '\r')
            --end; // a CRLF line end
    }
    if (copy) {
        std::copy(data + runStart, data + end, copy + field.size);
        field.size += end - runStart;
        m_unescapedUsed += field.size;
    } else {
        field.size = end - start;
    }
    m_fields.push_back(field);
    if (p < n && data[p] == '\t') {
        pos = p + 1;
        lastField = false;
        return Parse::complete;
    }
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
        const Parse parsed = m_dialect.tsv ? parseTsvField(bytes, p, atEnd, last)
                                           : parseCsvField(bytes, p, atEnd, last);
        if (parsed == Parse::needMore)
            return Parse::needMore;
    }
    pos = p;
    return Parse::complete;
}

std::optional<QString> DelimitedReader::takeHeader(std::vector<int> &columns,
                                                   qsizetype *failedAt) const
{
    columns.clear();
    for (const Field &field : m_fields) {
        const QString title = QString::fromUtf8(field.view());
        // What --map and --drop say comes first; a field they leave out is skipped (-1).
        std::optional<int> column = m_dialect.fields ? m_dialect.fields->find(title) : std::nullopt;
        if (!column)
            column = columnByTitle(title);
        *failedAt = field.at;
        if (column == FieldMap::dropped) {
            columns.push_back(FieldMap::dropped);
            continue;
        }
        if (!column) {
            QStringList known;
            for (int c = 0; c < core::columnCount; ++c)
                known << columnTitle(c);
            return QStringLiteral("unknown column \"%1\" in the header line (the columns are "
                                  "%2)")
                .arg(title, known.join(QStringLiteral(", ")));
        }
        if (std::find(columns.begin(), columns.end(), *column) != columns.end())
            return QStringLiteral("the column \"%1\" stands twice in the header line").arg(title);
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
        prepareScratch(bytes.size());
        const bool atEnd = m_input.atEnd();
        qsizetype pos = 0;
        if (skipEmptyLines(bytes, pos, atEnd) == Parse::complete && pos == bytes.size() && atEnd)
            fail(pos, QStringLiteral("no header line naming the columns"));

        struct Try
        {
            std::vector<int> columns;
            std::optional<QString> failure;
            qsizetype failedAt = 0;
            qsizetype end = 0;
        };
        std::vector<Try> tries(candidates.size());
        bool complete = true;
        for (size_t i = 0; i < candidates.size() && complete; ++i) {
            setSeparator(candidates[i]);
            qsizetype end = pos;
            if (parseRecord(bytes, end, atEnd) == Parse::needMore) {
                complete = false;
                break;
            }
            Try &attempt = tries[i];
            attempt.end = end;
            attempt.failure = takeHeader(attempt.columns, &attempt.failedAt);
        }
        if (!complete) {
            m_input.fill();
            checkUtf8();
            continue;
        }
        // The first that names only known columns; else the one that names the most.
        size_t chosen = 0;
        for (size_t i = 0; i < tries.size(); ++i) {
            if (!tries[i].failure) {
                chosen = i;
                break;
            }
            if (tries[i].columns.size() > tries[chosen].columns.size())
                chosen = i;
        }
        setSeparator(candidates[chosen]);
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
        prepareScratch(bytes.size());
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
            takeRow(start);
        }
        m_input.consume(pos);
        if (atEnd)
            return;
        m_input.fill();
        checkUtf8();
    }
}

void DelimitedReader::takeRow(qsizetype recordAt)
{
    ++m_row;
    if (m_fields.size() != m_columns.size())
        fail(recordAt, QStringLiteral("row %1 has %2 fields, the header line %3")
                           .arg(m_row)
                           .arg(m_fields.size())
                           .arg(m_columns.size()));
    std::array<QByteArrayView, 8> texts;
    char *encoded = m_encoded.data();
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_columns[i] == FieldMap::dropped)
            continue;
        QByteArrayView text = m_fields[i].view();
        if (m_dialect.spreadsheet && text.startsWith('\'') && looksLikeFormula(text))
            text = text.sliced(1); // the apostrophe that the spreadsheet CSV put in front
        if (!m_encoder.keepsAsItIs(text)) {
            const qsizetype size = m_encoder.encode(text, encoded);
            text = QByteArrayView(encoded, size);
            encoded += size;
        }
        texts[static_cast<size_t>(m_columns[i])] = text;
    }
    m_rows.append(texts);
}

void DelimitedReader::read()
{
    m_input.setCountsUtf8(m_encoder.isUtf8());
    m_input.fill();
    if (m_encoder.isUtf8()) {
        while (m_input.available().size() < 3 && !m_input.atEnd())
            m_input.fill();
        if (m_input.available().startsWith("\xEF\xBB\xBF"))
            m_input.skip(3); // the byte order mark spreadsheets write
        m_checkedUpTo = m_input.offset();
    }
    checkUtf8();
    readHeader();
    readRows();
}

} // namespace

void readDelimited(ImportInput &input, const DelimitedDialect &dialect, TextEncoder &encoder,
                   RowSink &rows)
{
    DelimitedReader(input, dialect, encoder, rows).read();
}

} // namespace formats
