#include "cli/commandline.h"
#include "cli/commands.h"
#include "core/codepage.h"
#include "formats/exporterfactory.h"
#include "formats/exporters.h"
#include "formats/failures.h"
#include "formats/shown.h"
#include "readings/catalogueio.h"
#include "readings/exportlayout.h"
#include "readings/exportrows.h"
#include "readings/rowchunk.h"

#include <QBuffer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace cli {

namespace {

// Bytes handed on to `out` in whole pages, as one exporter's buffer hands them on: a pipe read
// elsewhere fills up to its capacity, never a page left part empty at each chunk.
class WholePages
{
public:
    explicit WholePages(formats::Output &out) : m_out(out) {}
    void write(QByteArrayView bytes)
    {
        if (!m_part.isEmpty()) {
            const qsizetype taken = std::min(page - m_part.size(), bytes.size());
            m_part.append(bytes.first(taken));
            bytes = bytes.sliced(taken);
            if (m_part.size() < page)
                return;
            m_out.write(m_part);
            m_part.resize(0);
        }
        const qsizetype whole = bytes.size() / page * page;
        m_out.write(bytes.first(whole));
        m_part.append(bytes.sliced(whole));
    }
    // Hands on the rest.
    void finish()
    {
        m_out.write(m_part);
        m_part.resize(0);
    }

private:
    static constexpr qsizetype page = 4096;
    formats::Output &m_out;
    QByteArray m_part;
};

} // namespace

int exportCommand(const QStringList &arguments)
{
    CommandLine line(QStringLiteral("export"), QStringLiteral("[--format FORMAT] FILE"),
                     QStringLiteral("Writes the catalogue FILE (\"-\": standard input) to standard "
                                    "output in UTF-8,\nrows in file order.\n\n"
                                    "  tembrolia-cli export --format tellico covers.cat > "
                                    "covers.xml   # Tellico opens it\n"
                                    "  tembrolia-cli export --format csv --columns "
                                    "ID,Handle,Title covers.cat"));
    line.addOption({QStringLiteral("format"),
                    QStringLiteral("json (default), csv, tsv, html or tellico\n"
                                   "(Tellico's XML, which Tellico opens as a file)."),
                    QStringLiteral("FORMAT")});
    line.addDelimiterOption(QStringLiteral("(\",\" when left out)."));
    line.addOption({QStringLiteral("spreadsheet"),
                    QStringLiteral("csv for spreadsheets: a UTF-8 byte order mark, and an\n"
                                   "apostrophe in front of a text that begins with =, +,\n"
                                   "-, @, a tab or a carriage return.")});
    line.addColumnsOption();
    if (!line.parse(arguments))
        return formats::exitSuccess;
    const QString format = line.choice(QStringLiteral("format"), formats::exportFormats());
    const bool csv = format == QLatin1String("csv");
    if (line.isSet(QStringLiteral("delimiter")) && !csv)
        throw formats::UsageError(QStringLiteral("export: --delimiter is for csv only"));
    if (line.isSet(QStringLiteral("spreadsheet")) && !csv)
        throw formats::UsageError(QStringLiteral("export: --spreadsheet is for csv only"));
    const std::vector<int> columns = line.columns();
    if (!columns.empty() && format == QLatin1String("tellico"))
        throw formats::UsageError(
            QStringLiteral("export: --columns is for json, csv, tsv and html; tellico writes "
                           "whole entries"));
    formats::CsvForm form;
    form.delimiter = line.delimiter(',');
    form.spreadsheet = line.isSet(QStringLiteral("spreadsheet"));
    const QString path = line.positional(1).first();

    readings::CatalogueInput input(path);
    const QString title =
        path == QLatin1String("-") ? input.shownName() : QFileInfo(path).fileName();
    formats::Output out;
    qint64 bytesAfter = 0;
    qint64 replaced = 0;
    if (format == QLatin1String("tellico")) {
        // Its entries are numbered as they are written: one exporter, row by row. All or
        // nothing, in little memory at any size: the whole file is read once to see that it
        // reads completely, then again as it is written out.
        const qint32 count = readings::verifyCatalogue(input);
        readings::RowReader reader(input);
        const std::unique_ptr<formats::Exporter> exporter =
            formats::makeExporter(format, core::CodePage::ansi(), form);
        exporter->begin(title, count, out);
        formats::RowTexts row;
        while (reader.next(row))
            exporter->writeRow(row, out);
        exporter->end(out);
        out.flush();
        bytesAfter = reader.bytesAfterLastRow();
        replaced = exporter->replacedCharacters();
    } else {
        // Rows that stand on their own: after a first reading that sees the whole file read
        // and notes where its rows lie, a few threads lay them out a chunk at a time, each
        // with an exporter of its own; JSON's objects with the separator their place calls for.
        const readings::EveryRow rows(input);
        const std::unique_ptr<formats::Exporter> exporter =
            formats::makeExporter(format, core::CodePage::ansi(), form, columns);
        WholePages pages(out);
        {
            QByteArray head;
            QBuffer device(&head);
            device.open(QIODevice::WriteOnly);
            formats::Output part(device, QString());
            exporter->begin(title, rows.count(), part);
            part.flush();
            pages.write(head);
        }
        const bool json = format == QLatin1String("json");
        readings::ExportLayout layout(format, form, columns);
        rows.writeAll([&](QByteArray &bytes,
                          const readings::RowChunk &chunk) { layout.layOut(bytes, chunk); },
                      [&](const QByteArray &bytes) { pages.write(bytes); });
        pages.finish();
        // The rows went past the exporter, which would end as if there were none.
        if (json && rows.count() > 0)
            out.write("\n]\n");
        else
            exporter->end(out);
        out.flush();
        bytesAfter = rows.bytesAfterLastEntry();
        replaced = exporter->replacedCharacters() + layout.replacedCharacters();
    }
    readings::warnOfBytesAfterLastEntry(path, bytesAfter);
    if (replaced > 0) {
        std::fprintf(stderr,
                     "tembrolia-cli: %s: warning: %lld control characters that the format "
                     "cannot hold were written as U+FFFD\n",
                     qUtf8Printable(formats::shownText(path)), static_cast<long long>(replaced));
    }
    return formats::exitSuccess;
}

} // namespace cli
