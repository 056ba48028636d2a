#include "cli/catalogueio.h"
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

#include <QScopeGuard>

#include <boost/container_hash/hash.hpp>
#include <boost/unordered/unordered_flat_map.hpp>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

namespace {

// A field the statistics count: the text of a column, or a part of it.
struct Field
{
    const char *name;
    int column;
    QByteArrayView (*value)(QByteArrayView text);
};

const Field fields[] = {
    {"country", core::colCountry, [](QByteArrayView text) { return text; }},
    {"year", core::colDate, [](QByteArrayView text) { return core::splitDate(text).year; }},
    {"group", core::colGroups, [](QByteArrayView text) { return text; }},
    {"handle", core::colHandle, [](QByteArrayView text) { return text; }},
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

    // The `top` values with the highest counts of all `parts` (which count values apart), ties
    // in the sort's order of their texts and then by the row they are first seen in.
    static std::vector<Value> ranked(const std::vector<Tally> &parts, qsizetype top)
    {
        struct Seen
        {
            QByteArrayView text;
            qint64 count;
            qint64 first;
        };
        std::vector<Seen> seen;
        size_t size = 0;
        for (const Tally &part : parts)
            size += part.m_counts.size();
        seen.reserve(size);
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
        size_t operator()(std::string_view text) const
        {
            return boost::hash<std::string_view>()(text);
        }
    };
    struct Equal
    {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const { return a == b; }
    };

    boost::unordered_flat_map<std::string, Counts, Hash, Equal> m_counts;
};

// Which of `parts` tallies counts a value: each value is counted in one only, so the parts
// hold the counts of one pass between them. A few bytes of it are enough to spread them.
size_t partOf(QByteArrayView text, size_t parts)
{
    const auto n = static_cast<size_t>(text.size());
    quint64 head = n;
    quint64 tail = 0;
    if (n >= 8) {
        std::memcpy(&head, text.data(), 8);
        std::memcpy(&tail, text.data() + n - 8, 8);
    } else {
        for (size_t i = 0; i < n; ++i)
            tail = tail << 8 | static_cast<unsigned char>(text[static_cast<qsizetype>(i)]);
    }
    const quint64 mixed = (head * 0x9E3779B97F4A7C15ull ^ tail) * 0xC2B2AE3D27D4EB4Full ^ n;
    return static_cast<size_t>((mixed >> 32) % parts);
}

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

// A value of a batch, and its row in the batch.
struct Pick
{
    const char *text;
    quint32 size; // a text's length is a 32-bit number
    quint32 row;
};

// The columns up to the last one a field is read from.
constexpr size_t columnsRead = core::colDate + 1;

// A batch of rows: where each starts in a read buffer, or the fields' texts of the rows read
// apart, then each slice of rows sorted out into the values of each field and part (see
// partOf), in row order.
struct Batch
{
    qint64 firstRow = 0;
    std::vector<const char *> starts;     // null for a row read apart
    std::vector<size_t> apartRows;        // the rows read apart
    std::vector<Texts> apart;             // their texts, a field each
    std::vector<std::vector<Pick>> picks; // [(slice * fields + f) * parts + part]
    size_t slicesDone = 0;

    void clear()
    {
        starts.clear();
        apartRows.clear();
        for (Texts &texts : apart)
            texts.clear();
    }
    // Sorts out slice `slice` of `slices`.
    void sortOut(const std::vector<const Field *> &shown, size_t slice, size_t slices, size_t parts)
    {
        const size_t rows = starts.size();
        const size_t first = rows * slice / slices;
        const size_t end = rows * (slice + 1) / slices;
        const size_t fieldCount = shown.size();
        std::vector<Pick> *into = &picks[slice * fieldCount * parts];
        for (size_t i = 0; i < fieldCount * parts; ++i)
            into[i].clear(); // keeps its room
        size_t nextApart = static_cast<size_t>(
            std::lower_bound(apartRows.begin(), apartRows.end(), first) - apartRows.begin());
        std::array<QByteArrayView, columnsRead> texts;
        for (size_t r = first; r < end; ++r) {
            if (starts[r] != nullptr) {
                core::Archive::textsAt(starts[r], texts);
            } else {
                for (size_t f = 0; f < fieldCount; ++f)
                    texts[static_cast<size_t>(shown[f]->column)] = apart[f].text(nextApart);
                ++nextApart;
            }
            for (size_t f = 0; f < fieldCount; ++f) {
                // A cell ends at the first zero byte of its text.
                QByteArrayView value = shown[f]->value(
                    core::untilZeroByte(texts[static_cast<size_t>(shown[f]->column)]));
                if (value == QByteArrayView("----"))
                    value = {};
                into[f * parts + (parts == 1 ? 0 : partOf(value, parts))].push_back(
                    {value.data(), static_cast<quint32>(value.size()), static_cast<quint32>(r)});
            }
        }
    }
    // Counts part `part` of field f into tallies[f][part], every slice sorted out.
    void count(std::vector<std::vector<Tally>> &tallies, size_t part, size_t slices,
               size_t parts) const
    {
        const size_t fieldCount = apart.size();
        for (size_t f = 0; f < fieldCount; ++f) {
            for (size_t slice = 0; slice < slices; ++slice) {
                const std::vector<Pick> &these = picks[(slice * fieldCount + f) * parts + part];
                // The texts lie in a buffer larger than a core's cache, read in on another.
                constexpr size_t ahead = 16;
                for (size_t i = 0; i < std::min(ahead, these.size()); ++i)
                    core::prefetchAddress(these[i].text);
                for (size_t i = 0; i < these.size(); ++i) {
                    if (i + ahead < these.size())
                        core::prefetchAddress(these[i + ahead].text);
                    tallies[f][part].add(QByteArrayView(these[i].text, qsizetype(these[i].size)),
                                         firstRow + these[i].row);
                }
            }
        }
    }
};

// Counts the values of every row, each field in `parts` tallies. This thread reads, a few
// batches ahead, where each row starts in the read buffer, which it keeps while a batch refers
// to it; a row that does not lie whole there it reads apart. The other threads sort each batch
// out, a slice of rows each, and then count it, a part each. Whoever is free takes the next
// piece of work, the reading thread too while it has no room to read into, so that no thread
// waits for one that is slow to start, or does not. A part's batches are counted one after
// another, in file order.
qint64 tallyAll(RowReader &reader, qsizetype bufferSize, const std::vector<const Field *> &shown,
                std::vector<std::vector<Tally>> &tallies, size_t parts)
{
    constexpr qint64 batchRows = 8192;
    // Enough batches ahead for a thread that is late now and then, in a few MiB.
    constexpr size_t ringSize = 8;
    const size_t fieldCount = shown.size();
    const size_t slices = parts;
    std::vector<Batch> ring(ringSize);
    for (Batch &batch : ring) {
        batch.apart.resize(fieldCount);
        batch.picks.resize(slices * fieldCount * parts);
    }

    std::mutex mutex;
    // Wakes the threads when there is new work, or all is done: a thread that finishes a
    // piece looks for the next one itself.
    std::condition_variable work;
    std::condition_variable room; // for the reading thread
    bool waitingForRoom = false;
    size_t read = 0; // batches read
    bool readAll = false;
    bool failed = false;
    size_t sortBatch = 0; // the next slice to sort out
    size_t sortSlice = 0;
    std::vector<size_t> counted(parts, 0); // a part's batches counted
    std::vector<char> busy(parts, 0);
    const auto oldest = [&] { return *std::min_element(counted.begin(), counted.end()); };

    // The read buffers handed out, each kept until the last batch that refers to it is counted.
    struct Kept
    {
        std::unique_ptr<char[]> bytes;
        size_t lastBatch;
    };
    std::vector<Kept> kept;
    bool bufferReferred = false; // a batch refers to the buffer being read
    bool handedOut = false;
    reader.setBufferRenewal([&](std::unique_ptr<char[]> used) {
        if (!bufferReferred)
            return used;
        bufferReferred = false;
        handedOut = true;
        kept.push_back({std::move(used), read});
        size_t done = 0;
        {
            const std::lock_guard lock(mutex);
            done = oldest();
        }
        for (auto at = kept.begin(); at != kept.end(); ++at) {
            if (at->lastBatch < done) {
                std::unique_ptr<char[]> free = std::move(at->bytes);
                kept.erase(at);
                return free;
            }
        }
        return std::make_unique_for_overwrite<char[]>(static_cast<size_t>(bufferSize));
    });
    // The renewal refers to this call's state.
    const auto unhook = qScopeGuard([&] { reader.setBufferRenewal({}); });

    qint64 entries = 0;
    const auto readBatch = [&](Batch &batch) {
        batch.firstRow = entries;
        batch.clear();
        formats::RowTexts row;
        // A batch ends where its buffer is handed out, so that it refers to one buffer only.
        handedOut = false;
        for (size_t rows = 0; rows < size_t(batchRows) && !handedOut;) {
            const qsizetype taken = reader.takeWholeRows(batchRows - qsizetype(rows), batch.starts);
            if (taken > 0) {
                bufferReferred = true;
                rows += size_t(taken);
                entries += taken;
                continue;
            }
            // The texts are cut at a zero byte as they are sorted out.
            if (!reader.next(row, 0))
                return false;
            batch.starts.push_back(nullptr);
            batch.apartRows.push_back(rows);
            for (size_t f = 0; f < fieldCount; ++f)
                batch.apart[f].add(row[static_cast<size_t>(shown[f]->column)]);
            ++rows;
            ++entries;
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
    // Does the next piece of work there is; false when there is none now.
    const auto workOne = [&](std::unique_lock<std::mutex> &lock) {
        for (size_t p = 0; p < parts; ++p) {
            if (busy[p] || counted[p] == read)
                continue;
            Batch &batch = ring[counted[p] % ringSize];
            if (batch.slicesDone != slices)
                continue;
            busy[p] = 1;
            outside(lock, [&] { batch.count(tallies, p, slices, parts); });
            busy[p] = 0;
            const size_t before = oldest();
            ++counted[p];
            if (oldest() != before) {
                if (waitingForRoom)
                    room.notify_one();
                if (readAll && oldest() == read)
                    work.notify_all();
            }
            return true;
        }
        if (sortBatch == read)
            return false;
        Batch &batch = ring[sortBatch % ringSize];
        const size_t slice = sortSlice;
        if (++sortSlice == slices) {
            sortSlice = 0;
            ++sortBatch;
        }
        outside(lock, [&] { batch.sortOut(shown, slice, slices, parts); });
        if (++batch.slicesDone == slices)
            work.notify_all(); // its parts can be counted
        return true;
    };
    core::runInParallel(parts + 1, [&](size_t part) {
        try {
            std::unique_lock lock(mutex);
            for (bool more = part == 0; more;) {
                while (!failed && read - oldest() == ringSize) {
                    if (!workOne(lock)) {
                        waitingForRoom = true;
                        room.wait(lock);
                        waitingForRoom = false;
                    }
                }
                if (failed)
                    return;
                Batch &batch = ring[read % ringSize];
                batch.slicesDone = 0;
                outside(lock, [&] { more = readBatch(batch); });
                ++read;
                readAll = !more;
                work.notify_all();
            }
            while (!failed && !(readAll && oldest() == read)) {
                if (!workOne(lock))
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

    CatalogueInput input(path);
    // More parts than four measured slower on a busy machine: the reading thread sets the pace.
    const size_t parts = std::min<size_t>(core::workerThreads(), 4);
    std::vector<std::vector<Tally>> tallies(shown.size(), std::vector<Tally>(parts));
    // Each buffer holds a few batches of rows, as the file has them.
    constexpr qsizetype bufferSize = 2 * 1024 * 1024;
    RowReader reader(input, bufferSize);
    const qint64 entries = tallyAll(reader, bufferSize, shown, tallies, parts);

    std::vector<std::vector<Tally::Value>> ranked;
    for (const std::vector<Tally> &tally : tallies)
        ranked.push_back(Tally::ranked(tally, top));
    formats::Output out;
    if (format == QLatin1String("json"))
        writeJson(out, entries, shown, ranked);
    else
        writeText(out, entries, shown, ranked);
    out.flush();
    return formats::exitSuccess;
}

} // namespace cli
