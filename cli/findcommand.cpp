/*
 * Picks rows by conditions and writes them to standard output in a text format or to a new
 * catalogue. The conditions become a RowFilter before the input is opened; writeFound then lets
 * MatchingRows go through the whole file before it writes. The finds leave by one of three ways:
 * into a catalogue, one by one through a single exporter, or in chunks through ExportLayout. All
 * three hand on the count from the first reading ahead of the rows. A regular expression that
 * gives up surfaces as a DataError that names the input.
 */
#include "cli/commandline.h"
#include "cli/commands.h"
#include "core/archive.h"
#include "core/codepage.h"
#include "core/localnames.h"
#include "formats/exporterfactory.h"
#include "formats/exporters.h"
#include "formats/failures.h"
#include "formats/fields.h"
#include "formats/shown.h"
#include "readings/catalogueio.h"
#include "readings/chosenrows.h"
#include "readings/conditionparser.h"
#include "readings/exportlayout.h"
#include "readings/matchingrows.h"
#include "readings/rowcondition.h"

#include <QFileInfo>

#include <cstdio>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace cli {

namespace {

// The conditions of --where, each read by the parser; one that does not read is shown with a
// caret under the place.
readings::RowFilter readConditions(const CommandLine &line)
{
    const QStringList wheres = line.values(QStringLiteral("where"));
    if (wheres.isEmpty())
        throw formats::UsageError(
            QStringLiteral("find: give at least one --where, such as --where Title~night"));
    // One parser serves all conditions, so its warnings gather and are printed after the last
    // condition has been read. A condition that fails throws before that, and no warning is shown.
    readings::ConditionParser parser(core::CodePage::ansi(), line.isSet(QStringLiteral("accents")));
    std::vector<readings::RowCondition> conditions;
    for (const QString &where : wheres) {
        try {
            conditions.push_back(parser.parse(where));
        } catch (const readings::ConditionParser::Error &error) {
            // The caret is placed by the text as shown, since that may differ in length from the
            // argument. Counting in UCS-4 gives one space for a character that takes two UTF-16
            // units. For an error at position 7 of Date<19x5 the part before is Date<19, so 7
            // spaces put the caret under the x.
            const QString before = formats::shownText(where.first(error.position));
            throw formats::UsageError(
                QStringLiteral("find: --where %1: %2")
                    .arg(formats::quotedText(where), error.message),
                {formats::shownText(where),
                 QString(before.toUcs4().size(), QLatin1Char(' ')) + QLatin1Char('^')});
        }
    }
    for (const QString &warning : parser.warnings())
        std::fprintf(stderr, "tembrolia-cli: find: warning: %s\n", qUtf8Printable(warning));
    // Without --any the conditions are joined by All, so a row has to meet each of them.
    return readings::RowFilter(std::move(conditions), line.isSet(QStringLiteral("any"))
                                                          ? readings::RowFilter::Joined::Any
                                                          : readings::RowFilter::Joined::All);
}

// The rows the filter picks, written as the options ask.
int writeFound(const CommandLine &line, const readings::RowFilter &filter)
{
    // The option checks up to the path come before the input is opened, so a wrong mix costs no
    // reading.
    const bool toCatalogue = line.isSet(QStringLiteral("output"));
    if (toCatalogue && line.isSet(QStringLiteral("format")))
        throw formats::UsageError(QStringLiteral("find: give --format or -o, not both"));
    const QString format = line.choice(QStringLiteral("format"), formats::exportFormats());
    const std::vector<int> columns = line.columns();
    if (!columns.empty() && toCatalogue)
        throw formats::UsageError(
            QStringLiteral("find: --columns is for the text formats; -o writes whole entries"));
    // Matters for standard output only: with -o, --columns has already been refused above.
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
        // Only the rows found go into OUT, so bytes after the last entry have to be dealt with
        // before it is written.
        readings::refuseToDropBytesAfterLastEntry(path, line.output(), found.bytesAfterLastEntry());
        // The count goes in ahead of the rows, so eachFound has to deliver exactly as many as
        // count() said.
        readings::writeCatalogueFile(line.output(), static_cast<qint32>(count),
                                     [&](core::Archive &archive) {
                                         // Every text of the row is written, which is why
                                         // --columns is refused with -o.
                                         found.eachFound([&](const formats::RowTexts &row) {
                                             for (const QByteArrayView text : row)
                                                 archive.writeText(text);
                                         });
                                     });
        readings::warnOfBytesAfterLastEntry(path, found.bytesAfterLastEntry());
        return formats::exitSuccess;
    }
    formats::Output out;
    // The empty form leaves the CSV layout at its defaults, since find offers neither --delimiter
    // nor --spreadsheet.
    const std::unique_ptr<formats::Exporter> exporter =
        formats::makeExporter(format, core::CodePage::ansi(), {}, columns);
    // The head goes into out first, and the rows and the end follow into the same Output, so the
    // order of these calls is the order of the text written.
    exporter->begin(path == QLatin1String("-") ? input.shownName() : QFileInfo(path).fileName(),
                    count, out);
    const bool json = format == QLatin1String("json");
    // Chunks need both an answer for each row number from found and a format whose rows do not
    // depend on those before. So json with a ranged result goes on below, tellico takes this
    // branch at any size, and json takes it too when the result is not ranged.
    if (!found.ranged() || (!json && format != QLatin1String("csv") &&
                            format != QLatin1String("tsv") && format != QLatin1String("html"))) {
        // A format whose rows are numbered as they are written, or more rows than bits kept
        found.eachFound([&](const formats::RowTexts &row) { exporter->writeRow(row, out); });
        // This exporter has written the rows itself, so its own end fits here, JSON included.
        exporter->end(out);
        out.flush();
        readings::warnOfBytesAfterLastEntry(path, found.bytesAfterLastEntry());
        return formats::exitSuccess;
    }
    // Rows that stand on their own are laid out a chunk at a time by a few threads, each with
    // an exporter of its own; JSON's objects with the separator their place calls for.
    readings::ExportLayout layout(format, {}, columns);
    // The range is all rows of the file, not count: found.found(r) is asked by the file's row
    // number. A file of 1000 rows with 3 finds passes 1000 here, and 3 rows are laid out.
    readings::writeChosenRows(
        input, found.rows(), found.offsets(), [&](qint64 r) { return found.found(r); },
        [&](QByteArray &bytes, const readings::RowChunk &chunk) { layout.layOut(bytes, chunk); },
        [&](const QByteArray &bytes) { out.write(bytes); });
    // The rows went past the exporter, which would end as if there were none.
    if (json && count > 0)
        out.write("\n]\n");
    else
        exporter->end(out);
    // The last of the text leaves the buffer before the warning goes out.
    out.flush();
    readings::warnOfBytesAfterLastEntry(path, found.bytesAfterLastEntry());
    return formats::exitSuccess;
}

} // namespace

int findCommand(const QStringList &arguments)
{
    CommandLine line(
        QStringLiteral("find"),
        QStringLiteral("--where CONDITION... [--any] [--accents] [--format FORMAT [--columns "
                       "LIST] | -o OUT] FILE"),
        QStringLiteral(
            "Writes the rows of the catalogue FILE (\"-\": standard input) that the\n"
            "conditions pick to standard output as export writes them, or as a catalogue\n"
            "to OUT. A condition is a column (a title such as Title, in any case, or an\n"
            "index 0 to 7), a comparison and a text, with no spaces between:\n\n"
            "  Title~night     holds \"night\"          Title!~demo   does not hold it\n"
            "  Handle=Jade     is \"Jade\", whole       Handle!=Jade  is not\n"
            "  Title^=the      begins with \"the\"\n"
            "  Title=~^the.*s$ a regular expression (PCRE2) matches; !=~ does not\n"
            "  Date<1995       before 1995; also <=, > and >= with YYYY, YYYY-MM or\n"
            "                  YYYY-MM-DD (\"-\" or \"/\" between)\n\n"
            "Letters compare in any case (\"über\" finds \"Über\", \"strasse\" finds\n"
            "\"Straße\"; in a regular expression (?-i) turns it off), and without their\n"
            "accents with --accents. =, != and ^= take several texts between commas,\n"
            "any of which may match (\\, is a comma within a text); ~ takes its text whole.\n"
            "A date is before a bound only when every day it may stand for is: 1994/--/--\n"
            "is before 1995 but neither before nor after 1994-06; an open year (----) is\n"
            "on no side. Every condition must hold, or any one with --any. Quote a\n"
            "condition that holds spaces, <, >, !, ^ or $ for the shell.\n\n"
            "  tembrolia-cli find --where 'Country=Poland,Czech Republic' \\\n"
            "      --where 'Date<1995' --where 'Title!~demo' --format csv covers.cat\n"
            "  tembrolia-cli find --any --where Handle=Jade --where 'Group(s)~razor' covers.cat"));
    line.addOption({QStringLiteral("where"),
                    QStringLiteral("A condition, such as Title~night or 'Date<1995';\nevery "
                                   "--where must hold (see above)."),
                    QStringLiteral("CONDITION")});
    line.addOption(
        {QStringLiteral("any"), QStringLiteral("A row is found when any one --where holds.")});
    line.addOption({QStringLiteral("accents"),
                    QStringLiteral("Letters compare without their accents too:\n\"lodz\" "
                                   "finds \"Łódź\", \"AE\" finds \"Æ\".")});
    line.addOption({QStringLiteral("format"), QStringLiteral("json (default), csv, tsv or html."),
                    QStringLiteral("FORMAT")});
    line.addColumnsOption();
    line.addOutputOption(QStringLiteral("OUT"));
    if (!line.parse(arguments))
        return formats::exitSuccess;
    // Read before any file is opened, so a mistyped condition is reported without going through a
    // catalogue.
    const readings::RowFilter filter = readConditions(line);
    try {
        // Inside the try as a whole, because the filter with its regular expressions is put to
        // work in there, not where the conditions were read.
        return writeFound(line, filter);
    } catch (const readings::RegularExpression::GaveUp &gaveUp) {
        // The path is taken from the command line again, because the one in writeFound is gone
        // once the exception has left it.
        const QString path = line.positional(1).first();
        throw formats::DataError(
            path == QLatin1String("-") ? QStringLiteral("standard input") : core::shownName(path),
            QStringLiteral("the regular expression gave up on a text (%1); nothing written")
                .arg(gaveUp.message));
    }
}

} // namespace cli
