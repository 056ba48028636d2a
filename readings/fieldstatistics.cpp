#include "readings/fieldstatistics.h"

#include "core/columns.h"
#include "core/coverdate.h"
#include "core/pipeline.h"
#include "core/textcompare.h"
#include "core/threadpool.h"
#include "readings/catalogueio.h"
#include "readings/rowbatches.h"
#include "readings/valuetally.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace readings {

namespace {

QByteArrayView whole(QByteArrayView text)
{
    return text;
}

const CountedField fields[] = {
    {"country", core::colCountry, whole, true, {}},
    {"year",
     core::colDate,
     [](QByteArrayView text) { return core::splitDate(text).year; },
     true,
     {}},
    {"group", core::colGroups, whole, false, {}},
    {"handle", core::colHandle, whole, false, {}},
};

// The columns no field above counts whole, by their JSON keys.
const CountedField otherColumns[] = {
    {"id", core::colId, whole, false, {}},
    {"real_name", core::colRealName, whole, false, {}},
    {"title", core::colTitle, whole, false, {}},
    {"date", core::colDate, whole, false, {}},
    {"remarks", core::colRemarks, whole, false, {}},
};

// `text` without the spaces and tabs at its ends.
QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

// Calls see(part) for each part of `text` between `separator`s, trimmed, once each, leaving
// out the empty ones; see() once with none when no part is left.
template <typename See> void eachPart(QByteArrayView text, QByteArrayView separator, const See &see)
{
    std::vector<QByteArrayView> seen;
    qsizetype from = 0;
    while (from <= text.size()) {
        qsizetype to = text.indexOf(separator, from);
        if (to < 0)
            to = text.size();
        const QByteArrayView part = trimmed(text.sliced(from, to - from));
        from = to + separator.size();
        // "A / A" is one entry of group A.
        if (part.isEmpty() || part == QByteArrayView("----") ||
            std::find(seen.begin(), seen.end(), part) != seen.end())
            continue;
        seen.push_back(part);
        see(part);
    }
    if (seen.empty())
        see(QByteArrayView());
}

// What one thread counts: a field's values, or of a field of many values those whose
// hash falls in one of its parts, so that a catalogue of many different handles builds its
// tables on several threads.
struct Unit
{
    std::size_t field; // in the fields counted
    std::size_t part;
    std::size_t parts;

    // Whether it counts the value of hash `hash`.
    bool takes(std::size_t hash) const { return parts == 1 || (hash >> 40) % parts == part; }
};

// Every unit walks every row of a batch and hashes its value, whatever it counts: past seven
// units, a part more costs more than it saves.
constexpr std::size_t mostUnits = 7;

// A unit for a field of few values, the `threads` left shared out among the fields of many.
std::vector<Unit> unitsOf(std::span<const CountedField *const> shown, std::size_t threads)
{
    const auto many = static_cast<std::size_t>(std::count_if(
        shown.begin(), shown.end(), [](const CountedField *field) { return !field->few; }));
    std::size_t left = threads > shown.size() - many ? threads - (shown.size() - many) : 0;
    std::vector<Unit> units;
    std::size_t manyBefore = 0;
    for (std::size_t f = 0; f < shown.size(); ++f) {
        std::size_t parts = 1;
        if (!shown[f]->few) {
            // The later fields take what does not divide evenly: handle has the most values.
            parts = std::clamp<std::size_t>(left / (many - manyBefore), 1, 4);
            left -= std::min(left, parts);
            ++manyBefore;
        }
        for (std::size_t part = 0; part < parts; ++part)
            units.push_back({f, part, parts});
    }
    return units;
}

QByteArrayView shownText(QByteArrayView text)
{
    return text.isEmpty() ? QByteArrayView("(none)") : text;
}

// Of a field counted in `parts`, which hold different values, the `top` values with the highest
// counts, ties in the sort's order of their texts and then by the row they are first seen in.
std::vector<RankedValue> rankedValues(std::span<const Tally> parts, qsizetype top)
{
    struct Seen
    {
        QByteArrayView text;
        qint64 count;
        qint64 first;
    };
    std::vector<Seen> seen;
    std::size_t distinct = 0;
    for (const Tally &part : parts)
        distinct += part.size();
    seen.reserve(distinct);
    for (const Tally &part : parts) {
        part.eachValue([&](QByteArrayView text, qint64 count, qint64 first) {
            seen.push_back({text, count, first});
        });
    }
    // No two values are first seen in the same row: the order is total, and the first `top`
    // are those of a whole sort.
    const std::size_t kept = std::min(seen.size(), static_cast<std::size_t>(top));
    std::partial_sort(
        seen.begin(), seen.begin() + qsizetype(kept), seen.end(), [](const Seen &a, const Seen &b) {
            if (a.count != b.count)
                return a.count > b.count;
            const int order = core::compareNoCase(shownText(a.text), shownText(b.text));
            if (order != 0)
                return order < 0;
            // Parts of one text are first seen in the same row.
            return a.first != b.first ? a.first < b.first : a.text < b.text;
        });
    std::vector<RankedValue> values;
    values.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i)
        values.push_back({seen[i].text.toByteArray(), seen[i].count, seen[i].first});
    return values;
}

// The tallies of a pass over the rows, a unit each.
class Counting
{
public:
    Counting(std::span<const CountedField *const> shown, std::vector<Unit> units)
        : m_shown(shown), m_units(std::move(units)), m_tallies(m_units.size())
    {}

    std::size_t units() const { return m_units.size(); }

    // Counts the values of `unit` in `batch`, which follows the batches it counted before.
    void count(std::size_t unit, const RowBatch &batch)
    {
        const Unit &counted = m_units[unit];
        const CountedField &field = *m_shown[counted.field];
        Tally &tally = m_tallies[unit];
        if (!field.separator.isEmpty()) {
            batch.eachText(field.column, counted.field, [&](QByteArrayView text, qint64 row) {
                eachPart(
                    field.value(core::untilZeroByte(text)), field.separator,
                    [&](QByteArrayView value) {
                        const std::size_t hash = hashOf({value.data(), std::size_t(value.size())});
                        if (counted.takes(hash))
                            tally.add(value, hash, row);
                    });
            });
            return;
        }
        batch.eachText(field.column, counted.field, [&](QByteArrayView text, qint64 row) {
            // A cell ends at the first zero byte of its text.
            QByteArrayView value = field.value(core::untilZeroByte(text));
            if (value == QByteArrayView("----"))
                value = {};
            const std::size_t hash = hashOf({value.data(), std::size_t(value.size())});
            if (counted.takes(hash))
                tally.add(value, hash, row);
        });
    }

    // A field's values by count, its parts' tallies together.
    std::vector<std::vector<RankedValue>> ranked(qsizetype top) const
    {
        std::vector<std::vector<RankedValue>> values;
        for (std::size_t u = 0; u < m_units.size(); u += m_units[u].parts)
            values.push_back(rankedValues(std::span(m_tallies).subspan(u, m_units[u].parts), top));
        return values;
    }

private:
    const std::span<const CountedField *const> m_shown;
    const std::vector<Unit> m_units;
    std::vector<Tally> m_tallies;
};

// The counting stage: takes the batches one at a time in file order, so that a value's first
// row and the order of ties are those of the whole file, and counts each unit of a batch on a
// thread of its own, while the batches after it are read.
class CountBatch
{
public:
    explicit CountBatch(Counting &counting) : m_counting(counting) {}

    void operator()(const RowBatch &batch) const
    {
        // The last units first: those of the fields of many values take the longest.
        const std::size_t units = m_counting.units();
        core::parallelFor(units,
                          [&](std::size_t part) { m_counting.count(units - 1 - part, batch); });
    }

private:
    Counting &m_counting;
};

} // namespace

std::span<const CountedField> countedFields()
{
    return fields;
}

const CountedField &fieldOfColumn(int column)
{
    for (const CountedField &field : fields) {
        if (field.column == column && field.value == whole)
            return field;
    }
    for (const CountedField &field : otherColumns) {
        if (field.column == column)
            return field;
    }
    Q_UNREACHABLE();
}

FieldStatistics countFieldValues(CatalogueInput &input, std::span<const CountedField *const> shown,
                                 qsizetype top)
{
    // A thread reads; the others count.
    Counting counting(
        shown, unitsOf(shown, std::clamp<std::size_t>(core::threadCount() - 1, 1, mostUnits)));
    // Read once: no block needs noting for a reading after.
    input.noteNoBlocks();
    // A buffer holds the rows of a batch or so, as the file has them.
    RowReader reader(input, 2 * 1024 * 1024);
    std::vector<int> columns;
    for (const CountedField *field : shown)
        columns.push_back(field->column);
    RowBatchReader reading(reader, std::move(columns));
    // A batch read, one counted and one to spare for a reading or a counting that is slow now
    // and then: the buffers their rows lie in are all the memory the rows take.
    std::vector<RowBatch> batches(3);
    core::runPipeline(std::span(batches), 2, reading, core::Serial{CountBatch(counting)});
    return {reading.rows(), reader.bytesAfterLastRow(), counting.ranked(top)};
}

} // namespace readings
