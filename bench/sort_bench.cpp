// The list's sort beside the sorts one would reach for instead, on the same rows and keys
// (Title, Handle, ID, ascending), in one run: ours, Boost's string_sort on the rows' keys laid
// out as folded bytes, and Boost's block_indirect_sort on a few threads, with the list's
// comparison and on the keys laid out. They take turns run after run; each figure is the
// median, and the orders are checked to agree.
//
//   tembrolia-sort-bench [--runs N] [--rows N] [--profile collector|bench] [--key COLUMN]...
//                        [--ours] [--clicks] [catalogue-file]
//
// Without a file it sorts N generated rows (1,000,000 unless told) of the profile asked for. --key
// (a column index, up to three times) sorts by other keys, --ours times the list's sort alone, and
// --clicks the rows' sorts of the window's header clicks one after the other (the keys moving down
// as they do there, the rows moved), as the window's bench clicks them.

#include "bench/cataloguegen.h"
#include "core/archive.h"
#include "core/cataloguefile.h"
#include "core/columns.h"
#include "core/rowmodel.h"
#include "core/rowsort.h"
#include "core/sortparams.h"
#include "core/textcompare.h"
#include "core/threadpool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <boost/sort/sort.hpp>
#include <boost/sort/spreadsort/string_sort.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int keyColumns[3] = {core::colTitle, core::colHandle, core::colId};

// A row's three keys as one string of folded bytes, each ended by a zero byte (a loaded text
// holds none), then the row's index, so that equal keys keep the rows' order as ours does.
struct KeyText
{
    const unsigned char *bytes;
    quint32 length;
};

struct ByteAt
{
    unsigned char operator()(const KeyText &key, size_t offset) const { return key.bytes[offset]; }
};
struct LengthOf
{
    size_t operator()(const KeyText &key) const { return key.length; }
};
struct Before
{
    bool operator()(const KeyText &a, const KeyText &b) const
    {
        const int c = std::memcmp(a.bytes, b.bytes, std::min(a.length, b.length));
        return c != 0 ? c < 0 : a.length < b.length;
    }
};

// Every row's keys laid out in `bytes`, in the rows' order.
std::vector<KeyText> layOutKeys(const core::RowModel &rows, std::vector<unsigned char> &bytes)
{
    const int n = rows.count();
    bytes.clear();
    std::vector<size_t> begins(static_cast<size_t>(n) + 1);
    for (int r = 0; r < n; ++r) {
        begins[static_cast<size_t>(r)] = bytes.size();
        for (const int column : keyColumns) {
            for (const char c : rows.cellText(r, column))
                bytes.push_back(core::foldByte(static_cast<unsigned char>(c)));
            bytes.push_back(0);
        }
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<unsigned char>(quint32(r) >> shift));
    }
    begins[static_cast<size_t>(n)] = bytes.size();
    std::vector<KeyText> keys(static_cast<size_t>(n));
    for (size_t r = 0; r < keys.size(); ++r)
        keys[r] = {bytes.data() + begins[r], static_cast<quint32>(begins[r + 1] - begins[r])};
    return keys;
}

// The rows of ordered keys, read from their ends.
std::vector<qint32> rowsOf(const std::vector<KeyText> &keys)
{
    std::vector<qint32> order(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const unsigned char *index = keys[i].bytes + keys[i].length - 4;
        order[i] = qint32(quint32(index[0]) << 24 | quint32(index[1]) << 16 |
                          quint32(index[2]) << 8 | index[3]);
    }
    return order;
}

std::vector<qint32> byStringSort(const core::RowModel &rows, std::vector<unsigned char> &bytes)
{
    std::vector<KeyText> keys = layOutKeys(rows, bytes);
    boost::sort::spreadsort::string_sort(keys.begin(), keys.end(), ByteAt(), LengthOf(), Before());
    return rowsOf(keys);
}

// The same laid-out keys ordered by block_indirect_sort, byte by byte: what it costs without
// the list's comparison reading the rows.
std::vector<qint32> byBlockIndirectSortOfKeys(const core::RowModel &rows,
                                              std::vector<unsigned char> &bytes)
{
    std::vector<KeyText> keys = layOutKeys(rows, bytes);
    boost::sort::block_indirect_sort(keys.begin(), keys.end(), Before(),
                                     static_cast<uint32_t>(core::threadCount()));
    return rowsOf(keys);
}

std::vector<qint32> byBlockIndirectSort(const core::RowModel &rows)
{
    std::vector<qint32> order(static_cast<size_t>(rows.count()));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<qint32>(i);
    boost::sort::block_indirect_sort(
        order.begin(), order.end(),
        [&rows](qint32 a, qint32 b) {
            for (const int column : keyColumns) {
                const int c =
                    core::compareNoCase(rows.cellText(a, column), rows.cellText(b, column));
                if (c != 0)
                    return c < 0;
            }
            return a < b;
        },
        static_cast<uint32_t>(core::threadCount()));
    return order;
}

// The header clicks of the window's bench: each column once, Handle twice, then ID again.
void clickThrough(core::RowModel &rows)
{
    const struct
    {
        int column;
        const char *label;
    } clicks[] = {{core::colTitle, "Title"},
                  {core::colHandle, "Handle"},
                  {core::colHandle, "Handle again (reverse)"},
                  {core::colDate, "Date"},
                  {core::colGroups, "Group(s)"},
                  {core::colRealName, "Real name"},
                  {core::colCountry, "Country"},
                  {core::colRemarks, "Additional remarks"},
                  {core::colId, "ID"}};
    core::SortParams params;
    params.pView = &rows;
    for (const auto &click : clicks) {
        if (click.column == params.nColumn[0]) {
            params.bAscending[0] = params.bAscending[0] == 1 ? 0 : 1;
        } else {
            params.nColumn[2] = params.nColumn[1];
            params.bAscending[2] = params.bAscending[1];
            params.nColumn[1] = params.nColumn[0];
            params.bAscending[1] = params.bAscending[0];
            params.nColumn[0] = click.column;
            params.bAscending[0] = 1;
        }
        QElapsedTimer timer;
        timer.start();
        const std::vector<qint32> order = core::sortedOrder(rows, params);
        const double sorted = timer.nsecsElapsed() / 1e6;
        rows.reorderRows(order);
        std::printf("  click %-24s %6.0f ms (order %.0f)\n", click.label,
                    timer.nsecsElapsed() / 1e6, sorted);
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    int runs = 5;
    qint32 generated = 1'000'000;
    QString path;
    bool oursOnly = false;
    bool clicks = false;
    CatalogueGenerator::Profile profile = CatalogueGenerator::Profile::collector;
    int keysGiven = 0;
    while (!arguments.isEmpty()) {
        const QString argument = arguments.takeFirst();
        if (argument == QLatin1String("--runs") && !arguments.isEmpty())
            runs = std::max(1, arguments.takeFirst().toInt());
        else if (argument == QLatin1String("--rows") && !arguments.isEmpty())
            generated = std::max(1, arguments.takeFirst().toInt());
        else if (argument == QLatin1String("--key") && !arguments.isEmpty() && keysGiven < 3)
            keyColumns[keysGiven++] = std::clamp(arguments.takeFirst().toInt(), 0, 7);
        else if (argument == QLatin1String("--profile") && !arguments.isEmpty()) {
            if (!CatalogueGenerator::profileNamed(arguments.takeFirst().toLatin1(), &profile)) {
                std::fprintf(stderr, "no such profile\n");
                return 2;
            }
        } else if (argument == QLatin1String("--clicks"))
            clicks = true;
        else if (argument == QLatin1String("--ours"))
            oursOnly = true;
        else
            path = argument;
    }

    core::RowModel rows;
    if (path.isEmpty()) {
        CatalogueGenerator(1997, profile).fill(rows, generated);
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return 2;
        }
        core::Archive archive(file, core::Archive::Mode::load, path);
        qint32 next = 0;
        core::loadCatalogue(archive, rows, next);
    }

    if (clicks) {
        for (int run = 0; run < runs; ++run)
            clickThrough(rows);
        return 0;
    }
    for (int i = keysGiven; i > 0 && i < 3; ++i)
        keyColumns[i] = keyColumns[i - 1]; // decides nothing further
    core::SortParams params;
    for (int i = 0; i < 3; ++i)
        params.nColumn[i] = keyColumns[i];
    params.pView = &rows;

    std::vector<double> ours, strings, blocks, blockKeys;
    std::vector<unsigned char> keyBytes;
    bool agree = true;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const std::vector<qint32> a = core::sortedOrder(rows, params);
        ours.push_back(timer.nsecsElapsed() / 1e6);
        if (oursOnly) {
            std::printf("run %d: ours %.0f ms\n", run + 1, ours.back());
            continue;
        }
        timer.restart();
        const std::vector<qint32> b = byStringSort(rows, keyBytes);
        strings.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        const std::vector<qint32> c = byBlockIndirectSort(rows);
        blocks.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        const std::vector<qint32> d = byBlockIndirectSortOfKeys(rows, keyBytes);
        blockKeys.push_back(timer.nsecsElapsed() / 1e6);
        agree = agree && a == b && a == c && a == d;
        std::printf("run %d: ours %.0f ms, string_sort %.0f ms, block_indirect_sort %.0f ms, of "
                    "the keys %.0f ms\n",
                    run + 1, ours.back(), strings.back(), blocks.back(), blockKeys.back());
    }
    double load[3] = {};
    if (QFile loadavg(QStringLiteral("/proc/loadavg")); loadavg.open(QIODevice::ReadOnly))
        std::sscanf(loadavg.readAll().constData(), "%lf %lf %lf", &load[0], &load[1], &load[2]);
    std::printf("%d rows, by columns %d, %d, %d; medians of %d runs, load %.2f %.2f %.2f:\n",
                rows.count(), keyColumns[0], keyColumns[1], keyColumns[2], runs, load[0], load[1],
                load[2]);
    std::printf("  ours                                %8.0f ms\n", median(ours));
    if (oursOnly)
        return 0;
    std::printf("  boost string_sort (keys laid out)   %8.0f ms\n", median(strings));
    std::printf("  boost block_indirect_sort, %zu threads %7.0f ms\n", core::threadCount(),
                median(blocks));
    std::printf("  boost block_indirect_sort of the keys laid out %4.0f ms\n", median(blockKeys));
    std::printf("  orders %s\n", agree ? "agree" : "DIFFER");
    return agree ? 0 : 1;
}
