#include "cli/catalogueio.h"
#include "cli/commandline.h"
#include "cli/commands.h"
#include "cli/exporters.h"
#include "cli/failures.h"
#include "core/codepage.h"
#include "core/rowmodel.h"

#include <QFileInfo>

namespace cli {

int exportCommand(const QStringList &arguments)
{
    CommandLine line(QStringLiteral("export"), QStringLiteral("[--format FORMAT] FILE"),
                     QStringLiteral("Writes the catalogue FILE to standard output in UTF-8, rows "
                                    "in file order."));
    line.addOption({QStringLiteral("format"), QStringLiteral("json (default), csv, tsv or html."),
                    QStringLiteral("FORMAT")});
    line.addDelimiterOption(QStringLiteral("(\",\" when left out)."));
    line.addOption({QStringLiteral("spreadsheet"),
                    QStringLiteral("csv for spreadsheets: a UTF-8 byte order mark, and an\n"
                                   "apostrophe in front of a text that begins with =, +,\n"
                                   "-, @, a tab or a carriage return.")});
    if (!line.parse(arguments))
        return exitSuccess;
    const QString format = line.choice(QStringLiteral("format"), exportFormats());
    const bool csv = format == QLatin1String("csv");
    if (line.isSet(QStringLiteral("delimiter")) && !csv)
        throw UsageError(QStringLiteral("export: --delimiter is for csv only"));
    if (line.isSet(QStringLiteral("spreadsheet")) && !csv)
        throw UsageError(QStringLiteral("export: --spreadsheet is for csv only"));
    CsvForm form;
    form.delimiter = line.delimiter(',');
    form.spreadsheet = line.isSet(QStringLiteral("spreadsheet"));
    const QString path = line.positional(1).first();

    core::RowModel rows;
    readCatalogueFile(path, rows);
    Output out;
    makeExporter(format, core::CodePage::ansi(), form)
        ->write(rows, QFileInfo(path).fileName(), out);
    out.flush();
    return exitSuccess;
}

} // namespace cli
