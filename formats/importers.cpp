/*
 * Sets up an import and hands it to the reader for its format, with an input over the device, an
 * encoder into the target code page and the sink that takes the rows. Tellico is settled first, so
 * chunkBytes has no effect on it; the other formats go to readInChunks() when chunkBytes is above
 * zero, else to readJson() or readDelimited(). A sink that does not override appendLaidOut() gets
 * a laid-out block as single append() calls.
 */
#include "formats/importers.h"

#include "core/archive.h"
#include "core/rowmodel.h"
#include "formats/importinput.h"
#include "formats/importreaders.h"

#include <QBuffer>

namespace formats {

void RowSink::appendLaidOut(QByteArrayView rows, qint64 count)
{
    // Wraps the caller's bytes without copying them, so they must stay in place until the last row
    // is appended.
    QByteArray bytes = QByteArray::fromRawData(rows.data(), rows.size());
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    core::Archive archive(device, core::Archive::Mode::load);
    std::array<QByteArrayView, 8> texts;
    std::array<QByteArray, 8> held; // the archive's views last only until its next read
    for (qint64 row = 0; row < count; ++row) {
        for (size_t c = 0; c < texts.size(); ++c) {
            held[c] = archive.readText();
            texts[c] = held[c];
        }
        append(texts);
    }
}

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
        // `skipped` is written only here, once the reader has returned; after another format or a
        // DataError it holds what the caller put there.
        const ImportSkipped left = readTellico(input, device, options.fields, encoder, rows);
        if (skipped)
            *skipped = left;
    } else if (options.chunkBytes > 0) {
        // The local encoder sees no text on this path, so the count has to come from the chunk
        // reader.
        return readInChunks(input, options, codePage, rows);
    } else if (json) {
        readJson(input, options.fields, encoder, rows);
    } else {
        DelimitedDialect dialect;
        dialect.tsv = options.format == QLatin1String("tsv");
        dialect.delimiter = dialect.tsv ? '\t' : options.delimiter;
        dialect.spreadsheet = options.spreadsheet;
        dialect.fields = &options.fields;
        readDelimited(input, dialect, encoder, rows);
    }
    return encoder.replaced();
}

QString ImportSkipped::said() const
{
    QStringList kinds;
    const auto count = [&](qint64 n, const char *one, const char *many) {
        if (n > 0)
            kinds << QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    count(images, "image", "images");
    count(loans, "loan", "loans");
    count(filters, "filter", "filters");
    count(macros, "BibTeX macro", "BibTeX macros");
    count(preambles, "BibTeX preamble", "BibTeX preambles");
    if (kinds.size() <= 1)
        return kinds.join(QString());
    // The last kind is taken off so that "and" stands before it alone: 1 image, 2 loans and 3
    // filters give "1 image, 2 loans and 3 filters".
    const QString last = kinds.takeLast();
    return kinds.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QStringList importFormats()
{
    return {QStringLiteral("json"), QStringLiteral("csv"), QStringLiteral("tsv"),
            QStringLiteral("tellico")};
}

} // namespace formats
