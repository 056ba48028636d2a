// A catalogue file that diff, merge and find read in ranges of rows on several threads: the rows
// chosen come out whole and in order whatever range they lie in, a file that changed since its
// first reading is refused, not misread, and the groups of equal rows do not depend on how many
// parts the table is cut into.

#include "formats/failures.h"
#include "readings/catalogueio.h"
#include "readings/chosenrows.h"
#include "readings/conditionparser.h"
#include "readings/contentgroups.h"
#include "readings/contenthashes.h"
#include "readings/contentmatch.h"
#include "readings/matchingrows.h"
#include "readings/rangedreading.h"
#include "readings/rowcondition.h"
#include "support/cataloguebytes.h"
#include "support/files.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

using Row = cataloguebytes::Row;

namespace {

// More ranges than a step of either reading takes, and a few rows more; every 700th row with a text
// longer than a length byte holds, every 900th with a handle that goes on after a zero byte.
constexpr qint64 rowCount = 20 * readings::RowOffsets::stride + 5;

Row numberedRow(qint64 i)
{
    const QByteArray n = QByteArray::number(i);
    Row row = {"#" + n, "handle" + n, "", "", "Poland", "Cover " + n, "1997/05/--", ""};
    if (i % 700 == 0)
        row[7] = QByteArray(300, 'r') + n;
    if (i % 900 == 0)
        row[1] += QByteArray("\0hidden", 7);
    return row;
}

QList<Row> numberedRows(qint64 count)
{
    QList<Row> rows;
    for (qint64 i = 0; i < count; ++i)
        rows.append(numberedRow(i));
    return rows;
}

// A row as the layout below writes it: its place among those chosen, then its texts as the
// program keeps them.
QByteArray line(qint64 chosenIndex, const Row &row)
{
    QByteArray bytes = QByteArray::number(chosenIndex);
    for (const QByteArray &text : row)
        bytes += '|' + text.left(text.indexOf('\0') < 0 ? text.size() : text.indexOf('\0'));
    return bytes + '\n';
}

// Reads the catalogue at `path` once for its places, lets `between` change the file, then
// writes the chosen rows of the second reading.
QByteArray readTwice(const QString &path, const QSet<qint64> &chosen,
                     const std::function<void()> &between = {})
{
    readings::CatalogueInput input(path);
    readings::RowOffsets offsets;
    const qint64 rows = qint64(readings::readContentHashes(input, nullptr, &offsets).size());
    if (between)
        between();
    QByteArray written;
    readings::writeChosenRows(
        input, rows, offsets, [&](qint64 r) { return chosen.contains(r); },
        [](QByteArray &bytes, const readings::RowChunk &chunk) {
            for (qsizetype i = 0; i < chunk.count(); ++i) {
                const formats::RowTexts texts = chunk.row(i);
                Row row;
                for (const QByteArrayView text : texts)
                    row.append(text.toByteArray());
                bytes += line(chunk.chosenIndex(i), row);
            }
        },
        [&](const QByteArray &bytes) { written += bytes; });
    return written;
}

// The readings of a command that reads its file twice, `between` run between the two, and of
// stats, which reads it once, `between` run part-way.
enum class Twice
{
    diffAndMerge, // content hashes, then the chosen rows in ranges
    findInRanges, // the rows found, then written in ranges
    findRowByRow, // the rows found, then written from the start
    exportRows,   // the whole file checked, then its rows from the start
    statsOnce,    // the rows from the start, once
};

void readTwiceAs(Twice twice, const QString &path, const std::function<void()> &between)
{
    const auto writeRow = [](const formats::RowTexts &) {};
    if (twice == Twice::statsOnce) {
        readings::CatalogueInput input(path);
        readings::RowReader reader(input);
        formats::RowTexts row;
        for (int r = 0; r < 5 && reader.next(row); ++r)
            writeRow(row);
        between();
        while (reader.next(row))
            writeRow(row);
        return;
    }
    if (twice == Twice::diffAndMerge) {
        QSet<qint64> every;
        for (qint64 r = 0; r < rowCount; ++r)
            every.insert(r);
        readTwice(path, every, between);
        return;
    }
    readings::CatalogueInput input(path);
    if (twice == Twice::exportRows) {
        readings::verifyCatalogue(input);
        between();
        readings::RowReader reader(input);
        formats::RowTexts row;
        while (reader.next(row))
            writeRow(row);
        return;
    }
    std::vector<readings::RowCondition> conditions;
    readings::ConditionParser parser(core::CodePage::ansi(), false);
    conditions.push_back(parser.parse(QStringLiteral("Country~Poland")));
    const readings::RowFilter filter(std::move(conditions));
    const readings::MatchingRows found(input, filter);
    between();
    if (twice == Twice::findRowByRow) {
        found.eachFound(writeRow);
        return;
    }
    readings::writeChosenRows(
        input, found.rows(), found.offsets(), [&](qint64 r) { return found.found(r); },
        [](QByteArray &, const readings::RowChunk &) {}, [](const QByteArray &) {});
}

} // namespace

Q_DECLARE_METATYPE(Twice)

class TestRowRanges : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void chosenRowsComeOutInOrder_data();
    void chosenRowsComeOutInOrder();
    void fileChangedSinceIsRefused_data();
    void fileChangedSinceIsRefused();
    void sameLengthRewriteIsRefused_data();
    void sameLengthRewriteIsRefused();
    void hashesOfRangesAreTheRowsOwn_data();
    void hashesOfRangesAreTheRowsOwn();
    void longTextsHashByTheirTexts_data();
    void longTextsHashByTheirTexts();
    void groupsDoNotDependOnTheParts_data();
    void groupsDoNotDependOnTheParts();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestRowRanges::chosenRowsComeOutInOrder_data()
{
    QTest::addColumn<QList<qint64>>("chosen");
    QList<qint64> every;
    QList<qint64> edges;
    for (qint64 r = 0; r < rowCount; ++r) {
        every.append(r);
        const qint64 inRange = r % readings::RowOffsets::stride;
        if (inRange == 0 || inRange == readings::RowOffsets::stride - 1)
            edges.append(r);
    }
    QTest::newRow("every row") << every;
    QTest::newRow("the rows at each range's edges") << edges;
    QTest::newRow("none") << QList<qint64>{};
    QTest::newRow("the last only") << QList<qint64>{rowCount - 1};
    QTest::newRow("one in the second range") << QList<qint64>{readings::RowOffsets::stride + 700};
    QTest::newRow("one in a later step") << QList<qint64>{17 * readings::RowOffsets::stride + 9};
}

void TestRowRanges::chosenRowsComeOutInOrder()
{
    QFETCH(QList<qint64>, chosen);
    const QString path = m_dir->filePath(QStringLiteral("a.cat"));
    writeAll(path, cataloguebytes::file(numberedRows(rowCount)));
    QByteArray expected;
    for (qsizetype i = 0; i < chosen.size(); ++i)
        expected += line(i, numberedRow(chosen[i]));
    const QByteArray written = readTwice(path, QSet<qint64>(chosen.begin(), chosen.end()));
    QCOMPARE(written.count('\n'), chosen.size());
    QVERIFY(written == expected);
}

void TestRowRanges::fileChangedSinceIsRefused_data()
{
    QTest::addColumn<QByteArray>("changed");
    QList<Row> rows = numberedRows(rowCount);
    QTest::newRow("fewer rows") << cataloguebytes::file(rows.mid(1));
    rows[qsizetype(readings::RowOffsets::stride) + 3][5] += "!";
    QTest::newRow("a text in the second range longer") << cataloguebytes::file(rows);
    rows = numberedRows(rowCount);
    rows[qsizetype(9 * readings::RowOffsets::stride) + 3][5] += "!";
    QTest::newRow("a text in a later step longer") << cataloguebytes::file(rows);
    rows = numberedRows(rowCount);
    rows[rowCount - 2][5].chop(1);
    QTest::newRow("a text in the last range shorter") << cataloguebytes::file(rows);
    const QByteArray whole = cataloguebytes::file(numberedRows(rowCount));
    QTest::newRow("cut in the last range") << whole.left(whole.size() - 10);
    QTest::newRow("emptied") << QByteArray();
}

void TestRowRanges::fileChangedSinceIsRefused()
{
    QFETCH(QByteArray, changed);
    const QString path = m_dir->filePath(QStringLiteral("a.cat"));
    writeAll(path, cataloguebytes::file(numberedRows(rowCount)));
    QString message;
    try {
        // The same file (the one open), rewritten in place.
        readTwice(path, {0, rowCount - 1}, [&] { writeAll(path, changed); });
    } catch (const formats::DataError &e) {
        message = e.line();
    }
    QCOMPARE(message, path + QStringLiteral(": Unexpected file format."));
}

// Rewritten to the very same length, every row in its place: only what the bytes hold tells,
// or, to a reading that takes each byte once, the file's times.
void TestRowRanges::sameLengthRewriteIsRefused_data()
{
    QTest::addColumn<Twice>("twice");
    QTest::addColumn<QByteArray>("changed");
    const std::pair<const char *, Twice> readingsOf[] = {{"diff and merge", Twice::diffAndMerge},
                                                         {"find in ranges", Twice::findInRanges},
                                                         {"find row by row", Twice::findRowByRow},
                                                         {"export", Twice::exportRows},
                                                         {"stats, once", Twice::statsOnce}};
    for (const auto &[name, twice] : readingsOf) {
        QList<Row> rows = numberedRows(rowCount);
        // A Title in the ID column and the ID in the Title's: the row is as long as it was.
        std::swap(rows[3][0], rows[3][5]);
        Row &later = rows[qsizetype(9 * readings::RowOffsets::stride) + 3];
        std::swap(later[0], later[5]);
        QTest::addRow("%s: texts swapped between columns", name)
            << twice << cataloguebytes::file(rows);
        rows = numberedRows(rowCount);
        Row &last = rows[rowCount - 2];
        last[1] += last[5].right(1);
        last[5].chop(1);
        QTest::addRow("%s: a letter moved to the column before, in the last range", name)
            << twice << cataloguebytes::file(rows);
        rows = numberedRows(rowCount);
        rows[qsizetype(readings::RowOffsets::stride) + 10][5].chop(1);
        rows[qsizetype(readings::RowOffsets::stride) + 11][5] += "!";
        QTest::addRow("%s: a letter moved to the next row", name)
            << twice << cataloguebytes::file(rows);
    }
}

void TestRowRanges::sameLengthRewriteIsRefused()
{
    QFETCH(Twice, twice);
    QFETCH(QByteArray, changed);
    const QString path = m_dir->filePath(QStringLiteral("a.cat"));
    const QByteArray before = cataloguebytes::file(numberedRows(rowCount));
    QCOMPARE(changed.size(), before.size());
    writeAll(path, before);
    // Written long ago: the rewrite gives it times of its own, however soon it comes.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), old, 0), 0);
    // Unchanged, it reads.
    readTwiceAs(twice, path, [] {});
    QString message;
    try {
        // The same file (the one open), rewritten in place.
        readTwiceAs(twice, path, [&] { writeAll(path, changed); });
    } catch (const formats::DataError &e) {
        message = e.line();
    }
    QCOMPARE(message, path + QStringLiteral(": Unexpected file format."));
}

void TestRowRanges::hashesOfRangesAreTheRowsOwn_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("highestAt");
    QTest::newRow("fewer than a range") << qint64(100) << qint64(99);
    QTest::newRow("whole ranges") << 2 * readings::RowOffsets::stride << qint64(5);
    QTest::newRow("a few ranges and some")
        << 3 * readings::RowOffsets::stride + 5 << readings::RowOffsets::stride + 1;
    QTest::newRow("several steps of ranges and some")
        << rowCount << 2 * readings::rowsAtOnce + readings::RowOffsets::stride + 3;
}

void TestRowRanges::hashesOfRangesAreTheRowsOwn()
{
    // The rows are hashed a range at a time on several threads: each hash must still be its
    // own row's, in file order, however the row is held (long texts, wide texts, zero bytes),
    // and the highest number must be found in whatever range it lies.
    QFETCH(qint64, count);
    QFETCH(qint64, highestAt);
    QByteArray bytes;
    cataloguebytes::appendInt32(bytes, quint32(count));
    std::vector<readings::ContentHash> expected;
    for (qint64 i = 0; i < count; ++i) {
        Row row = numberedRow(i);
        // The highest number's ID ends at a zero byte, as the program keeps it.
        row[0] = i == highestAt ? QByteArray("#99999\0!", 8)
                                : "#" + QByteArray::number(10000 + i % 80000);
        const bool wide = i % 500 == 3;
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (wide && c == 5) { // "Cover" as a wide text: 0xFF, the marker, the unit count
                bytes += QByteArray("\xff\xfe\xff\x05"
                                    "C\0o\0v\0e\0r\0",
                                    14);
                row[c] = "Cover";
            } else {
                bytes += cataloguebytes::text(row[c]);
            }
        }
        formats::RowTexts texts;
        for (size_t c = 0; c < texts.size(); ++c)
            texts[c] = row[qsizetype(c)];
        readings::cutAtZeroBytes(texts, readings::RowReader::everyColumn);
        expected.push_back(readings::contentHashOf(texts));
    }
    const QString path = m_dir->filePath(QStringLiteral("a.cat"));
    writeAll(path, bytes);
    readings::CatalogueInput input(path);
    qint32 highest = -1;
    const readings::ContentHashes hashes = readings::readContentHashes(input, &highest);
    QCOMPARE(qint64(hashes.size()), count);
    QVERIFY(std::equal(hashes.begin(), hashes.end(), expected.begin()));
    QCOMPARE(highest, 99999);
}

namespace {

// A wide text as the program may store it: the marker, the unit count, UTF-16 units.
QByteArray wideText(const QByteArray &latin)
{
    QByteArray bytes("\xff\xfe\xff\xff\xff\xff", 6);
    cataloguebytes::appendInt32(bytes, quint32(latin.size()));
    for (const char c : latin)
        bytes += QByteArray(1, c) + '\0';
    return bytes;
}

// Bytes of a pattern that no shift reproduces.
QByteArray patterned(qsizetype size, char first = 'a')
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(first + (i * 7 + i / 251) % 26);
    return bytes;
}

QByteArray changedAt(QByteArray bytes, qsizetype at)
{
    bytes[at] = bytes[at] == 'z' ? 'y' : 'z';
    return bytes;
}

} // namespace

void TestRowRanges::longTextsHashByTheirTexts_data()
{
    // Two rows' handle and country, as stored: long texts are hashed in pieces as they are read,
    // and equal only when the texts the program keeps are.
    QTest::addColumn<QByteArrayList>("first");
    QTest::addColumn<QByteArrayList>("second");
    QTest::addColumn<bool>("equal");
    const auto text = [](const QByteArray &bytes) { return cataloguebytes::text(bytes); };
    const QByteArray large = patterned(200 * 1024 + 17); // longer than a reading's buffer
    const QByteArray block = patterned(16 * 1024);
    QTest::newRow("the same text longer than the buffer")
        << QByteArrayList{text(large), text("x")} << QByteArrayList{text(large), text("x")} << true;
    QTest::newRow("the last byte differs")
        << QByteArrayList{text(large), text("x")}
        << QByteArrayList{text(changedAt(large, large.size() - 1)), text("x")} << false;
    QTest::newRow("a byte amid the text differs")
        << QByteArrayList{text(large), text("x")}
        << QByteArrayList{text(changedAt(large, 100'003)), text("x")} << false;
    QTest::newRow("a byte more than a whole block")
        << QByteArrayList{text(block), text("x")} << QByteArrayList{text(block + "a"), text("x")}
        << false;
    QTest::newRow("the same texts cut differently")
        << QByteArrayList{text(large + "ab"), text("c")}
        << QByteArrayList{text(large + "a"), text("bc")} << false;
    QTest::newRow("bytes after a zero byte past the buffer")
        << QByteArrayList{text(large + '\0' + "one"), text("x")}
        << QByteArrayList{text(large + '\0' + patterned(70'000)), text("x")} << true;
    QTest::newRow("a long stored text cut short")
        << QByteArrayList{text("abc" + QByteArray(1, '\0') + patterned(300)), text("x")}
        << QByteArrayList{text("abc"), text("x")} << true;
    QTest::newRow("a long stored text cut at 255 bytes")
        << QByteArrayList{text(patterned(255) + '\0' + patterned(300)), text("x")}
        << QByteArrayList{text(patterned(255)), text("x")} << true;
    QTest::newRow("wide and narrow") << QByteArrayList{wideText(large), text("x")}
                                     << QByteArrayList{text(large), text("x")} << true;
    QTest::newRow("a short text and a long one")
        << QByteArrayList{text("x"), text(large)} << QByteArrayList{text("x"), text(large)} << true;
}

void TestRowRanges::longTextsHashByTheirTexts()
{
    QFETCH(QByteArrayList, first);
    QFETCH(QByteArrayList, second);
    QFETCH(bool, equal);
    // A short row before each, so that the rows lie at other places in the buffer.
    QByteArray bytes;
    cataloguebytes::appendInt32(bytes, 4);
    for (const QByteArrayList &texts : {first, second}) {
        bytes += cataloguebytes::row({"#1", "short"});
        bytes += cataloguebytes::text("#2") + texts[0] + texts[1];
        for (int c = 3; c < 8; ++c)
            bytes += cataloguebytes::text("");
    }
    const QString path = m_dir->filePath(QStringLiteral("a.cat"));
    writeAll(path, bytes);
    readings::CatalogueInput input(path);
    const readings::ContentHashes hashes = readings::readContentHashes(input);
    QCOMPARE(hashes.size(), size_t(4));
    QCOMPARE(hashes[1] == hashes[3], equal);
    QVERIFY(hashes[0] == hashes[2]);
    QVERIFY(!(hashes[1] == hashes[0]));
    // The rows at hand whole hash as read.
    const std::optional<QList<Row>> rows = cataloguebytes::rows(bytes);
    if (rows) {
        for (qsizetype r = 0; r < 4; ++r) {
            formats::RowTexts texts;
            for (size_t c = 0; c < texts.size(); ++c)
                texts[c] = (*rows)[r].value(qsizetype(c));
            readings::cutAtZeroBytes(texts, readings::RowReader::everyColumn);
            QVERIFY(readings::contentHashOf(texts) == hashes[size_t(r)]);
        }
    }
}

namespace {

// Hashes of `count` rows that repeat every `period` rows from `from` on, spread over all the bits
// as real hashes are, so that every part of a table gets some.
std::vector<readings::ContentHash> repeatingHashes(qsizetype count, quint64 from, quint64 period)
{
    std::vector<readings::ContentHash> hashes;
    for (qsizetype i = 0; i < count; ++i) {
        quint64 x = from + quint64(i) % period;
        x = (x ^ (x >> 31)) * 0x9e3779b97f4a7c15ull;
        hashes.push_back({x ^ (x >> 29), (x * 0xbf58476d1ce4e5b9ull) ^ (x >> 27)});
    }
    return hashes;
}

// Where each value stands among the equal values before it.
std::vector<qsizetype> occurrences(const std::vector<readings::ContentHash> &hashes)
{
    std::map<std::pair<quint64, quint64>, qsizetype> seen;
    std::vector<qsizetype> nth;
    for (const readings::ContentHash &hash : hashes)
        nth.push_back(seen[{hash.low, hash.high}]++);
    return nth;
}

// How often each value stands.
std::map<std::pair<quint64, quint64>, qsizetype>
countsOf(const std::vector<readings::ContentHash> &hashes)
{
    std::map<std::pair<quint64, quint64>, qsizetype> counts;
    for (const readings::ContentHash &hash : hashes)
        ++counts[{hash.low, hash.high}];
    return counts;
}

qsizetype countOf(const std::map<std::pair<quint64, quint64>, qsizetype> &counts,
                  const readings::ContentHash &hash)
{
    const auto found = counts.find({hash.low, hash.high});
    return found == counts.end() ? 0 : found->second;
}

} // namespace

void TestRowRanges::groupsDoNotDependOnTheParts_data()
{
    QTest::addColumn<qsizetype>("parts");
    QTest::addColumn<qsizetype>("scale"); // of the rows and their periods
    QTest::newRow("one part") << qsizetype(1) << qsizetype(1);
    QTest::newRow("two parts") << qsizetype(2) << qsizetype(1);
    QTest::newRow("eight parts") << qsizetype(8) << qsizetype(1);
    QTest::newRow("sixteen parts") << qsizetype(16) << qsizetype(1);
    // The rows are sorted into their parts in pieces of 65,536 rows: a part's rows of several
    // pieces must stay in file order.
    QTest::newRow("eight parts, rows of a few pieces") << qsizetype(8) << qsizetype(40);
    QTest::newRow("one part, rows of a few pieces") << qsizetype(1) << qsizetype(40);
}

void TestRowRanges::groupsDoNotDependOnTheParts()
{
    // The table is cut into parts, a thread each, as many as there are threads: which rows diff
    // tells apart and merge adds must be those of one pass over the rows in file order.
    QFETCH(qsizetype, parts);
    QFETCH(qsizetype, scale);
    const auto s = quint64(scale);
    const std::vector<readings::ContentHash> first = repeatingHashes(5000 * scale, 0, 700 * s);
    const std::vector<readings::ContentHash> second =
        repeatingHashes(4000 * scale, 300 * s, 900 * s);
    const std::vector<qsizetype> firstNth = occurrences(first);
    const std::vector<qsizetype> secondNth = occurrences(second);
    const auto firstCounts = countsOf(first);
    const auto secondCounts = countsOf(second);

    // diff: the first rows of a group stand for those of the other catalogue.
    readings::ContentGroups groups(qsizetype(first.size()), size_t(parts));
    const readings::Difference difference = readings::differingRows(groups, first, second);
    qint64 onlyInFirst = 0;
    for (size_t r = 0; r < first.size(); ++r) {
        const bool only = firstNth[r] >= countOf(secondCounts, first[r]);
        QCOMPARE(difference.onlyInFirst[r] != 0, only);
        onlyInFirst += only ? 1 : 0;
    }
    qint64 onlyInSecond = 0;
    for (size_t r = 0; r < second.size(); ++r) {
        const bool only = secondNth[r] >= countOf(firstCounts, second[r]);
        QCOMPARE(difference.onlyInSecond[r] != 0, only);
        onlyInSecond += only ? 1 : 0;
    }
    QCOMPARE(difference.firstCount, onlyInFirst);
    QCOMPARE(difference.secondCount, onlyInSecond);

    // merge: a row of the second is added when no row before it, in either, is equal.
    readings::ContentGroups both(qsizetype(first.size() + second.size()), size_t(parts));
    qint64 count = -1;
    const std::vector<char> added = readings::rowsToAdd(both, first, second, &count);
    qint64 expected = 0;
    for (size_t r = 0; r < second.size(); ++r) {
        const bool adds = secondNth[r] == 0 && countOf(firstCounts, second[r]) == 0;
        QCOMPARE(added[r] != 0, adds);
        expected += adds ? 1 : 0;
    }
    QCOMPARE(count, expected);
    QVERIFY(expected > 0 && onlyInFirst > 0 && onlyInSecond > 0);
}

QTEST_GUILESS_MAIN(TestRowRanges)
#include "test_rowranges.moc"
