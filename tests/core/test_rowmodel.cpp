/*
 * Exercises core::RowModel, a Qt table model that holds rows of eight texts and gives each row a
 * key. Before each test init builds a model with eight columns under a QAbstractItemModelTester,
 * so the signals of the edits are checked along with the results. The tests cover how texts are
 * copied and stored, from empty ones to several megabytes, how keys fare under insertions,
 * deletions and sorting, and how much memory the model holds. The fill helper makes the last text
 * of a row from its first, which shows whether a row moved as a whole.
 */
#include "core/rowmodel.h"
#include "core/textcompare.h"

#include <QAbstractItemModelTester>
#include <QTest>

using core::RowModel;

namespace {

void fill(RowModel &rows, const QList<QByteArray> &firstCells)
{
    for (const QByteArray &text : firstCells) {
        const int r = rows.insertEmptyRow(rows.count());
        rows.setCellText(r, 0, text);
        rows.setCellText(r, 7, text + "-remark");
    }
}

QList<QByteArray> firstCells(const RowModel &rows)
{
    QList<QByteArray> cells;
    for (int r = 0; r < rows.count(); ++r)
        cells.append(rows.cellText(r, 0).toByteArray());
    return cells;
}

// Comparison for sortRows. It is given keys, not row numbers, so each must be turned into a row
// first, and this works only while a key names a single row; params is the model itself.
int byFirstCell(qint32 key1, qint32 key2, const void *params)
{
    const auto &rows = *static_cast<const RowModel *>(params);
    return core::compareNoCase(rows.cellText(rows.findRowByKey(key1), 0),
                               rows.cellText(rows.findRowByKey(key2), 0));
}

} // namespace

class TestRowModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newRowsAreEmptyAndKeyedByPosition();
    void cellsKeepTheirOwnCopies();
    void longTextsReadBackWhole();
    void rowsLargerThanABlockLieAmongSmallOnes();
    void replacedTextsComeBackUnlessKept();
    void keysStayDistinctAfterDeletionsAndInsertions();
    void sortIsStableAndMovesWholeRows();
    void deleteAllKeepsColumns();
    void editsDoNotGrowMemoryWithoutBound();
    void bulkChangeAnnouncesOneReset();
    void roomSetAsideFollowsTheLoad();
    void zeroBytesAreFoundInAnyText();

private:
    RowModel *m_rows = nullptr;
    QAbstractItemModelTester *m_tester = nullptr;
};

void TestRowModel::init()
{
    m_rows = new RowModel;
    // Attached before the columns are added, so that it watches those insertions as well.
    m_tester = new QAbstractItemModelTester(m_rows,
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (int c = 0; c < RowModel::cellCount; ++c)
        m_rows->insertColumn(c, QStringLiteral("C%1").arg(c));
}

void TestRowModel::cleanup()
{
    // The tester goes first, while the model it watches still exists.
    delete m_tester;
    delete m_rows;
}

void TestRowModel::newRowsAreEmptyAndKeyedByPosition()
{
    RowModel &rows = *m_rows;
    QCOMPARE(rows.count(), 0);
    QCOMPARE(rows.insertEmptyRow(0), 0);
    QCOMPARE(rows.rowKey(0), 0);
    for (int c = 0; c < RowModel::cellCount; ++c)
        QCOMPARE(rows.cellText(0, c), QByteArrayView(""));
    QCOMPARE(rows.insertEmptyRow(1), 1);
    QCOMPARE(rows.findRowByKey(1), 1);
    QCOMPARE(rows.findRowByKey(2), -1);
    QCOMPARE(rows.findRowByKey(-1), -1);
    QCOMPARE(rows.data(rows.index(0, 3)).toString(), QString());
    QCOMPARE(rows.headerData(2, Qt::Horizontal).toString(), QStringLiteral("C2"));
    QVERIFY(!(rows.flags(rows.index(0, 0)) & Qt::ItemIsEditable));
}

void TestRowModel::cellsKeepTheirOwnCopies()
{
    RowModel &rows = *m_rows;
    rows.insertEmptyRow(0);
    rows.insertEmptyRow(1);
    QByteArray text("first");
    rows.setCellText(0, 1, text);
    // Changed in place after the call: had the model kept a pointer to the caller's bytes, the
    // cell would now read Xirst.
    text[0] = 'X';
    QCOMPARE(rows.cellText(0, 1), QByteArrayView("first"));
    // A text taken from the rows themselves, written into a row that must move.
    rows.setCellText(1, 2, "a much longer text than before");
    // The view passed in points into the model's own storage, so the old bytes must stay readable
    // until the new text is written.
    rows.setCellText(0, 3, rows.cellText(1, 2));
    rows.setCellText(0, 1, rows.cellText(0, 1));
    QCOMPARE(rows.cellText(0, 3), QByteArrayView("a much longer text than before"));
    QCOMPARE(rows.cellText(0, 1), QByteArrayView("first"));
    rows.setCellText(0, 1, "");
    QCOMPARE(rows.cellText(0, 1), QByteArrayView(""));
    QCOMPARE(rows.cellText(0, 3), QByteArrayView("a much longer text than before"));
    QCOMPARE(rows.data(rows.index(1, 2)).toString(),
             QStringLiteral("a much longer text than before"));
}

void TestRowModel::longTextsReadBackWhole()
{
    RowModel &rows = *m_rows;
    rows.insertEmptyRow(0);
    const QByteArray thousand(1000, 'k');
    const QByteArray huge(5 * 1024 * 1024, 'h'); // larger than a block
    rows.setCellText(0, 0, thousand);
    rows.setCellText(0, 5, huge);
    rows.setCellText(0, 7, "end");
    QCOMPARE(rows.cellText(0, 0), QByteArrayView(thousand));
    QCOMPARE(rows.cellText(0, 5).size(), huge.size());
    QCOMPARE(rows.cellText(0, 5), QByteArrayView(huge));
    QCOMPARE(rows.cellText(0, 7), QByteArrayView("end"));
}

void TestRowModel::rowsLargerThanABlockLieAmongSmallOnes()
{
    RowModel &rows = *m_rows;
    const QByteArray large(6 * 1024 * 1024, 'L');
    rows.appendRow({"#1", "small", "", "", "", "", "", ""});
    rows.appendRow({"#2", large, "", "", "", "", "", large});
    for (int i = 3; i <= 5; ++i)
        rows.appendRow({"#" + QByteArray::number(i), "after", "", "", "", "", "", ""});
    rows.setCellText(1, 3, "edited");
    rows.setCellText(4, 3, large);
    // Takes out #3, so #5, just given a large text as row 4, is row 3 in the checks below.
    rows.deleteRow(2);
    QCOMPARE(firstCells(rows), (QList<QByteArray>{"#1", "#2", "#4", "#5"}));
    QCOMPARE(rows.cellText(0, 1), "small");
    QCOMPARE(rows.cellText(1, 1), QByteArrayView(large));
    QCOMPARE(rows.cellText(1, 3), "edited");
    QCOMPARE(rows.cellText(1, 7), QByteArrayView(large));
    QCOMPARE(rows.cellText(2, 1), "after");
    QCOMPARE(rows.cellText(3, 3), QByteArrayView(large));
}

void TestRowModel::replacedTextsComeBackUnlessKept()
{
    RowModel &rows = *m_rows;
    fill(rows, {"a", "b", "c"});
    {
        // Replacement puts new texts into the row for as long as it lives; at the end of the block
        // it brings the old ones back unless keep() was called.
        RowModel::Replacement replaced(rows, 1, {"B", "", "", "", "", "", "", "B-new"});
        QCOMPARE(rows.cellText(1, 0), "B");
        QCOMPARE(rows.cellText(1, 7), "B-new");
    }
    QCOMPARE(firstCells(rows), (QList<QByteArray>{"a", "b", "c"}));
    QCOMPARE(rows.cellText(1, 7), "b-remark");
    {
        RowModel::Replacement replaced(rows, 2, {"C", "", "", "", "", "", "", ""});
        replaced.keep();
    }
    QCOMPARE(firstCells(rows), (QList<QByteArray>{"a", "b", "C"}));
    QCOMPARE(rows.cellText(2, 7), "");
}

void TestRowModel::keysStayDistinctAfterDeletionsAndInsertions()
{
    RowModel &rows = *m_rows;
    fill(rows, {"a", "b", "c"});
    rows.deleteRow(0);
    // The rows left may still hold keys 1 and 2, and the new row lands at position 2: a key taken
    // from the position alone could then name two rows.
    rows.insertEmptyRow(rows.count());
    QCOMPARE(rows.count(), 3);
    for (int r = 0; r < rows.count(); ++r)
        QCOMPARE(rows.findRowByKey(rows.rowKey(r)), r);
    QCOMPARE(firstCells(rows), (QList<QByteArray>{"b", "c", ""}));
    // An insertion inside the list moves the rows below it down.
    rows.insertEmptyRow(1);
    rows.setCellText(1, 0, "middle");
    QCOMPARE(firstCells(rows), (QList<QByteArray>{"b", "middle", "c", ""}));
    // Key 1 was given to b when it stood in row 1 and now names the row inserted there, so a key
    // must not be kept across such edits.
    QCOMPARE(rows.findRowByKey(1), 1);
}

void TestRowModel::sortIsStableAndMovesWholeRows()
{
    RowModel &rows = *m_rows;
    fill(rows, {"b", "A", "a", "c", "B"});
    rows.deleteRow(3); // after a deletion the keys must still name single rows
    rows.sortRows(&byFirstCell, &rows);
    // The rows are b, A, a, B after the deletion: A ties with a, and b with B, so each pair keeps
    // the order it had.
    QCOMPARE(firstCells(rows), (QList<QByteArray>{"A", "a", "b", "B"}));
    for (int r = 0; r < rows.count(); ++r)
        QCOMPARE(rows.cellText(r, 7).toByteArray(), rows.cellText(r, 0).toByteArray() + "-remark");
}

void TestRowModel::deleteAllKeepsColumns()
{
    RowModel &rows = *m_rows;
    fill(rows, {"x", "y"});
    rows.deleteAllRows();
    QCOMPARE(rows.count(), 0);
    QCOMPARE(rows.columnCount(), 8);
    fill(rows, {"z"});
    QCOMPARE(firstCells(rows), (QList<QByteArray>{"z"}));
}

void TestRowModel::editsDoNotGrowMemoryWithoutBound()
{
    RowModel &rows = *m_rows;
    fill(rows, {"one", "two"});
    const QByteArray text(4000, 'e');
    // Lengths run from 3,000 to 3,999 bytes, about 3,500 on average, so 20,000 edits write some 70
    // million bytes, more than the 67,108,864 allowed below: space given up by old texts has to be
    // used again.
    for (int i = 0; i < 20000; ++i)
        rows.setCellText(i % 2, 3, text.left(3000 + i % 1000));
    QVERIFY2(rows.memoryUsed() < 64 * 1024 * 1024, QByteArray::number(rows.memoryUsed()));
    QCOMPARE(rows.cellText(0, 0), QByteArrayView("one"));
    QCOMPARE(rows.cellText(1, 7), QByteArrayView("two-remark"));
}

void TestRowModel::bulkChangeAnnouncesOneReset()
{
    RowModel &rows = *m_rows;
    int resets = 0;
    int inserts = 0;
    connect(&rows, &RowModel::modelReset, this, [&] { ++resets; });
    connect(&rows, &RowModel::rowsInserted, this, [&] { ++inserts; });
    {
        // Holds back the single announcements; the one reset comes by the end of the block, which
        // is why the counts are read after it.
        RowModel::BulkChange bulk(rows);
        fill(rows, {"1", "2", "3"});
    }
    QCOMPARE(resets, 1);
    QCOMPARE(inserts, 0);
    QCOMPARE(rows.rowCount(), 3);
}

void TestRowModel::roomSetAsideFollowsTheLoad()
{
    RowModel &rows = *m_rows;
    {
        // A tiny catalogue holds no large block.
        RowModel::BulkChange bulk(rows);
        rows.reserve(2, 20);
        rows.appendRow({"#00001", "a", "b", "c", "", "e", "----/--/--", ""});
        // Brings the texts to 26 bytes, 6 more than the 20 set aside: reserve gives a starting
        // size, not a limit.
        rows.appendRow({"#00002"});
    }
    QVERIFY2(rows.memoryUsed() < 4096, QByteArray::number(rows.memoryUsed()));
    QCOMPARE(rows.cellText(0, 6), QByteArrayView("----/--/--"));
    QCOMPARE(rows.cellText(1, 0), QByteArrayView("#00002"));
    rows.deleteAllRows();

    // More promised than comes: the room held follows what came.
    constexpr qsizetype promised = 64 * 1024 * 1024;
    // 1,000 texts of 1,000 bytes and 1,000 of 0 to 99 make 1,049,500 bytes; the limit of 16 MiB
    // lies well above that and well below the 64 MiB promised.
    const QByteArray text(1000, 't');
    {
        RowModel::BulkChange bulk(rows);
        rows.reserve(1000, promised);
        for (int r = 0; r < 1000; ++r) {
            std::array<QByteArrayView, RowModel::cellCount> texts{};
            texts[0] = text;
            texts[7] = QByteArrayView(text).first(r % 100);
            rows.appendRow(texts);
        }
    }
    // About 1 MB of texts.
    QVERIFY2(rows.memoryUsed() < 16 * 1024 * 1024, QByteArray::number(rows.memoryUsed()));
    QCOMPARE(rows.count(), 1000);
    for (int r = 0; r < 1000; ++r) {
        QCOMPARE(rows.cellText(r, 0), QByteArrayView(text));
        QCOMPARE(rows.cellText(r, 7).size(), r % 100);
    }
}

void TestRowModel::zeroBytesAreFoundInAnyText()
{
    RowModel &rows = *m_rows;
    // The length is given because a QByteArray made from the literal alone would end at the zero
    // byte.
    fill(rows, {"plain", QByteArray("ze\0ro", 5), ""});
    // Row 2 has its only zero byte in column 4, so a search of the first column alone would miss
    // it.
    rows.setCellText(2, 4, QByteArray(1, '\0'));
    QVERIFY(!rows.holdsZeroByte(0));
    QVERIFY(rows.holdsZeroByte(1));
    QVERIFY(rows.holdsZeroByte(2));
    QVERIFY(!rows.holdsZeroByte(3)); // no such row
}

QTEST_GUILESS_MAIN(TestRowModel)
#include "test_rowmodel.moc"
