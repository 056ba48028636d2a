/*
 * Reads a whole JSON or CSV input held in memory and adds its rows to a row model through
 * RowEncoder, which converts each text to the code page. Both importers first gather a row as
 * eight strings placed by column, so the input's own field order does not matter and a column it
 * does not name stays empty. Bad input raises DataError with the input's name. Rows appended
 * before the fault was met stay in the encoder, so a caller has to drop them itself when read
 * throws.
 */
#include "cli/importers.h"

#include "cli/failures.h"
#include "cli/fields.h"
#include "core/codepage.h"
#include "core/rowmodel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <csv.h>

#include <optional>
#include <vector>

namespace cli {

void RowEncoder::append(const std::array<QString, 8> &cells)
{
    // Inserting at the current count puts the row at the end, which keeps the rows in input order.
    const int row = m_rows.insertEmptyRow(m_rows.count());
    for (int c = 0; c < core::RowModel::cellCount; ++c) {
        const QString &cell = cells[static_cast<size_t>(c)];
        // An empty cell is left as insertEmptyRow made it.
        if (!cell.isEmpty())
            m_rows.setCellText(row, c, m_codePage.fromUnicode(cell, &m_replaced));
    }
}

// ---- JSON

void JsonImporter::read(const QByteArray &input, const QString &name, RowEncoder &rows)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(input, &error);
    if (error.error != QJsonParseError::NoError)
        throw DataError(name, QStringLiteral("not valid JSON at byte %1: %2")
                                  .arg(error.offset)
                                  .arg(error.errorString()));
    // Valid JSON may still be a lone object or, in Qt's terms, an empty document; neither has rows
    // to walk.
    if (!document.isArray())
        throw DataError(name, QStringLiteral("expected an array of objects, one per row"));

    const QJsonArray array = document.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        // Rows are numbered from 1 in messages, so array index 0 is "row 1".
        const QString where = QStringLiteral("row %1: ").arg(i + 1);
        const QJsonValue value = array.at(i);
        if (!value.isObject())
            throw DataError(name, where + QStringLiteral("not an object"));
        const QJsonObject object = value.toObject();
        std::array<QString, 8> cells;
        // A key may be missing, which leaves its cell empty, but an unknown key or a value that is
        // not a string, such as 1999 or null, stops the import instead of losing data quietly.
        for (auto it = object.begin(); it != object.end(); ++it) {
            const std::optional<int> column = columnByJsonKey(it.key());
            if (!column)
                throw DataError(name, where + QStringLiteral("unknown key \"%1\"").arg(it.key()));
            if (!it.value().isString())
                throw DataError(name,
                                where + QStringLiteral("\"%1\" is not a string").arg(it.key()));
            cells[static_cast<size_t>(*column)] = it.value().toString();
        }
        rows.append(cells);
    }
}

// ---- CSV

namespace {

// What libcsv's callbacks build up. They cannot throw through the C parser, so the first
// failure is kept and raised once the parser returns.
struct CsvReader
{
    explicit CsvReader(RowEncoder &encoder) : rows(encoder) {}

    RowEncoder &rows;
    // With columns {5, 1} a row's first field goes to cell 5 and its second to cell 1.
    std::vector<int> columns; // column of each field, from the header
    bool haveHeader = false;
    std::vector<QByteArray> fields;
    qint64 record = 0; // rows after the header
    // Once set, the callbacks do nothing more while the parser runs on to the end, so the first
    // failure is the one reported.
    std::optional<QString> failure;

    void field(const char *data, size_t size)
    {
        if (!failure)
            fields.emplace_back(data, static_cast<qsizetype>(size));
    }

    void endOfRecord()
    {
        if (failure)
            return;
        if (!haveHeader)
            takeHeader();
        else
            takeRow();
        fields.clear();
    }

    void takeHeader()
    {
        // Set even if the header turns out bad, so that a missing header can be told from a wrong
        // one.
        haveHeader = true;
        for (const QByteArray &field : fields) {
            const QString title = QString::fromUtf8(field);
            // Titles are compared with case here, so "title" does not match "Title".
            const std::optional<int> column = columnByTitle(title);
            if (!column) {
                QStringList known;
                for (int c = 0; c < columnCount; ++c)
                    known << columnTitle(c);
                failure = QStringLiteral("unknown column \"%1\" in the header line (the columns "
                                         "are %2)")
                              .arg(title, known.join(QStringLiteral(", ")));
                return;
            }
            // A repeated column would let the later field overwrite the earlier one in each row.
            if (std::find(columns.begin(), columns.end(), *column) != columns.end()) {
                failure =
                    QStringLiteral("the column \"%1\" stands twice in the header line").arg(title);
                return;
            }
            columns.push_back(*column);
        }
    }

    void takeRow()
    {
        // Counted before the check, so the message names the faulty row itself, with the first row
        // after the header as 1.
        ++record;
        // Equal sizes also keep columns[i] within bounds in the loop below.
        if (fields.size() != columns.size()) {
            failure = QStringLiteral("row %1 has %2 fields, the header line %3")
                          .arg(record)
                          .arg(fields.size())
                          .arg(columns.size());
            return;
        }
        std::array<QString, 8> cells;
        for (size_t i = 0; i < fields.size(); ++i)
            cells[static_cast<size_t>(columns[i])] = QString::fromUtf8(fields[i]);
        rows.append(cells);
    }
};

void onField(void *data, size_t size, void *reader)
{
    static_cast<CsvReader *>(reader)->field(static_cast<const char *>(data), size);
}

// The int is the character that ended the record, which is of no use here.
void onRecord(int, void *reader)
{
    static_cast<CsvReader *>(reader)->endOfRecord();
}

// Spaces around a text are part of it.
int noSpace(unsigned char)
{
    return 0;
}

} // namespace

void CsvImporter::read(const QByteArray &input, const QString &name, RowEncoder &rows)
{
    QByteArrayView bytes = input;
    // Left in place, the mark would become part of the first title, which would then match no
    // column.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3); // the byte order mark some spreadsheets write
    {
        // The decoded text is thrown away; the pass is there for its error flag, since
        // QString::fromUtf8 in the callbacks replaces bad bytes without reporting them. Storing
        // the result in a QString is what makes the decoding run.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString decoded = utf8.decode(bytes);
        if (utf8.hasError())
            throw DataError(name, QStringLiteral("not valid UTF-8"));
    }

    csv_parser parser;
    // The strict flags make a misplaced quote, or a quoted field still open at the end, an error
    // instead of being accepted.
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0)
        throw DataError(name, QStringLiteral("out of memory"));
    csv_set_space_func(&parser, &noSpace);
    CsvReader reader(rows);
    const size_t parsed = csv_parse(&parser, bytes.data(), static_cast<size_t>(bytes.size()),
                                    &onField, &onRecord, &reader);
    // csv_fini hands over a last record that has no line break after it, so leaving it out would
    // lose that row. It is skipped when csv_parse stopped early.
    const bool complete = parsed == static_cast<size_t>(bytes.size()) &&
                          csv_fini(&parser, &onField, &onRecord, &reader) == 0;
    // Taken before csv_free, while the parser still holds its error.
    const QString parseError = QString::fromLatin1(csv_strerror(csv_error(&parser)));
    csv_free(&parser);

    // Comes before the parser's own error because it was met in an earlier record and says more.
    if (reader.failure)
        throw DataError(name, *reader.failure);
    if (!complete)
        throw DataError(
            name,
            QStringLiteral("not valid CSV after row %1: %2").arg(reader.record).arg(parseError));
    // Reached when the parser found no record at all, as in an empty input; a header without rows
    // is accepted and adds nothing.
    if (!reader.haveHeader)
        throw DataError(name, QStringLiteral("no header line naming the columns"));
}

// ---- choosing one

QStringList importFormats()
{
    return {QStringLiteral("json"), QStringLiteral("csv")};
}

// Any name but "csv" gives the JSON importer, so a caller has to check the name against
// importFormats first.
std::unique_ptr<Importer> makeImporter(const QString &format)
{
    if (format == QLatin1String("csv"))
        return std::make_unique<CsvImporter>();
    return std::make_unique<JsonImporter>();
}

} // namespace cli
