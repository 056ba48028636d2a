// The list's sort orders rows exactly as a plain stable sort with CompareRows does, whatever the
// texts, the keys and the order the rows stand in before. The list reaches that order by digits
// of folded text and by merging into rows already in order; this holds it to the definition.

#include "core/rowmodel.h"
#include "core/rowsort.h"

#include <QTest>

#include <algorithm>
#include <numeric>
#include <random>

namespace {

// Column 7 holds a tag naming each row; the keys never use it.
constexpr int tagColumn = 7;

using Texts = QList<QByteArrayList>; // seven texts per row, columns 0 to 6

struct Keys
{
    qint32 bAscending[3];
    qint32 nColumn[3];
};

void append(core::RowModel &rows, const QByteArrayList &texts)
{
    const int row = rows.insertEmptyRow(rows.count());
    for (int c = 0; c < texts.size(); ++c)
        rows.setCellText(row, c, texts[c]);
    rows.setCellText(row, tagColumn, QByteArray::number(row));
}

QByteArrayList tags(const core::RowModel &rows)
{
    QByteArrayList result;
    for (int i = 0; i < rows.count(); ++i)
        result.append(rows.cellText(i, tagColumn).toByteArray());
    return result;
}

SortParams paramsFor(const Keys &keys, const core::RowModel &rows)
{
    SortParams params;
    std::copy(std::begin(keys.bAscending), std::end(keys.bAscending), params.bAscending);
    std::copy(std::begin(keys.nColumn), std::end(keys.nColumn), params.nColumn);
    params.pView = &rows;
    return params;
}

// The definition: a stable sort of the rows with CompareRows.
QByteArrayList definedOrder(const core::RowModel &rows, const SortParams &params)
{
    std::vector<qint32> keys(static_cast<size_t>(rows.count()));
    std::iota(keys.begin(), keys.end(), 0);
    std::stable_sort(keys.begin(), keys.end(),
                     [&params](qint32 a, qint32 b) { return CompareRows(a, b, &params) < 0; });
    const QByteArrayList before = tags(rows);
    QByteArrayList result;
    for (const qint32 key : keys)
        result.append(before[key]);
    return result;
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
};

namespace {

void addKeyColumns()
{
    QTest::addColumn<Texts>("texts");
    QTest::addColumn<Keys>("keys");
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
            QTest::addRow("%s; keys %s", set.name, keySet.name) << set.texts << keySet.keys;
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
    core::RowModel rows;
    for (const QByteArrayList &row : texts)
        append(rows, row);
    const SortParams params = paramsFor(keys, rows);

    const QByteArrayList expected = definedOrder(rows, params);
    SortRows(rows, params);
    QCOMPARE(tags(rows), expected);

    // Sorting a sorted list again moves nothing.
    SortRows(rows, params);
    QCOMPARE(tags(rows), expected);
}

void TestSortEquivalence::insertedRowsMatchDefinition_data()
{
    addKeyColumns();
    QTest::addColumn<int>("inserted");
    const Texts texts = randomTexts(500, caseAndPunctuation, 9);
    const Keys keys{{1, 0, 1}, {1, 2, 0}};
    // One row and a few go into place one by one; many are sorted with the rest.
    for (const int inserted : {1, 2, 16, 17, 200})
        QTest::addRow("%d appended", inserted) << texts << keys << inserted;
    // An appended row that ties with rows already in place goes after them.
    Texts alike = randomTexts(300, "aA", 1);
    QTest::addRow("ties, 1 appended") << alike << keys << 1;
    QTest::addRow("ties, 10 appended") << alike << keys << 10;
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
    const SortParams params = paramsFor(keys, rows);
    SortRows(rows, params);
    // Texts a sorted list has never seen, appended at its end as Insert does.
    for (int r = kept; r < texts.size(); ++r)
        append(rows, texts[r]);

    const QByteArrayList expected = definedOrder(rows, params);
    SortRows(rows, params);
    QCOMPARE(tags(rows), expected);
}

void TestSortEquivalence::plainSortMatchesDefinition()
{
    // The list's sort without digits: the comparison alone.
    core::RowModel rows;
    for (const QByteArrayList &row : randomTexts(500, caseAndPunctuation, 5))
        append(rows, row);
    const SortParams params = paramsFor({{1, 0, 1}, {1, 3, 0}}, rows);
    const QByteArrayList expected = definedOrder(rows, params);
    rows.sortRows(&CompareRows, &params);
    QCOMPARE(tags(rows), expected);
}

QTEST_GUILESS_MAIN(TestSortEquivalence)
#include "test_sortequivalence.moc"
