// A spreadsheet CSV opened in LibreOffice Calc, headless: every text arrives as the same text,
// and nothing is taken for a formula. Slow (Calc starts for it), so it has a label of its own.

#include "support/cataloguebytes.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <cstdio>

using Row = QList<QByteArray>;

class TestSpreadsheet : public QObject
{
    Q_OBJECT

private slots:
    void calcKeepsEveryText_data();
    void calcKeepsEveryText();
};

namespace {

struct Cell
{
    bool text = false; // a string, not a number or a formula
    bool formula = false;
    QString value;
};

// The cells of the first sheet of a flat OpenDocument spreadsheet, row by row.
QList<QList<Cell>> sheetCells(const QByteArray &document)
{
    QList<QList<Cell>> rows;
    QXmlStreamReader xml(document);
    Cell *cell = nullptr;
    int paragraphs = 0;
    bool inParagraph = false;
    while (!xml.atEnd()) {
        xml.readNext();
        const QStringView name = xml.name();
        if (xml.isStartElement()) {
            if (name == QLatin1String("table-row")) {
                rows.append(QList<Cell>());
            } else if (name == QLatin1String("table-cell") && !rows.isEmpty()) {
                const int repeat =
                    xml.attributes().value(QLatin1String("table:number-columns-repeated")).toInt();
                for (int i = 1; i < repeat; ++i)
                    rows.last().append(Cell{});
                rows.last().append(Cell{});
                cell = &rows.last().last();
                cell->text = xml.attributes().value(QLatin1String("office:value-type")) ==
                             QLatin1String("string");
                cell->formula = xml.attributes().hasAttribute(QLatin1String("table:formula"));
                paragraphs = 0;
            } else if (cell && name == QLatin1String("p")) {
                if (paragraphs++ > 0)
                    cell->value += QLatin1Char('\n');
                inParagraph = true;
            } else if (cell && name == QLatin1String("tab")) {
                cell->value += QLatin1Char('\t');
            } else if (cell && name == QLatin1String("line-break")) {
                cell->value += QLatin1Char('\n');
            } else if (cell && name == QLatin1String("s")) {
                const int count = xml.attributes().value(QLatin1String("text:c")).toInt();
                cell->value += QString(std::max(count, 1), QLatin1Char(' '));
            }
        } else if (xml.isEndElement() && name == QLatin1String("table-cell")) {
            cell = nullptr;
        } else if (xml.isEndElement() && name == QLatin1String("p")) {
            inParagraph = false;
        } else if (xml.isCharacters() && cell && inParagraph) {
            cell->value += xml.text();
        }
    }
    return rows;
}

QByteArray run(const QString &program, const QStringList &arguments, int *exitCode)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(180000);
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAll();
}

} // namespace

void TestSpreadsheet::calcKeepsEveryText_data()
{
    // Calc's CSV filter with UTF-8 named, as its import dialog chooses it on seeing the byte
    // order mark (a headless conversion does not look); then the same with its "Trim spaces"
    // option (the 11th field) and formulas evaluated (the 13th).
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("trims");
    QTest::newRow("as Calc opens it") << QStringLiteral("CSV:44,34,76,1") << false;
    QTest::newRow("trim spaces") << QStringLiteral(
                                        "CSV:44,34,76,1,,0,false,false,false,false,true,-1,true")
                                 << true;
}

void TestSpreadsheet::calcKeepsEveryText()
{
    QFETCH(QString, filter);
    QFETCH(bool, trims);
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // Texts in windows-1252, the tests' code page: accents, quotes, line breaks, and cells a
    // spreadsheet would otherwise evaluate.
    const QList<Row> rows = {
        {"#00001", "Andr\xE9 M\xFCller", "say \"hi\"", "two\nlines",
         "Fran\xE7"
         "a",
         "=1+1", "1997/05/--", "=HYPERLINK(\"http://example.com\")"},
        {"#00002", "+49 30", "-5", "@home", "\ttab first", "'=kept", "a,b;c", "12\" single"},
        // Formulas behind blanks, which Calc sees once it trims them.
        {"#00003", " =1+1", "  +1", " -2", " @SUM(A1)", "\t =2", "' =3", " =HYPERLINK(\"x\")"},
    };
    QFile catalogue(dir.filePath(QStringLiteral("covers.cat")));
    QVERIFY(catalogue.open(QIODevice::WriteOnly));
    catalogue.write(cataloguebytes::file(rows));
    catalogue.close();

    int exitCode = -1;
    const QByteArray csv =
        run(QStringLiteral(TEMBROLIA_CLI),
            {QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("csv"),
             QStringLiteral("--spreadsheet"), catalogue.fileName()},
            &exitCode);
    QCOMPARE(exitCode, 0);
    QFile file(dir.filePath(QStringLiteral("covers.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(csv);
    file.close();

    // A profile of its own.
    const QString profile = QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString();
    const QByteArray said =
        run(soffice,
            {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
             QStringLiteral("--norestore"), QStringLiteral("--infilter=") + filter,
             QStringLiteral("--convert-to"), QStringLiteral("fods"), QStringLiteral("--outdir"),
             dir.path(), file.fileName()},
            &exitCode);
    QFile converted(dir.filePath(QStringLiteral("covers.fods")));
    QVERIFY2(exitCode == 0 && converted.open(QIODevice::ReadOnly), said);
    const QList<QList<Cell>> cells = sheetCells(converted.readAll());

    QCOMPARE(cells.size(), rows.size() + 1);
    QCOMPARE(cells[0].value(0).value, QStringLiteral("ID")); // the byte order mark is no text
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (qsizetype c = 0; c < 8; ++c) {
            const QString expected = QString::fromLatin1(rows[r][c]);
            const Cell cell = cells[r + 1].value(c);
            const QByteArray where = "row " + QByteArray::number(r + 1) + ", column " +
                                     QByteArray::number(c) + ": " + cell.value.toUtf8();
            QVERIFY2(cell.text && !cell.formula, where);
            // A cell that looks like a formula, also behind blanks, keeps the apostrophe in
            // front that guards it.
            static const QRegularExpression formula(QStringLiteral("^'*(\t|[ \t]*[=+@-])"));
            const bool guarded = formula.match(expected).hasMatch();
            const QString shown = guarded ? QLatin1Char('\'') + expected : expected;
            QCOMPARE(cell.value, trims ? shown.trimmed() : shown);
        }
    }
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) {
        std::fputs("LibreOffice (soffice) is not installed: skipped\n", stdout);
        // CI has LibreOffice: there its absence is a failure, elsewhere CTest's skip.
        return qEnvironmentVariable("CI") == QLatin1String("true") ? 1 : 77;
    }
    TestSpreadsheet test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_spreadsheet.moc"
