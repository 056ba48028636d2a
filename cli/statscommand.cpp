#include "cli/catalogueio.h"
#include "cli/commandline.h"
#include "cli/commands.h"
#include "cli/exporters.h"
#include "cli/failures.h"
#include "core/codepage.h"
#include "core/columns.h"
#include "core/textcompare.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cli {

namespace {

// A field the statistics count, and where its value stands in a row.
struct Field
{
    const char *name;
    QByteArrayView (*value)(const RowTexts &row);
};

const Field fields[] = {
    {"country", [](const RowTexts &row) { return row[colCountry]; }},
    {"year",
     [](const RowTexts &row) {
         // The Date text's part before its first "/".
         const QByteArrayView date = row[colDate];
         const qsizetype slash = date.indexOf('/');
         return slash < 0 ? date : date.first(slash);
     }},
    {"group", [](const RowTexts &row) { return row[colGroups]; }},
    {"handle", [](const RowTexts &row) { return row[colHandle]; }},
};

// How often each value of one field stands; empty texts and "----" count as one value, none.
class Tally
{
public:
    struct Value
    {
        QByteArray text; // empty for none
        qint64 count = 0;
    };

    void add(QByteArrayView text)
    {
        if (text == "----")
            text = {};
        const std::string_view key(text.data(), static_cast<size_t>(text.size()));
        const auto found = m_index.find(key);
        if (found != m_index.end()) {
            ++m_values[found->second].count;
            return;
        }
        m_values.push_back({text.toByteArray(), 1});
        const QByteArray &kept = m_values.back().text;
        m_index.emplace(std::string_view(kept.constData(), static_cast<size_t>(kept.size())),
                        m_values.size() - 1);
    }

    // The `top` values with the highest counts, ties in the sort's order of their texts and then
    // as first seen.
    std::vector<Value> ranked(qsizetype top) const
    {
        std::vector<Value> values = m_values;
        std::stable_sort(values.begin(), values.end(), [](const Value &a, const Value &b) {
            if (a.count != b.count)
                return a.count > b.count;
            return core::compareNoCase(shown(a), shown(b)) < 0;
        });
        if (static_cast<qsizetype>(values.size()) > top)
            values.resize(static_cast<size_t>(top));
        return values;
    }

    static QByteArrayView shown(const Value &value)
    {
        return value.text.isEmpty() ? QByteArrayView("(none)") : QByteArrayView(value.text);
    }

private:
    // Keys point into the values' texts, which do not move when the vector grows.
    std::unordered_map<std::string_view, size_t> m_index;
    std::vector<Value> m_values;
};

void writeText(Output &out, qint64 entries, const std::vector<const Field *> &shown,
               const std::vector<std::vector<Tally::Value>> &ranked)
{
    const TsvExporter text(core::CodePage::ansi()); // a value stays on its line
    out.write(QByteArray::number(entries) + (entries == 1 ? " entry\n" : " entries\n"));
    for (size_t f = 0; f < shown.size(); ++f) {
        out.write(QByteArray("\n") + shown[f]->name + ":\n");
        qsizetype width = 1;
        for (const Tally::Value &value : ranked[f])
            width = std::max(width, QByteArray::number(value.count).size());
        for (const Tally::Value &value : ranked[f]) {
            const QByteArray count = QByteArray::number(value.count);
            out.write(QByteArray(2 + width - count.size(), ' ') + count + "  ");
            if (value.text.isEmpty())
                out.write("(none)");
            else
                text.writeText(value.text, out);
            out.write('\n');
        }
    }
}

void writeJson(Output &out, qint64 entries, const std::vector<const Field *> &shown,
               const std::vector<std::vector<Tally::Value>> &ranked)
{
    const JsonExporter json(core::CodePage::ansi());
    out.write("{\"entries\": " + QByteArray::number(entries));
    for (size_t f = 0; f < shown.size(); ++f) {
        out.write(QByteArray(", \"") + shown[f]->name + "\": [");
        for (size_t i = 0; i < ranked[f].size(); ++i) {
            const Tally::Value &value = ranked[f][i];
            out.write(i == 0 ? "{\"value\": \"" : ", {\"value\": \"");
            if (value.text.isEmpty())
                out.write("(none)");
            else
                json.writeText(value.text, out);
            out.write("\", \"count\": " + QByteArray::number(value.count) + "}");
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
        return exitSuccess;
    const QString format =
        line.choice(QStringLiteral("format"), {QStringLiteral("text"), QStringLiteral("json")});
    std::vector<const Field *> shown;
    if (line.isSet(QStringLiteral("by"))) {
        const QString by =
            line.choice(QStringLiteral("by"), {QStringLiteral("country"), QStringLiteral("year"),
                                               QStringLiteral("group"), QStringLiteral("handle")});
        for (const Field &field : fields) {
            if (by == QLatin1String(field.name))
                shown.push_back(&field);
        }
    } else {
        for (const Field &field : fields)
            shown.push_back(&field);
    }
    qsizetype top = 10;
    if (line.isSet(QStringLiteral("top"))) {
        bool ok = false;
        top = line.value(QStringLiteral("top")).toLongLong(&ok);
        if (!ok || top < 1)
            throw UsageError(QStringLiteral("stats: --top takes a number of values from 1 up, "
                                            "not %1")
                                 .arg(line.value(QStringLiteral("top"))));
    }
    const QString path = line.positional(1).first();

    CatalogueInput input(path);
    RowReader reader(input);
    std::vector<Tally> tallies(shown.size());
    qint64 entries = 0;
    RowTexts row;
    while (reader.next(row)) {
        ++entries;
        for (size_t f = 0; f < shown.size(); ++f)
            tallies[f].add(shown[f]->value(row));
    }

    std::vector<std::vector<Tally::Value>> ranked;
    for (const Tally &tally : tallies)
        ranked.push_back(tally.ranked(top));
    Output out;
    if (format == QLatin1String("json"))
        writeJson(out, entries, shown, ranked);
    else
        writeText(out, entries, shown, ranked);
    out.flush();
    return exitSuccess;
}

} // namespace cli
