/*
 * Lays out a chunk of rows as bytes: JSON objects through one exporter set up in the constructor,
 * other formats through an exporter made for the chunk.
 */
#include "readings/exportlayout.h"

#include "core/codepage.h"
#include "formats/exporterfactory.h"

#include <QBuffer>

#include <memory>

namespace readings {

ExportLayout::ExportLayout(const QString &format, const formats::CsvForm &form,
                           std::span<const int> columns)
    : m_format(format), m_form(form), m_columns(columns.begin(), columns.end()),
      m_json(format == QLatin1String("json")), m_objects(core::CodePage::ansi())
{
    if (!m_columns.empty())
        m_objects.setColumns(m_columns);
}

void ExportLayout::layOut(QByteArray &bytes, const RowChunk &chunk)
{
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    formats::Output part(device, QString());
    if (m_json) {
        for (qsizetype i = 0; i < chunk.count(); ++i) {
            // The separator depends on the row's place among all chosen rows, not in the chunk, so
            // chunks join up in order: row 0 gets a bare line break, a chunk starting at row 500
            // begins with a comma.
            part.write(chunk.chosenIndex(i) == 0 ? "\n" : ",\n");
            m_objects.writeObject(chunk.row(i), part);
        }
    } else {
        const std::unique_ptr<formats::Exporter> own =
            formats::makeExporter(m_format, core::CodePage::ansi(), m_form, m_columns);
        for (qsizetype i = 0; i < chunk.count(); ++i)
            own->writeRow(chunk.row(i), part);
        // Atomic, as chunks on several threads add their counts here.
        m_replaced += own->replacedCharacters();
    }
    part.flush();
}

} // namespace readings
