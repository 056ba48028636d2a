/*
 * Reports how often each value occurs in the chosen fields of a catalogue, as plain text or as one
 * JSON object. statsCommand turns the options into a list of pointers to field descriptions, has
 * countFieldValues read the input and rank the values, and passes the result to writeText or
 * writeJson. The fields and their rankings run in parallel: ranked[f] belongs to shown[f], so both
 * must keep the same order. The options are checked before the input object is made, so a usage
 * error ends the command before any counting.
 */
#include "cli/commandline.h"
#include "cli/commands.h"
#include "core/codepage.h"
#include "formats/exporters.h"
#include "formats/failures.h"
#include "formats/fields.h"
#include "formats/shown.h"
#include "readings/catalogueio.h"
#include "readings/fieldstatistics.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace cli {

namespace {

// Writes a heading for each field and under it one line a value, the count first and aligned to
// the right. The loop indexes ranked by the positions of shown, so ranked needs an entry for each
// field shown.
void writeText(formats::Output &out, qint64 entries,
               const std::vector<const readings::CountedField *> &shown,
               const std::vector<std::vector<readings::RankedValue>> &ranked)
{
    // A value stays on its line, and shows no control character raw.
    const formats::TsvExporter text(core::CodePage::ansi(), formats::TsvExporter::Reader::terminal);
    out.write(QByteArray::number(entries) + (entries == 1 ? " entry\n" : " entries\n"));
    for (size_t f = 0; f < shown.size(); ++f) {
        out.write(QByteArray("\n") + shown[f]->name + ":\n");
        // The widest count has to be known before the first line of the field goes out, hence a
        // pass of its own over the values.
        qsizetype width = 1;
        for (const readings::RankedValue &value : ranked[f])
            width = std::max(width, QByteArray::number(value.count).size());
        for (const readings::RankedValue &value : ranked[f]) {
            const QByteArray count = QByteArray::number(value.count);
            // Pads each count to the common width behind an indent of two. With counts 120 and 7
            // the width is 3: 120 gets 2 + 3 - 3 = 2 spaces and 7 gets 4, so the last digits line
            // up.
            out.write(QByteArray(2 + width - count.size(), ' ') + count + "  ");
            // No text of its own is shown so: its backslash would be doubled.
            if (value.text.isEmpty())
                out.write("\\(none)");
            else
                text.writeText(value.text, out);
            out.write('\n');
        }
    }
}

// Puts the object together piece by piece, for example {"entries": 3, "year": [{"value": "1994",
// "count": 2}, {"value": null, "count": 1}]}. Since "entries" comes first, each field can begin
// with a comma without asking whether it is the first. Field names go out as they are, so they
// must need no escaping.
void writeJson(formats::Output &out, qint64 entries,
               const std::vector<const readings::CountedField *> &shown,
               const std::vector<std::vector<readings::RankedValue>> &ranked)
{
    const formats::JsonExporter json(core::CodePage::ansi());
    out.write("{\"entries\": " + QByteArray::number(entries));
    for (size_t f = 0; f < shown.size(); ++f) {
        out.write(QByteArray(", \"") + shown[f]->name + "\": [");
        for (size_t i = 0; i < ranked[f].size(); ++i) {
            const readings::RankedValue &value = ranked[f][i];
            out.write(i == 0 ? "{\"value\": " : ", {\"value\": ");
            // An empty text becomes null rather than a string, so a reader can tell it from an
            // entry whose text really is "(none)".
            if (value.text.isEmpty()) {
                out.write("null");
            } else {
                out.write('"');
                json.writeText(value.text, out);
                out.write('"');
            }
            out.write(", \"count\": " + QByteArray::number(value.count) + "}");
        }
        out.write("]");
    }
    out.write("}\n");
}

} // namespace

int statsCommand(const QStringList &arguments)
{
    CommandLine line(QStringLiteral("stats"), QStringLiteral("[options] FILE"),
                     QStringLiteral("Counts the entries of the catalogue FILE (\"-\": standard "
                                    "input), then for\ncountry, year, group and handle the values "
                                    "by count, highest first, ties in\nthe sort's order. Empty "
                                    "texts and \"----\" count as \"(none)\".\n\n"
                                    "  tembrolia-cli stats --by group --split \" / \" "
                                    "covers.cat   # each group of \"A / B\" once"));
    line.addOption({QStringLiteral("by"),
                    QStringLiteral("Only one field: country, year, group or handle,\n"
                                   "or any column by title or index (0 to 7), counted\n"
                                   "whole."),
                    QStringLiteral("FIELD")});
    line.addOption({QStringLiteral("split"),
                    QStringLiteral("With --by: the field's text holds several values\n"
                                   "between SEP, each counted once an entry, spaces\n"
                                   "around them trimmed, empty ones left out."),
                    QStringLiteral("SEP")});
    line.addOption({QStringLiteral("top"),
                    QStringLiteral("How many values of each field to show (default 10)."),
                    QStringLiteral("N")});
    line.addOption({QStringLiteral("format"), QStringLiteral("text (default) or json."),
                    QStringLiteral("FORMAT")});
    if (!line.parse(arguments))
        return formats::exitSuccess;
    const QString format =
        line.choice(QStringLiteral("format"), {QStringLiteral("text"), QStringLiteral("json")});
    std::vector<const readings::CountedField *> shown;
    // Declared out here, not in the branch that fills it, because shown may point to it until the
    // output is written.
    readings::CountedField split{};
    if (line.isSet(QStringLiteral("by"))) {
        const QString by = line.value(QStringLiteral("by"));
        // The names of the counted fields are tried first, by exact comparison. Only when none
        // matches is the text taken as a column title or index.
        for (const readings::CountedField &field : readings::countedFields()) {
            if (by == QLatin1String(field.name))
                shown.push_back(&field);
        }
        if (shown.empty()) {
            const std::optional<int> column = formats::columnByName(by);
            if (!column)
                throw formats::UsageError(
                    QStringLiteral("stats: --by takes country, year, group, handle, or a "
                                   "column title such as Title or an index from 0 to 7, not %1")
                        .arg(formats::quotedText(by)));
            shown.push_back(&readings::fieldOfColumn(*column));
        }
        if (line.isSet(QStringLiteral("split"))) {
            const QString separator = line.value(QStringLiteral("split"));
            // The trimmed form serves this test alone. The separator used below keeps its spaces,
            // so " / " splits "A / B" but not "A/B".
            if (separator.trimmed().isEmpty())
                throw formats::UsageError(
                    QStringLiteral("stats: --split takes a separator other than spaces, "
                                   "such as \" / \""));
            qsizetype replaced = 0;
            // Works on a copy, so that the shared description stays as it is. The copy keeps the
            // field's name for the output and takes the original's place in shown below.
            split = *shown.front();
            // The separator is converted to the code page's bytes. A character the code page lacks
            // would be replaced by another, and the texts would then be split at the wrong places,
            // so any replacement is refused.
            split.separator = core::CodePage::ansi().fromUnicode(separator, &replaced);
            if (replaced > 0)
                throw formats::UsageError(
                    QStringLiteral("stats: --split %1: the code page %2 cannot hold it")
                        .arg(formats::quotedText(separator),
                             QString::fromLatin1(core::CodePage::ansi().name())));
            split.few = false;
            shown.front() = &split;
        }
    } else {
        // Without --by there is no single field the separator could apply to, so the option is
        // refused instead of being ignored.
        if (line.isSet(QStringLiteral("split")))
            throw formats::UsageError(
                QStringLiteral("stats: --split needs --by, the field to split"));
        for (const readings::CountedField &field : readings::countedFields())
            shown.push_back(&field);
    }
    qsizetype top = 10;
    if (line.isSet(QStringLiteral("top"))) {
        bool ok = false;
        // ok turns false for text that is no number and for one too large for 64 bits; zero and
        // negative numbers are caught by the second test.
        top = line.value(QStringLiteral("top")).toLongLong(&ok);
        if (!ok || top < 1)
            throw formats::UsageError(
                QStringLiteral("stats: --top takes a number of values from 1 up, "
                               "not %1")
                    .arg(line.value(QStringLiteral("top"))));
    }
    const QString path = line.positional(1).first();

    readings::CatalogueInput input(path);
    // The limit goes to the counting, as the writers print every value they are handed.
    const readings::FieldStatistics counted = readings::countFieldValues(input, shown, top);
    // Output begins only after the counting has finished: a failure while reading leaves by
    // exception before any result is written.
    formats::Output out;
    if (format == QLatin1String("json"))
        writeJson(out, counted.entries, shown, counted.ranked);
    else
        writeText(out, counted.entries, shown, counted.ranked);
    out.flush();
    readings::warnOfBytesAfterLastEntry(path, counted.bytesAfterLastEntry);
    return formats::exitSuccess;
}

} // namespace cli
