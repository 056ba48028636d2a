#pragma once

#include "formats/fields.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <array>

class QIODevice;

namespace core {
class CodePage;
class RowModel;
} // namespace core

namespace formats {

// Where imported rows go, one at a time, with their eight texts already in the catalogue's code
// page. The texts are valid only during the call.
class RowSink
{
public:
    virtual ~RowSink() = default;
    virtual void append(const std::array<QByteArrayView, 8> &texts) = 0;
    // `count` rows at once, laid out as a catalogue file holds them (eight length-prefixed
    // texts each). Unless a sink takes them so, they are taken apart and appended one by one.
    virtual void appendLaidOut(QByteArrayView rows, qint64 count);
};

// Appends the rows to a row model.
class RowModelSink : public RowSink
{
public:
    explicit RowModelSink(core::RowModel &rows) : m_rows(rows) {}
    void append(const std::array<QByteArrayView, 8> &texts) override;

private:
    core::RowModel &m_rows;
};

// How the input is written.
struct ImportOptions
{
    QString format = QStringLiteral("json"); // json, csv, tsv or tellico
    // csv: the separator between fields, or 0 to find it from the header line.
    char delimiter = 0;
    // csv and tsv: "utf-8" or the name of a single-byte code page.
    QByteArray encoding = QByteArrayLiteral("utf-8");
    // csv: a cell that a spreadsheet export guarded with an apostrophe loses it again.
    bool spreadsheet = false;
    // Fields of other names: into which column each goes, or which are left out.
    FieldMap fields;
    // csv, tsv and json are cut into chunks of about this many bytes, parsed on several
    // threads; 0 reads them on one, chunk by chunk as they come. The rows, and what goes
    // wrong, are the same either way.
    qsizetype chunkBytes = 512 * 1024;
};

// Reads every row of `input` (read from where it stands to its end, in pieces, so memory
// does not grow with it) and hands each to `rows` in order, its texts encoded to `codePage`.
// Input that is not well-formed raises DataError naming `name` and the line and column where
// it goes wrong; rows handed over before that are the caller's to discard. Returns how many
// characters the code page could not hold (they became "?").
//
// JSON: one array of objects with the keys of fields.h, each a string; a key left out gives
// an empty text. CSV (RFC 4180): a header line naming the columns by title in any order, then
// one record per row; a column the header leaves out gives empty texts. TSV: the same header,
// tab-separated, with the escapes of the TSV export. No text may hold a zero byte.
//
// Tellico: its XML, bare or in its zip file; every field goes into the column of its title (case
// aside) or where `options.fields` says, else the import fails naming the fields left over. A
// list's values are joined with "; ", a table's columns with "::", a date is written as our Date.
// Images, loans, filters and a bibliography's macros and preamble have no place in a catalogue:
// `skipped` receives how many were left out.
struct ImportSkipped
{
    qint64 images = 0;
    qint64 loans = 0;
    qint64 filters = 0;
    qint64 macros = 0;
    qint64 preambles = 0;
    // "12 images and 2 loans", or empty when nothing was left out.
    QString said() const;
};
qsizetype importRows(QIODevice &input, const QString &name, const ImportOptions &options,
                     const core::CodePage &codePage, RowSink &rows,
                     ImportSkipped *skipped = nullptr);

QStringList importFormats(); // the first is the default

} // namespace formats
