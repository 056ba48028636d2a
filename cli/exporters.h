#pragma once

#include "cli/output.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace core {
class CodePage;
class RowModel;
} // namespace core

namespace cli {

// Writes a catalogue's rows, in their order, as UTF-8 in one interchange or publishing format.
class Exporter
{
public:
    explicit Exporter(const core::CodePage &codePage) : m_bytes(codePage) {}
    virtual ~Exporter() = default;

    // `title` names the catalogue where the format has room for it.
    virtual void write(const core::RowModel &rows, const QString &title, Output &out) = 0;

protected:
    // A header line of column titles, then a line a row, the texts between separators and
    // in quotes where `needsQuotes` says; with `guardFormulas`, an apostrophe goes in front of
    // a text that looksLikeFormula().
    void writeDelimited(const core::RowModel &rows, Output &out, char separator,
                        const char *lineEnd, bool (*needsQuotes)(QByteArrayView, char separator),
                        bool guardFormulas = false) const;

    ByteTable m_bytes; // the format's escapes are set by each exporter
};

// One array of objects with the keys of fields.h, in column order.
class JsonExporter : public Exporter
{
public:
    explicit JsonExporter(const core::CodePage &codePage);
    void write(const core::RowModel &rows, const QString &title, Output &out) override;
};

// How a CSV is laid out.
struct CsvForm
{
    char delimiter = ',';
    // For spreadsheets: a UTF-8 byte order mark, and an apostrophe in front of a text that a
    // spreadsheet could take for a formula.
    bool spreadsheet = false;
};

// RFC 4180: a header line of column titles, CRLF line ends, quotes where a text needs them.
class CsvExporter : public Exporter
{
public:
    explicit CsvExporter(const core::CodePage &codePage, const CsvForm &form = {});
    void write(const core::RowModel &rows, const QString &title, Output &out) override;

private:
    CsvForm m_form;
};

// A header line of column titles, then tab-separated rows; tab, line breaks and backslash
// inside a text are written as \t, \n, \r and \\.
class TsvExporter : public Exporter
{
public:
    explicit TsvExporter(const core::CodePage &codePage);
    void write(const core::RowModel &rows, const QString &title, Output &out) override;
};

// One self-contained page, inline CSS and no scripts, with the rows as a table.
class HtmlExporter : public Exporter
{
public:
    explicit HtmlExporter(const core::CodePage &codePage);
    void write(const core::RowModel &rows, const QString &title, Output &out) override;
};

QStringList exportFormats(); // the first is the default
std::unique_ptr<Exporter> makeExporter(const QString &format, const core::CodePage &codePage,
                                       const CsvForm &csv = {});

} // namespace cli
