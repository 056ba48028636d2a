#include "cli/commandline.h"
#include "cli/commands.h"
#include "core/archive.h"
#include "core/codepage.h"
#include "formats/exporterfactory.h"
#include "formats/exporters.h"
#include "formats/failures.h"
#include "formats/fields.h"
#include "formats/shown.h"
#include "readings/catalogueio.h"
#include "readings/chosenrows.h"
#include "readings/exportlayout.h"
#include "readings/matchingrows.h"
#include "readings/rowcondition.h"

#include <QFileInfo>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace cli {

namespace {

// COLUMN~TEXT, as --where gives it.
readings::RowCondition parseCondition(const QString &where)
{
    const qsizetype tilde = where.indexOf(QLatin1Char('~'));
    if (tilde < 0)
        throw formats::UsageError(QStringLiteral("find: --where takes COLUMN~TEXT, such as "
                                                 "Title~night, not %1")
                                      .arg(formats::quotedText(where)));
    const std::optional<int> column = formats::columnByName(where.first(tilde));
    if (!column)
        throw formats::UsageError(QStringLiteral("find: no column %1: give a column title such "
                                                 "as Title, or an index from 0 to 7")
                                      .arg(formats::quotedText(where.first(tilde))));
    return readings::RowCondition(*column, where.sliced(tilde + 1));
}

} // namespace

int findCommand(const QStringList &arguments)
{
    CommandLine line(QStringLiteral("find"),
                     QStringLiteral("--where COLUMN~TEXT... [--format FORMAT [--columns LIST] "
                                    "| -o OUT] FILE"),
                     QStringLiteral("Writes the rows of the catalogue FILE (\"-\": standard input) "
                                    "whose column\nholds TEXT, ASCII letters compared without "
                                    "case as the sort compares them,\nto standard output as "
                                    "export writes them, or as a catalogue to OUT.\n\n"
                                    "  tembrolia-cli find --where Country~Poland --format csv "
                                    "--columns Title,Handle covers.cat"));
    line.addOption({QStringLiteral("where"),
                    QStringLiteral("COLUMN~TEXT: a column title (such as Title) or index\n(0 to "
                                   "7), \"~\" and the text; every --where must hold."),
                    QStringLiteral("COND")});
    line.addOption({QStringLiteral("format"), QStringLiteral("json (default), csv, tsv or html."),
                    QStringLiteral("FORMAT")});
    line.addColumnsOption();
    line.addOutputOption(QStringLiteral("OUT"));
    if (!line.parse(arguments))
        return formats::exitSuccess;
    const QStringList wheres = line.values(QStringLiteral("where"));
    if (wheres.isEmpty())
        throw formats::UsageError(QStringLiteral("find: give at least one --where COLUMN~TEXT"));
    std::vector<readings::RowCondition> conditions;
    for (const QString &where : wheres)
        conditions.push_back(parseCondition(where));
    const readings::RowFilter filter(std::move(conditions));
    const bool toCatalogue = line.isSet(QStringLiteral("output"));
    if (toCatalogue && line.isSet(QStringLiteral("format")))
        throw formats::UsageError(QStringLiteral("find: give --format or -o, not both"));
    const QString format = line.choice(QStringLiteral("format"), formats::exportFormats());
    const std::vector<int> columns = line.columns();
    if (!columns.empty() && toCatalogue)
        throw formats::UsageError(
            QStringLiteral("find: --columns is for the text formats; -o writes whole entries"));
    if (!columns.empty() && format == QLatin1String("tellico"))
        throw formats::UsageError(
            QStringLiteral("find: --columns is for json, csv, tsv and html; tellico writes "
                           "whole entries"));
    const QString path = line.positional(1).first();

    // Two readings, holding no row: the first finds the rows and sees that the whole file
    // reads, so that nothing is written before it has; the second writes them.
    readings::CatalogueInput input(path);
    const readings::MatchingRows found(input, filter);
    const qint64 count = found.count();

    if (toCatalogue) {
        readings::refuseToDropBytesAfterLastEntry(path, line.output(), found.bytesAfterLastEntry());
        readings::writeCatalogueFile(line.output(), static_cast<qint32>(count),
                                     [&](core::Archive &archive) {
                                         found.eachFound([&](const formats::RowTexts &row) {
                                             for (const QByteArrayView text : row)
                                                 archive.writeText(text);
                                         });
                                     });
        readings::warnOfBytesAfterLastEntry(path, found.bytesAfterLastEntry());
        return formats::exitSuccess;
    }
    formats::Output out;
    const std::unique_ptr<formats::Exporter> exporter =
        formats::makeExporter(format, core::CodePage::ansi(), {}, columns);
    exporter->begin(path == QLatin1String("-") ? input.shownName() : QFileInfo(path).fileName(),
                    count, out);
    const bool json = format == QLatin1String("json");
    if (!found.ranged() || (!json && format != QLatin1String("csv") &&
                            format != QLatin1String("tsv") && format != QLatin1String("html"))) {
        // A format whose rows are numbered as they are written, or more rows than bits kept
        found.eachFound([&](const formats::RowTexts &row) { exporter->writeRow(row, out); });
        exporter->end(out);
        out.flush();
        readings::warnOfBytesAfterLastEntry(path, found.bytesAfterLastEntry());
        return formats::exitSuccess;
    }
    // Rows that stand on their own are laid out a chunk at a time by a few threads, each with
    // an exporter of its own; JSON's objects with the separator their place calls for.
    readings::ExportLayout layout(format, {}, columns);
    readings::writeChosenRows(
        input, found.rows(), found.offsets(), [&](qint64 r) { return found.found(r); },
        [&](QByteArray &bytes, const readings::RowChunk &chunk) { layout.layOut(bytes, chunk); },
        [&](const QByteArray &bytes) { out.write(bytes); });
    // The rows went past the exporter, which would end as if there were none.
    if (json && count > 0)
        out.write("\n]\n");
    else
        exporter->end(out);
    out.flush();
    readings::warnOfBytesAfterLastEntry(path, found.bytesAfterLastEntry());
    return formats::exitSuccess;
}

} // namespace cli
