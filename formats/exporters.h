#pragma once

#include "formats/output.h"
#include "formats/rowtexts.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <span>

namespace core {
class CodePage;
class RowModel;
} // namespace core

namespace formats {

// Writes a catalogue's rows, in their order, as UTF-8 in one interchange or publishing format:
// what comes before the rows, then one row at a time, then what comes after them, so that a
// catalogue of any size can be written as it is read.
class Exporter
{
public:
    explicit Exporter(const core::CodePage &codePage) : m_bytes(codePage) {}
    virtual ~Exporter() = default;

    // `title` names the catalogue where the format has room for it; `count` rows will follow.
    virtual void begin(const QString &title, qint64 count, Output &out) = 0;
    virtual void writeRow(const RowTexts &row, Output &out) = 0;
    virtual void end(Output &out) = 0;

    // All of it for rows at hand.
    void write(const core::RowModel &rows, const QString &title, Output &out);

    // How many characters of the texts written so far the format had no way to carry, and
    // wrote as something else.
    virtual qint64 replacedCharacters() const { return 0; }

    // The columns a row is written with, in that order; every column in column order unless
    // set. Set it before begin(). A format that writes whole catalogues keeps every column.
    virtual void setColumns(std::span<const int> columns);

protected:
    // A header line of column titles.
    void writeTitleLine(Output &out, char separator, const char *lineEnd) const;
    // A line of the row's texts between separators, in quotes where `needsQuotes` says; with
    // `guardFormulas`, an apostrophe goes in front of a text that looksLikeFormula().
    void writeDelimited(const RowTexts &row, Output &out, char separator, const char *lineEnd,
                        bool (*needsQuotes)(QByteArrayView, char separator),
                        bool guardFormulas = false) const;

    ByteTable m_bytes; // the format's escapes are set by each exporter
    std::array<int, core::columnCount> m_order{0, 1, 2, 3, 4, 5, 6, 7};
    int m_width = core::columnCount; // how many of m_order are written
};

// One array of objects with the keys of fields.h, in column order.
class JsonExporter : public Exporter
{
public:
    explicit JsonExporter(const core::CodePage &codePage);
    void begin(const QString &title, qint64 count, Output &out) override;
    void writeRow(const RowTexts &row, Output &out) override;
    void end(Output &out) override;

    // The row's object alone, and a text inside a string's quotes, for documents of other
    // shapes.
    void writeObject(const RowTexts &row, Output &out) const;
    void writeText(QByteArrayView text, Output &out) const { m_bytes.append(out, text); }

    void setColumns(std::span<const int> columns) override;

private:
    void makeKeys();

    QByteArray m_keys[core::columnCount]; // with their quotes and colons, ready to copy
    qint64 m_written = 0;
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
    void begin(const QString &title, qint64 count, Output &out) override;
    void writeRow(const RowTexts &row, Output &out) override;
    void end(Output &) override {}

private:
    CsvForm m_form;
};

// A header line of column titles, then tab-separated rows; tab, line breaks and backslash
// inside a text are written as \t, \n, \r and \\.
class TsvExporter : public Exporter
{
public:
    enum class Reader
    {
        program,  // byte-exact, to be read back
        terminal, // as well every other control character as \xHH (formats/shown.h)
    };
    explicit TsvExporter(const core::CodePage &codePage, Reader reader = Reader::program);
    void begin(const QString &title, qint64 count, Output &out) override;
    void writeRow(const RowTexts &row, Output &out) override;
    void end(Output &) override {}

    // The row's line, for other tab-separated documents.
    void writeLine(const RowTexts &row, Output &out) const;
    // One text as a cell of a line, for other tab-separated documents.
    void writeText(QByteArrayView text, Output &out) const { m_bytes.append(out, text); }
};

// One self-contained page, inline CSS and no scripts, with the rows as a table. The texts and the
// title are escaped alike: HTML's own characters as references, a control character (but tab
// and line breaks) as U+FFFD.
class HtmlExporter : public Exporter
{
public:
    explicit HtmlExporter(const core::CodePage &codePage);
    void begin(const QString &title, qint64 count, Output &out) override;
    void writeRow(const RowTexts &row, Output &out) override;
    void end(Output &out) override;

    // One text as a cell's content, for tables of other shapes.
    void writeText(QByteArrayView text, Output &out) const { m_bytes.append(out, text); }
};

} // namespace formats
