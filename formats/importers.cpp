/*
 * An import starts here: the format name picks a reader, which pulls bytes from one input, turns
 * texts into the catalogue's code page through one encoder and hands rows to the sink. The encoder
 * lives for the whole run, so its count of replaced characters covers every row. A reader that
 * throws ends the import at once, with the earlier rows already in the sink.
 */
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
                     const core::CodePage &codePage, RowSink &rows, ImportSkipped *skipped)
{
    ImportInput input(device, name);
    // JSON is UTF-8 by definition.
    const bool json = options.format == QLatin1String("json");
    const bool tellico = options.format == QLatin1String("tellico");
    // So is Tellico's XML as its reader hands the texts over.
    TextEncoder encoder(json || tellico ? QByteArrayLiteral("utf-8") : options.encoding, codePage);
    if (tellico) {
        const TellicoSkipped left = readTellico(input, device, options.fields, encoder, rows);
        // Set only once the Tellico reader has returned; the other formats leave the caller's
        // counts untouched.
        if (skipped)
            *skipped = {left.images, left.loans};
    } else if (json) {
        readJson(input, options.fields, encoder, rows);
    } else {
        DelimitedDialect dialect;
        dialect.tsv = options.format == QLatin1String("tsv");
        // For TSV the tab wins over whatever delimiter the options hold.
        dialect.delimiter = dialect.tsv ? '\t' : options.delimiter;
        dialect.spreadsheet = options.spreadsheet;
        dialect.fields = &options.fields;
        readDelimited(input, dialect, encoder, rows);
    }
    return encoder.replaced();
}

QStringList importFormats()
{
    return {QStringLiteral("json"), QStringLiteral("csv"), QStringLiteral("tsv"),
            QStringLiteral("tellico")};
}

} // namespace formats
