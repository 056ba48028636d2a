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
    if (!line.parse(arguments))
        return exitSuccess;
    const QString format = line.choice(QStringLiteral("format"), exportFormats());
    const QString path = line.positional(1).first();

    core::RowModel rows;
    readCatalogueFile(path, rows);
    Output out;
    makeExporter(format, core::CodePage::ansi())->write(rows, QFileInfo(path).fileName(), out);
    out.flush();
    return exitSuccess;
}

} // namespace cli
