#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

namespace core {
class CodePage;
class RowModel;
} // namespace core

namespace cli {

// Appends rows given in Unicode to a row model, encoding their texts to the code page and
// counting the characters that it cannot hold (they become "?").
class RowEncoder
{
public:
    RowEncoder(core::RowModel &rows, const core::CodePage &codePage)
        : m_rows(rows), m_codePage(codePage)
    {}
    void append(const std::array<QString, 8> &cells);
    qsizetype replaced() const { return m_replaced; }

private:
    core::RowModel &m_rows;
    const core::CodePage &m_codePage;
    qsizetype m_replaced = 0;
};

// Reads rows from one interchange format. A malformed input raises DataError naming `name`
// and, where it can, the row or line.
class Importer
{
public:
    virtual ~Importer() = default;
    virtual void read(const QByteArray &input, const QString &name, RowEncoder &rows) = 0;
};

// An array of objects with the keys of fields.h; a missing key gives an empty text.
class JsonImporter : public Importer
{
public:
    void read(const QByteArray &input, const QString &name, RowEncoder &rows) override;
};

// RFC 4180 in UTF-8 (parsed by libcsv): a header line naming the columns by title in any order,
// then one record per row. A column the header leaves out gives empty texts.
class CsvImporter : public Importer
{
public:
    void read(const QByteArray &input, const QString &name, RowEncoder &rows) override;
};

QStringList importFormats(); // the first is the default
std::unique_ptr<Importer> makeImporter(const QString &format);

} // namespace cli
