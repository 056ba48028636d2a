#include "core/codepage.h"
#include "formats/exporterfactory.h"
#include "formats/output.h"
#include "support/cataloguebytes.h"
#include "support/clirun.h"
#include "support/files.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

// export lays out a file's rows a range at a time on a few threads, and a pipe's a chunk at a
// time: its bytes must be those of one exporter given the rows one after another.

using Row = cataloguebytes::Row;

namespace {

// Row i of a catalogue of many ranges: long texts (past what a length byte holds), zero bytes
// (the text ends there), Latin-1 letters, control characters and each format's own characters.
Row awkwardRow(int i)
{
    Row row = {"#" + QByteArray::number(i + 1),
               "handle" + QByteArray::number(i % 5000),
               i % 3 == 0 ? QByteArray("Fair\"light\", <b> & 'co'") : QByteArray(),
               "Andr\xE9 M\xFC" + QByteArray::number(i),
               i % 2 == 0 ? QByteArray("Poland")
                          : QByteArray("Fran\xE7"
                                       "e\tet\\ al"),
               "Cover " + QByteArray::number(i),
               "1997/05/--",
               ""};
    if (i % 1000 == 0)
        row[7] = QByteArray(300, 'r') + QByteArray::number(i) + "\r\nline";
    if (i % 997 == 0)
        row[1] += QByteArray("\0hidden", 7) + QByteArray::number(i);
    if (i % 401 == 0)
        row[5] = "=SUM(A1)\x01\x1F\x7F\x85 " + row[5];
    if (i % 4096 == 4095)
        row[6] = QByteArray(70000, 'y'); // a text of its own in the reader's buffer
    return row;
}

QList<Row> awkwardRows(int count)
{
    QList<Row> rows;
    for (int i = 0; i < count; ++i)
        rows.append(awkwardRow(i));
    return rows;
}

// What one exporter writes for the rows one at a time, titled `title`.
QByteArray oneByOne(const QString &format, const formats::CsvForm &form, const QList<Row> &rows,
                    const QString &title)
{
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    {
        formats::Output out(device, QString());
        const std::unique_ptr<formats::Exporter> exporter =
            formats::makeExporter(format, core::CodePage::ansi(), form);
        exporter->begin(title, rows.size(), out);
        for (const Row &row : rows) {
            formats::RowTexts texts;
            for (size_t c = 0; c < texts.size(); ++c) {
                const QByteArray &text = row[qsizetype(c)];
                const qsizetype zero = text.indexOf('\0');
                texts[c] = QByteArrayView(text).first(zero < 0 ? text.size() : zero);
            }
            exporter->writeRow(texts, out);
        }
        exporter->end(out);
        out.flush();
    }
    return bytes;
}

} // namespace

class TestExportRows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void everyFormatAsOneExporterWritesIt_data();
    void everyFormatAsOneExporterWritesIt();
    void aCutFileOrPipeWritesNothing_data();
    void aCutFileOrPipeWritesNothing();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestExportRows::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestExportRows::everyFormatAsOneExporterWritesIt_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("rows");
    const QList<QStringList> formats = {
        {QStringLiteral("--format"), QStringLiteral("json")},
        {QStringLiteral("--format"), QStringLiteral("csv")},
        {QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("--spreadsheet")},
        {QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("--delimiter"),
         QStringLiteral(";")},
        {QStringLiteral("--format"), QStringLiteral("tsv")},
        {QStringLiteral("--format"), QStringLiteral("html")},
        {QStringLiteral("--format"), QStringLiteral("tellico")},
    };
    // None, less than a range, a range exactly, one past it, many ranges and a part.
    for (const QStringList &options : formats) {
        for (const int rows : {0, 1, 4096, 4097, 20000})
            QTest::addRow("%s, %d rows", qPrintable(options.join(QLatin1Char(' '))), rows)
                << options << rows;
    }
}

void TestExportRows::everyFormatAsOneExporterWritesIt()
{
    QFETCH(QStringList, options);
    QFETCH(int, rows);
    const QString format = options.value(1);
    formats::CsvForm form;
    form.spreadsheet = options.contains(QStringLiteral("--spreadsheet"));
    if (options.contains(QStringLiteral("--delimiter")))
        form.delimiter = ';';
    const QList<Row> list = awkwardRows(rows);
    const QByteArray bytes = cataloguebytes::file(list);
    const QString a = path(QStringLiteral("a.cat"));
    writeAll(a, bytes);
    const QStringList arguments = QStringList{QStringLiteral("export")} + options;
    const Run fromFile = cli(arguments + QStringList{a});
    const Run fromPipe = cli(arguments + QStringList{QStringLiteral("-")}, bytes);
    QCOMPARE(fromFile.exitCode, 0);
    QCOMPARE(fromPipe.exitCode, 0);
    const QByteArray control =
        rows > 0 && format == QLatin1String("tellico")
            ? QByteArray(": warning: ") // Tellico's XML holds no control character
            : QByteArray();
    QVERIFY2(control.isEmpty() ? fromFile.err.isEmpty() : fromFile.err.contains(control),
             fromFile.err);
    QVERIFY2(control.isEmpty() ? fromPipe.err.isEmpty() : fromPipe.err.contains(control),
             fromPipe.err);
    QVERIFY(fromFile.out == oneByOne(format, form, list, QStringLiteral("a.cat")));
    QVERIFY(fromPipe.out == oneByOne(format, form, list, QStringLiteral("standard input")));
}

// The first reading sees the whole input read before a byte is written, also when the later
// rows are laid out on other threads.
void TestExportRows::aCutFileOrPipeWritesNothing_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("row");
    // The names are put together, not formatted: an optimized build's format check takes the
    // loop's texts for null pointers.
    for (const QByteArray &format : QByteArrayList{"json", "csv", "tsv", "html", "tellico"}) {
        for (const int row : {0, 4096, 9000, 19999})
            QTest::newRow((format + ", cut in row " + QByteArray::number(row)).constData())
                << QString::fromLatin1(format) << row;
    }
}

void TestExportRows::aCutFileOrPipeWritesNothing()
{
    QFETCH(QString, format);
    QFETCH(int, row);
    const QList<Row> list = awkwardRows(20000);
    const QByteArray bytes =
        cataloguebytes::file(list).first(cataloguebytes::file(list.first(row)).size() + 3);
    const QString a = path(QStringLiteral("a.cat"));
    writeAll(a, bytes);
    const QByteArray where = "Unexpected file format. The file ends in entry " +
                             QByteArray::number(row + 1) + " of 20000";
    const QStringList arguments{QStringLiteral("export"), QStringLiteral("--format"), format};
    const Run fromFile = cli(arguments + QStringList{a});
    const Run fromPipe = cli(arguments + QStringList{QStringLiteral("-")}, bytes);
    for (const Run &run : {fromFile, fromPipe}) {
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(run.err.contains(where), run.err);
    }
}

QTEST_GUILESS_MAIN(TestExportRows)
#include "test_exportrows.moc"
