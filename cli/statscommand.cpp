#include "cli/catalogueio.h"
#include "cli/commandline.h"
#include "cli/commands.h"
#include "core/codepage.h"
#include "core/columns.h"
#include "core/coverdate.h"
#include "core/parallel.h"
#include "core/textcompare.h"
#include "formats/exporters.h"
#include "formats/failures.h"

#include <boost/container_hash/hash.hpp>
#include <boost/unordered/unordered_flat_map.hpp>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

namespace {

// A field the statistics count, and where its value stands in a row.
struct Field
{
    const char *name;
    int column;
    QByteArrayView (*value)(const formats::RowTexts &row);
};

const Field fields[] = {
    {"country", core::colCountry,
     [](const formats::RowTexts &row) { return row[core::colCountry]; }},
    {"year", core::colDate,
     [](const formats::RowTexts &row) { return core::splitDate(row[core::colDate]).year; }},
    {"group", core::colGroups, [](const formats::RowTexts &row) { return row[core::colGroups]; }},
    {"handle", core::colHandle, [](const formats::RowTexts &row) { return row[core::colHandle]; }},
};

// How often each value of one field stands; empty texts and "----" count as one value, none.
class Tally
{
public:
    struct Value
    {
        QByteArray text; // empty for none
        qint64 count = 0;
        qint64 first = 0; // the row it is first seen in
    };

    // One more `text` seen in row `row`, which comes after every row seen before.
    void add(QByteArrayView text, qint64 row)
    {
        if (text == "----")
            text = {};
        const auto at = m_counts.find(text);
        if (at != m_counts.end())
            ++at->second.count;
        else
            m_counts.emplace(text.toByteArray(), Counts{1, row});
    }

    // The `top` values with the highest counts, ties in the sort's order of their texts and then
    // by the row they are first seen in.
    std::vector<Value> ranked(qsizetype top) const
    {
        std::vector<Value> values;
        values.reserve(m_counts.size());
        for (const auto &[text, counts] : m_counts)
            values.push_back({text, counts.count, counts.first});
        std::sort(values.begin(), values.end(), [](const Value &a, const Value &b) {
            if (a.count != b.count)
                return a.count > b.count;
            const int order = core::compareNoCase(shown(a), shown(b));
            return order != 0 ? order < 0 : a.first < b.first;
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
    struct Counts
    {
        qint64 count = 0;
        qint64 first = 0;
    };
    // Looks a value up by its bytes without making a QByteArray of them.
    struct Hash
    {
        using is_transparent = void;
        size_t operator()(QByteArrayView text) const
        {
            return boost::hash<std::string_view>()(
                std::string_view(text.data(), static_cast<size_t>(text.size())));
        }
    };
    struct Equal
    {
        using is_transparent = void;
        bool operator()(QByteArrayView a, QByteArrayView b) const { return a == b; }
    };

    boost::unordered_flat_map<QByteArray, Counts, Hash, Equal> m_counts;
};

// The values of one field for a batch of rows, one after another.
struct Batch
{
    std::string bytes;
    std::vector<size_t> ends;
    qint64 firstRow = 0;

    void clear()
    {
        bytes.clear(); // keeps its room
        ends.clear();
    }
    void add(QByteArrayView text)
    {
        bytes.append(text.data(), static_cast<size_t>(text.size()));
        ends.push_back(bytes.size());
    }
    void tallyInto(Tally &tally) const
    {
        size_t begin = 0;
        qint64 row = firstRow;
        for (const size_t end : ends) {
            tally.add(QByteArrayView(bytes.data() + begin, static_cast<qsizetype>(end - begin)),
                      row++);
            begin = end;
        }
    }
};

// Counts the values of every row. Reading is what this thread does; a thread a field counts the
// batch read before, meanwhile.
qint64 tallyAll(RowReader &reader, const std::vector<const Field *> &shown,
                std::vector<Tally> &tallies)
{
    constexpr qint64 batchRows = 32768;
    const size_t fieldCount = shown.size();
    std::vector<Batch> batches[2] = {std::vector<Batch>(fieldCount),
                                     std::vector<Batch>(fieldCount)};
    unsigned columns = 0;
    for (const Field *field : shown)
        columns |= 1u << field->column;
    qint64 entries = 0;
    bool more = true;
    const auto read = [&](std::vector<Batch> &batch) {
        for (Batch &field : batch) {
            field.clear();
            field.firstRow = entries;
        }
        formats::RowTexts row;
        for (qint64 i = 0; i < batchRows && (more = reader.next(row, columns)); ++i) {
            ++entries;
            for (size_t f = 0; f < fieldCount; ++f)
                batch[f].add(shown[f]->value(row));
        }
    };
    size_t round = 0;
    read(batches[0]);
    for (; more; ++round) {
        std::vector<Batch> &next = batches[(round + 1) % 2];
        const std::vector<Batch> &previous = batches[round % 2];
        core::runInParallel(fieldCount + 1, [&](size_t part) {
            if (part == 0)
                read(next);
            else
                previous[part - 1].tallyInto(tallies[part - 1]);
        });
    }
    for (size_t f = 0; f < fieldCount; ++f)
        batches[round % 2][f].tallyInto(tallies[f]);
    return entries;
}

void writeText(formats::Output &out, qint64 entries, const std::vector<const Field *> &shown,
               const std::vector<std::vector<Tally::Value>> &ranked)
{
    // A value stays on its line, and shows no control character raw.
    const formats::TsvExporter text(core::CodePage::ansi(), formats::TsvExporter::Reader::terminal);
    out.write(QByteArray::number(entries) + (entries == 1 ? " entry\n" : " entries\n"));
    for (size_t f = 0; f < shown.size(); ++f) {
        out.write(QByteArray("\n") + shown[f]->name + ":\n");
        qsizetype width = 1;
        for (const Tally::Value &value : ranked[f])
            width = std::max(width, QByteArray::number(value.count).size());
        for (const Tally::Value &value : ranked[f]) {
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

void writeJson(formats::Output &out, qint64 entries, const std::vector<const Field *> &shown,
               const std::vector<std::vector<Tally::Value>> &ranked)
{
    const formats::JsonExporter json(core::CodePage::ansi());
    out.write("{\"entries\": " + QByteArray::number(entries));
    for (size_t f = 0; f < shown.size(); ++f) {
        out.write(QByteArray(", \"") + shown[f]->name + "\": [");
        for (size_t i = 0; i < ranked[f].size(); ++i) {
            const Tally::Value &value = ranked[f][i];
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
            throw formats::UsageError(
                QStringLiteral("stats: --top takes a number of values from 1 up, "
                               "not %1")
                    .arg(line.value(QStringLiteral("top"))));
    }
    const QString path = line.positional(1).first();

    CatalogueInput input(path);
    std::vector<Tally> tallies(shown.size());
    RowReader reader(input);
    const qint64 entries = tallyAll(reader, shown, tallies);

    std::vector<std::vector<Tally::Value>> ranked;
    for (const Tally &tally : tallies)
        ranked.push_back(tally.ranked(top));
    formats::Output out;
    if (format == QLatin1String("json"))
        writeJson(out, entries, shown, ranked);
    else
        writeText(out, entries, shown, ranked);
    out.flush();
    return formats::exitSuccess;
}

} // namespace cli
