#include "cli/commandline.h"
#include "cli/commands.h"
#include "core/codepage.h"
#include "formats/exporters.h"
#include "formats/failures.h"
#include "readings/catalogueio.h"
#include "readings/fieldstatistics.h"

#include <algorithm>
#include <vector>

namespace cli {

namespace {

void writeText(formats::Output &out, qint64 entries,
               const std::vector<const readings::CountedField *> &shown,
               const std::vector<std::vector<readings::RankedValue>> &ranked)
{
    // A value stays on its line, and shows no control character raw.
    const formats::TsvExporter text(core::CodePage::ansi(), formats::TsvExporter::Reader::terminal);
    out.write(QByteArray::number(entries) + (entries == 1 ? " entry\n" : " entries\n"));
    for (size_t f = 0; f < shown.size(); ++f) {
        out.write(QByteArray("\n") + shown[f]->name + ":\n");
        qsizetype width = 1;
        for (const readings::RankedValue &value : ranked[f])
            width = std::max(width, QByteArray::number(value.count).size());
        for (const readings::RankedValue &value : ranked[f]) {
            const QByteArray count = QByteArray::number(value.count);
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
                                    "texts and \"----\" count as \"(none)\"."));
    line.addOption({QStringLiteral("by"),
                    QStringLiteral("Only one field: country, year, group or "
                                   "handle."),
                    QStringLiteral("FIELD")});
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
    if (line.isSet(QStringLiteral("by"))) {
        const QString by =
            line.choice(QStringLiteral("by"), {QStringLiteral("country"), QStringLiteral("year"),
                                               QStringLiteral("group"), QStringLiteral("handle")});
        for (const readings::CountedField &field : readings::countedFields()) {
            if (by == QLatin1String(field.name))
                shown.push_back(&field);
        }
    } else {
        for (const readings::CountedField &field : readings::countedFields())
            shown.push_back(&field);
    }
    qsizetype top = 10;
    if (line.isSet(QStringLiteral("top"))) {
        bool ok = false;
        top = line.value(QStringLiteral("top")).toLongLong(&ok);
        if (!ok || top < 1)
            throw formats::UsageError(
                QStringLiteral("stats: --top takes a number of values from 1 up, "
                               "not %1")
                    .arg(line.value(QStringLiteral("top"))));
    }
    const QString path = line.positional(1).first();

    readings::CatalogueInput input(path);
    const readings::FieldStatistics counted = readings::countFieldValues(input, shown, top);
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
