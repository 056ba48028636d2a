#include "cli/commandline.h"
#include "cli/commands.h"
#include "core/codepage.h"
#include "core/columns.h"
#include "core/coverdate.h"
#include "core/parallel.h"
#include "core/prefetch.h"
#include "core/textcompare.h"
#include "formats/exporters.h"
#include "formats/failures.h"
#include "readings/catalogueio.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

namespace {

// A field the statistics count: the text of a column, or a part of it.
struct Field
{
    const char *name;
    int column;
    QByteArrayView (*value)(QByteArrayView text);
    bool few; // a few values in any catalogue
};

const Field fields[] = {
    {"country", core::colCountry, [](QByteArrayView text) { return text; }, true},
    {"year", core::colDate, [](QByteArrayView text) { return core::splitDate(text).year; }, true},
    {"group", core::colGroups, [](QByteArrayView text) { return text; }, false},
    {"handle", core::colHandle, [](QByteArrayView text) { return text; }, false},
};

// The hash a value is looked up by: a multiplication or two for a short value, where boost's
// hash takes four bytes a step. The table mixes it further.
size_t hashOf(std::string_view text)
{
    const auto mix = [](quint64 h, quint64 a, quint64 b) {
        h = (h ^ a) * 0x9E3779B97F4A7C15ull;
        h = (h ^ (h >> 29) ^ b) * 0xC2B2AE3D27D4EB4Full;
        return h ^ (h >> 32);
    };
    const auto load8 = [](const char *at) {
        quint64 word;
        std::memcpy(&word, at, 8);
        return word;
    };
    const auto load4 = [](const char *at) {
        quint32 word;
        std::memcpy(&word, at, 4);
        return quint64(word);
    };
    const char *p = text.data();
    size_t n = text.size();
    const quint64 h = n;
    if (n >= 8 && n <= 16)
        return mix(h, load8(p), load8(p + n - 8));
    if (n >= 4 && n < 8)
        return mix(h, load4(p), load4(p + n - 4));
    if (n < 4) {
        const auto byte = [&](size_t i) { return quint64(static_cast<unsigned char>(p[i])); };
        return mix(h, n == 0 ? 0 : byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16, 0);
    }
    quint64 folded = h;
    for (; n > 16; p += 16, n -= 16)
        folded = mix(folded, load8(p), load8(p + 8));
    // The last 16 bytes, some of them hashed already.
    return mix(folded, load8(p + n - 16), load8(p + n - 8));
}

// What one thread counts: a field's values, or of a field of many values those whose hash
// falls in one of its parts, so that a catalogue of many different handles builds its tables
// on several threads.
struct Unit
{
    size_t field; // in the fields shown
    size_t part;
    size_t parts;

    bool takes(QByteArrayView value) const
    {
        return parts == 1 || (hashOf({value.data(), size_t(value.size())}) >> 40) % parts == part;
    }
};

// A thread for a field of few values, the others shared out among the fields of many.
std::vector<Unit> unitsOf(const std::vector<const Field *> &shown, size_t threads)
{
    const auto many = static_cast<size_t>(
        std::count_if(shown.begin(), shown.end(), [](const Field *field) { return !field->few; }));
    size_t left = threads > shown.size() - many ? threads - (shown.size() - many) : 0;
    std::vector<Unit> units;
    size_t manyBefore = 0;
    for (size_t f = 0; f < shown.size(); ++f) {
        size_t parts = 1;
        if (!shown[f]->few) {
            // The later fields take what does not divide evenly: handle has the most values.
            parts = std::clamp<size_t>(left / (many - manyBefore), 1, 4);
            left -= std::min(left, parts);
            ++manyBefore;
        }
        for (size_t part = 0; part < parts; ++part)
            units.push_back({f, part, parts});
    }
    return units;
}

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

    // One more `text` seen in row `row`, which comes after every row seen before; "----" is
    // already none.
    void add(QByteArrayView text, qint64 row)
    {
        const std::string_view bytes(text.data(), static_cast<size_t>(text.size()));
        const auto at = m_counts.find(bytes);
        if (at != m_counts.end())
            ++at->second.count;
        else
            m_counts.emplace(std::string(bytes), Counts{1, row});
    }

    // Of a field counted in `parts`, which hold different values, the `top` values with the
    // highest counts, ties in the sort's order of their texts and then by the row they are
    // first seen in.
    static std::vector<Value> ranked(std::span<const Tally> parts, qsizetype top)
    {
        struct Seen
        {
            QByteArrayView text;
            qint64 count;
            qint64 first;
        };
        std::vector<Seen> seen;
        size_t distinct = 0;
        for (const Tally &part : parts)
            distinct += part.m_counts.size();
        seen.reserve(distinct);
        for (const Tally &part : parts) {
            for (const auto &[text, counts] : part.m_counts)
                seen.push_back({QByteArrayView(text.data(), qsizetype(text.size())), counts.count,
                                counts.first});
        }
        // No two values are first seen in the same row: the order is total, and the first `top`
        // are those of a whole sort.
        const size_t kept = std::min(seen.size(), static_cast<size_t>(top));
        std::partial_sort(seen.begin(), seen.begin() + qsizetype(kept), seen.end(),
                          [](const Seen &a, const Seen &b) {
                              if (a.count != b.count)
                                  return a.count > b.count;
                              const int order = core::compareNoCase(shown(a.text), shown(b.text));
                              return order != 0 ? order < 0 : a.first < b.first;
                          });
        std::vector<Value> values;
        values.reserve(kept);
        for (size_t i = 0; i < kept; ++i)
            values.push_back({seen[i].text.toByteArray(), seen[i].count, seen[i].first});
        return values;
    }

    static QByteArrayView shown(QByteArrayView text)
    {
        return text.isEmpty() ? QByteArrayView("(none)") : text;
    }

private:
    struct Counts
    {
        qint64 count = 0;
        qint64 first = 0;
    };
    // Looks a value up by its bytes without making a string of them. A short value is held in
    // its string, beside its count: a look-up reads no other place.
    struct Hash
    {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return hashOf(text); }
    };
    struct Equal
    {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const { return a == b; }
    };

    boost::unordered_flat_map<std::string, Counts, Hash, Equal> m_counts;
};

// A column's texts for rows read apart, one after another, as they stand in the file.
struct Texts
{
    std::string bytes;
    std::vector<size_t> ends;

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
    QByteArrayView text(size_t i) const
    {
        const size_t begin = i == 0 ? 0 : ends[i - 1];
        return {bytes.data() + begin, qsizetype(ends[i] - begin)};
    }
};

// A batch of rows: where each starts in a read buffer, or, for the rows read apart, the fields'
// texts.
struct Batch
{
    qint64 firstRow = 0;
    std::vector<const char *> starts;             // null for a row read apart
    std::vector<Texts> apart;                     // a field each
    std::vector<std::unique_ptr<char[]>> buffers; // set aside while it was read

    void clear()
    {
        starts.clear();
        for (Texts &texts : apart)
            texts.clear();
    }
    // Counts the values of `unit`, of `field`, into `tally`.
    void count(const Unit &unit, const Field &field, Tally &tally) const
    {
        const auto column = static_cast<size_t>(field.column);
        std::array<QByteArrayView, core::columnCount> texts;
        const std::span<QByteArrayView> upToColumn(texts.data(), column + 1);
        size_t nextApart = 0;
        for (size_t r = 0; r < starts.size(); ++r) {
            QByteArrayView text;
            if (starts[r] != nullptr) {
                core::Archive::textsAt(starts[r], upToColumn);
                text = texts[column];
            } else {
                text = apart[unit.field].text(nextApart++);
            }
            // A cell ends at the first zero byte of its text.
            QByteArrayView value = field.value(core::untilZeroByte(text));
            if (value == QByteArrayView("----"))
                value = {};
            if (unit.takes(value))
                tally.add(value, firstRow + qint64(r));
        }
    }
};

// Counts the values of every row, each unit in its tally. This thread reads, a few batches
// ahead, where each row starts in the read buffer; a row that does not lie whole there it reads
// apart. The other threads count each batch, a unit each, so that each tally stays in its
// thread's cache; until a unit's thread has started, whoever is free counts it, the reading
// thread too while it has no room to read into, so that no thread waits for one that is slow
// to start, or does not. A unit's batches are counted one after another, in file order.
qint64 tallyAll(readings::RowReader &reader, const std::vector<const Field *> &shown,
                const std::vector<Unit> &units, std::vector<Tally> &tallies)
{
    constexpr qint64 batchRows = 8192;
    // Enough batches ahead for a thread that is late now and then.
    constexpr size_t ringSize = 8;
    const size_t fieldCount = shown.size();
    const size_t unitCount = units.size();
    std::vector<Batch> ring(ringSize);
    for (Batch &batch : ring)
        batch.apart.resize(fieldCount);

    std::mutex mutex;
    // Wakes the threads when there is new work, or all is done: a thread that finishes a
    // piece looks for the next one itself.
    std::condition_variable work;
    std::condition_variable room; // for the reading thread
    bool waitingForRoom = false;
    size_t read = 0; // batches read
    bool readAll = false;
    bool failed = false;
    std::vector<size_t> counted(unitCount, 0); // a unit's batches counted
    std::vector<char> busy(unitCount, 0);
    std::vector<char> owned(unitCount, 0); // its thread has started
    const auto oldest = [&] { return *std::min_element(counted.begin(), counted.end()); };

    // The buffers a batch's rows lie in are set aside as the reading goes on, and given back
    // once the batch has been counted: when its place in the ring is read into again.
    reader.archive().keepTakenRows();

    qint64 entries = 0;
    // A batch ends where a buffer it refers to is set aside, or once the texts it reads apart
    // pass 1 MiB: the batches in flight hold a few MiB, whatever the rows.
    constexpr size_t mostApart = 1024 * 1024;
    const auto readBatch = [&](Batch &batch) {
        reader.archive().giveBack(std::exchange(batch.buffers, {}));
        // Those set aside hold this batch's rows, or those of the batches before it.
        const auto keepAside = [&] {
            std::vector<std::unique_ptr<char[]>> aside = reader.archive().setAside();
            for (std::unique_ptr<char[]> &buffer : aside)
                batch.buffers.push_back(std::move(buffer));
            return !aside.empty();
        };
        batch.firstRow = entries;
        batch.clear();
        formats::RowTexts row;
        size_t apartBytes = 0;
        while (batch.starts.size() < size_t(batchRows)) {
            const qsizetype taken =
                reader.takeWholeRows(batchRows - qsizetype(batch.starts.size()), batch.starts);
            entries += taken;
            if (taken > 0)
                continue;
            // The texts are cut at a zero byte as they are counted.
            if (!reader.next(row, 0)) {
                keepAside();
                return false;
            }
            batch.starts.push_back(nullptr);
            for (size_t f = 0; f < fieldCount; ++f) {
                const QByteArrayView text = row[static_cast<size_t>(shown[f]->column)];
                batch.apart[f].add(text);
                apartBytes += static_cast<size_t>(text.size());
            }
            ++entries;
            if (keepAside() || apartBytes >= mostApart)
                break;
        }
        return true;
    };

    const auto outside = [&](std::unique_lock<std::mutex> &lock, const auto &job) {
        lock.unlock();
        try {
            job();
        } catch (...) {
            lock.lock();
            throw;
        }
        lock.lock();
    };
    // Counts the next batch of a unit there is for thread `mine`; false when there is none now.
    const auto workOne = [&](std::unique_lock<std::mutex> &lock, size_t mine) {
        for (size_t u = 0; u < unitCount; ++u) {
            if (busy[u] || counted[u] == read || (owned[u] && u != mine))
                continue;
            const Batch &batch = ring[counted[u] % ringSize];
            busy[u] = 1;
            outside(lock, [&] { batch.count(units[u], *shown[units[u].field], tallies[u]); });
            busy[u] = 0;
            const size_t before = oldest();
            ++counted[u];
            // Its own thread, started meanwhile, may be waiting for it.
            if (owned[u] && u != mine)
                work.notify_all();
            if (oldest() != before) {
                if (waitingForRoom)
                    room.notify_one();
                if (readAll && oldest() == read)
                    work.notify_all();
            }
            return true;
        }
        return false;
    };
    core::runInParallel(unitCount + 1, [&](size_t part) {
        try {
            std::unique_lock lock(mutex);
            // Part 0 reads; part u + 1 counts unit u.
            const size_t mine = part == 0 ? unitCount : part - 1;
            if (part > 0)
                owned[mine] = 1;
            for (bool more = part == 0; more;) {
                while (!failed && read - oldest() == ringSize) {
                    if (!workOne(lock, mine)) {
                        waitingForRoom = true;
                        room.wait(lock);
                        waitingForRoom = false;
                    }
                }
                if (failed)
                    return;
                Batch &batch = ring[read % ringSize];
                outside(lock, [&] { more = readBatch(batch); });
                ++read;
                readAll = !more;
                work.notify_all();
            }
            while (!failed && !(readAll && oldest() == read)) {
                if (!workOne(lock, mine))
                    work.wait(lock);
            }
        } catch (...) {
            const std::lock_guard lock(mutex);
            failed = true;
            work.notify_all();
            room.notify_all();
            throw;
        }
    });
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

    readings::CatalogueInput input(path);
    // A thread reads; the others count.
    const std::vector<Unit> units = unitsOf(shown, std::max<size_t>(core::workerThreads(), 2) - 1);
    std::vector<Tally> tallies(units.size());
    // Each buffer holds a few batches of rows, as the file has them.
    readings::RowReader reader(input, 2 * 1024 * 1024);
    const qint64 entries = tallyAll(reader, shown, units, tallies);

    std::vector<std::vector<Tally::Value>> ranked;
    for (size_t u = 0; u < units.size(); u += units[u].parts)
        ranked.push_back(Tally::ranked(std::span(tallies).subspan(u, units[u].parts), top));
    formats::Output out;
    if (format == QLatin1String("json"))
        writeJson(out, entries, shown, ranked);
    else
        writeText(out, entries, shown, ranked);
    out.flush();
    return formats::exitSuccess;
}

} // namespace cli
