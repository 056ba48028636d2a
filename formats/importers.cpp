#include "formats/importers.h"

#include "core/rowmodel.h"
#include "formats/importinput.h"
#include "formats/importreaders.h"

namespace formats {

void RowModelSink::append(const std::array<QByteArrayView, 8> &texts)
{
    m_rows.appendRow(texts);
}

qsizetype importRows(QIODevice &device, const QString &name, const ImportOptions &options,
                     const core::CodePage &codePage, RowSink &rows)
{
    ImportInput input(device, name);
    // JSON is UTF-8 by definition.
    const bool json = options.format == QLatin1String("json");
    TextEncoder encoder(json ? QByteArrayLiteral("utf-8") : options.encoding, codePage);
    if (json) {
        readJson(input, encoder, rows);
    } else {
        DelimitedDialect dialect;
        dialect.tsv = options.format == QLatin1String("tsv");
        dialect.delimiter = dialect.tsv ? '\t' : options.delimiter;
        dialect.spreadsheet = options.spreadsheet;
        readDelimited(input, dialect, encoder, rows);
    }
    return encoder.replaced();
}

QStringList importFormats()
{
    return {QStringLiteral("json"), QStringLiteral("csv"), QStringLiteral("tsv")};
}

} // namespace formats
