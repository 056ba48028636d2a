/*
 * Checks the importer against itself. The data function fills a table of inputs; for each one the
 * test takes an outcome with a chunk size of 0, then compares the outcomes of twelve other sizes
 * with it. An outcome flattens the count or the fault's message, and the rows, into one byte
 * string, so a single comparison covers them all. The table holds no right answers: a case states
 * that the readings agree, not what the importer should make of the input.
 */
#include "core/codepage.h"
#include "core/rowmodel.h"
#include "formats/failures.h"
#include "formats/importers.h"

#include <QBuffer>
#include <QTest>

// CSV, TSV and JSON are cut into chunks parsed on several threads: whatever the chunks' size,
// the rows, the characters replaced and the message of a fault must be those of the reading of
// the whole input on one thread.

namespace {

// The rows and the replaced characters, or the message; one text to compare.
QByteArray outcome(const QByteArray &input, const QString &format, const QByteArray &encoding,
                   const QString &drop, qsizetype chunkBytes)
{
    // QBuffer takes a pointer to an array it could write to, so the const input is copied. The
    // copy is declared before the device and so outlives it.
    QByteArray bytes = input;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    formats::ImportOptions options;
    options.format = format;
    options.encoding = encoding;
    options.chunkBytes = chunkBytes;
    // An empty name stands for no dropped column and is not passed on.
    if (!drop.isEmpty())
        options.fields.drop(drop);
    core::RowModel rows;
    formats::RowModelSink sink(rows);
    QByteArray said;
    try {
        const qsizetype replaced = formats::importRows(device, QStringLiteral("in"), options,
                                                       core::CodePage::ansi(), sink);
        said = "replaced " + QByteArray::number(replaced) + "\n";
    } catch (const formats::DataError &e) {
        // Only a DataError becomes an outcome; an exception of another type leaves the function
        // instead of being compared.
        said = "error " + e.line().toUtf8() + "\n";
    }
    // Rows handed over before a fault are the caller's to discard, but they must be the same.
    for (int r = 0; r < rows.count(); ++r) {
        // Percent-encoding keeps the separators unambiguous: a "|" inside a cell becomes %7C and a
        // line feed %0A, so neither passes for the end of a cell or a row.
        for (int c = 0; c < 8; ++c)
            said += rows.cellText(r, c).toByteArray().toPercentEncoding() + "|";
        said += "\n";
    }
    return said;
}

const QByteArray header = "ID,Handle,Title\r\n";
const QByteArray tsvHeader = "ID\tHandle\tTitle\n";

// Every capital N in the row becomes the running number from 0: "#N,h;" taken twice gives
// "#0,h;#1,h;". A row must therefore use a capital N for nothing else. The replacement works in
// place, hence the copy.
QByteArray many(const QByteArray &row, int count)
{
    QByteArray rows;
    for (int i = 0; i < count; ++i)
        rows += QByteArray(row).replace("N", QByteArray::number(i));
    return rows;
}

} // namespace

class TestImportChunks : public QObject
{
    Q_OBJECT

private slots:
    void sameAsOneReading_data();
    void sameAsOneReading();
};

void TestImportChunks::sameAsOneReading_data()
{
    // Qt Test runs the test of the same name once for each row added here. Names and types must
    // match its QFETCH lines, and the lambdas below must stream their values in this order.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("drop");
    const QByteArray utf8 = "utf-8";
    const auto csv = [&](const char *name, const QByteArray &input,
                         const QByteArray &encoding = "utf-8", const QString &drop = {}) {
        QTest::newRow(name) << QStringLiteral("csv") << input << encoding << drop;
    };
    const auto tsv = [&](const char *name, const QByteArray &input) {
        QTest::newRow(name) << QStringLiteral("tsv") << input << utf8 << QString();
    };
    const auto json = [&](const char *name, const QByteArray &input, const QString &drop = {}) {
        QTest::newRow(name) << QStringLiteral("json") << input << utf8 << drop;
    };

    csv("csv: rows", header + many("#N,h N,t\xC3\xA9tre N\r\n", 40));
    // The 300-byte title is longer than every chunk size tried but the last.
    csv("csv: a record longer than a chunk",
        header + "#1,h," + QByteArray(300, 'x') + "\r\n#2,h,t\r\n");
    // The second field holds both kinds of line end, a doubled quote and a comma, none of which
    // may end it; the third is a single quote character, written as four.
    csv("csv: quoted line ends and quotes",
        header + many("#N,\"a\r\nb\n\"\"c,\",\"\"\"\"\r\n", 20));
    csv("csv: a quote inside a text stands for itself",
        header + many("#N,5\" disk,a\"b\r\n", 20) + "#x,\"y\nz\",w\r\n");
    csv("csv: a lone carriage return ends a line", header + many("#N,h,t\r", 20));
    csv("csv: line feeds only, no line end at the end", "ID,Title\n" + many("#N,t\n", 20) + "#9,e");
    csv("csv: empty lines between records", header + many("\r\n#N,h,t\r\n\n", 20));
    csv("csv: byte order mark", "\xEF\xBB\xBF" + header + many("#N,h,t\r\n", 10));
    csv("csv: a second byte order mark", "\xEF\xBB\xBF\xEF\xBB\xBF" + header);
    csv("csv: empty input", "");
    csv("csv: header only", header);
    csv("csv: field count in a later chunk",
        header + many("#N,h,t\r\n", 30) + "#x,h\r\n#y,h,t\r\n");
    csv("csv: unclosed quote in a later chunk", header + many("#N,h,t\r\n", 30) + "#x,\"h\r\nt");
    csv("csv: text after a closing quote in a later chunk", header + many("#N,h,t\r\n", 30) +
                                                                "#x,\"h\"q" + QByteArray(100, 'z') +
                                                                "\r\n" + many("#N,h,t\r\n", 30));
    // The length is given because a QByteArray made from a plain literal would stop at the zero
    // byte and lose the rest of the record.
    csv("csv: zero byte in a later chunk",
        header + many("#N,h,t\r\n", 30) + QByteArray("#x,h\0,t\r\n", 9));
    csv("csv: invalid UTF-8 in a later chunk",
        header + many("#N,h,t\r\n", 30) + "#x,\xFF,t\r\n" + many("#N,h,t\r\n", 5));
    // Two faults in neighbouring records, a missing field and then a bad byte: the same one must
    // be reported even when a chunk ends between them.
    csv("csv: invalid UTF-8 after a fault in the same record",
        header + many("#N,h,t\r\n", 30) + "#x,h\r\n#y,\xFF,t\r\n");
    csv("csv: a code page with characters it cannot hold",
        header + many("#N,\x9C\xB9,\x81t\r\n", 20), "windows-1250");
    csv("csv: UTF-8 the catalogue cannot hold",
        header + many("#N,\xE2\x82\xAC,\xE6\x97\xA5\r\n", 20));
    csv("csv: a dropped column", "ID,Extra,Title\r\n" + many("#N,\xFF\xFE,t\r\n", 20), utf8,
        QStringLiteral("Extra"));
    // The lone C3 would open a two-byte character, but the input ends there, right behind a
    // closing quote: two complaints are possible, and the choice must not depend on the chunks.
    csv("csv: a cut character after a closing quote",
        "\"ID\";\"Title\"\r\"#00001\";\"a \"\"b\"\"le\"\r\"#00001\"\xC3");
    csv("csv: semicolons found from the header", "ID;Title\r\n" + many("#N;\"a;b\"\r\n", 20));

    tsv("tsv: rows with escapes", tsvHeader + many("#N\th\\tN\tt\\n\\\\\r\n", 30));
    tsv("tsv: a carriage return of a text's own", tsvHeader + many("#N\th\rx\tt\r\r\n", 30));
    tsv("tsv: a bad escape in a later chunk", tsvHeader + many("#N\th\tt\n", 30) + "#x\t\\q\tt\n");
    tsv("tsv: a backslash at the end", tsvHeader + many("#N\th\tt\n", 30) + "#x\th\tt\\");

    const QByteArray row =
        "{\"id\": \"#N\", \"title\": \"t\\u00e9 N\", \"handle\": \"a},{\\\"b\\\\\"}";
    json("json: rows", "[\n" + many(row + ",\n", 30) + row + "\n]\n");
    json("json: rows on one line", "[" + many(row + ",", 30) + row + "]");
    json("json: byte order mark", "\xEF\xBB\xBF[" + row + "]");
    json("json: empty list", "[]");
    json("json: empty input", "");
    json("json: whitespace only", " \n\t\r\n");
    json("json: not a list", "  {\"id\": \"x\"}");
    json("json: a literal cut short at the top", "t{\x1b" + QByteArray(33, '\xA7'));
    json("json: a sign and a backslash at the top", "-\\");
    json("json: a long string at the top", "\"" + QByteArray(200, 's') + "\"");
    json("json: a number in a later chunk", "[" + many(row + ",\n", 30) + "{\"id\": 12}]");
    json("json: an unknown key in a later chunk", "[" + many(row + ",\n", 30) + "{\"ix\": \"a\"}]");
    json("json: too deep in a later chunk", "[" + many(row + ",\n", 30) + "{\"id\": [\"a\"]}]");
    json("json: a list in the list", "[" + many(row + ",\n", 30) + "[]]");
    // The blanks put the stray x further from the closing bracket than every chunk size tried but
    // the last.
    json("json: more after the end", "[" + row + "]\n" + QByteArray(300, ' ') + "\n\n x");
    json("json: a character after the end at the input's end",
         "[" + many(row + ", ", 5) + "{}]\xE2\x82\xAC");
    json("json: hexadecimal digits after the end", "[" + row + "]" + QByteArray(300, 'a'));
    json("json: whitespace after the end", "[" + row + "]\n" + many("   \n", 40));
    json("json: the end missing", "[" + many(row + ",\n", 30));
    // The repeated rows already end in a comma, so the bracket alone makes it a trailing one.
    json("json: a trailing comma", "[" + many(row + ",\n", 30) + "]");
    json("json: a comma missing", "[" + many(row + ",\n", 30) + row + row + "]");
    json("json: a lone surrogate", "[" + many(row + ",\n", 30) + "{\"id\": \"\\ud800x\"}]");
    json("json: invalid UTF-8", "[" + many(row + ",\n", 30) + "{\"id\": \"\xC3\x28\"}]");
    json("json: a zero escape", "[" + many(row + ",\n", 30) + "{\"id\": \"a\\u0000\"}]");
    json("json: a dropped key", "[" + many("{\"id\": \"#N\", \"x\": \"\xC3\xA9\"},", 20) + "{}]",
         QStringLiteral("x"));
}

void TestImportChunks::sameAsOneReading()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, encoding);
    QFETCH(QString, drop);
    // The outcome for size 0 is the yardstick for all the sizes below.
    const QByteArray expected = outcome(input, format, encoding, drop, 0);
    // The small sizes put cuts inside line ends, escapes and multi-byte characters; the last, 1
    // MiB, is larger than any input in the table.
    for (const qsizetype chunkBytes : {1, 2, 3, 5, 8, 13, 17, 31, 64, 100, 257, 1 << 20}) {
        const QByteArray got = outcome(input, format, encoding, drop, chunkBytes);
        // The report shows at most 400 bytes of each outcome; the minimum is needed because
        // first() must not be asked for more than there is.
        if (got != expected)
            QFAIL(qPrintable(
                QStringLiteral("chunks of %1 bytes:\n%2\nnot\n%3")
                    .arg(chunkBytes)
                    .arg(QString::fromUtf8(got.first(std::min<qsizetype>(got.size(), 400))),
                         QString::fromUtf8(
                             expected.first(std::min<qsizetype>(expected.size(), 400))))));
    }
}

QTEST_GUILESS_MAIN(TestImportChunks)
#include "test_importchunks.moc"
