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

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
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

    Tally() : m_slots(64) {}

    // One more `text`, or `count` more, seen in row `row` at the earliest.
    void add(QByteArrayView text, qint64 row, qint64 count = 1)
    {
        if (text == "----")
            text = {};
        const quint64 hash = hashOf(text);
        for (size_t i = hash & (m_slots.size() - 1);; i = (i + 1) & (m_slots.size() - 1)) {
            Slot &slot = m_slots[i];
            if (slot.value < 0) {
                slot = {hash, static_cast<qint64>(m_values.size())};
                m_values.push_back({text.toByteArray(), count, row});
                if (m_values.size() * 2 > m_slots.size())
                    grow();
                return;
            }
            if (slot.hash == hash && equal(m_values[size_t(slot.value)].text, text)) {
                Value &value = m_values[size_t(slot.value)];
                value.count += count;
                value.first = std::min(value.first, row);
                return;
            }
        }
    }

    // Another tally's values, of other rows.
    void addAll(const Tally &other)
    {
        for (const Value &value : other.m_values)
            add(value.text, value.first, value.count);
    }

    // The `top` values with the highest counts, ties in the sort's order of their texts and then
    // by the row they are first seen in.
    std::vector<Value> ranked(qsizetype top) const
    {
        std::vector<Value> values = m_values;
        std::stable_sort(values.begin(), values.end(), [](const Value &a, const Value &b) {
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
    struct Slot
    {
        quint64 hash = 0;
        qint64 value = -1; // -1: free
    };

    // The values are short texts: eight bytes at a time, mixed.
    static quint64 hashOf(QByteArrayView text)
    {
        const char *p = text.data();
        qsizetype n = text.size();
        quint64 hash = 0x9e3779b97f4a7c15ull ^ static_cast<quint64>(n);
        for (; n >= 8; p += 8, n -= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            hash = (hash ^ word) * 0xbf58476d1ce4e5b9ull;
            hash ^= hash >> 31;
        }
        quint64 word = 0;
        if (n > 0)
            std::memcpy(&word, p, static_cast<size_t>(n));
        hash = (hash ^ word) * 0x94d049bb133111ebull;
        return hash ^ (hash >> 29);
    }

    // Short texts: a loop of our own costs less than a call.
    static bool equal(const QByteArray &kept, QByteArrayView text)
    {
        if (kept.size() != text.size())
            return false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (kept[i] != text[i])
                return false;
        }
        return true;
    }

    void grow()
    {
        std::vector<Slot> larger(m_slots.size() * 2);
        for (const Slot &slot : m_slots) {
            if (slot.value < 0)
                continue;
            size_t i = slot.hash & (larger.size() - 1);
            while (larger[i].value >= 0)
                i = (i + 1) & (larger.size() - 1);
            larger[i] = slot;
        }
        m_slots.swap(larger);
    }

    std::vector<Slot> m_slots;
    std::vector<Value> m_values;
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

// Whole rows as the file holds them, each of their texts behind a one-byte length.
struct RowBlock
{
    std::vector<char> bytes; // the rows, then the start of the next
    qint64 firstRow = 0;
    qint64 rows = 0;
};

// Reads a catalogue's rows in blocks of whole rows, for as long as every text is short: a long
// text's prefix, a file that stops part-way, bytes after a stream's last row and a failing
// device are left to RowReader, which reads every layout and says where a file stops.
class BlockReader
{
public:
    enum class Step
    {
        block,
        end,
        other // read the whole catalogue again with RowReader
    };

    explicit BlockReader(CatalogueInput &input) : m_input(input) {}

    // The row count; false when the reading is left to RowReader.
    bool readCount()
    {
        if (m_input.isEmptyFile())
            return false;
        char bytes[4];
        qsizetype have = 0;
        if (!fill(bytes, have, sizeof bytes) || have < 4)
            return false;
        const quint32 bits = quint32(uchar(bytes[0])) | quint32(uchar(bytes[1])) << 8 |
                             quint32(uchar(bytes[2])) << 16 | quint32(uchar(bytes[3])) << 24;
        m_left = std::max<qint64>(static_cast<qint32>(bits), 0);
        return true;
    }

    Step next(RowBlock &block)
    {
        if (m_left == 0)
            return m_carry.empty() && atStreamEnd() ? Step::end : Step::other;
        block.bytes.resize(blockSize);
        if (!m_carry.empty())
            std::memcpy(block.bytes.data(), m_carry.data(), m_carry.size());
        qsizetype have = static_cast<qsizetype>(m_carry.size());
        if (!fill(block.bytes.data(), have, blockSize))
            return Step::other;
        const auto *bytes = reinterpret_cast<const uchar *>(block.bytes.data());
        const auto size = static_cast<size_t>(have);
        size_t end = 0;
        qint64 rows = 0;
        for (; rows < m_left; ++rows) {
            size_t at = end;
            for (int c = 0; c < core::columnCount && at < size; ++c) {
                if (bytes[at] == 0xFF)
                    return Step::other;
                at += 1u + bytes[at];
            }
            if (at > size || (at == size && end == size))
                break;
            // All eight texts lie in the block when the last one ends within it.
            if (at == size && !lastTextEndsAt(bytes, end, size))
                break;
            end = at;
        }
        if (rows == 0)
            return Step::other; // the file stops part-way
        m_carry.assign(block.bytes.begin() + static_cast<std::ptrdiff_t>(end),
                       block.bytes.begin() + have);
        block.firstRow = m_read;
        block.rows = rows;
        m_read += rows;
        m_left -= rows;
        return Step::block;
    }

private:
    static constexpr qsizetype blockSize = 1024 * 1024;

    // Whether the eight texts from `begin` end exactly at `size`, not one of them cut short.
    static bool lastTextEndsAt(const uchar *bytes, size_t begin, size_t size)
    {
        size_t at = begin;
        for (int c = 0; c < core::columnCount; ++c) {
            if (at >= size)
                return false;
            at += 1u + bytes[at];
        }
        return at == size;
    }

    // Reads until `into` holds `want` bytes or the input ends; false when the device fails.
    bool fill(char *into, qsizetype &have, qsizetype want)
    {
        while (have < want && !m_ended) {
            const qint64 got = m_input.device().read(into + have, want - have);
            if (got < 0)
                return false;
            if (got == 0)
                m_ended = true;
            have += static_cast<qsizetype>(got);
        }
        return true;
    }

    // A file's bytes after the last row are never read; a stream must end there.
    bool atStreamEnd()
    {
        if (!m_input.isStream())
            return true;
        char byte;
        qsizetype have = 0;
        return fill(&byte, have, 1) && have == 0;
    }

    CatalogueInput &m_input;
    std::vector<char> m_carry;
    qint64 m_left = 0;
    qint64 m_read = 0;
    bool m_ended = false;
};

// Counts the values of a block's rows into one tally a field.
void tallyBlock(const RowBlock &block, const std::vector<const Field *> &shown, unsigned columns,
                std::vector<Tally> &tallies)
{
    const auto *at = reinterpret_cast<const uchar *>(block.bytes.data());
    formats::RowTexts row;
    for (qint64 r = 0; r < block.rows; ++r) {
        for (QByteArrayView &text : row) {
            text = QByteArrayView(reinterpret_cast<const char *>(at) + 1, *at);
            at += 1u + *at;
        }
        cutAtZeroBytes(row, columns);
        for (size_t f = 0; f < shown.size(); ++f)
            tallies[f].add(shown[f]->value(row), block.firstRow + r);
    }
}

// The counting of tallyAll with the reading shared out: this thread only finds where rows end
// in large blocks, and a few threads count a block each into tallies of their own, which are
// added up at the end. Returns the entry count, or none when the reading is left to RowReader
// (see BlockReader).
std::optional<qint64> tallyInBlocks(CatalogueInput &input, const std::vector<const Field *> &shown,
                                    std::vector<Tally> &tallies)
{
    BlockReader reader(input);
    if (!reader.readCount())
        return std::nullopt;
    unsigned columns = 0;
    for (const Field *field : shown)
        columns |= 1u << field->column;
    const size_t workers = core::workerThreads();
    std::array<std::vector<RowBlock>, 2> blocks{std::vector<RowBlock>(workers),
                                                std::vector<RowBlock>(workers)};
    std::array<size_t, 2> blocksRead{0, 0};
    std::vector<std::vector<Tally>> counted(workers, std::vector<Tally>(shown.size()));
    qint64 entries = 0;
    BlockReader::Step last = BlockReader::Step::block;
    for (size_t round = 0; last == BlockReader::Step::block || blocksRead[(round + 1) % 2] > 0;
         ++round) {
        const size_t here = round % 2;
        const size_t before = (round + 1) % 2;
        size_t read = 0;
        core::runInParallel(1 + workers, [&](size_t part) {
            if (part == 0) {
                for (; read < workers && last == BlockReader::Step::block; ++read) {
                    last = reader.next(blocks[here][read]);
                    if (last != BlockReader::Step::block)
                        break;
                    entries += blocks[here][read].rows;
                }
            } else if (part - 1 < blocksRead[before]) {
                tallyBlock(blocks[before][part - 1], shown, columns, counted[part - 1]);
            }
        });
        if (last == BlockReader::Step::other)
            return std::nullopt;
        blocksRead[here] = read;
    }
    core::runInParallel(shown.size(), [&](size_t f) {
        for (const std::vector<Tally> &worker : counted)
            tallies[f].addAll(worker[f]);
    });
    return entries;
}

void writeText(formats::Output &out, qint64 entries, const std::vector<const Field *> &shown,
               const std::vector<std::vector<Tally::Value>> &ranked)
{
    const formats::TsvExporter text(core::CodePage::ansi()); // a value stays on its line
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

void writeJson(formats::Output &out, qint64 entries, const std::vector<const Field *> &shown,
               const std::vector<std::vector<Tally::Value>> &ranked)
{
    const formats::JsonExporter json(core::CodePage::ansi());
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
    std::optional<qint64> entries = tallyInBlocks(input, shown, tallies);
    if (!entries) {
        input.rewind();
        tallies.assign(shown.size(), Tally());
        RowReader reader(input);
        entries = tallyAll(reader, shown, tallies);
    }

    std::vector<std::vector<Tally::Value>> ranked;
    for (const Tally &tally : tallies)
        ranked.push_back(tally.ranked(top));
    formats::Output out;
    if (format == QLatin1String("json"))
        writeJson(out, *entries, shown, ranked);
    else
        writeText(out, *entries, shown, ranked);
    out.flush();
    return formats::exitSuccess;
}

} // namespace cli
