#include "cli/commandline.h"
#include "cli/commands.h"
#include "core/codepage.h"
#include "formats/exporterfactory.h"
#include "formats/failures.h"
#include "formats/shown.h"
#include "readings/catalogueio.h"

#include <QFileInfo>

#include <cstdio>

namespace cli {

int exportCommand(const QStringList &arguments)
{
    CommandLine line(QStringLiteral("export"), QStringLiteral("[--format FORMAT] FILE"),
                     QStringLiteral("Writes the catalogue FILE (\"-\": standard input) to standard "
                                    "output in UTF-8,\nrows in file order.\n\n"
                                    "  tembrolia-cli export --format tellico covers.cat > "
                                    "covers.xml   # Tellico opens it"));
    line.addOption({QStringLiteral("format"),
                    QStringLiteral("json (default), csv, tsv, html or tellico\n"
                                   "(Tellico's XML, which Tellico opens as a file)."),
                    QStringLiteral("FORMAT")});
    line.addDelimiterOption(QStringLiteral("(\",\" when left out)."));
    line.addOption({QStringLiteral("spreadsheet"),
                    QStringLiteral("csv for spreadsheets: a UTF-8 byte order mark, and an\n"
                                   "apostrophe in front of a text that begins with =, +,\n"
                                   "-, @, a tab or a carriage return.")});
    if (!line.parse(arguments))
        return formats::exitSuccess;
    const QString format = line.choice(QStringLiteral("format"), formats::exportFormats());
    const bool csv = format == QLatin1String("csv");
    if (line.isSet(QStringLiteral("delimiter")) && !csv)
        throw formats::UsageError(QStringLiteral("export: --delimiter is for csv only"));
    if (line.isSet(QStringLiteral("spreadsheet")) && !csv)
        throw formats::UsageError(QStringLiteral("export: --spreadsheet is for csv only"));
    formats::CsvForm form;
    form.delimiter = line.delimiter(',');
    form.spreadsheet = line.isSet(QStringLiteral("spreadsheet"));
    const QString path = line.positional(1).first();

    // All or nothing, in little memory at any size: the whole file is read once to see that it
    // reads completely, then again row by row as it is written out.
    readings::CatalogueInput input(path);
    const qint32 count = readings::verifyCatalogue(input);
    readings::RowReader reader(input);
    formats::Output out;
    const std::unique_ptr<formats::Exporter> exporter =
        formats::makeExporter(format, core::CodePage::ansi(), form);
    exporter->begin(path == QLatin1String("-") ? input.shownName() : QFileInfo(path).fileName(),
                    count, out);
    formats::RowTexts row;
    while (reader.next(row))
        exporter->writeRow(row, out);
    exporter->end(out);
    out.flush();
    readings::warnOfBytesAfterLastEntry(path, reader.bytesAfterLastRow());
    if (const qint64 replaced = exporter->replacedCharacters(); replaced > 0) {
        std::fprintf(stderr,
                     "tembrolia-cli: %s: warning: %lld control characters that the format "
                     "cannot hold were written as U+FFFD\n",
                     qUtf8Printable(formats::shownText(path)), static_cast<long long>(replaced));
    }
    return formats::exitSuccess;
}

} // namespace cli
