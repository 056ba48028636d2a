// The list's sort on rows that already stand in order, or nearly: in order, reversed, a few rows
// moved up or down, a block moved, a few appended, many moved. Whichever way it gets there, the
// order is the one a stable sort with CompareRows gives, ties included.

#include "core/rowmodel.h"
#include "core/rowsort.h"
#include "core/sortparams.h"

#include <QTest>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace {

enum class Arrangement
{
    inOrder,
    reversed,
    fewMoved,
    blockMoved,
    appended,
    manyMoved
};

struct Keys
{
    int count;
    bool ascending;
};

// Column 0 names each row, so that the rows can be told apart; columns 1 to 3 are the keys:
// column 1 of few texts (ties aplenty, case that folds), column 2 of prefixes longer than eight
// bytes, column 3 nearly distinct.
QByteArray keyText(std::mt19937 &random, int column)
{
    static const QByteArrayList few = {"", "a", "A", "ab", "AB", "b", "ba", "\xe9t\xe9"};
    switch (column) {
    case 1:
        return few[static_cast<qsizetype>(random() % few.size())];
    case 2:
        return "shared prefix " + QByteArray::number(static_cast<int>(random() % 40));
    default:
        return "#" + QByteArray::number(static_cast<int>(random() % 100000));
    }
}

core::SortParams paramsFor(const Keys &keys, const core::RowModel &rows)
{
    core::SortParams params;
    params.pView = &rows;
    for (int i = 0; i < 3; ++i) {
        // Keys not given repeat the last, as the command line's do.
        params.nColumn[i] = 1 + std::min(i, keys.count - 1);
        params.bAscending[i] = keys.ascending ? 1 : 0;
    }
    // Three keys: the first on the nearly distinct column, the last on the one of few texts.
    if (keys.count == 3)
        std::swap(params.nColumn[0], params.nColumn[2]);
    return params;
}

// The definition: a stable sort of the rows with CompareRows.
std::vector<qint32> definedOrder(const core::SortParams &params)
{
    std::vector<qint32> order(static_cast<std::size_t>(params.pView->count()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&params](qint32 a, qint32 b) {
        return core::CompareRows(a, b, &params) < 0;
    });
    return order;
}

// Rows in the given order of `texts`.
void fill(core::RowModel &rows, const std::vector<QByteArrayList> &texts,
          const std::vector<qint32> &order)
{
    for (const qint32 t : order) {
        const int row = rows.insertEmptyRow(rows.count());
        for (int c = 0; c < texts[static_cast<std::size_t>(t)].size(); ++c)
            rows.setCellText(row, c, texts[static_cast<std::size_t>(t)][c]);
    }
}

// Moves `moves` rows, each from anywhere to anywhere.
void moveRows(std::vector<qint32> &order, int moves, std::mt19937 &random)
{
    for (int m = 0; m < moves; ++m) {
        const auto from = static_cast<std::ptrdiff_t>(random() % order.size());
        const qint32 moved = order[static_cast<std::size_t>(from)];
        order.erase(order.begin() + from);
        const auto to = static_cast<std::ptrdiff_t>(random() % (order.size() + 1));
        order.insert(order.begin() + to, moved);
    }
}

QByteArrayList names(const core::RowModel &rows)
{
    QByteArrayList result;
    for (int r = 0; r < rows.count(); ++r)
        result.append(rows.cellText(r, 0).toByteArray());
    return result;
}

} // namespace

class TestRowSortInOrder : public QObject
{
    Q_OBJECT

private slots:
    void orderMatchesDefinition_data();
    void orderMatchesDefinition();
};

void TestRowSortInOrder::orderMatchesDefinition_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("arrangement");
    QTest::addColumn<int>("keyCount");
    QTest::addColumn<bool>("ascending");

    const struct
    {
        const char *name;
        Arrangement arrangement;
    } arrangements[] = {
        {"in order", Arrangement::inOrder},        {"reversed", Arrangement::reversed},
        {"a few moved", Arrangement::fewMoved},    {"a block moved", Arrangement::blockMoved},
        {"a few appended", Arrangement::appended}, {"many moved", Arrangement::manyMoved}};
    // 20,000 rows are looked at by a few threads, 3,000 by one.
    for (const int count : {3000, 20000}) {
        for (const auto &arrangement : arrangements) {
            for (int keys = 1; keys <= 3; ++keys) {
                for (const bool ascending : {true, false}) {
                    QTest::addRow("%d rows, %s, %d key(s), %s", count, arrangement.name, keys,
                                  ascending ? "ascending" : "descending")
                        << count << static_cast<int>(arrangement.arrangement) << keys << ascending;
                }
            }
        }
    }
    // Rows at the edges: one moved to the front or the end is found as well as one between.
    QTest::newRow("few rows") << 20 << static_cast<int>(Arrangement::fewMoved) << 2 << true;
}

void TestRowSortInOrder::orderMatchesDefinition()
{
    QFETCH(int, rows);
    QFETCH(int, arrangement);
    QFETCH(int, keyCount);
    QFETCH(bool, ascending);

    std::mt19937 random(static_cast<unsigned>(rows + 31 * arrangement + 7 * keyCount + ascending));
    std::vector<QByteArrayList> texts(static_cast<std::size_t>(rows));
    for (int t = 0; t < rows; ++t) {
        texts[static_cast<std::size_t>(t)] = {"row " + QByteArray::number(t), keyText(random, 1),
                                              keyText(random, 2), keyText(random, 3)};
    }
    // The texts in the keys' order first, from a model of them as they came.
    const Keys keys{keyCount, ascending};
    std::vector<qint32> order;
    {
        core::RowModel unordered;
        std::vector<qint32> asCame(static_cast<std::size_t>(rows));
        std::iota(asCame.begin(), asCame.end(), 0);
        fill(unordered, texts, asCame);
        order = definedOrder(paramsFor(keys, unordered));
    }
    switch (static_cast<Arrangement>(arrangement)) {
    case Arrangement::inOrder:
        break;
    case Arrangement::reversed:
        std::reverse(order.begin(), order.end());
        break;
    case Arrangement::fewMoved:
        moveRows(order, 3, random);
        // One to the very front and one to the very end as well.
        std::rotate(order.begin(), order.begin() + rows / 2, order.begin() + rows / 2 + 1);
        std::rotate(order.begin() + rows / 3, order.begin() + rows / 3 + 1, order.end());
        break;
    case Arrangement::blockMoved:
        std::rotate(order.begin() + rows / 4, order.begin() + rows / 2,
                    order.begin() + rows / 2 + 5);
        break;
    case Arrangement::appended:
        // Rows appended after the rest, as an Insert does: more than the handful at the end.
        std::rotate(order.begin() + rows / 5, order.begin() + rows / 5 + 40, order.end());
        break;
    case Arrangement::manyMoved:
        moveRows(order, rows / 10, random);
        break;
    }

    core::RowModel model;
    fill(model, texts, order);
    const core::SortParams params = paramsFor(keys, model);
    const std::vector<qint32> defined = definedOrder(params);
    QCOMPARE(core::sortedOrder(model, params), defined);

    QByteArrayList expected;
    const QByteArrayList before = names(model);
    for (const qint32 row : defined)
        expected.append(before[row]);
    core::sortRows(model, params);
    QCOMPARE(names(model), expected);
}

QTEST_GUILESS_MAIN(TestRowSortInOrder)
#include "test_rowsortinorder.moc"
