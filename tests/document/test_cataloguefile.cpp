/*
 * Checks the bytes a catalogue is stored as and what loading such bytes leaves behind. Small cases
 * go through the document and its view by way of the fixture's save and load; large ones call
 * storeCatalogue and loadCatalogue on bare row models, with rows generated from fixed seeds.
 * Expected bytes are written out by hand or come from the cataloguebytes support. Besides whole
 * files, the tests cover files that end early, a device that fails partway, and buffers both far
 * smaller and larger than a row.
 */
#include "core/archive.h"
#include "core/cataloguefile.h"
#include "core/columns.h"
#include "core/fileexception.h"
#include "core/rowmodel.h"
#include "core/textcompare.h"
#include "document/tembroliadoc.h"
#include "list/tembroliaview.h"
#include "support/cataloguebytes.h"
#include "support/devices.h"
#include "support/viewfixture.h"

#include <QBuffer>
#include <QHeaderView>
#include <QTest>

#include <algorithm>
#include <numeric>
#include <random>
#include <span>

using core::Archive;
using core::ArchiveException;

namespace {

// The row count 1 in four bytes, lowest first, then eight texts, each a length byte and its
// characters: 4 + 7 + 4 + 1 + 1 + 1 + 4 + 11 + 1 = 34 bytes. exampleRow holds the same texts, so
// the two must change together.
const QByteArray workedExample = QByteArray::fromHex("01000000"
                                                     "06233030303031"
                                                     "03616263"
                                                     "00"
                                                     "00"
                                                     "00"
                                                     "0378797a"
                                                     "0a313939372f30352f2d2d"
                                                     "00");

// Runs the document's own Serialize against memory instead of a file, so the view's rows and next
// number take part as they do in a real save or load.
struct Fixture : ViewFixture
{
    QByteArray save()
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        Archive archive(buffer, Archive::Mode::store);
        doc.Serialize(archive);
        // The archive has a buffer of its own, so the bytes are taken only once it is closed.
        archive.Close();
        return bytes;
    }

    // Loads and returns whether the archive ran out; other failures propagate.
    bool load(const QByteArray &bytes)
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        Archive archive(buffer, Archive::Mode::load);
        try {
            doc.Serialize(archive);
        } catch (const ArchiveException &e) {
            // Only running out of bytes is an outcome the tests ask about. Rows read up to then
            // stay in the view, so a caller can examine them after a false; any other cause goes
            // on up and fails the test.
            if (e.cause() == ArchiveException::Cause::endOfFile)
                return false;
            throw;
        }
        return true;
    }
};

// Rows of many sizes: empty texts, texts with a 3-byte prefix, a zero byte now and then, and
// every row told apart by its first text.
QList<cataloguebytes::Row> variedRows(int count)
{
    // Seeded with the count, so the same count gives the same rows on every run.
    std::mt19937 engine(static_cast<quint32>(count));
    QList<cataloguebytes::Row> rows;
    rows.reserve(count);
    for (int r = 0; r < count; ++r) {
        cataloguebytes::Row cells{QByteArray::number(r)};
        for (int c = 1; c < 8; ++c) {
            const quint32 kind = engine() % 100;
            // Two texts in a hundred have 300 to 999 bytes, too many for a one-byte length; the
            // others have 0 to 19. The letter follows from row and column, so neighbouring cells
            // differ: row 1, column 2 is made of 'd'.
            QByteArray text(static_cast<qsizetype>(kind < 2 ? 300 + engine() % 700 : engine() % 20),
                            static_cast<char>('a' + (r + c) % 26));
            // One text in a hundred goes on after a zero byte. It is stored whole but loads only
            // up to that byte, so stored and loaded rows differ here.
            if (kind == 2)
                text.append('\0').append("after");
            cells.append(text);
        }
        rows.append(cells);
    }
    return rows;
}

// Appends after the rows already there; the texts of a row go into its columns from 0 on.
void fill(core::RowModel &rows, const QList<cataloguebytes::Row> &cells)
{
    for (const cataloguebytes::Row &texts : cells) {
        const int row = rows.insertEmptyRow(rows.count());
        for (int c = 0; c < texts.size(); ++c)
            rows.setCellText(row, c, texts[c]);
    }
}

void fillVaried(core::RowModel &rows, int count)
{
    fill(rows, variedRows(count));
}

// Stores the rows without a document. order[i] is the row written in place i; left empty, the rows
// are written as they stand.
QByteArray storedRows(const core::RowModel &rows, std::span<const qint32> order = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Archive archive(buffer, Archive::Mode::store);
    storeCatalogue(archive, rows, order);
    archive.Close();
    return bytes;
}

// Copies the texts, so that whole models can be compared at once.
QList<QByteArrayList> allCells(const core::RowModel &rows)
{
    QList<QByteArrayList> cells;
    for (int r = 0; r < rows.count(); ++r) {
        QByteArrayList row;
        for (int c = 0; c < 8; ++c)
            row.append(rows.cellText(r, c).toByteArray());
        cells.append(row);
    }
    return cells;
}

const QList<QByteArray> exampleRow = {"#00001", "abc", "", "", "", "xyz", "1997/05/--", ""};
const QList<QByteArray> emptyRow = {"", "", "", "", "", "", "", ""};

} // namespace

class TestCatalogueFile : public QObject
{
    Q_OBJECT

private slots:
    void emptyCatalogueIsFourZeroBytes();
    void workedExampleSavesAndLoads();
    void loadOutcomes_data();
    void loadOutcomes();
    void stoppedLoadLeavesWhatWasRead();
    void roundTripIsByteIdentical();
    void sortedRowsAreStoredInListOrder();
    void loadReplacesTheRowsAndPathButKeepsTheTitle();
    void storedBytesFollowTheLayout_data();
    void storedBytesFollowTheLayout();
    void storingInAnOrderStoresTheRowsMoved_data();
    void storingInAnOrderStoresTheRowsMoved();
    void failedWriteOfManyRowsStopsInOrder_data();
    void failedWriteOfManyRowsStopsInOrder();
    void anyBufferLoadsTheSame_data();
    void anyBufferLoadsTheSame();
    void manyRowsLoadInRangesAsTheyLie_data();
    void manyRowsLoadInRangesAsTheyLie();
};

void TestCatalogueFile::emptyCatalogueIsFourZeroBytes()
{
    Fixture f;
    QCOMPARE(f.save().toHex(' '), QByteArray("00 00 00 00"));
    // A number the load must overwrite: an empty catalogue sets it to its count plus 1, which is
    // 1.
    f.view.m_nNextNumber = 9;
    QVERIFY(f.load(QByteArray::fromHex("00000000")));
    QCOMPARE(f.view.rows().count(), 0);
    QCOMPARE(f.view.m_nNextNumber, 1);
}

// Saving and loading are each held against the fixed bytes, as a mistake made alike in both would
// pass a mere round trip.
void TestCatalogueFile::workedExampleSavesAndLoads()
{
    Fixture f;
    f.addRow(exampleRow);
    QCOMPARE(f.save().toHex(' '), workedExample.toHex(' '));
    QCOMPARE(workedExample.size(), 34);

    Fixture g;
    QVERIFY(g.load(workedExample));
    QCOMPARE(g.view.rows().count(), 1);
    QCOMPARE(g.row(0), exampleRow);
    QCOMPARE(g.view.rows().rowKey(0), 0);
    QCOMPARE(g.view.m_nNextNumber, 2);
}

void TestCatalogueFile::loadOutcomes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("nextNumber");
    QTest::addColumn<QByteArray>("firstHandle");

    // The second text is five bytes long, "ab", a zero byte and "cd", and loads as "ab", yet all
    // five bytes must be consumed for the third text to be found. Of the seven zero bytes at the
    // end, five are the row's remaining texts and two lie after it.
    const QByteArray oneRowWithZero = QByteArray::fromHex("01000000"
                                                          "00"
                                                          "056162006364"
                                                          "0178"
                                                          "00000000000000");
    QTest::newRow("zero byte cuts the cell")
        << oneRowWithZero << true << 1 << 2 << QByteArray("ab");
    QTest::newRow("count 0 with trailing bytes")
        << QByteArray::fromHex("00000000ffffff0102") << true << 0 << 1 << QByteArray();
    // The count reads as -5: no rows and no failure, and the next number is still the count plus
    // 1, so -4.
    QTest::newRow("negative count")
        << QByteArray::fromHex("fbffffff0102") << true << 0 << -4 << QByteArray();
    QTest::newRow("count -1") << QByteArray::fromHex("ffffffff") << true << 0 << 0 << QByteArray();
    // The count itself is cut short, so the next number stays at the 7 set before the load, while
    // the old row is gone all the same.
    QTest::newRow("three bytes") << QByteArray::fromHex("010000") << false << 0 << 7
                                 << QByteArray();
    // The second row is added before its texts are read, so it stays behind empty and the list has
    // two rows.
    QTest::newRow("count 2, one row") << (QByteArray::fromHex("02000000") + workedExample.mid(4))
                                      << false << 2 << 3 << QByteArray("abc");
    QTest::newRow("trailing bytes after the rows")
        << (workedExample + "garbage") << true << 1 << 2 << QByteArray("abc");
    // The count plus 1 wraps to the smallest number; the row read carries #00001, which the
    // numbers go on after.
    QTest::newRow("huge count, tiny file")
        << (QByteArray::fromHex("ffffff7f") + workedExample.mid(4)) << false << 2 << 2
        << QByteArray("abc");
}

void TestCatalogueFile::loadOutcomes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, complete);
    QFETCH(int, rows);
    QFETCH(int, nextNumber);
    QFETCH(QByteArray, firstHandle);
    // The old row and the number 7 are there to be replaced; only a load that cannot read the
    // count leaves the 7.
    Fixture f;
    f.addRow({"old"});
    f.view.m_nNextNumber = 7;
    QCOMPARE(f.load(bytes), complete);
    QCOMPARE(f.view.rows().count(), rows);
    QCOMPARE(f.view.m_nNextNumber, nextNumber);
    if (rows > 0)
        QCOMPARE(f.view.rows().cellText(0, core::colHandle).toByteArray(), firstHandle);
}

void TestCatalogueFile::stoppedLoadLeavesWhatWasRead()
{
    Fixture f;
    // Three rows announced; the second stops after its Group(s) text.
    const QByteArray bytes = QByteArray::fromHex("03000000") + workedExample.mid(4) +
                             QByteArray::fromHex("0123"
                                                 "0161"
                                                 "0162"
                                                 "05");
    QVERIFY(!f.load(bytes));
    // The fourth text announces five bytes and none follow, so it and the rest of the row stay
    // empty. The third row is never added, but the next number comes from the count announced: 3 +
    // 1 = 4.
    QCOMPARE(f.view.rows().count(), 2);
    QCOMPARE(f.row(0), exampleRow);
    QCOMPARE(f.row(1), (QList<QByteArray>{"#", "a", "b", "", "", "", "", ""}));
    QCOMPARE(f.view.m_nNextNumber, 4);
    QCOMPARE(f.view.rows().rowKey(1), 1);
}

void TestCatalogueFile::roundTripIsByteIdentical()
{
    Fixture f;
    f.addRow(exampleRow);
    // The lengths sit on both sides of each change of prefix: 254 is the last to fit one byte, 255
    // the first to need three, 65,533 the last to fit those and 65,534 the first to need seven.
    // The three bytes near the end check that values beyond ASCII pass unchanged.
    f.addRow({"#00002", QByteArray(254, 'a'), QByteArray(255, 'b'), QByteArray(65533, 'c'),
              QByteArray(65534, 'd'), QByteArray(1000, 'e'), "\x80\xff\x01", ""});
    f.addRow(emptyRow);
    const QByteArray bytes = f.save();
    // 7-byte prefix of 65,534 bytes.
    QVERIFY(bytes.contains(QByteArray::fromHex("fffffffeff0000")));

    Fixture g;
    QVERIFY(g.load(bytes));
    QCOMPARE(g.view.rows().count(), 3);
    QCOMPARE(g.row(1)[5].size(), 1000);
    QCOMPARE(g.save(), bytes);
}

void TestCatalogueFile::sortedRowsAreStoredInListOrder()
{
    Fixture f;
    f.addRow({"#00001", "", "", "", "", "Zebra"});
    f.addRow({"#00002", "", "", "", "", "apple"});
    f.addRow({"#00003", "", "", "", "", "Mango"});
    // The sort ignores case: apple, Mango, Zebra. By bytes alone Mango would come first, so the
    // expected order also tells the two apart.
    f.view.m_sortParams.nColumn[0] = core::colTitle;
    f.view.OnViewSort();
    Fixture g;
    QVERIFY(g.load(f.save()));
    QCOMPARE(g.row(0)[core::colId], QByteArray("#00002"));
    QCOMPARE(g.row(1)[core::colId], QByteArray("#00003"));
    QCOMPARE(g.row(2)[core::colId], QByteArray("#00001"));
    for (int r = 0; r < 3; ++r)
        QCOMPARE(g.view.rows().rowKey(r), r);
    QCOMPARE(g.view.m_nNextNumber, 4);
}

void TestCatalogueFile::loadReplacesTheRowsAndPathButKeepsTheTitle()
{
    Fixture f;
    f.doc.SetPathName(QStringLiteral("/tmp/somewhere/old.cat"));
    f.addRow({"stale"});
    QVERIFY(f.load(workedExample));
    // Setting the path made the title old.cat; the load empties the path and leaves that title
    // alone.
    QCOMPARE(f.doc.GetPathName(), QString());
    QCOMPARE(f.doc.GetTitle(), QStringLiteral("old.cat"));
    QVERIFY(!f.doc.IsModified());
    QCOMPARE(f.view.rows().count(), 1);
}

void TestCatalogueFile::storedBytesFollowTheLayout_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("inAnOrder");
    // Many rows are laid out in batches of 8,192 on the pool's threads, from 32,768 rows on; the
    // counts fall below that, on it, on whole rounds of batches and inside a last batch.
    for (const int count : {0, 1, 3, 32767, 32768, 65536, 100000, 131072, 139265}) {
        // 32,767 is one short of the batches, 65,536 makes eight of them and 131,072 sixteen;
        // 139,265 is 17 times 8,192 plus 1, so its last batch holds a single row.
        QTest::addRow("%d rows", count) << count << false;
        QTest::addRow("%d rows in an order", count) << count << true;
    }
}

void TestCatalogueFile::storedBytesFollowTheLayout()
{
    QFETCH(int, count);
    QFETCH(bool, inAnOrder);
    QList<cataloguebytes::Row> cells = variedRows(count);
    // One text of each longer prefix form.
    if (count > 2) {
        // With three rows both lines pick row 1, which is why they use different columns. 65,533
        // is the longest text with the three-byte prefix, and 70,000 needs the seven-byte one.
        cells[1][4] = QByteArray(65533, 'y');
        cells[count - 2][5] = QByteArray(70000, 'z');
    }
    core::RowModel rows;
    fill(rows, cells);
    std::vector<qint32> order;
    if (inAnOrder) {
        order.resize(static_cast<size_t>(count));
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), std::mt19937(11));
        // Puts the expected rows in the order asked for: with {2, 0, 1}, rows 2, 0 and 1. When no
        // order is wanted, `order` stays empty and the cells stay as they are.
        QList<cataloguebytes::Row> moved;
        moved.reserve(count);
        for (const qint32 r : order)
            moved.append(cells[r]);
        cells = std::move(moved);
    }
    const QByteArray stored = storedRows(rows, order);
    const QByteArray expected = cataloguebytes::file(cells);
    // Compared by hand, since the file can be megabytes long and the place of the first difference
    // says more than its bytes. If one is the beginning of the other, that place is the end of the
    // shorter.
    if (stored != expected) {
        // Where they part, as a row and the first text of the row found there.
        const auto differ = std::ranges::mismatch(stored, expected);
        const qsizetype at = differ.in1 - stored.begin();
        const std::optional<QList<cataloguebytes::Row>> read = cataloguebytes::rows(stored);
        QFAIL(qPrintable(QStringLiteral("%1 bytes stored, %2 expected; they part at byte %3%4")
                             .arg(stored.size())
                             .arg(expected.size())
                             .arg(at)
                             .arg(read ? QStringLiteral(", %1 rows stored").arg(read->size())
                                       : QStringLiteral(", not a catalogue in the layout"))));
    }
}

void TestCatalogueFile::storingInAnOrderStoresTheRowsMoved_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("3 rows") << 3;
    // Enough rows for them to be laid out in batches on the pool's threads.
    QTest::newRow("70000 rows") << 70000;
}

void TestCatalogueFile::storingInAnOrderStoresTheRowsMoved()
{
    QFETCH(int, count);
    core::RowModel rows;
    fillVaried(rows, count);
    std::vector<qint32> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));

    const QByteArray inListOrder = storedRows(rows);
    const QByteArray inOrder = storedRows(rows, order);
    // Moves the rows in the model itself, so both stores with the old row numbers must come before
    // it. A plain store afterwards has to give the bytes that the order gave.
    rows.reorderRows(order);
    QCOMPARE(inOrder, storedRows(rows));
    // Makes sure the shuffle changed something, or the comparison above would prove nothing; fewer
    // than two rows cannot differ.
    QVERIFY(inOrder != inListOrder || count < 2);
}

void TestCatalogueFile::failedWriteOfManyRowsStopsInOrder_data()
{
    QTest::addColumn<qint64>("at"); // bytes that get through; negative: from the end
    QTest::addColumn<int>("error"); // 0: a short write
    // Batches of rows are laid out on several threads and written in order, on any of them; a
    // failure stops the save where it is, within the first batch, far into the rows, or at the
    // last byte.
    QTest::newRow("disk full at the first byte") << 0LL << ENOSPC;
    QTest::newRow("I/O error inside the first batch") << 5000LL << EIO;
    QTest::newRow("disk full halfway") << -1000000LL << ENOSPC;
    QTest::newRow("short write of the last byte") << -1LL << 0;
}

void TestCatalogueFile::failedWriteOfManyRowsStopsInOrder()
{
    QFETCH(qint64, at);
    QFETCH(int, error);
    core::RowModel rows;
    fillVaried(rows, 100000);
    const QByteArray whole = storedRows(rows);
    // A negative place counts back from the end: -1 lets through all but the last byte. The check
    // that follows guards against a file shorter than the distance asked for.
    const qint64 failAt = at < 0 ? whole.size() + at : at;
    QVERIFY(failAt >= 0);

    QByteArray written;
    QBuffer inner(&written);
    inner.open(QIODevice::WriteOnly);
    FaultDevice device(&inner, failAt, error);
    bool failed = false;
    try {
        // Closing belongs inside the try: bytes still buffered are written then, so a failure at
        // the last byte may show up only there.
        Archive archive(device, Archive::Mode::store);
        storeCatalogue(archive, rows);
        archive.Close();
    } catch (const core::FileException &) {
        failed = true;
    }
    QVERIFY(failed);
    // What got through is the save's beginning, in order, and nothing after the failure.
    QCOMPARE(written.size(), failAt);
    QVERIFY(written == whole.left(failAt));
}

void TestCatalogueFile::anyBufferLoadsTheSame_data()
{
    QTest::addColumn<qsizetype>("bufferSize");
    QTest::addColumn<bool>("cut"); // the file ends in the middle of a row
    // 16 bytes are fewer than many of the texts, so texts and rows have to be pieced together
    // across refills.
    for (const qsizetype size : {qsizetype(16), qsizetype(1000), qsizetype(1024 * 1024)}) {
        QTest::addRow("%lld bytes, whole", static_cast<long long>(size)) << size << false;
        QTest::addRow("%lld bytes, cut", static_cast<long long>(size)) << size << true;
    }
}

void TestCatalogueFile::anyBufferLoadsTheSame()
{
    QFETCH(qsizetype, bufferSize);
    QFETCH(bool, cut);
    core::RowModel written;
    fillVaried(written, 5000);
    QByteArray bytes = storedRows(written);
    if (cut)
        bytes.chop(bytes.size() / 3);

    // Any archive failure counts as incomplete here, not just the end of the file. The rows read
    // before it stay in `rows` for the comparison.
    const auto load = [&bytes](core::RowModel &rows, qsizetype size) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        Archive archive(buffer, Archive::Mode::load, {}, core::CodePage::ansi(), size);
        qint32 next = 0;
        try {
            loadCatalogue(archive, rows, next);
        } catch (const ArchiveException &) {
            return false;
        }
        return true;
    };
    // Loaded with the default buffer as the measure for the size under test; the two must agree on
    // a cut file as well, down to the texts of the unfinished row.
    core::RowModel expected;
    core::RowModel rows;
    const bool complete = load(expected, Archive::defaultBufferSize);
    QCOMPARE(complete, !cut);
    QCOMPARE(load(rows, bufferSize), complete);
    QCOMPARE(rows.count(), expected.count());
    QCOMPARE(allCells(rows), allCells(expected));
    if (!cut) {
        // Texts end at their first zero byte once loaded.
        QCOMPARE(rows.count(), 5000);
        // Shows that the generated rows did hold a zero byte, without which the check on cut texts
        // would be idle.
        QVERIFY(allCells(rows) != allCells(written));
        for (int r = 0; r < rows.count(); ++r) {
            for (int c = 0; c < 8; ++c) {
                QCOMPARE(rows.cellText(r, c), core::untilZeroByte(written.cellText(r, c)));
            }
        }
    }
}

void TestCatalogueFile::manyRowsLoadInRangesAsTheyLie_data()
{
    // The rows that lie whole in the buffer are set in together, on a few threads for many of
    // them; rows cross the buffer's end, and a long text stops a run of them.
    QTest::addColumn<int>("count");
    QTest::addColumn<qsizetype>("bufferSize");
    QTest::addColumn<int>("longEvery"); // a text of 300 bytes in every so many rows; 0: none
    QTest::addColumn<int>("cutInRow");  // the file ends in this row's first text; -1: whole
    QTest::newRow("one buffer") << 100'000 << qsizetype(16 << 20) << 0 << -1;
    QTest::newRow("rows across buffers") << 300'000 << qsizetype(16 << 20) << 0 << -1;
    QTest::newRow("long texts among them") << 300'000 << qsizetype(16 << 20) << 5000 << -1;
    QTest::newRow("cut in a later buffer") << 300'000 << qsizetype(16 << 20) << 0 << 287'654;
    // Rows 3,500, 10,500 and so on get the long text, so several runs are broken off before the
    // cut is reached.
    QTest::newRow("cut in the one buffer") << 100'000 << qsizetype(16 << 20) << 7000 << 54'321;
}

void TestCatalogueFile::manyRowsLoadInRangesAsTheyLie()
{
    QFETCH(int, count);
    QFETCH(qsizetype, bufferSize);
    QFETCH(int, longEvery);
    QFETCH(int, cutInRow);
    // Entry numbers in no order, texts of one- and two-byte lengths in the store, a zero byte
    // now and then.
    std::mt19937 engine(7);
    QList<cataloguebytes::Row> written;
    std::vector<qint64> rowStarts;
    // Row offsets count from the start of the file, where the row count takes the first four
    // bytes.
    qint64 at = 4;
    std::vector<int> numbers(static_cast<size_t>(count));
    std::iota(numbers.begin(), numbers.end(), 1);
    std::shuffle(numbers.begin(), numbers.end(), engine);
    // The highest of all lies near the end, where the last of a few threads reads it.
    numbers[static_cast<size_t>(count - 10)] = 1'234'567;
    for (int r = 0; r < count; ++r) {
        // Padded to five digits but never shortened: 42 becomes #00042 and 123456 becomes #123456.
        cataloguebytes::Row cells{QByteArray("#") +
                                  QByteArray::number(numbers[size_t(r)]).rightJustified(5, '0')};
        for (int c = 1; c < 8; ++c) {
            const quint32 kind = engine() % 100;
            QByteArray text(qsizetype(kind < 3 ? 128 + engine() % 120 : engine() % 24),
                            char('a' + (r + c) % 26));
            // The zero byte goes in at place 0, 1 or 2, so at most two characters are left after
            // loading. In a text shorter than that place, QByteArray::insert fills the gap with
            // spaces.
            if (kind == 3)
                text.insert(qsizetype(engine() % 3), '\0');
            cells.append(text);
        }
        // With 5,000, these are rows 2,500, 7,500 and so on. The text replaces whatever column 5
        // was given.
        if (longEvery > 0 && r % longEvery == longEvery / 2)
            cells[5] = QByteArray(300, 'L');
        rowStarts.push_back(at);
        at += cataloguebytes::row(cells).size();
        written.append(cells);
    }
    QByteArray bytes = cataloguebytes::file(written);
    // Leaves the first text's length byte and two of its characters, so the row is begun without a
    // single text being whole.
    if (cutInRow >= 0)
        bytes.truncate(rowStarts[size_t(cutInRow)] + 3);

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Archive archive(buffer, Archive::Mode::load, {}, core::CodePage::ansi(), bufferSize);
    core::RowModel rows;
    qint32 next = 0;
    bool whole = true;
    try {
        loadCatalogue(archive, rows, next);
    } catch (const ArchiveException &e) {
        QCOMPARE(e.cause(), ArchiveException::Cause::endOfFile);
        whole = false;
    }
    QCOMPARE(whole, cutInRow < 0);
    const int complete = whole ? count : cutInRow;
    // The row that was cut is in the list too, with all its columns empty, as checked further
    // down.
    QCOMPARE(rows.count(), whole ? count : cutInRow + 1);
    for (int r = 0; r < complete; ++r) {
        for (int c = 0; c < 8; ++c) {
            const QByteArray expected = written[r][c];
            if (rows.cellText(r, c) != core::untilZeroByte(expected))
                QFAIL(qPrintable(QStringLiteral("row %1, column %2").arg(r).arg(c)));
        }
    }
    if (!whole) {
        for (int c = 0; c < 8; ++c)
            QCOMPARE(rows.cellText(cutInRow, c), QByteArrayView(""));
    }
    // Looks only at rows that were read whole, since the number in the cut row was never taken in.
    const int highest = *std::max_element(numbers.begin(), numbers.begin() + complete);
    // A whole load meets 1,234,567 and goes on at 1,234,568. Cut in row 287,654 of 300,000, it
    // never gets to that row, and the announced count decides: 300,001.
    QCOMPARE(next, std::max(count, highest) + 1);
}

// The view is a widget, so this test needs the full application object, not just the core one.
QTEST_MAIN(TestCatalogueFile)
#include "test_cataloguefile.moc"
