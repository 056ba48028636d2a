// The list's sort orders rows exactly as a plain stable sort with CompareRows does, whatever the
// texts, the keys and the order the rows stand in before, and the order alone, for writing the
// rows in it, is that order. The list reaches it by digits of folded text and by merging into
// rows already in order; this holds it to the definition.

#include "core/columns.h"
#include "core/rowmodel.h"
#include "core/rowsort.h"
#include "core/sortparams.h"

#include <QTest>

#include <algorithm>
#include <numeric>
#include <random>

namespace {

// A column that the keys never use holds a tag naming each row: most often column 7.
constexpr int tagColumn = core::colRemarks;

using Texts = QList<QByteArrayList>; // the texts of a row; the tag column's is set over

struct Keys
{
    qint32 bAscending[3];
    qint32 nColumn[3];
};

void append(core::RowModel &rows, const QByteArrayList &texts, int tag = tagColumn)
{
    const int row = rows.insertEmptyRow(rows.count());
    for (int c = 0; c < texts.size(); ++c)
        rows.setCellText(row, c, texts[c]);
    rows.setCellText(row, tag, QByteArray::number(row));
}

QByteArrayList tags(const core::RowModel &rows, int tag = tagColumn)
{
    QByteArrayList result;
    for (int i = 0; i < rows.count(); ++i)
        result.append(rows.cellText(i, tag).toByteArray());
    return result;
}

core::SortParams paramsFor(const Keys &keys, const core::RowModel &rows)
{
    core::SortParams params;
    std::copy(std::begin(keys.bAscending), std::end(keys.bAscending), params.bAscending);
    std::copy(std::begin(keys.nColumn), std::end(keys.nColumn), params.nColumn);
    params.pView = &rows;
    return params;
}

// The definition: a stable sort of the rows with CompareRows.
QByteArrayList definedOrder(const core::RowModel &rows, const core::SortParams &params,
                            int tag = tagColumn)
{
    std::vector<qint32> keys(static_cast<size_t>(rows.count()));
    std::iota(keys.begin(), keys.end(), 0);
    std::stable_sort(keys.begin(), keys.end(), [&params](qint32 a, qint32 b) {
        return core::CompareRows(a, b, &params) < 0;
    });
    const QByteArrayList before = tags(rows, tag);
    QByteArrayList result;
    for (const qint32 key : keys)
        result.append(before[key]);
    return result;
}

// Texts that make a sort work: case that folds, bytes that do not, zero bytes, shared prefixes
// longer than eight bytes, texts that are the beginning of others, empty texts.
Texts trickyTexts(int count)
{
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
    std::mt19937 engine(static_cast<quint32>(1989 + count));
    Texts texts;
    for (int r = 0; r < count; ++r) {
        QByteArrayList row;
        for (int c = 0; c < 8; ++c) {
            QByteArray text = starts[static_cast<qsizetype>(engine() % starts.size())];
            const int more = static_cast<int>(engine() % 12);
            for (int i = 0; i < more; ++i)
                text.append(alphabet[engine() % sizeof alphabet]);
            row.append(text);
        }
        texts.append(row);
    }
    return texts;
}

// Random texts over an alphabet chosen to make the comparison's corners common: case
// variants, the six characters between Z and a, bytes of 128 and more, zero bytes.
Texts randomTexts(int count, QByteArray alphabet, int longest, QByteArray common = {})
{
    std::mt19937 engine(static_cast<quint32>(count * 31 + longest));
    Texts texts;
    for (int r = 0; r < count; ++r) {
        QByteArrayList row;
        for (int c = 0; c < tagColumn; ++c) {
            QByteArray text = common;
            const int length = static_cast<int>(engine() % static_cast<quint32>(longest + 1));
            for (int i = 0; i < length; ++i)
                text.append(alphabet[static_cast<qsizetype>(engine() % alphabet.size())]);
            row.append(text);
        }
        texts.append(row);
    }
    return texts;
}

const QByteArray caseAndPunctuation("aAbBzZ_[`^09 ");
const QByteArray nationalBytes("aA\xE4\xC4\xF6\xD6\x80\xFF\x7F", 9);
const QByteArray withZeros("aAb\0", 4);

} // namespace

Q_DECLARE_METATYPE(Keys)

class TestSortEquivalence : public QObject
{
    Q_OBJECT

private slots:
    void sortMatchesDefinition_data();
    void sortMatchesDefinition();
    void insertedRowsMatchDefinition_data();
    void insertedRowsMatchDefinition();
    void plainSortMatchesDefinition();
    void orderAfterEveryChangeMatchesDefinition_data();
    void orderAfterEveryChangeMatchesDefinition();
};

namespace {

void addKeyColumns()
{
    QTest::addColumn<Texts>("texts");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<int>("tag");
}

void addKeyRows()
{
    const struct
    {
        const char *name;
        Texts texts;
    } sets[] = {
        {"no rows", {}},
        {"one row", randomTexts(1, caseAndPunctuation, 4)},
        {"case and punctuation", randomTexts(600, caseAndPunctuation, 3)},
        {"lengths around eight", randomTexts(600, "aAb", 17)},
        {"national bytes", randomTexts(600, nationalBytes, 10)},
        {"zero bytes", randomTexts(600, withZeros, 12)},
        {"shared prefix of 20", randomTexts(400, "aAbB", 3, QByteArray(20, 'k'))},
        {"shared prefix beyond the digits", randomTexts(200, "aA", 3, QByteArray(420, 'q'))},
        {"all alike", randomTexts(300, "a", 0)},
        // More rows than one pass orders by counting: the first pass places them straight from
        // the rows, by their first two folded bytes.
        {"many rows, case and punctuation", randomTexts(70000, caseAndPunctuation, 4)},
        {"many rows, national bytes and zeros", randomTexts(70000, nationalBytes + withZeros, 3)},
        // ... and go on by counting with the bytes after them, while all of them still tie.
        {"many rows, shared prefix of 12", randomTexts(70000, "aAbB", 2, QByteArray(12, 'k'))},
        // Few distinct texts among rows enough for a few threads: ordered by their rank among
        // them, which each thread finds for its own.
        {"many rows, few distinct texts", randomTexts(150000, nationalBytes + withZeros, 2)},
        // A group of thousands of rows, too few for the first pass to place them, is placed by
        // its first two bytes before comparisons order what ties on them.
        {"thousands of rows in one group", randomTexts(30000, caseAndPunctuation + "\xE4", 10)},
    };
    const struct
    {
        const char *name;
        Keys keys;
    } keySets[] = {
        {"ID", {{1, 1, 1}, {0, 0, 0}}},
        {"1 desc, 2, 3 desc", {{0, 1, 0}, {1, 2, 3}}},
        {"5, 1 desc, 5", {{1, 0, 1}, {5, 1, 5}}},
        {"all descending", {{0, 0, 0}, {6, 4, 2}}},
        {"odd direction values", {{7, -1, 0}, {3, 3, 1}}},
    };
    for (const auto &set : sets) {
        for (const auto &keySet : keySets)
            QTest::addRow("%s; keys %s", set.name, keySet.name)
                << set.texts << keySet.keys << tagColumn;
    }
    // Texts of every kind at once, up to more rows than a few passes take, and keys on column
    // 7 too: the tag is in Real name.
    const struct
    {
        const char *name;
        Keys keys;
    } trickyKeys[] = {
        {"Title", {{1, 1, 1}, {core::colTitle, core::colTitle, core::colTitle}}},
        {"Title down, Handle, ID", {{0, 1, 1}, {core::colTitle, core::colHandle, core::colId}}},
        {"Handle twice, Date down", {{1, 0, 0}, {core::colHandle, core::colHandle, core::colDate}}},
        {"remarks down, groups down, country",
         {{0, 0, 7}, {core::colRemarks, core::colGroups, core::colCountry}}},
    };
    for (const int count : {2, 40, 3000, 150000}) {
        const Texts texts = trickyTexts(count);
        for (const auto &keySet : trickyKeys)
            QTest::addRow("%d tricky rows; keys %s", count, keySet.name)
                << texts << keySet.keys << int(core::colRealName);
    }
}

} // namespace

void TestSortEquivalence::sortMatchesDefinition_data()
{
    addKeyColumns();
    addKeyRows();
}

void TestSortEquivalence::sortMatchesDefinition()
{
    QFETCH(Texts, texts);
    QFETCH(Keys, keys);
    QFETCH(int, tag);
    core::RowModel rows;
    for (const QByteArrayList &row : texts)
        append(rows, row, tag);
    const core::SortParams params = paramsFor(keys, rows);
    const QByteArrayList expected = definedOrder(rows, params, tag);

    // The order alone leaves the rows where they are.
    const QByteArrayList before = tags(rows, tag);
    QByteArrayList inOrder;
    for (const qint32 r : sortedOrder(rows, params))
        inOrder.append(before.value(r, "<no such row>"));
    QCOMPARE(inOrder, expected);
    QCOMPARE(tags(rows, tag), before);

    sortRows(rows, params);
    QCOMPARE(tags(rows, tag), expected);
    for (int r = 0; r < rows.count(); ++r)
        QCOMPARE(rows.rowKey(r), r);

    // Sorting a sorted list again moves nothing.
    sortRows(rows, params);
    QCOMPARE(tags(rows, tag), expected);
}

void TestSortEquivalence::insertedRowsMatchDefinition_data()
{
    addKeyColumns();
    QTest::addColumn<int>("inserted");
    const Texts texts = randomTexts(500, caseAndPunctuation, 9);
    const Keys keys{{1, 0, 1}, {1, 2, 0}};
    // One row and a few go into place one by one; many are sorted with the rest.
    for (const int inserted : {1, 2, 16, 17, 200})
        QTest::addRow("%d appended", inserted) << texts << keys << tagColumn << inserted;
    // An appended row that ties with rows already in place goes after them.
    Texts alike = randomTexts(300, "aA", 1);
    QTest::addRow("ties, 1 appended") << alike << keys << tagColumn << 1;
    QTest::addRow("ties, 10 appended") << alike << keys << tagColumn << 10;
}

void TestSortEquivalence::insertedRowsMatchDefinition()
{
    QFETCH(Texts, texts);
    QFETCH(Keys, keys);
    QFETCH(int, inserted);
    core::RowModel rows;
    const int kept = static_cast<int>(texts.size()) - inserted;
    for (int r = 0; r < kept; ++r)
        append(rows, texts[r]);
    const core::SortParams params = paramsFor(keys, rows);
    sortRows(rows, params);
    // Texts a sorted list has never seen, appended at its end as Insert does.
    for (int r = kept; r < texts.size(); ++r)
        append(rows, texts[r]);

    const QByteArrayList expected = definedOrder(rows, params);
    sortRows(rows, params);
    QCOMPARE(tags(rows), expected);
}

void TestSortEquivalence::plainSortMatchesDefinition()
{
    // The list's sort without digits: the comparison alone.
    core::RowModel rows;
    for (const QByteArrayList &row : randomTexts(500, caseAndPunctuation, 5))
        append(rows, row);
    const core::SortParams params = paramsFor({{1, 0, 1}, {1, 3, 0}}, rows);
    const QByteArrayList expected = definedOrder(rows, params);
    rows.sortRows(&core::CompareRows, &params);
    QCOMPARE(tags(rows), expected);
}

namespace {

// The kinds of change the list meets between two sorts.
enum class Change
{
    insert,      // Insert: a row appended, then the re-sort
    edit,        // Edit: a row's texts set, then the re-sort
    editSame,    // Edit, OK without changing anything
    deleteRow,   // Delete: no re-sort, the rest keep their order
    setDirectly, // a row's text set past the re-sort, as a load sets it
    newKeys,     // a header click: the keys change, then the sort
    sortAgain,   // View > Sort with the keys in force
    deleteAll,   // File > New
    load,        // Open, or a load that failed part-way: rows in file order
};

} // namespace

Q_DECLARE_METATYPE(Change)

void TestSortEquivalence::orderAfterEveryChangeMatchesDefinition_data()
{
    QTest::addColumn<Change>("change");
    QTest::addRow("insert") << Change::insert;
    QTest::addRow("edit") << Change::edit;
    QTest::addRow("edit without a change") << Change::editSame;
    QTest::addRow("delete") << Change::deleteRow;
    QTest::addRow("text set directly") << Change::setDirectly;
    QTest::addRow("new keys") << Change::newKeys;
    QTest::addRow("sort again") << Change::sortAgain;
    QTest::addRow("delete all") << Change::deleteAll;
    QTest::addRow("load") << Change::load;
}

// Each kind of change, many times, between Inserts and Edits that the known order places by
// binary search: after every re-sort the rows stand as a stable sort of the rows just before
// it puts them. Few letters and short texts make long runs of rows that tie on every key, where
// an edited row must keep its place among its equals.
void TestSortEquivalence::orderAfterEveryChangeMatchesDefinition()
{
    QFETCH(Change, change);
    const Keys keySets[] = {
        {{1, 1, 1}, {0, 0, 0}},
        {{1, 0, 1}, {1, 2, 3}},
        {{0, 1, 1}, {3, 3, 1}},
    };
    std::mt19937 engine(static_cast<quint32>(change) + 1);
    const auto pick = [&engine](int n) { return static_cast<int>(engine() % quint32(n)); };
    const auto randomRow = [&] { return randomTexts(1, "aAb", 2 + pick(2)).front(); };
    int nextTag = 0;

    for (const Keys &start : keySets) {
        core::RowModel rows;
        for (const QByteArrayList &row : randomTexts(120, "aAb", 2))
            append(rows, row);
        nextTag = rows.count();
        core::SortParams params = paramsFor(start, rows);
        core::KnownOrder order;
        order.sort(rows, params);
        QCOMPARE(tags(rows), definedOrder(rows, params));

        // The order a stable sort gives to the rows as they stand once a change is made.
        QByteArrayList expected;
        const auto setRow = [&](int r, const QByteArrayList &texts) {
            for (int c = 0; c < texts.size(); ++c)
                rows.setCellText(r, c, texts[c]);
        };
        const auto insertOne = [&] {
            order.changeOneRow(rows, params, [&] {
                const int r = rows.insertEmptyRow(rows.count());
                setRow(r, randomRow());
                rows.setCellText(r, tagColumn, QByteArray::number(nextTag++));
                expected = definedOrder(rows, params);
                return r;
            });
            QCOMPARE(tags(rows), expected);
        };
        const auto editOne = [&](bool same) {
            const int selected = pick(rows.count());
            const QByteArray tag = rows.cellText(selected, tagColumn).toByteArray();
            const int placed = order.changeOneRow(rows, params, [&] {
                if (!same)
                    setRow(selected, randomRow());
                expected = definedOrder(rows, params);
                return selected;
            });
            QCOMPARE(tags(rows), expected);
            QCOMPARE(rows.cellText(placed, tagColumn), QByteArrayView(tag));
        };

        for (int round = 0; round < 40; ++round) {
            switch (change) {
            case Change::insert:
                break;
            case Change::edit:
                editOne(false);
                break;
            case Change::editSame:
                editOne(true);
                break;
            case Change::deleteRow:
                order.keepOrderThrough(rows, params, [&] { rows.deleteRow(pick(rows.count())); });
                break;
            case Change::setDirectly:
                rows.setCellText(pick(rows.count()), 1 + pick(3), randomRow().front());
                break;
            case Change::newKeys:
                params.nColumn[pick(3)] = pick(4);
                params.bAscending[pick(3)] = pick(2);
                expected = definedOrder(rows, params);
                order.sort(rows, params);
                QCOMPARE(tags(rows), expected);
                break;
            case Change::sortAgain:
                expected = definedOrder(rows, params);
                order.sort(rows, params);
                QCOMPARE(tags(rows), expected);
                break;
            case Change::deleteAll:
                if (round % 10 == 0)
                    rows.deleteAllRows();
                break;
            case Change::load:
                if (round % 10 == 0) {
                    rows.deleteAllRows();
                    for (const QByteArrayList &row : randomTexts(50 + round, "aAb", 2))
                        append(rows, row);
                }
                break;
            }
            // Both kinds of re-sort after it, with a known order or without.
            insertOne();
            if (rows.count() > 0)
                editOne(false);
            insertOne();
        }
    }
}

QTEST_GUILESS_MAIN(TestSortEquivalence)
#include "test_sortequivalence.moc"
