#pragma once

#include "formats/exporters.h"
#include "readings/rowchunk.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <span>
#include <vector>

namespace readings {

// Lays out chunks of rows in a format whose rows stand on their own (json, csv, tsv, html), a
// chunk on any thread (see writeChosenRows): JSON as objects, each after the separator its
// place among the rows calls for, the rows to go between the array's brackets; the others with
// an exporter of their own a chunk, between the exporter's begin and end.
class ExportLayout
{
public:
    ExportLayout(const QString &format, const formats::CsvForm &form, std::span<const int> columns);

    // Appends the chunk's rows to `bytes`.
    void layOut(QByteArray &bytes, const RowChunk &chunk);
    // How many characters of the chunks laid out the format had no way to carry (see
    // Exporter::replacedCharacters).
    qint64 replacedCharacters() const { return m_replaced; }

private:
    QString m_format;
    formats::CsvForm m_form;
    std::vector<int> m_columns;
    bool m_json;
    formats::JsonExporter m_objects;
    std::atomic<qint64> m_replaced = 0;
};

} // namespace readings
