/*
 * Finds rows that are alike in a key of chosen columns, and either lists them with their group
 * numbers or writes the catalogue without the repeats. The option rules are checked before the
 * input is opened; DuplicateRows then reads the whole of it and can tell which rows are grouped,
 * which are later ones and where they lie. Both writers go back to the same input through those
 * offsets and pick their rows by these answers, so they can run only after that reading.
 */
#include "cli/commandline.h"
#include "cli/commands.h"
#include "core/archive.h"
#include "core/codepage.h"
#include "formats/failures.h"
#include "formats/groupedlisting.h"
#include "readings/catalogueio.h"
#include "readings/chosenrows.h"
#include "readings/duplicaterows.h"

#include <QBuffer>
#include <QFileInfo>

#include <cstdio>
#include <vector>

namespace cli {

namespace {

// The catalogue without the later rows of each group, every other row as it stands.
void writeWithoutLater(readings::CatalogueInput &input, const readings::DuplicateRows &found,
                       const QString &output)
{
    // The count is handed over before the rows and has to equal the number that the filter below
    // lets through. With 10 rows, among them one group of 3 and one of 2, the later ones are 2 +
    // 1, so 7 are kept.
    const auto count = static_cast<qint32>(found.rows() - found.later());
    readings::writeCatalogueFile(output, count, [&](core::Archive &archive) {
        // Rows are still being read here while the new catalogue is written, and OUT may name the
        // same file, so the old contents have to stay readable until the last chunk is through.
        readings::writeChosenRows(
            input, found.rows(), found.offsets(), [&](qint64 r) { return !found.isLater(r); },
            readings::storedEntries(
                [](core::Archive &to, const readings::RowChunk &chunk, qsizetype r) {
                    // All texts of the row go out as they were read, the ID among them, so entries
                    // keep their numbers. The chunk's finished bytes are then added raw.
                    for (const QByteArrayView text : chunk.row(r))
                        to.writeText(text);
                }),
            [&](const QByteArray &bytes) { archive.writeRaw(bytes); });
    });
}

void writeListing(readings::CatalogueInput &input, const readings::DuplicateRows &found,
                  const formats::GroupedListing &listing, const QString &title)
{
    // The head goes out with the first rows, so that a failure before them writes nothing, and
    // the tail is laid out before them too.
    QByteArray head = listing.head(title, found.grouped());
    const QByteArray tail = listing.tail(found.grouped());
    formats::Output out;
    // Called before each chunk and once at the end; the head is emptied after its first use, so
    // later calls add nothing.
    const auto writeHead = [&] {
        out.write(head);
        head.clear();
    };
    readings::writeChosenRows(
        input, found.rows(), found.offsets(), [&](qint64 r) { return found.isGrouped(r); },
        [&](QByteArray &bytes, const readings::RowChunk &chunk) {
            QBuffer device(&bytes);
            device.open(QIODevice::WriteOnly);
            formats::Output part(device, QString());
            // A new writer for each chunk, as chunks are laid out apart from one another; the
            // index passed in tells it where the row stands.
            formats::GroupedListing::RowWriter writer = listing.rowWriter();
            for (qsizetype i = 0; i < chunk.count(); ++i) {
                // The place among the grouped rows, not in the file: if file rows 3, 8 and 9 are
                // grouped, they have 0, 1 and 2. groupOf takes this place, while isGrouped and
                // isLater take the file's row number.
                const qint64 index = chunk.chosenIndex(i);
                writer.write(found.groupOf(index), index, chunk.row(i), part);
            }
            part.flush();
        },
        [&](const QByteArray &bytes) {
            writeHead();
            out.write(bytes);
        });
    // Needed when no row is grouped and so no chunk has brought the head out.
    writeHead();
    out.write(tail);
    out.flush();
}

} // namespace

int duplicatesCommand(const QStringList &arguments)
{
    CommandLine line(
        QStringLiteral("duplicates"),
        QStringLiteral("[--by LIST] [--format FORMAT [--columns LIST] | -o OUT] FILE"),
        QStringLiteral("Lists the rows of the catalogue FILE (\"-\": standard input) that are "
                       "likely the\nsame cover under different numbers: rows whose Handle and "
                       "Title (or the\ncolumns of --by) are alike once case, accents, spaces and "
                       "punctuation are\nleft out. Each row is written with the number of its "
                       "group (from 1, in\nthe order of the groups' first rows), in file order. A "
                       "row whose compared\ncolumns hold nothing but spaces and punctuation is no "
                       "one's duplicate.\nWith -o, writes the catalogue to OUT without the later "
                       "rows of each group:\nthe first of each, and every other row, as they "
                       "stand, numbers included;\nOUT may be FILE.\n\n"
                       "  tembrolia-cli duplicates --format csv covers.cat\n"
                       "  tembrolia-cli duplicates covers.cat -o covers-once.cat"));
    line.addOption({QStringLiteral("by"),
                    QStringLiteral("The columns compared, by title or index (0 to 7)\nbetween "
                                   "commas (default: Handle,Title)."),
                    QStringLiteral("LIST")});
    line.addOption({QStringLiteral("format"),
                    QStringLiteral("json (default), csv, tsv or html; a first column\n\"Group\" "
                                   "(in JSON a key \"group\") holds each row's group."),
                    QStringLiteral("FORMAT")});
    line.addDelimiterOption(QStringLiteral("(\",\" when left out)."));
    line.addOption({QStringLiteral("spreadsheet"),
                    QStringLiteral("csv for spreadsheets, as export writes it.")});
    line.addColumnsOption();
    line.addOutputOption(QStringLiteral("OUT"));
    if (!line.parse(arguments))
        return formats::exitSuccess;
    std::vector<int> compared = line.columns(QStringLiteral("by"));
    if (compared.empty())
        compared = readings::DuplicateKey::defaultColumns();
    const bool toCatalogue = line.isSet(QStringLiteral("output"));
    if (toCatalogue && line.isSet(QStringLiteral("format")))
        throw formats::UsageError(QStringLiteral("duplicates: give --format or -o, not both"));
    // Asked of the raw value, ahead of choice(), so that this format gets a message with its own
    // reason.
    if (line.value(QStringLiteral("format")) == QLatin1String("tellico"))
        throw formats::UsageError(QStringLiteral("duplicates: a Tellico file has no room for the "
                                                 "groups: give json, csv, tsv or html, or -o"));
    const QString format =
        line.choice(QStringLiteral("format"), formats::GroupedListing::formats());
    // With -o no --format was given, so format is the default json and both options are refused
    // there too: --delimiter together with -o ends as a usage error.
    for (const char *option : {"delimiter", "spreadsheet"}) {
        if (line.isSet(QLatin1String(option)) && format != QLatin1String("csv"))
            throw formats::UsageError(
                QStringLiteral("duplicates: --%1 is for csv only").arg(QLatin1String(option)));
    }
    formats::CsvForm form;
    form.delimiter = line.delimiter(',');
    form.spreadsheet = line.isSet(QStringLiteral("spreadsheet"));
    const std::vector<int> columns = line.columns();
    if (!columns.empty() && toCatalogue)
        throw formats::UsageError(QStringLiteral(
            "duplicates: --columns is for the text formats; -o writes whole entries"));
    const QString path = line.positional(1).first();
    const readings::DuplicateKey key(core::CodePage::ansi(), compared);

    // Nothing is written before the whole catalogue has read.
    readings::CatalogueInput input(path);
    const readings::DuplicateRows found(input, key);

    if (toCatalogue) {
        // Has to come before the writing: the new catalogue is made of rows alone, and bytes after
        // the last entry are not carried into it.
        readings::refuseToDropBytesAfterLastEntry(path, line.output(), found.bytesAfterLastEntry());
        writeWithoutLater(input, found, line.output());
        std::fprintf(stderr, "kept %lld entries, left out %lld later ones of %lld groups\n",
                     static_cast<long long>(found.rows() - found.later()),
                     static_cast<long long>(found.later()), static_cast<long long>(found.groups()));
    } else {
        const formats::GroupedListing listing(format, core::CodePage::ansi(), columns, form);
        // The title is the bare file name, covers.cat for old/covers.cat, or the input's shown
        // name for standard input.
        writeListing(input, found, listing,
                     path == QLatin1String("-") ? input.shownName() : QFileInfo(path).fileName());
    }
    readings::warnOfBytesAfterLastEntry(path, found.bytesAfterLastEntry());
    return formats::exitSuccess;
}

} // namespace cli
