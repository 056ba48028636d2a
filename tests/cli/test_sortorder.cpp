/*
 * Fills a row model with awkward random texts and checks the program's row sort against
 * std::stable_sort driven by CompareRows, which serves as the reference. The expected order is
 * worked out first, as row indices into the unsorted model. SortedOrder must then return those
 * same indices without moving a row, and only after that does SortRows rearrange the model itself.
 * That sequence matters, because once the rows move the indices no longer name the same rows.
 */
#include "core/columns.h"
#include "core/rowmodel.h"
#include "core/rowsort.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <numeric>

namespace {

// Texts that make a sort work: case that folds, bytes that do not, zero bytes, shared prefixes
// longer than eight bytes, texts that are the beginning of others, empty texts.
QByteArray trickyText(QRandomGenerator &random)
{
    // The explicit length 5 keeps the bytes after the zero; built from the literal alone, the text
    // would end at "ze".
    static const QByteArrayList starts = {"",
                                          "a",
                                          "A",
                                          "ab",
                                          "abba",
                                          "ABBA",
                                          "_x",
                                          "[",
                                          "alpha beta gamma ",
                                          "ALPHA BETA GAMMA ",
                                          "\xC4",
                                          "\xE4",
                                          QByteArray("ze\0ro", 5),
                                          "#0000",
                                          "#100000"};
    static const char alphabet[] = {'a', 'A', 'b',  'B',    'z',    'Z',    '_',   '[',
                                    '0', ' ', '\0', '\xC4', '\xE4', '\xFF', '\x7F'};
    QByteArray text = starts[random.bounded(starts.size())];
    const int more = random.bounded(12);
    // The alphabet is a plain character array with no terminator, so sizeof counts exactly its 15
    // entries and its own '\0' is drawn as often as the others. With more at 0 the start stays as
    // it is, so whole texts repeat and give ties.
    for (int i = 0; i < more; ++i)
        text.append(alphabet[random.bounded(int(sizeof alphabet))]);
    return text;
}

} // namespace

class TestSortOrder : public QObject
{
    Q_OBJECT

private slots:
    void sameOrderAsAStableSortWithCompareRows_data();
    void sameOrderAsAStableSortWithCompareRows();
};

void TestSortOrder::sameOrderAsAStableSortWithCompareRows_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<QList<int>>("ascending");
    for (const int rows : {2, 40, 3000, 150000}) {
        QTest::addRow("%d rows, Title", rows)
            << rows << QList<int>{colTitle, colTitle, colTitle} << QList<int>{1, 1, 1};
        QTest::addRow("%d rows, Title down, Handle, ID", rows)
            << rows << QList<int>{colTitle, colHandle, colId} << QList<int>{0, 1, 1};
        QTest::addRow("%d rows, Handle twice, Date down", rows)
            << rows << QList<int>{colHandle, colHandle, colDate} << QList<int>{1, 0, 0};
        // The flag 7 goes unchanged to both the reference and the sort, so the two must treat a
        // value other than 0 and 1 alike.
        QTest::addRow("%d rows, remarks down, groups down, country", rows)
            << rows << QList<int>{colRemarks, colGroups, colCountry} << QList<int>{0, 0, 7};
    }
}

void TestSortOrder::sameOrderAsAStableSortWithCompareRows()
{
    QFETCH(int, rows);
    QFETCH(QList<int>, columns);
    QFETCH(QList<int>, ascending);

    // The seed depends only on the row count, so a failure repeats with the same texts, and the
    // four column choices for one count sort identical data.
    QRandomGenerator random(1989 + rows);
    core::RowModel model;
    for (int r = 0; r < rows; ++r) {
        model.insertEmptyRow(r);
        for (int c = 0; c < 8; ++c) {
            // Real name tells the rows apart, so the check sees whether ties kept their order.
            model.setCellText(r, c, c == colRealName ? QByteArray::number(r) : trickyText(random));
        }
    }
    SortParams params;
    params.pView = &model;
    for (int i = 0; i < 3; ++i) {
        params.nColumn[i] = columns[i];
        params.bAscending[i] = ascending[i];
    }

    std::vector<int> expected(static_cast<size_t>(rows));
    std::iota(expected.begin(), expected.end(), 0);
    // CompareRows reads the texts through params.pView, so this must run before SortRows. If row 0
    // sorts last and rows 1 and 2 tie, expected becomes 1, 2, 0.
    std::stable_sort(expected.begin(), expected.end(),
                     [&](int a, int b) { return CompareRows(a, b, &params) < 0; });
    QByteArrayList expectedNames;
    for (const int r : expected)
        expectedNames.append(QByteArray::number(r));

    // The order alone, for writing the rows in it, leaves them where they are.
    const std::vector<qint32> order = SortedOrder(model, params);
    QCOMPARE(order, std::vector<qint32>(expected.begin(), expected.end()));
    QCOMPARE(model.cellText(rows - 1, colRealName), QByteArray::number(rows - 1));

    SortRows(model, params);
    QByteArrayList names;
    for (int r = 0; r < rows; ++r) {
        names.append(model.cellText(r, colRealName).toByteArray());
        // Keys must match the new positions after the sort, not travel with the rows.
        QCOMPARE(model.rowKey(r), r);
    }
    QCOMPARE(names, expectedNames);
}

QTEST_GUILESS_MAIN(TestSortOrder)
#include "test_sortorder.moc"
