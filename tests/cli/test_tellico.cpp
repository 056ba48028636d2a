// Tellico's files through the real tembrolia-cli, without Tellico itself: our export's XML, its
// import again, bare and zipped and from a pipe, the files a hostile sender could make, a
// collection of Tellico's own kinds with --map and --drop, and --map and --drop for the other
// imports.

#include "hostilerows.h"
#include "support/cataloguebytes.h"
#include "support/clirun.h"
#include "support/files.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <csignal>

#include <sys/resource.h>

using cataloguebytes::Row;

// Runs tembrolia-cli as a child process and judges it by its exit code, its standard error and the
// files it leaves behind. Each test writes its input into a fresh temporary directory, calls cli()
// with an import or export command, then reads the output catalogue back as rows of eight byte
// strings to compare with the rows expected. The expected codes are 0 for success, 1 for input
// that is refused and 2 for options that contradict themselves or cannot be read. Tests share
// nothing but the directory in m_dir, which init() replaces, so their order does not matter. Those
// that need a zip file build it with zip() and skip themselves when it returns nothing.
class TestTellico : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void exportIsTellicoXml();
    void exportCountsWhatXmlCannotCarry();
    // Qt Test pairs these by name: a slot called X_data() fills a table, and X() then runs once
    // for each row, with QFETCH reading that row's columns. Renaming one without the other breaks
    // the pair, and the types in QFETCH must be those given to addColumn.
    void importGivesTheTextsBack_data();
    void importGivesTheTextsBack();
    void hostileFilesAreRefused_data();
    void hostileFilesAreRefused();
    void faultsFarIntoTheFileHaveTheirPlace_data();
    void faultsFarIntoTheFileHaveTheirPlace();
    void zipBombsAreRefused_data();
    void zipBombsAreRefused();
    void damagedZipsAreRefused_data();
    void damagedZipsAreRefused();
    void localHeaderTimeMayDiffer();
    void declaredEncodingsAreRead_data();
    void declaredEncodingsAreRead();
    void zipFromAPipeOnAFullDisk();
    void flippedBitsNeverGiveAnotherCatalogue();
    void ownElementsAreSkippedAndCounted();
    void longTextsComeWhole_data();
    void longTextsComeWhole();
    void manyFieldsAreLookedUp();
    void musicCollectionWithMap();
    void unmappedFieldsAreListed();
    void codePageWarning();
    void mapAndDropForTheOtherFormats_data();
    void mapAndDropForTheOtherFormats();
    void mapUsageErrors_data();
    void mapUsageErrors();
    void mapsThatDisagreeAreUsageErrors_data();
    void mapsThatDisagreeAreUsageErrors();

private:
    // Turns a bare file name into its full path in the current test's directory. The program is
    // given these full paths, so its messages hold them too, and tests that compare a whole
    // message build it with this method.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    void write(const QString &name, const QByteArray &bytes) const;
    QByteArray read(const QString &name) const;
    // A zip file of `members` (name, bytes), written by Python's zipfile; empty when there is no
    // python3.
    QByteArray zip(const QList<std::pair<QString, QByteArray>> &members) const;
    // Writes the rows as a catalogue file named in.cat and returns its path, ready to be an
    // argument of cli(). The name is fixed, so a second call in the same test overwrites the first
    // catalogue; use the path before calling again.
    QString catalogue(const QList<Row> &rows) const;

    // Owns the directory of the running test. Replacing the pointer destroys the previous
    // QTemporaryDir, which removes its directory and whatever the last test left there.
    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

const QByteArray tellicoHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<tellico xmlns=\"http://periapsis.org/tellico/\" syntaxVersion=\"11\">\n"
    " <collection title=\"x\" type=\"1\">\n"
    "  <fields>\n"
    "   <field name=\"title\" title=\"Title\" category=\"General\" type=\"1\" flags=\"0\"/>\n"
    "  </fields>\n";
// Two lines, the first closing the collection and the second the document. Tests that put
// something between the two take the first line alone, with first(indexOf('\n') + 1), and write
// the closing of the document themselves.
const QByteArray tellicoTail = " </collection>\n</tellico>\n";

// A collection of Tellico's own music kind as Tellico 3.4 writes it (exportXML), with a cover
// and a loan.
const QByteArray musicCollection = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE tellico PUBLIC '-//Robby Stephenson/DTD Tellico V11.0//EN' 'http://periapsis.org/tellico/dtd/v11/tellico.dtd'>
<tellico xmlns="http://periapsis.org/tellico/" syntaxVersion="11">
 <collection title="Music" type="4">
  <fields>
   <field description="Title" flags="8" title="Album" format="1" type="1" category="General" name="title"/>
   <field flags="2" allowed="Compact Disc;DVD;Cassette;Vinyl" title="Medium" format="4" type="3" category="General" name="medium"/>
   <field flags="7" title="Artist" format="1" type="1" category="General" name="artist"/>
   <field flags="2" title="Year" format="4" type="6" category="General" name="year"/>
   <field flags="7" title="Genre" format="0" type="1" category="General" name="genre"/>
   <field flags="1" title="Tracks" format="1" type="8" category="Tracks" name="track">
    <prop name="column1">Title</prop>
    <prop name="column2">Artist</prop>
    <prop name="column3">Length</prop>
    <prop name="columns">3</prop>
   </field>
   <field flags="0" title="Cover" format="4" type="10" category="Cover" name="cover"/>
   <field flags="0" title="Comments" format="4" type="2" category="Comments" name="comments"/>
   <field flags="32" title="ID" format="4" type="6" category="Personal" name="id">
    <prop name="template">%{@id}</prop>
   </field>
   <field flags="16" title="Date Created" format="3" type="12" category="Personal" name="cdate"/>
   <field flags="16" title="Date Modified" format="3" type="12" category="Personal" name="mdate"/>
  </fields>
  <entry id="1">
   <title>Album A</title>
   <medium>Compact Disc</medium>
   <artists>
    <artist>Jade</artist>
    <artist>Orka</artist>
   </artists>
   <year>1997</year>
   <genres>
    <genre>Pop</genre>
   </genres>
   <tracks>
    <track>
     <column>One</column>
     <column>Jade</column>
     <column>3:01</column>
    </track>
    <track>
     <column>Two</column>
    </track>
   </tracks>
   <cover>a1b2c3.png</cover>
   <comments>Signed &amp; sealed</comments>
   <id>1</id>
   <cdate calendar="gregorian">
    <year>2026</year>
    <month>2</month>
    <day>5</day>
   </cdate>
   <mdate calendar="gregorian">
    <year>2026</year>
    <month>12</month>
    <day>25</day>
   </mdate>
  </entry>
  <images>
   <image format="PNG" id="a1b2c3.png" width="1" height="1"/>
  </images>
  <borrowers>
   <borrower name="Piotr" uid="x">
    <loan uid="y" entryRef="1" loanDate="2026-01-02">soon back</loan>
   </borrower>
  </borrowers>
 </collection>
</tellico>
)";

// The header line of a TSV export, in the order of a catalogue's eight columns. Rows in these
// tests list their texts in the same order, and a column number in --map counts along it from 0: 1
// is Handle, 4 is Country, 5 is Title and 7 is Additional remarks.
QByteArray tsvHeader()
{
    return "ID\tHandle\tGroup(s)\tReal name\tCountry\tTitle\tDate\tAdditional remarks\n";
}

} // namespace

// Qt Test calls this before each test function, and before each row of one that has a table. Tests
// can therefore check that out.cat does not exist without clearing it away first. When the QVERIFY
// here fails, Qt Test does not go on to the test itself.
void TestTellico::init()
{
    // The new directory is made before the assignment destroys the old one, so the two exist side
    // by side for a moment under different names.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestTellico::write(const QString &name, const QByteArray &bytes) const
{
    writeAll(path(name), bytes);
}

QByteArray TestTellico::read(const QString &name) const
{
    return readAll(path(name));
}

QString TestTellico::catalogue(const QList<Row> &rows) const
{
    write(QStringLiteral("in.cat"), cataloguebytes::file(rows));
    return path(QStringLiteral("in.cat"));
}

// Each member's bytes go into a file of their own and Python gets the paths, since a command line
// can hold neither zero bytes nor the 64 MiB that one test packs. The archive is left in the
// directory as made.zip and its bytes are returned, so that a caller can damage a copy of them
// before writing the file that is imported.
QByteArray TestTellico::zip(const QList<std::pair<QString, QByteArray>> &members) const
{
    // Without Python there is nothing to test with, so the empty result leads the callers to QSKIP
    // instead of a failure.
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        return {};
    // With "-c" Python sets sys.argv[0] to "-c", so the archive's path is sys.argv[1] and the
    // members follow in pairs from index 2: the name inside the zip, then the file to read. For
    // one member the script sees "-c", made.zip, tellico.xml, member0, and its loop runs once with
    // i = 2. ZIP_DEFLATED matters, as the default would store the data uncompressed.
    QStringList arguments{QStringLiteral("-c"),
                          QStringLiteral("import sys, zipfile\n"
                                         "with zipfile.ZipFile(sys.argv[1], 'w', "
                                         "zipfile.ZIP_DEFLATED) as z:\n"
                                         "    for i in range(2, len(sys.argv), 2):\n"
                                         "        z.write(sys.argv[i + 1], sys.argv[i])\n"),
                          path(QStringLiteral("made.zip"))};
    int n = 0;
    // The files are named member0, member1 and so on, not after the member, so a member's name
    // inside the archive is free to be anything.
    for (const auto &[name, bytes] : members) {
        const QString file = QStringLiteral("member%1").arg(n++);
        write(file, bytes);
        arguments << name << path(file);
    }
    QProcess python;
    python.start(QStringLiteral("python3"), arguments);
    // Waits at most a minute. What counts afterwards is whether the archive exists; Python's own
    // exit code is not looked at.
    python.waitForFinished(60000);
    if (!QFile::exists(path(QStringLiteral("made.zip"))))
        return {};
    return read(QStringLiteral("made.zip"));
}

// Reads the export with Qt's own XML reader and rebuilds the rows from it, so the test depends on
// the structure and the texts and not on how the XML is laid out. The column titles, their types
// and each text of each row are compared in turn.
void TestTellico::exportIsTellicoXml()
{
    const Run run = cli({QStringLiteral("export"), QStringLiteral("--format"),
                         QStringLiteral("tellico"), catalogue(hostileRows())});
    QCOMPARE(run.exitCode, 0);
    QXmlStreamReader xml(run.out);
    QStringList titles, types;
    QList<QStringList> entries;
    QString field;
    // atEnd() also becomes true when the reader meets an error, so the loop ends on broken XML as
    // well; hasError() after it tells the two apart.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("collection")) {
            QCOMPARE(xml.attributes().value(QLatin1String("type")), QLatin1String("1"));
        } else if (xml.isStartElement() && xml.name() == QLatin1String("field")) {
            titles << xml.attributes().value(QLatin1String("title")).toString();
            types << xml.attributes().value(QLatin1String("type")).toString();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("entry")) {
            // An entry starts as eight empty texts. A column whose element is not written
            // therefore compares equal to one written empty, and the export is free to do either.
            entries.append(QStringList(8, QString()));
        } else if (xml.isStartElement() && !entries.isEmpty()) {
            // Reached only after the first entry has begun, so <tellico> and <fields> pass by
            // unexamined, while any other element from there on has to be one of the eight names
            // below. readElementText() moves on to the closing tag and raises an error if it meets
            // a child element.
            const QString name = xml.name().toString();
            const QString text = xml.readElementText();
            static const QStringList names = {
                QStringLiteral("id"),        QStringLiteral("handle"),  QStringLiteral("groups"),
                QStringLiteral("real_name"), QStringLiteral("country"), QStringLiteral("title"),
                QStringLiteral("date"),      QStringLiteral("remarks")};
            // The name has to be checked before it is used: indexOf() would give -1 for one that
            // is not in the list, which is no valid index. The list is in column order, so the
            // position of the name is the column.
            QVERIFY2(names.contains(name), qPrintable(name));
            entries.last()[names.indexOf(name)] = text;
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(titles, (QStringList{QStringLiteral("ID"), QStringLiteral("Handle"),
                                  QStringLiteral("Group(s)"), QStringLiteral("Real name"),
                                  QStringLiteral("Country"), QStringLiteral("Title"),
                                  QStringLiteral("Date"), QStringLiteral("Additional remarks")}));
    // Seven columns are of type 1, and the last, Additional remarks, is of type 2.
    QCOMPARE(types, (QStringList(7, QStringLiteral("1")) << QStringLiteral("2")));
    const QList<Row> rows = hostileRows();
    // Compared before the loop below, which indexes both lists by the same r and would run past
    // the end of the shorter one.
    QCOMPARE(entries.size(), rows.size());
    for (qsizetype r = 0; r < rows.size(); ++r) {
        // The rows are read as Latin-1 here although a catalogue is in windows-1252. That works
        // while no hostile row holds a byte on which the two differ, such as 0x80, which is U+20AC
        // in one and U+0080 in the other.
        for (qsizetype c = 0; c < 8; ++c)
            QCOMPARE(entries[r][c], QString::fromLatin1(rows[r][c]));
    }
}

// XML 1.0 has no way to write most control characters, not even as references. The export puts
// U+FFFD in their place and counts them in a warning, yet still exits with 0.
void TestTellico::exportCountsWhatXmlCannotCarry()
{
    // Two characters should be counted, 0x01 in the handle and 0x1B in the title. The tab,
    // carriage return and line feed in the remarks are the three control characters that XML
    // allows, so they must not raise the count to 5. The handle is split into two literals because
    // in "\x01b" the b would be taken as a further hexadecimal digit.
    const Run run =
        cli({QStringLiteral("export"), QStringLiteral("--format"), QStringLiteral("tellico"),
             catalogue({{"#00001",
                         "a\x01"
                         "b",
                         "", "", "", "\x1b[31m", "", "\t\r\n"}})});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.contains("warning: 2 control characters that the format cannot hold were "
                              "written as U+FFFD"),
             run.err);
    // EF BF BD is U+FFFD in UTF-8. The text around it has to stay: only the one character is
    // replaced, and "[31m" after the escape is kept as ordinary text.
    QVERIFY(run.out.contains("<handle>a\xEF\xBF\xBD"
                             "b</handle>"));
    QVERIFY(run.out.contains("<title>\xEF\xBF\xBD[31m</title>"));

    // The counterpart: rows that are awkward but that XML can hold must bring no warning at all.
    // This second call overwrites in.cat, which the first run has finished with.
    const Run clean = cli({QStringLiteral("export"), QStringLiteral("--format"),
                           QStringLiteral("tellico"), catalogue(hostileRows())});
    QCOMPARE(clean.exitCode, 0);
    QVERIFY2(!clean.err.contains("warning"), clean.err);
}

// The four combinations of bare or zipped and named file or standard input. The pipe matters for
// zip files above all, since their directory is at the end and a pipe cannot be read backwards.
void TestTellico::importGivesTheTextsBack_data()
{
    QTest::addColumn<bool>("zipped");
    QTest::addColumn<bool>("piped");
    QTest::newRow("xml file") << false << false;
    QTest::newRow("xml piped") << false << true;
    QTest::newRow("zip file") << true << false;
    QTest::newRow("zip piped") << true << true;
}

// A round trip: rows to a catalogue, through the export to XML, and through the import to a second
// catalogue, whose rows must equal the first ones byte for byte.
void TestTellico::importGivesTheTextsBack()
{
    QFETCH(bool, zipped);
    QFETCH(bool, piped);
    // Then texts of letters of two and three bytes in UTF-8 ("\xE9" and "\x80" are U+00E9 and
    // U+20AC), so many that the reader's pieces end inside some.
    QList<Row> rows = hostileRows();
    // Each third character takes three bytes and the others two, so three characters make seven
    // bytes. The first remark has 1000 characters, 334 of three bytes and 666 of two, which is
    // 2334 bytes; each later one is a character longer, so the boundaries keep shifting against
    // any fixed size of piece. All 300 together come to about 800 kB. The handles run from no
    // letter to six, so empty texts are mixed in.
    for (int i = 0; i < 300; ++i) {
        QByteArray remark;
        for (int j = 0; j < 1000 + i; ++j)
            remark += j % 3 == 0 ? "\x80" : "\xE9";
        rows.append(
            {"#1" + QByteArray::number(i), QByteArray(i % 7, '\xE9'), "", "", "", "", "", remark});
    }
    const Run exported = cli({QStringLiteral("export"), QStringLiteral("--format"),
                              QStringLiteral("tellico"), catalogue(rows)});
    // Checked here so that a failed export is not mistaken for a failure of the import.
    QCOMPARE(exported.exitCode, 0);
    QByteArray input = exported.out;
    if (zipped) {
        input = zip({{QStringLiteral("tellico.xml"), input}});
        if (input.isEmpty())
            QSKIP("python3 is not installed");
    }
    write(QStringLiteral("in.tc"), input);
    const QString out = path(QStringLiteral("out.cat"));
    const Run run =
        piped
            ? cli({QStringLiteral("import"), QStringLiteral("--format"), QStringLiteral("tellico"),
                   QStringLiteral("-"), QStringLiteral("-o"), out},
                  input)
            : cli({QStringLiteral("import"), QStringLiteral("--format"), QStringLiteral("tellico"),
                   path(QStringLiteral("in.tc")), QStringLiteral("-o"), out});
    QVERIFY2(run.exitCode == 0, run.err);
    // Standard error must be entirely empty: nothing was left out and no character was lost, so
    // there is nothing to tell.
    QCOMPARE(run.err, QByteArray());
    // Compares the whole list, so a missing, doubled or reordered row fails as well as a changed
    // text.
    QCOMPARE(cataloguebytes::rows(read(QStringLiteral("out.cat"))), rows);
}

// Each row is a file that must be refused and a part of the message it must bring. Where the
// reader names a tag, the column is the one just after the tag's end: "<html>" has six characters
// and is named at column 7. An invalid byte is named at its own column. Messages that stop at
// "column " leave the exact place open.
void TestTellico::hostileFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("message");
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE tellico [\n <!ENTITY a \"lol\">\n";
    for (int i = 1; i < 10; ++i) {
        laughs += " <!ENTITY " + QByteArray(1, char('a' + i)) + " \"";
        for (int j = 0; j < 10; ++j)
            laughs += "&" + QByteArray(1, char('a' + i - 1)) + ";";
        laughs += "\">\n";
    }
    laughs += "]>\n<tellico><collection title=\"x\" type=\"1\"><fields><field name=\"title\" "
              "title=\"Title\" type=\"1\"/></fields><entry id=\"1\"><title>&j;</title></entry>"
              "</collection></tellico>\n";
    QTest::newRow("billion laughs")
        << laughs << QStringLiteral("line 13, column 3: the document declares entities of its own");
    // Here and in the next row an entity would bring in a file from the disk of whoever runs the
    // import. The document is refused for declaring it.
    QTest::newRow("external entity")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE tellico [ <!ENTITY x SYSTEM "
                      "\"file:///etc/passwd\"> ]>\n<tellico/>\n")
        << QStringLiteral("line 2, column ");
    QTest::newRow("external parameter entity")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE tellico [\n <!ENTITY % ext SYSTEM "
                      "\"file:///etc/passwd\">\n %ext;\n]>\n<tellico/>\n")
        << QStringLiteral("line 5, column 3: the document declares entities of its own");
    // This document declares nothing itself and only refers to an outside definition. The expected
    // message shows that &passwd; stays unknown, as it would not if a definition had been fetched.
    // The XML declaration in tellicoHead is cut off, since the document already has one and a
    // second is not allowed.
    QTest::newRow("entity of an external DTD")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE tellico SYSTEM \"file:///etc/x.dtd\">\n" +
                      tellicoHead.sliced(tellicoHead.indexOf('\n') + 1) +
                      "  <entry id=\"1\"><title>&passwd;</title></entry>\n" + tellicoTail)
        << QStringLiteral("the entity &passwd; is not one of XML's own");
    // HTML knows &nbsp; but XML itself defines just amp, lt, gt, apos and quot.
    QTest::newRow("unknown entity")
        << QByteArray(tellicoHead + "  <entry id=\"1\"><title>&nbsp;</title></entry>\n" +
                      tellicoTail)
        << QStringLiteral("line 7, column ");
    // A character reference cannot bring in a character that XML forbids, and U+0000 is one of
    // them.
    QTest::newRow("zero byte") << QByteArray(tellicoHead +
                                             "  <entry id=\"1\"><title>a&#0;b</title></entry>\n" +
                                             tellicoTail)
                               << QStringLiteral("line 7, column ");
    QTest::newRow("not well-formed")
        << QByteArray(tellicoHead + "  <entry id=\"1\"><title>a</titel></entry>\n" + tellicoTail)
        << QStringLiteral("line 7, column ");
    QTest::newRow("cut off") << QByteArray(tellicoHead + "  <entry id=\"1\"><title>a")
                             << QStringLiteral("the file ends inside the document");
    QTest::newRow("not tellico") << QByteArray("<html><body/></html>")
                                 << QStringLiteral("line 1, column 7: the document is <html>");
    QTest::newRow("unknown element")
        << QByteArray(tellicoHead + "  <entry id=\"1\"><artist>a</artist></entry>\n" + tellicoTail)
        << QStringLiteral("entry 1 holds <artist>, which no field names");
    // In UTF-8 the byte 0xE9 opens a character of three bytes, but a "t" follows. The two spaces,
    // the entry's tag and <title> take 23 bytes, so the wrong byte is at column 24.
    QTest::newRow("invalid utf-8")
        << QByteArray(tellicoHead + "  <entry id=\"1\"><title>\xE9t\xE9</title></entry>\n" +
                      tellicoTail)
        << QStringLiteral("line 7, column 24: not valid UTF-8 (the byte 0xE9)");
    // Whatever the reader does not know is named with its line, never passed over.
    const QByteArray entry = "  <entry id=\"1\"><title>a</title></entry>\n";
    // XML names are case-sensitive. The line has two spaces and a tag of 14 characters, which puts
    // its end at column 17. Skipping <Entry> as unknown would lose a record while the import
    // seemed to succeed.
    QTest::newRow("an entry in capitals")
        << QByteArray(tellicoHead + entry + "  <Entry id=\"2\"><title>b</title></Entry>\n" +
                      tellicoTail)
        << QStringLiteral("line 8, column 17: unknown element <Entry> in <collection>");
    // The unknown element is refused at its own opening tag, before the entry inside it. Passing
    // over <items> would drop that entry silently.
    QTest::newRow("entries inside an unknown element")
        << QByteArray(tellicoHead + "  <items>\n" + entry + "  </items>\n" + tellicoTail)
        << QStringLiteral("line 7, column 10: unknown element <items> in <collection>");
    QTest::newRow("a collection inside the collection")
        << QByteArray(tellicoHead + " <collection title=\"y\" type=\"1\">" + entry +
                      " </collection>\n" + tellicoTail)
        << QStringLiteral("line 7, column 33: unknown element <collection> in <collection>");
    QTest::newRow("a second collection")
        << QByteArray(tellicoHead + entry + tellicoTail.first(tellicoTail.indexOf('\n') + 1) +
                      " <collection title=\"y\" type=\"1\"></collection>\n</tellico>\n")
        << QStringLiteral("line 9, column 33: a second collection; a catalogue takes one");
    // The local name is "entry", but the prefix ties it to another namespace, so it is not
    // Tellico's element. The message has to show the prefix, or it would seem to refuse a plain
    // <entry>.
    QTest::newRow("an entry of another namespace")
        << QByteArray(tellicoHead +
                      "  <x:entry xmlns:x=\"urn:other\"><title>b</title></x:entry>\n" + tellicoTail)
        << QStringLiteral("unknown element <x:entry> in <collection>");
    // The namespace differs from Tellico's by one letter. A match on the local name alone would
    // take the document for a collection.
    QTest::newRow("tellico of another namespace")
        << QByteArray("<tellico xmlns=\"http://periapsis.org/tellicn/\"><collection/></tellico>")
        << QStringLiteral("line 1, column 48: the document's <tellico> is of the namespace "
                          "\"http://periapsis.org/tellicn/\", not Tellico's");
    QTest::newRow("an unknown element in the document")
        << QByteArray(tellicoHead + entry + tellicoTail.first(tellicoTail.indexOf('\n') + 1) +
                      " <loans/>\n</tellico>\n")
        << QStringLiteral("line 9, column 10: unknown element <loans> in <tellico>");
    QTest::newRow("an unknown element among a field's properties")
        << QByteArray(tellicoHead.chopped(12) +
                      "   <field name=\"x\" title=\"Date\" type=\"1\"><entry/></field>\n"
                      "  </fields>\n" +
                      entry + tellicoTail)
        << QStringLiteral("line 6, column 50: unknown element <entry> in <field>");
    QTest::newRow("an entry among the images")
        << QByteArray(tellicoHead + "  <images>\n" + entry + "  </images>\n" + tellicoTail)
        << QStringLiteral("line 8, column 17: unknown element <entry> in <images>");
    // Nested far deeper than any Tellico file goes: refused at the first that does not belong.
    QByteArray nested = tellicoHead;
    // The message names column 17, the end of the second "<images>" at eight characters each. The
    // refusal thus comes at the second level, whatever depth the file goes on to, and does not
    // depend on how much stack a deep nesting would take.
    for (int i = 0; i < 100000; ++i)
        nested += "<images>";
    QTest::newRow("images nested 100,000 deep")
        << QByteArray(nested + "\n" + tellicoTail)
        << QStringLiteral("line 7, column 17: unknown element <images> in <images>");
    // A document counts only once its end has been read, with nothing but whitespace after.
    QTest::newRow("invalid utf-8 after the end")
        << QByteArray(tellicoHead + entry + tellicoTail + "\n\xFF")
        << QStringLiteral("line 11, column 1: not valid UTF-8 (the byte 0xFF)");
    QTest::newRow("a comment after the end")
        << QByteArray(tellicoHead + entry + tellicoTail + "<!-- more -->\n")
        << QStringLiteral("a comment after </tellico>, where nothing but whitespace may follow");
    QTest::newRow("an element after the end")
        << QByteArray(tellicoHead + entry + tellicoTail + "<tellico/>\n")
        << QStringLiteral("line 10, column ");
    // The column is that of the encoding's name in the declaration: 30 characters come before
    // "Shift_JIS", which begins at column 31.
    QTest::newRow("an encoding of two bytes a character")
        << QByteArray("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n" +
                      tellicoHead.sliced(tellicoHead.indexOf('\n') + 1) + entry + tellicoTail)
        << QStringLiteral("line 1, column 31: the document's encoding is none that the reader "
                          "knows");
    // What a message says of the file.
    QByteArray utf16 = "\xFF\xFE";
    // Each ASCII character becomes its own byte and a zero byte, which is UTF-16 with the low byte
    // first, as the mark FF FE announces. The document is otherwise a valid one, so the encoding
    // alone is the reason to refuse it.
    for (const char c : tellicoHead + entry + tellicoTail)
        utf16 += QByteArray(1, c) + QByteArray(1, '\0');
    QTest::newRow("utf-16 with its byte order mark")
        << utf16
        << QStringLiteral("line 1, column 1: the document is in UTF-16 (it begins with a UTF-16 "
                          "byte order mark); a Tellico file is UTF-8");
    // An element's name can be as long as the file makes it, and the message quotes names. It
    // should show the first 60 characters, an ellipsis and the length of 4096 bytes. The field of
    // type 12 is what makes the import read the text as a date.
    QTest::newRow("a date part of 4 kB")
        << QByteArray(tellicoHead.chopped(12) +
                      "   <field name=\"made\" title=\"Date\" type=\"12\"/>\n  </fields>\n"
                      "  <entry id=\"1\"><made><" +
                      QByteArray(4096, 'y') + ">1997</" + QByteArray(4096, 'y') +
                      "></made></entry>\n" + tellicoTail)
        << QStringLiteral("<\"%1\u2026\" (4096 bytes)> in a date").arg(QString(60, u'y'));
    QByteArray tag = tellicoHead + "  <entry id=\"1\" note=\"" + QByteArray(2 * 1024 * 1024, 'n');
    QTest::newRow("a tag of 2 MiB")
        << QByteArray(tag + "\"><title>a</title></entry>\n" + tellicoTail)
        << QStringLiteral("line 7, column 1048579: a tag, comment or declaration goes on for more "
                          "than 1 MiB");
}

void TestTellico::hostileFilesAreRefused()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    write(QStringLiteral("in.xml"), file);
    // Something already stands at the output path. A refused import must leave it untouched, which
    // the last comparison checks, so the old file may be replaced only once the new catalogue is
    // complete.
    write(QStringLiteral("out.cat"), "kept");
    const Run run = cli({QStringLiteral("import"), QStringLiteral("--format"),
                         QStringLiteral("tellico"), path(QStringLiteral("in.xml")),
                         QStringLiteral("-o"), path(QStringLiteral("out.cat"))});
    QCOMPARE(run.exitCode, 1);
    // The message opens with the program's name and the path as it was given, before any line and
    // column.
    QVERIFY2(run.err.startsWith("tembrolia-cli: " + path(QStringLiteral("in.xml")).toUtf8() + ": "),
             run.err);
    // The file's text may be several MiB, so a failing check prints no more than the first 1000
    // bytes of the message.
    QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.left(1000));
    QVERIFY2(run.err.size() < 600, run.err.left(1000)); // no input text quoted whole
    QCOMPARE(read(QStringLiteral("out.cat")), QByteArray("kept"));
}

// The first three rows check the exact column, counted from the start of the faulty line: two
// spaces, the entry's tag of 14 characters and "<artist>" of eight end at column 25. The id is
// "x", so the number 30001 in the message comes from counting the entries and not from the
// attribute. The last row leaves the column open.
void TestTellico::faultsFarIntoTheFileHaveTheirPlace_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown element") << QByteArray("  <entry id=\"x\"><artist>a</artist></entry>")
                                     << QStringLiteral("column 25: entry 30001 holds <artist>");
    QTest::newRow("invalid utf-8") << QByteArray("  <entry id=\"x\"><title>a\xFF</title></entry>")
                                   << QStringLiteral("column 25: not valid UTF-8 (the byte 0xFF)");
    QTest::newRow("text among elements")
        << QByteArray("  <entry id=\"x\">junk<title>a</title></entry>")
        << QStringLiteral("column 22: text where Tellico puts only elements"); // after its "<"
    QTest::newRow("not well-formed")
        << QByteArray("  <entry id=\"x\"><title>a</titel></entry>") << QStringLiteral("column ");
}

void TestTellico::faultsFarIntoTheFileHaveTheirPlace()
{
    // The XML is read ahead of the entries taken: a fault megabytes in is still named at its
    // own line and column.
    QFETCH(QByteArray, fault);
    QFETCH(QString, message);
    QByteArray file = tellicoHead;
    for (int i = 0; i < 30000; ++i)
        file += "  <entry id=\"" + QByteArray::number(i + 1) + "\"><title>Cover " +
                QByteArray::number(i) + "</title></entry>\n";
    file += fault + "\n" + tellicoTail;
    write(QStringLiteral("in.xml"), file);
    const Run run = cli({QStringLiteral("import"), QStringLiteral("--format"),
                         QStringLiteral("tellico"), path(QStringLiteral("in.xml")),
                         QStringLiteral("-o"), path(QStringLiteral("out.cat"))});
    QCOMPARE(run.exitCode, 1);
    const QString line = QStringLiteral("line %1, ").arg(7 + 30000);
    QVERIFY2(QString::fromUtf8(run.err).contains(line + message), run.err);
    // The 30,000 sound entries before the fault must not leave an output file: an import gives the
    // whole catalogue or none.
    QVERIFY(!QFile::exists(path(QStringLiteral("out.cat"))));
}

void TestTellico::zipBombsAreRefused_data()
{
    QTest::addColumn<bool>("lying");
    QTest::newRow("declared size") << false;
    QTest::newRow("lying directory") << true;
}

// The same archive is tried with true sizes and with false ones, and the messages differ. In the
// first case the declared size already shows the ratio; in the second it looks harmless, and the
// contradiction shows once the data expands beyond it.
void TestTellico::zipBombsAreRefused()
{
    QFETCH(bool, lying);
    // 64 MiB of one letter inside a title inflates from about 64 KiB: far beyond any ratio a
    // collection has.
    const QByteArray text(64 * 1024 * 1024, 'a');
    QByteArray bytes =
        zip({{QStringLiteral("tellico.xml"),
              tellicoHead + "<entry id=\"1\"><title>" + text + "</title></entry>" + tellicoTail}});
    if (bytes.isEmpty())
        QSKIP("python3 is not installed");
    if (lying) {
        // The directory and the local header say it expands to 1,000 bytes.
        const QByteArray size = QByteArray::fromHex("e8030000");
        // "PK\3\4" opens a member's local header and "PK\1\2" its record in the directory at the
        // end of the file.
        const qsizetype local = bytes.indexOf("PK\x03\x04");
        const qsizetype central = bytes.indexOf("PK\x01\x02");
        QVERIFY(local >= 0 && central > local);
        // The expanded size is a four-byte number, 22 bytes into the local header and 24 into the
        // directory's record. Both are changed so that they agree with each other. Four bytes
        // replace four, so the position of the second stays right after the first replacement.
        bytes.replace(local + 22, 4, size);
        bytes.replace(central + 24, 4, size);
    }
    write(QStringLiteral("bomb.tc"), bytes);
    const Run run = cli({QStringLiteral("import"), QStringLiteral("--format"),
                         QStringLiteral("tellico"), path(QStringLiteral("bomb.tc")),
                         QStringLiteral("-o"), path(QStringLiteral("out.cat"))});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(
        run.err.contains(lying ? "a damaged file or a zip bomb; refused" : "refused as a zip bomb"),
        run.err);
    QVERIFY(!QFile::exists(path(QStringLiteral("out.cat"))));
}

// The column "damage" picks what the test does to the archive. For a damaged byte the expected
// text is no more than the input file's name, as the wording depends on which check finds it
// first; the exit code and the missing output are what that row really tests.
void TestTellico::damagedZipsAreRefused_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QByteArray>("message");
    // The XML reader or the checksum at the end finds it, whichever comes first.
    QTest::newRow("a byte of the data") << QStringLiteral("data") << QByteArray("in.tc");
    QTest::newRow("cut off") << QStringLiteral("cut") << QByteArray("not a readable zip file");
    QTest::newRow("no tellico.xml")
        << QStringLiteral("member") << QByteArray("a zip file without tellico.xml");
}

void TestTellico::damagedZipsAreRefused()
{
    QFETCH(QString, damage);
    QFETCH(QByteArray, message);
    QByteArray xml;
    // Multiplying by 7919 scatters the numbers: they run 0, 919, 838 and so on instead of counting
    // up, which leaves more compressed data to damage. The values themselves do not matter.
    for (int i = 0; i < 2000; ++i)
        xml += "  <entry id=\"" + QByteArray::number(i + 1) + "\"><title>Cover " +
               QByteArray::number(i * 7919 % 1000) + "</title></entry>\n";
    QByteArray bytes = zip({{damage == QLatin1String("member") ? QStringLiteral("other.xml")
                                                               : QStringLiteral("tellico.xml"),
                             tellicoHead + xml + tellicoTail}});
    if (bytes.isEmpty())
        QSKIP("python3 is not installed");
    // Half the offset of the directory lies in the middle of the compressed data, far behind the
    // local header. XOR with 0x55 flips four bits of that byte, so it is sure to change.
    if (damage == QLatin1String("data"))
        bytes[bytes.indexOf("PK\x01\x02") / 2] ^= 0x55;
    else if (damage == QLatin1String("cut"))
        bytes.chop(30);
    write(QStringLiteral("in.tc"), bytes);
    const Run run =
        cli({QStringLiteral("import"), QStringLiteral("--format"), QStringLiteral("tellico"),
             path(QStringLiteral("in.tc")), QStringLiteral("-o"), path(QStringLiteral("out.cat"))});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), run.err);
    QVERIFY(!QFile::exists(path(QStringLiteral("out.cat"))));
}

void TestTellico::zipFromAPipeOnAFullDisk()
{
    // A zip file from a pipe is kept in a temporary file for its directory: when that file
    // cannot grow, the message says why in the system's words.
    QByteArray xml;
    // The title numbers are spread up to 100002 so that they compress badly. The archive has to be
    // larger than the limit set below, or the temporary file would fit and nothing would fail.
    for (int i = 0; i < 4000; ++i)
        xml += "  <entry id=\"" + QByteArray::number(i + 1) + "\"><title>" +
               QByteArray::number(i * 7919 % 100003) + "</title></entry>\n";
    const QByteArray bytes =
        zip({{QStringLiteral("tellico.xml"), tellicoHead + xml + tellicoTail}});
    if (bytes.isEmpty())
        QSKIP("python3 is not installed");
    // Twice the limit of 8 KiB, so that the file is sure to run into it. If a change to the
    // entries makes the archive smaller, the test stops here and does not fail later with a
    // puzzling message.
    QVERIFY(bytes.size() > 16384);
    write(QStringLiteral("out.cat"), "kept");
    const Run run =
        cli({QStringLiteral("import"), QStringLiteral("--format"), QStringLiteral("tellico"),
             QStringLiteral("-"), QStringLiteral("-o"), path(QStringLiteral("out.cat"))},
            bytes, {}, [] {
                // In the child: its files grow to 8 KiB at most.
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit limit{};
                // Reads the present limits first so that the hard one is kept; only the soft
                // limit, which writes are measured against, is lowered.
                getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = 8192;
                setrlimit(RLIMIT_FSIZE, &limit);
            });
    QCOMPARE(run.exitCode, 1);
    // "File too large" is the system's own text for EFBIG, so this comparison relies on the
    // system's messages being in English.
    QVERIFY2(run.err.contains("cannot keep the zip file in a temporary file: File too large"),
             run.err);
    QCOMPARE(read(QStringLiteral("out.cat")), QByteArray("kept"));
}

void TestTellico::declaredEncodingsAreRead_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QByteArray>("expected"); // in the catalogue's windows-1252
    QTest::newRow("ISO-8859-1") << QByteArray("ISO-8859-1") << QByteArray("caf\xE9")
                                << QByteArray("caf\xE9");
    QTest::newRow("windows-1252") << QByteArray("windows-1252") << QByteArray("caf\xE9 \x80")
                                  << QByteArray("caf\xE9 \x80");
    // The row that tells the encodings apart: the euro sign is A4 in ISO-8859-15 and 80 in
    // windows-1252. Copying the bytes through, or reading them as ISO-8859-1, would leave A4, a
    // different character in the catalogue.
    QTest::newRow("ISO-8859-15") << QByteArray("ISO-8859-15") << QByteArray("\xA4 \xE9")
                                 << QByteArray("\x80 \xE9");
}

void TestTellico::declaredEncodingsAreRead()
{
    // Tellico writes UTF-8, but a file whose declaration names a single-byte encoding is read
    // in it.
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, expected);
    // The head's own first line declares UTF-8, so it is cut off and replaced by a declaration
    // that names the row's encoding. The title's bytes go in as they are, already in that
    // encoding.
    write(QStringLiteral("in.xml"), "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n" +
                                        tellicoHead.sliced(tellicoHead.indexOf('\n') + 1) +
                                        "  <entry id=\"1\"><title>" + title + "</title></entry>\n" +
                                        tellicoTail);
    const Run run = cli({QStringLiteral("import"), QStringLiteral("--format"),
                         QStringLiteral("tellico"), path(QStringLiteral("in.xml")),
                         QStringLiteral("-o"), path(QStringLiteral("out.cat"))});
    QVERIFY2(run.exitCode == 0, run.err);
    // Just the title is filled. The entry's id attribute does not reach the ID column, because the
    // collection has no field for it.
    const QList<Row> rows = {{"", "", "", "", "", expected, "", ""}};
    QCOMPARE(cataloguebytes::rows(read(QStringLiteral("out.cat"))), rows);
}

void TestTellico::localHeaderTimeMayDiffer()
{
    // Tellico stamps a member's local header before writing its data and the directory after:
    // in a large collection the two times differ.
    QByteArray bytes =
        zip({{QStringLiteral("tellico.xml"),
              tellicoHead + "  <entry id=\"1\"><title>Cold</title></entry>\n" + tellicoTail}});
    if (bytes.isEmpty())
        QSKIP("python3 is not installed");
    // The archive begins with the local header, where bytes 10 and 11 hold the time. The directory
    // at the end has a copy of its own, which stays as it was, so the two now disagree while name,
    // sizes and checksum still match. An import that compared all the shared parts of the headers
    // would refuse the file.
    bytes[10] = static_cast<char>(bytes[10] ^ 0x02); // the local header's time, two seconds on
    write(QStringLiteral("in.tc"), bytes);
    const Run run =
        cli({QStringLiteral("import"), QStringLiteral("--format"), QStringLiteral("tellico"),
             path(QStringLiteral("in.tc")), QStringLiteral("-o"), path(QStringLiteral("out.cat"))});
    QVERIFY2(run.exitCode == 0, run.err);
    const QList<Row> expected = {{"", "", "", "", "", "Cold", "", ""}};
    QCOMPARE(cataloguebytes::rows(read(QStringLiteral("out.cat"))), expected);
}

void TestTellico::flippedBitsNeverGiveAnotherCatalogue()
{
    // One bit flipped anywhere in the member's deflated data: the import either gives the very
    // rows of the file or refuses it; never other rows with exit 0 ("<eniry>" for "<entry>" once
    // lost entries without a word).
    QByteArray xml;
    QList<Row> rows;
    for (int i = 0; i < 40; ++i) {
        const QByteArray title = "Cover " + QByteArray::number(i * 7919 % 1000);
        xml += "  <entry id=\"" + QByteArray::number(i + 1) + "\"><title>" + title +
               "</title></entry>\n";
        rows.append({"", "", "", "", "", title, "", ""});
    }
    const QByteArray bytes =
        zip({{QStringLiteral("tellico.xml"), tellicoHead + xml + tellicoTail}});
    if (bytes.isEmpty())
        QSKIP("python3 is not installed");
    // The local header: its compressed size, and the lengths of the name and the extra field.
    const auto number = [&](qsizetype at, int size) {
        qint64 n = 0;
        for (int i = size - 1; i >= 0; --i)
            n = n << 8 | static_cast<unsigned char>(bytes[at + i]);
        return n;
    };
    QVERIFY(bytes.startsWith("PK\x03\x04"));
    // A local header has 30 fixed bytes, followed by the name and the extra field, whose lengths
    // are at 26 and 28. With the 11 bytes of "tellico.xml" and no extra field, the data begins at
    // 41.
    const qsizetype data = 30 + number(26, 2) + number(28, 2);
    const qsizetype size = number(18, 4);
    // Makes sure that the sizes read from the header are sensible before they are used as indexes.
    // It also leaves room for the 24 first and 8 last bytes that are treated separately below.
    QVERIFY(size > 100 && data + size < bytes.size());
    const QString out = path(QStringLiteral("out.cat"));
    const QStringList import{QStringLiteral("import"),  QStringLiteral("--format"),
                             QStringLiteral("tellico"), path(QStringLiteral("in.tc")),
                             QStringLiteral("-o"),      out};
    int refused = 0;
    // Every bit of the first 24 bytes and of the last 8, and one bit of each byte between.
    QList<qint64> bits;
    // Trying every bit would start the program eight times for each byte. The middle bytes get one
    // bit each, going round: byte 24 has its bit 0 flipped, byte 25 bit 1, byte 32 bit 0 again.
    // For 400 bytes this makes 256 runs for the ends and 368 for the rest instead of 3200.
    for (qint64 bit = 0; bit < 8 * size; ++bit) {
        const qint64 byte = bit / 8;
        if (byte < 24 || byte >= size - 8 || bit % 8 == byte % 8)
            bits.append(bit);
    }
    for (const qint64 bit : bits) {
        // Starts from the sound archive each time, so that one bit alone is wrong and the flips do
        // not add up.
        QByteArray flipped = bytes;
        flipped[data + bit / 8] = static_cast<char>(flipped[data + bit / 8] ^ (1 << (bit % 8)));
        write(QStringLiteral("in.tc"), flipped);
        // Without this, the catalogue of an earlier successful run would still be there, and a
        // refused import would seem to have written it.
        QFile::remove(out);
        const Run run = cli(import);
        // Success is possible: a flip in the unused bits that fill up the last byte of deflated
        // data, for example, changes nothing of the text. Then the rows must be the very same.
        if (run.exitCode == 0) {
            QVERIFY2(cataloguebytes::rows(read(QStringLiteral("out.cat"))) == rows,
                     qPrintable(QStringLiteral("bit %1 gave other rows").arg(bit)));
        } else {
            QVERIFY2(run.exitCode == 1, run.err);
            QVERIFY2(!QFile::exists(out), qPrintable(QStringLiteral("bit %1").arg(bit)));
            // The damage is what is said, also where the XML went wrong first.
            QVERIFY2(run.err.contains("damaged"), run.err);
            ++refused;
        }
    }
    // Guards the test itself. Had the flips all missed the data, each run would have succeeded
    // with the right rows and nothing would have been tested.
    QVERIFY(refused > 0);
}

// The import tells what it leaves out in one line and still exits with 0. Unlike unknown elements,
// which are refused, these are known and are read past.
void TestTellico::ownElementsAreSkippedAndCounted()
{
    // Tellico's elements that hold no entry, where its document type puts them, with texts
    // and children of their own.
    const QByteArray file =
        tellicoHead.chopped(12) +
        "   <field name=\"cover\" title=\"Cover\" type=\"10\"/>\n  </fields>\n"
        "  <bibtex-preamble>\\newcommand</bibtex-preamble>\n"
        "  <macros><macro name=\"jan\">January</macro><macro name=\"feb\">February</macro>"
        "</macros>\n"
        "  <entry id=\"1\"><title>Cold</title><cover>a.png</cover></entry>\n"
        "  <images><image id=\"a.png\" format=\"PNG\">iVBORw0KGgo=</image>"
        "<image id=\"b.png\" format=\"PNG\"/></images>\n"
        "  <borrowers><borrower name=\"P\"><loan "
        "entryRef=\"1\">soon</loan></borrower></borrowers>\n"
        "  <filters><filter name=\"f\" match=\"all\"><rule field=\"title\" function=\"contains\" "
        "pattern=\"C\"/></filter></filters>\n"
        " </collection>\n"
        " <borrowers><borrower name=\"Q\"><loan entryRef=\"1\"/></borrower></borrowers>\n"
        "</tellico>\n";
    write(QStringLiteral("in.xml"), file);
    const Run run = cli({QStringLiteral("import"), QStringLiteral("--format"),
                         QStringLiteral("tellico"), path(QStringLiteral("in.xml")),
                         QStringLiteral("-o"), path(QStringLiteral("out.cat"))});
    QVERIFY2(run.exitCode == 0, run.err);
    QCOMPARE(run.err, "tembrolia-cli: " + path(QStringLiteral("in.xml")).toUtf8() +
                          ": left out 2 images, 2 loans, 1 filter, 2 BibTeX macros and 1 BibTeX "
                          "preamble, which a catalogue does not keep\n");
    const QList<Row> expected = {{"", "", "", "", "", "Cold", "", ""}};
    QCOMPARE(cataloguebytes::rows(read(QStringLiteral("out.cat"))), expected);
}

void TestTellico::longTextsComeWhole_data()
{
    QTest::addColumn<bool>("zipped");
    // The title is made of these, in turn, as the XML writes them and as the catalogue holds
    // them (windows-1252).
    QTest::addColumn<QByteArrayList>("written");
    QTest::addColumn<QByteArrayList>("held");
    // The two lists go together by position: item i of the second is what the catalogue must hold
    // for item i of the first, so they need the same length. One turn writes 17 bytes, an odd
    // number, so its items fall differently on each cut at a power of two. The lone carriage
    // return comes last, before a letter; followed by a line feed it would make a single line end
    // with it.
    const QByteArrayList written = {"\xC3\xA9", "\xE2\x82\xAC", "&amp;", "\r\n", "]", "abc", "\r"};
    const QByteArrayList held = {"\xE9", "\x80", "&", "\n", "]", "abc", "\n"};
    // XML readers turn both CR LF and a lone CR into a single line feed, which is why each of them
    // is held as "\n".
    QTest::newRow("xml") << false << written << held;
    QTest::newRow("zip") << true << written << held;
    // Only where a cut must not go: between "]" and "]>" ("]]>" ends a CDATA section), before
    // the line feed of a CR LF.
    QTest::newRow("brackets") << false << QByteArrayList{"]"} << QByteArrayList{"]"};
    // The sequence "]]>" is forbidden in ordinary text, so the ">" has to be written as a
    // reference here.
    QTest::newRow("brackets and >")
        << false << QByteArrayList{"]]", "&gt;"} << QByteArrayList{"]]", ">"};
    QTest::newRow("line ends") << false << QByteArrayList{"\r\n"} << QByteArrayList{"\n"};
    // A cut between two of these must not lead the reader to treat them as one line end: each
    // carriage return has to give a line feed of its own.
    QTest::newRow("carriage returns") << false << QByteArrayList{"\r"} << QByteArrayList{"\n"};
}

void TestTellico::longTextsComeWhole()
{
    // Texts of several MiB, which reach the XML reader in pieces: characters of two and three
    // bytes, references, CR LF, "]" and a CDATA section fall on every side of the cuts.
    QFETCH(bool, zipped);
    QFETCH(QByteArrayList, written);
    QFETCH(QByteArrayList, held);
    QByteArray xmlTitle, title;
    // Builds the XML form and the expected text side by side until the first has 3 MiB. The length
    // of the expected text follows from the items: of 17 bytes written in one turn, nine are held.
    for (qsizetype i = 0; xmlTitle.size() < 3 * 1024 * 1024; ++i) {
        xmlTitle += written[i % written.size()];
        title += held[i % held.size()];
    }
    // Nothing but "]", so that any cut inside the section falls where its end might begin. The
    // five extra bytes keep the length from being a round number. The "x" added below separates
    // this run from the "]]>" that really ends the section, and it belongs to the text.
    const QByteArray cdata(3 * 1024 * 1024 + 5, ']');
    QByteArray input = tellicoHead.chopped(12) +
                       "   <field name=\"remarks\" title=\"Additional remarks\" type=\"2\"/>\n"
                       "  </fields>\n  <entry id=\"1\"><title>" +
                       xmlTitle + "</title><remarks><![CDATA[" + cdata +
                       "x]]></remarks></entry>\n" +
                       "  <entry id=\"2\"><title>short</title></entry>\n" + tellicoTail;
    if (zipped) {
        input = zip({{QStringLiteral("tellico.xml"), input}});
        if (input.isEmpty())
            QSKIP("python3 is not installed");
    }
    write(QStringLiteral("in.tc"), input);
    const Run run =
        cli({QStringLiteral("import"), QStringLiteral("--format"), QStringLiteral("tellico"),
             path(QStringLiteral("in.tc")), QStringLiteral("-o"), path(QStringLiteral("out.cat"))});
    QVERIFY2(run.exitCode == 0, run.err);
    // The short second entry shows that the reader finds its way back to normal after the long
    // texts.
    const QList<Row> expected = {{"", "", "", "", "", title, "", cdata + "x"},
                                 {"", "", "", "", "", "short", "", ""}};
    QVERIFY(cataloguebytes::rows(read(QStringLiteral("out.cat"))) == expected);

    // A fault after cuts on the same line is named at the input's own column: as far from
    // where it is named on a short line as the line is longer.
    const auto columnOfFault = [&](qsizetype length) {
        write(QStringLiteral("bad.xml"), tellicoHead + "  <entry id=\"1\"><title>" +
                                             QByteArray(length, 'a') + "</title><x/></entry>\n" +
                                             tellicoTail);
        const Run bad = cli({QStringLiteral("import"), QStringLiteral("--format"),
                             QStringLiteral("tellico"), path(QStringLiteral("bad.xml")),
                             QStringLiteral("-o"), path(QStringLiteral("out.cat"))});
        const qsizetype at = bad.err.indexOf("line 7, column ");
        const qsizetype end = bad.err.indexOf(": entry 1 holds <x>");
        return at < 0 || end < 0 ? qint64(-1) : bad.err.mid(at + 15, end - at - 15).toLongLong();
    };
    // Being above 10 proves that the column was found, since it has to lie behind the ten letters.
    // Without this check two results of -1 might hide what went wrong.
    const qint64 shortLine = columnOfFault(10);
    QVERIFY(shortLine > 10);
    // Comparing the two lines avoids writing down the column itself. The long title has exactly 3
    // MiB more letters, so the column must be larger by that same number; counting anew at a cut
    // would make it smaller.
    QCOMPARE(columnOfFault(3 * 1024 * 1024 + 10), shortLine + 3 * 1024 * 1024);
}

void TestTellico::manyFieldsAreLookedUp()
{
    // More fields than a list is searched for: they are found by hash, each where its entries
    // put it, and a field given twice is still seen.
    QByteArray fields, entry;
    // Each field holds two values inside a wrapper named after it with an "s", as Tellico writes
    // fields with several values: f7s holds an f7 with "7" and another with "x". The import joins
    // them as "7; x".
    for (int i = 0; i < 3000; ++i) {
        const QByteArray name = "f" + QByteArray::number(i);
        fields += "   <field name=\"" + name + "\" title=\"F " + QByteArray::number(i) +
                  "\" type=\"1\" flags=\"1\"/>\n";
        entry += "<" + name + "s><" + name + ">" + QByteArray::number(i) + "</" + name + "><" +
                 name + ">x</" + name + "></" + name + "s>";
    }
    const QByteArray head = tellicoHead.chopped(12) + fields + "  </fields>\n";
    QByteArray file = head;
    for (int e = 0; e < 3; ++e)
        file += "  <entry id=\"1\"><title>T</title>" + entry + "</entry>\n";
    file += tellicoTail;
    write(QStringLiteral("in.xml"), file);
    // One field is mapped by its name and one by its title, so both ways have to work among 3000.
    // The 7 is a column's number, Additional remarks.
    QStringList import{QStringLiteral("import"),       QStringLiteral("--format"),
                       QStringLiteral("tellico"),      QStringLiteral("--map"),
                       QStringLiteral("f2999=Handle"), QStringLiteral("--map"),
                       QStringLiteral("F 1500=7")};
    // Everything not mapped has to be dropped by name, since a field without a place stops the
    // import. That makes 2998 options on one command line.
    for (int i = 0; i < 3000; ++i) {
        if (i != 2999 && i != 1500)
            import << QStringLiteral("--drop") << QStringLiteral("f%1").arg(i);
    }
    const QStringList files{path(QStringLiteral("in.xml")), QStringLiteral("-o"),
                            path(QStringLiteral("out.cat"))};
    const Run run = cli(import + files);
    QVERIFY2(run.exitCode == 0, run.err);
    // The handle shows that f2999 arrived and the remarks that "F 1500" did, each with both its
    // values. The three entries share the id 1, and all three are kept.
    const Row row = {"", "2999; x", "", "", "", "T", "", "1500; x"};
    QCOMPARE(cataloguebytes::rows(read(QStringLiteral("out.cat"))), (QList<Row>{row, row, row}));

    // Nothing said: the message names the first twenty and counts the rest.
    const Run unsaid = cli(QStringList{QStringLiteral("import"), QStringLiteral("--format"),
                                       QStringLiteral("tellico")} +
                           files);
    // Twenty of the 3000 fields are named, the last of them "F 19", which leaves 2980. The limit
    // keeps the message readable however many fields a file has.
    QCOMPARE(unsaid.exitCode, 1);
    QVERIFY2(unsaid.err.contains("\"F 19\" (f19) and 2980 more match no column"), unsaid.err);

    // The last of many fields given twice.
    write(QStringLiteral("in.xml"),
          head.chopped(12) +
              "   <field name=\"f2999\" title=\"again\" type=\"1\"/>\n  </fields>\n" + tellicoTail);
    const Run twice = cli(import + files);
    // The options are those that worked before, so the repeated name alone stops the import,
    // whatever the new title.
    QCOMPARE(twice.exitCode, 1);
    QVERIFY2(twice.err.contains("the field f2999 is given twice"), twice.err);
}

// Covers the ways to name a field and a column: a field by its name (artist) or its title (Album),
// in any case (YEAR), and a column by its title or its number, here 4 for Country. The field "ID"
// has a column's own title and needs no option, and neither does the cover.
void TestTellico::musicCollectionWithMap()
{
    write(QStringLiteral("music.xml"), musicCollection);
    const QString out = path(QStringLiteral("out.cat"));
    const Run run = cli({QStringLiteral("import"),
                         QStringLiteral("--format"),
                         QStringLiteral("tellico"),
                         QStringLiteral("--map"),
                         QStringLiteral("artist=Handle"),
                         QStringLiteral("--map"),
                         QStringLiteral("Album=title"),
                         QStringLiteral("--map"),
                         QStringLiteral("YEAR=Date"),
                         QStringLiteral("--map"),
                         QStringLiteral("Genre=Group(s)"),
                         QStringLiteral("--map"),
                         QStringLiteral("track=Additional remarks"),
                         QStringLiteral("--map"),
                         QStringLiteral("cdate=Real name"),
                         QStringLiteral("--map"),
                         QStringLiteral("Comments=4"),
                         QStringLiteral("--drop"),
                         QStringLiteral("medium"),
                         QStringLiteral("--drop"),
                         QStringLiteral("Date Modified"),
                         path(QStringLiteral("music.xml")),
                         QStringLiteral("-o"),
                         out});
    QVERIFY2(run.exitCode == 0, run.err);
    // Compares all of standard error, so the mapped and dropped fields must bring no remark of
    // their own. Dropping was asked for and is not reported.
    QCOMPARE(run.err, "tembrolia-cli: " + path(QStringLiteral("music.xml")).toUtf8() +
                          ": left out 1 image and 1 loan, which a catalogue does not keep\n");
    // The ID is Tellico's own entry number, as its field gives it.
    const QList<Row> expected = {{"1", "Jade; Orka", "Pop", "2026/02/05", "Signed & sealed",
                                  "Album A", "1997", "One::Jade::3:01; Two"}};
    // Shows how values of several parts are put together: artists with "; ", a track's columns
    // with "::" and the tracks with "; " again. The second track has one column and so gives "Two"
    // without trailing separators. The date 2026, 2, 5 becomes 2026/02/05, filled up with zeros.
    QCOMPARE(cataloguebytes::rows(read(QStringLiteral("out.cat"))), expected);
}

void TestTellico::unmappedFieldsAreListed()
{
    write(QStringLiteral("music.xml"), musicCollection);
    const Run run =
        cli({QStringLiteral("import"), QStringLiteral("--format"), QStringLiteral("tellico"),
             QStringLiteral("--map"), QStringLiteral("artist=Handle"), QStringLiteral("--drop"),
             QStringLiteral("Medium"), path(QStringLiteral("music.xml")), QStringLiteral("-o"),
             path(QStringLiteral("out.cat"))});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(QString::fromUtf8(run.err),
             QStringLiteral("tembrolia-cli: %1: line 5, column 11: the fields \"Album\" (title), "
                            "\"Year\" (year), \"Genre\" (genre), \"Tracks\" (track), \"Comments\" "
                            "(comments), \"Date Created\" (cdate), \"Date Modified\" (mdate) match "
                            "no column of a catalogue; say where with --map FIELD=COLUMN, or leave "
                            "out with --drop FIELD\n")
                 .arg(path(QStringLiteral("music.xml"))));

    // Two fields into one column.
    write(QStringLiteral("two.xml"),
          tellicoHead.chopped(12) +
              "   <field name=\"name\" title=\"Title\" type=\"1\"/>\n  </fields>\n" + tellicoTail);
    // No options are given here: both fields go to the column by their title alone. Taking the
    // first or the last would lose one field's texts, so the import refuses.
    const Run twice = cli({QStringLiteral("import"), QStringLiteral("--format"),
                           QStringLiteral("tellico"), path(QStringLiteral("two.xml")),
                           QStringLiteral("-o"), path(QStringLiteral("out.cat"))});
    QCOMPARE(twice.exitCode, 1);
    QVERIFY2(twice.err.contains("the fields \"Title\" and \"Title\" both go into the column "
                                "\"Title\""),
             twice.err);

    // A field's title and name as long as a file makes them, and with an escape in them: the
    // message quotes 60 characters of each, escaped, and says how long they are.
    const QByteArray longTitle = "&#9;" + QByteArray(100000, 'T');
    const QByteArray longName = QByteArray(100000, 'n');
    write(QStringLiteral("long.xml"), tellicoHead.chopped(12) + "   <field name=\"" + longName +
                                          "\" title=\"" + longTitle +
                                          "\" type=\"1\"/>\n  </fields>\n" + tellicoTail);
    const Run longer = cli({QStringLiteral("import"), QStringLiteral("--format"),
                            QStringLiteral("tellico"), path(QStringLiteral("long.xml")),
                            QStringLiteral("-o"), path(QStringLiteral("out.cat"))});
    QCOMPARE(longer.exitCode, 1);
    QVERIFY2(longer.err.size() < 600, longer.err.left(600));
    // The quoted 60 characters are the tab, which counts as one though it is shown as \t, and 59
    // letters. E2 80 A6 is the ellipsis.
    QVERIFY2(longer.err.contains("\"\\t" + QByteArray(59, 'T') +
                                 "\xE2\x80\xA6\" (100001 bytes) (\"" + QByteArray(60, 'n') +
                                 "\xE2\x80\xA6\" (100000 bytes))"),
             longer.err);
    // The tab itself must not reach the terminal, only its escaped form; the same goes for any
    // control character that a file puts in a name.
    QVERIFY(!longer.err.contains('\t'));
}

void TestTellico::codePageWarning()
{
    // Five characters besides the space: U+0142, U+00F3, "d", U+017A and, as a reference, U+20AC.
    // Windows-1252 has no place for the first and the fourth.
    write(QStringLiteral("in.xml"), tellicoHead +
                                        "  <entry id=\"1\"><title>\xC5\x82\xC3\xB3"
                                        "d\xC5\xBA &#x20AC;</title></entry>\n" +
                                        tellicoTail);
    const Run run = cli({QStringLiteral("import"), QStringLiteral("--format"),
                         QStringLiteral("tellico"), path(QStringLiteral("in.xml")),
                         QStringLiteral("-o"), path(QStringLiteral("out.cat"))});
    QCOMPARE(run.exitCode, 0);
    // Characters are counted, not their bytes: the two lost ones take four bytes in UTF-8. Losing
    // them is a warning, not a failure, so the exit code stays 0.
    QVERIFY2(run.err.contains("warning: 2 characters that windows-1252 cannot hold"), run.err);
    // Each lost character leaves a "?", while the other two outside ASCII get their windows-1252
    // bytes, F3 and 80.
    const QList<Row> expected = {{"", "", "", "", "",
                                  "?\xF3"
                                  "d? \x80",
                                  "", ""}};
    QCOMPARE(cataloguebytes::rows(read(QStringLiteral("out.cat"))), expected);
}

void TestTellico::mapAndDropForTheOtherFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("tsv");
    // Shared by the first four rows, which give the same two songs in different formats and must
    // all end in the same TSV. The second song has a comma and quotes in its title and no year.
    const QStringList spreadsheet = {QStringLiteral("--map"), QStringLiteral("Artist=Handle"),
                                     QStringLiteral("--map"), QStringLiteral("Song=Title"),
                                     QStringLiteral("--map"), QStringLiteral("Year=Date")};
    const QByteArray songs = tsvHeader() + "\tJade\t\t\t\tCold\t1997\t\n"
                                           "\tOrka\t\t\t\tTide, \"live\"\t\t\n";
    // In CSV a quoted text may hold the separator, and a doubled quote stands for one, so the
    // second title comes out as: Tide, "live".
    QTest::newRow("csv") << QStringLiteral("csv")
                         << QByteArray("Artist,Song,Year\r\nJade,Cold,1997\r\nOrka,\"Tide, "
                                       "\"\"live\"\"\",\r\n")
                         << spreadsheet << songs;
    // The separator is ";" although the last line also has a comma. None of the three header names
    // is a column's title, so the names to recognise the header by come from the maps. The quotes
    // stand inside the text and not at its start, so they are kept as they are.
    QTest::newRow("csv ; found with maps")
        << QStringLiteral("csv")
        << QByteArray("Artist;Song;Year\nJade;Cold;1997\nOrka;Tide, \"live\";\n") << spreadsheet
        << songs;
    QTest::newRow("tsv") << QStringLiteral("tsv")
                         << QByteArray("Artist\tSong\tYear\nJade\tCold\t1997\nOrka\tTide, "
                                       "\"live\"\t\n")
                         << spreadsheet << songs;
    // The second object has its keys in another order and no "Year", so values must be placed by
    // key and not by position, and a missing one leaves its column empty.
    QTest::newRow("json") << QStringLiteral("json")
                          << QByteArray("[{\"Artist\": \"Jade\", \"Song\": \"Cold\", \"Year\": "
                                        "\"1997\"}, {\"Song\": \"Tide, \\\"live\\\"\", "
                                        "\"Artist\": \"Orka\"}]")
                          << spreadsheet << songs;
    // Options match a header without regard to case: "rating" drops "Rating" and "TITLE" maps
    // "title". Column 5 is Title, where the field would have gone anyway, so a map that changes
    // nothing is accepted.
    QTest::newRow("csv drop, case aside")
        << QStringLiteral("csv") << QByteArray("ID,Rating,title\n#00001,5,Cold\n")
        << QStringList{QStringLiteral("--drop"), QStringLiteral("rating"), QStringLiteral("--map"),
                       QStringLiteral("TITLE=5")}
        << QByteArray(tsvHeader() + "#00001\t\t\t\t\tCold\t\t\n");
    // The dropped key is there twice in one object. As neither value is kept, the repetition does
    // not matter and the import goes through.
    QTest::newRow("json drop") << QStringLiteral("json")
                               << QByteArray("[{\"id\": \"#1\", \"rating\": \"5\", \"rating\": "
                                             "\"6\"}]")
                               << QStringList{QStringLiteral("--drop"), QStringLiteral("rating")}
                               << QByteArray(tsvHeader() + "#1\t\t\t\t\t\t\t\n");
    // A map goes before the match by title: the texts under "Title" land in Real name, and the
    // Title column stays empty.
    QTest::newRow("map an own title elsewhere")
        << QStringLiteral("csv") << QByteArray("Title,Handle\nCold,Jade\n")
        << QStringList{QStringLiteral("--map"), QStringLiteral("Title=Real name")}
        << QByteArray(tsvHeader() + "\tJade\t\tCold\t\t\t\t\n");
}

// Imports with the options and exports the result as TSV, so the placing of each text shows in
// plain bytes. The export has no options of its own and writes all eight columns.
void TestTellico::mapAndDropForTheOtherFormats()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, tsv);
    write(QStringLiteral("in"), input);
    const Run run =
        cli(QStringList{QStringLiteral("import"), QStringLiteral("--format"), format} + options +
            QStringList{path(QStringLiteral("in")), QStringLiteral("-o"),
                        path(QStringLiteral("out.cat"))});
    QVERIFY2(run.exitCode == 0, run.err);
    const Run exported = cli({QStringLiteral("export"), QStringLiteral("--format"),
                              QStringLiteral("tsv"), path(QStringLiteral("out.cat"))});
    QCOMPARE(exported.out, tsv);
}

// The exit code tells two kinds of mistakes apart. An option that cannot be understood by itself
// gives 2; one that is well-formed but does not fit the header line gives 1, as the file has to be
// read to find that out.
void TestTellico::mapUsageErrors_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("no =") << QStringList{QStringLiteral("--map"), QStringLiteral("Artist")} << 2
                          << QByteArray("--map Artist: give FIELD=COLUMN");
    QTest::newRow("unknown column")
        << QStringList{QStringLiteral("--map"), QStringLiteral("Artist=Band")} << 2
        << QByteArray("--map Artist=Band: give FIELD=COLUMN");
    // The message quotes both headers and the options that sent them there, so that the user can
    // see which one to change.
    QTest::newRow("two into one")
        << QStringList{QStringLiteral("--map"), QStringLiteral("Artist=Handle"),
                       QStringLiteral("--map"), QStringLiteral("Song=Handle")}
        << 1
        << QByteArray("the header line's \"Artist\" (--map Artist=Handle) "
                      "and \"Song\" (--map Song=Handle) both go into the "
                      "column \"Handle\"");
    // Mapping one column does not excuse the others: "Song" is neither mapped, dropped nor a
    // column's title, and leaving it out silently would lose its texts.
    QTest::newRow("a column left unsaid")
        << QStringList{QStringLiteral("--map"), QStringLiteral("Artist=Handle")} << 1
        << QByteArray("unknown column \"Song\"");
}

void TestTellico::mapUsageErrors()
{
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);
    write(QStringLiteral("in.csv"), "Artist,Song\nJade,Cold\n");
    const Run run = cli(
        QStringList{QStringLiteral("import"), QStringLiteral("--format"), QStringLiteral("csv")} +
        options +
        QStringList{path(QStringLiteral("in.csv")), QStringLiteral("-o"),
                    path(QStringLiteral("out.cat"))});
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(message), run.err);
    QVERIFY(!QFile::exists(path(QStringLiteral("out.cat"))));
}

// Two options contradict each other when they name the same field, case aside, and send it to
// different places. The last row gives --drop first but expects --map first in the message, so the
// wording does not follow the order on the command line.
void TestTellico::mapsThatDisagreeAreUsageErrors_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("message");
    const QString map = QStringLiteral("--map");
    const QString drop = QStringLiteral("--drop");
    QTest::newRow("two columns") << QStringList{map, QStringLiteral("A=Handle"), map,
                                                QStringLiteral("A=Country")}
                                 << QByteArray("import: --map A=Handle and --map A=Country say "
                                               "different things of one field");
    QTest::newRow("a column and left out")
        << QStringList{map, QStringLiteral("A=Handle"), drop, QStringLiteral("A")}
        << QByteArray("import: --map A=Handle and --drop A say different things of one field");
    QTest::newRow("case aside") << QStringList{drop, QStringLiteral("artist"), map,
                                               QStringLiteral("ARTIST=1")}
                                << QByteArray("import: --map ARTIST=1 and --drop artist say "
                                              "different things of one field");
}

void TestTellico::mapsThatDisagreeAreUsageErrors()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, message);
    write(QStringLiteral("in.csv"), "A,Title\nJade,Cold\n");
    // The input is CSV in both runs. As Tellico XML it would be refused with 1, so the exit code 2
    // shows that the options are judged before the file's contents.
    for (const QString &format : {QStringLiteral("csv"), QStringLiteral("tellico")}) {
        const Run run = cli(
            QStringList{QStringLiteral("import"), QStringLiteral("--format"), format} + options +
            QStringList{path(QStringLiteral("in.csv")), QStringLiteral("-o"),
                        path(QStringLiteral("out.cat"))});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), run.err);
        QVERIFY(!QFile::exists(path(QStringLiteral("out.cat"))));
    }
    // The same said twice is no conflict.
    const Run same =
        cli({QStringLiteral("import"), QStringLiteral("--format"), QStringLiteral("csv"),
             QStringLiteral("--map"), QStringLiteral("A=Handle"), QStringLiteral("--map"),
             QStringLiteral("a=1"), path(QStringLiteral("in.csv")), QStringLiteral("-o"),
             path(QStringLiteral("out.cat"))});
    // "A=Handle" and "a=1" agree because field names ignore case and column 1 is Handle. What
    // counts is the meaning of the two options, not their spelling.
    QVERIFY2(same.exitCode == 0, same.err);

    // A Tellico field known by its name and by its title, each sent elsewhere.
    write(QStringLiteral("music.xml"), musicCollection);
    // "title" and "Album" look like two fields until the collection's list shows them to be the
    // name and the title of one. The options therefore pass the first check, and the conflict is
    // found in the file, which makes the exit code 1 and not 2.
    const Run both =
        cli({QStringLiteral("import"), QStringLiteral("--format"), QStringLiteral("tellico"),
             QStringLiteral("--map"), QStringLiteral("title=Handle"), QStringLiteral("--map"),
             QStringLiteral("Album=Country"), path(QStringLiteral("music.xml")),
             QStringLiteral("-o"), path(QStringLiteral("out.cat"))});
    QCOMPARE(both.exitCode, 1);
    QVERIFY2(both.err.contains("--map title=Handle and --map Album=Country say different things "
                               "of the field \"Album\" (title)"),
             both.err);
}

// Provides main() with a QCoreApplication, so the tests run without a display. The .moc file has
// to be included below because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestTellico)
#include "test_tellico.moc"
