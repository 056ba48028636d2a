// rescue through the real tembrolia-cli: the rows it writes of a damaged or cut catalogue are
// the rows the window's Open keeps of the same file, read here through the document itself, and
// what was lost is said on standard error.

#include "support/cataloguebytes.h"
#include "support/clirun.h"
#include "support/documentundertest.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Rows = QList<cataloguebytes::Row>;

// Low byte first: le(3, 2) gives 03 00, and le(quint32(-5), 4) gives FB FF FF FF. `size` may be at
// most 4, as a larger one would shift a 32-bit value by 32 or more.
QByteArray le(quint32 value, int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

// Three entries whose texts take every length prefix the reader accepts: the writer's short and
// three-byte forms, a short length in the three- and seven-byte forms, a wide text, and texts
// holding a zero byte and longer than the item form writes.
QByteArray threeEntries()
{
    using cataloguebytes::text;
    QByteArray bytes = le(3, 4);
    // 260 letters do not fit in one length byte, so this text takes 0xFF and a two-byte length.
    // cutPlaces() finds it by its run of letters.
    bytes += text("#00001") + text("Fairlight") + text(QByteArray(260, 'g')) + text("") +
             text("Sweden") + text("Cover Story") + text("1997/05/--") + text("first");
    // In order: "abc" behind 0xFF and a two-byte length, "caf" as three two-byte units behind the
    // wide marker, and later "xyz" behind three 0xFF bytes and a four-byte length. Texts with a
    // zero byte are given their size, as a plain literal would end at the zero.
    bytes += text("#00002") + "\xFF" + le(3, 2) + "abc" + "\xFF\xFE\xFF" + le(3, 1) +
             QByteArray("c\0a\0f\0", 6) + text(QByteArray("with\0zero", 9)) + text("Poland") +
             "\xFF\xFF\xFF" + le(3, 4) + "xyz" + text("1998/--/--") + text("");
    // The last text takes 121 bytes with its prefix. The tests that cut a fixed number of bytes
    // off the end rely on this, so a change here moves their cuts.
    bytes += text("#00003") + text("Razor") + text("") + text("Jean") + text("Finland") +
             text("Night") + text("1999/12/31") + text(QByteArray(120, 'r'));
    return bytes;
}

// The cut places worth a run: every byte, but inside the long text only its ends.
QList<qsizetype> cutPlaces(const QByteArray &bytes)
{
    const qsizetype longText = bytes.indexOf(QByteArray(260, 'g'));
    QList<qsizetype> places;
    for (qsizetype length = 0; length < bytes.size(); ++length) {
        // Skips the lengths that keep 3 to 257 of the 260 letters. Every place left costs at least
        // one run of the program, and cuts amid equal letters would show nothing new. The full
        // length is no cut and is left out as well.
        if (length > longText + 2 && length < longText + 258)
            continue;
        places.append(length);
    }
    return places;
}

// The rows the window shows after File > Open of `path`, whether the reading failed or not.
Rows windowRows(const QString &path)
{
    const auto under = std::make_unique<DocumentUnderTest>();
    // The result of the opening is ignored on purpose: the rows that a failed reading leaves in
    // the window are what rescue is measured against.
    under->doc.OnOpenDocument(path);
    Rows rows;
    for (int r = 0; r < under->view.rows().count(); ++r)
        rows.append(under->row(r));
    return rows;
}

// False for no rows at all as well as for rows whose texts are all empty; compareWithWindow()
// treats the two alike.
bool holdsAnyText(const Rows &rows)
{
    for (const cataloguebytes::Row &row : rows) {
        for (const QByteArray &text : row) {
            if (!text.isEmpty())
                return true;
        }
    }
    return false;
}

} // namespace

// Most tests here write damaged bytes to a folder of their own, run the real program on them and
// look at its exit code, its messages and the file it wrote. What the rows should be is not
// spelled out: compareWithWindow() takes them from the document, so a change in how the window
// reads a damaged file changes what rescue must write.
class TestRescue : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void keepsWhatTheWindowKeeps_data();
    void keepsWhatTheWindowKeeps();
    void everyCutKeepsWhatTheWindowKeeps();
    void saysWhatWasLost_data();
    void saysWhatWasLost();
    void readsStandardInput_data();
    void readsStandardInput();
    void refusesToWriteOverItsInput_data();
    void refusesToWriteOverItsInput();
    void outputThatCannotBeWritten();

private:
    // Runs rescue of `bytes` as a file, and holds the result to the window's rows of that file.
    void compareWithWindow(const QByteArray &bytes);
    QString path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestRescue::init()
{
    // QtTest calls init() before every test function and every data row, so each starts in an
    // empty folder; the folder before it is removed when the pointer is replaced.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Checks made here return from this function only, not from the test that called it. A caller that
// goes on afterwards must ask QTest::currentTestFailed().
void TestRescue::compareWithWindow(const QByteArray &bytes)
{
    const QString cut = path(u"cut.cat"_s);
    const QString rescued = path(u"rescued.cat"_s);
    // everyCutKeepsWhatTheWindowKeeps() comes here many times with the same folder. A file left by
    // the run before would pass for this run's result, or break the check that nothing was
    // written.
    QFile::remove(rescued);
    writeAll(cut, bytes);
    const Run run = cli({u"rescue"_s, cut, u"-o"_s, rescued});
    const Rows shown = windowRows(cut);
    // Nothing is rescued only where the window shows no text the file gave: no row, or the one
    // the file stops in before its first text.
    if (run.exitCode == 1 && !holdsAnyText(shown)) {
        // One row may remain: a file cut right after a count of 4 can show a single row of empty
        // texts, from which there is nothing to rescue.
        QVERIFY(shown.size() <= 1);
        QVERIFY(!QFile::exists(rescued));
        QVERIFY(run.err.contains("nothing written"));
        return;
    }
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // Read back strictly: bytes that are not in the writer's form give no rows at all, so a result
    // that is itself damaged cannot pass for a shorter one.
    const std::optional<Rows> written = cataloguebytes::rows(readAll(rescued));
    QVERIFY2(written, "not a catalogue in the writer's form");
    QCOMPARE(*written, shown);
    QVERIFY(run.err.contains("rescued " + QByteArray::number(shown.size()) +
                             (shown.size() == 1 ? " entry" : " entries")));
    // The program's own check must accept the result too, not just the reader of these tests.
    const Run check = cli({u"check"_s, rescued});
    QVERIFY2(check.exitCode == 0, check.out.constData());
    QCOMPARE(readAll(cut), bytes); // the input untouched
}

void TestRescue::keepsWhatTheWindowKeeps_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray whole = threeEntries();
    QByteArray countHigh = whole;
    // Three rows behind a count of ten, so the file ends where a fourth entry should begin.
    countHigh[0] = 10;
    QByteArray countLow = whole;
    countLow[0] = 2;
    QByteArray negative = whole;
    negative.replace(0, 4, le(quint32(-5), 4));
    // After the first wide marker, where the length of the text should stand, comes a second
    // marker.
    const QByteArray wideAfterWide = le(1, 4) + "\xFF\xFE\xFF\xFF\xFE\xFF" + QByteArray(20, 'x');
    QTest::newRow("whole") << whole;
    // Rows in the writer's short form, which are copied as they lie unless a text holds a zero.
    const Rows zeros = {{"#00001", QByteArray("ab\0cd", 5), "", "", "Poland"},
                        {"#00002", "", "", "", "", "", "", QByteArray("\0", 1)},
                        {"#00003", "plain"}};
    QTest::newRow("short texts holding a zero byte") << cataloguebytes::file(zeros);
    // Many rows, cut in one: the readings cross the ends of their buffers many times.
    Rows many;
    // The third text's length runs from 0 to 199 and every seventh title has a longer prefix, so
    // the rows begin at ever different places in a buffer.
    for (int i = 0; i < 40000; ++i)
        many.append({"#" + QByteArray::number(i), "handle", QByteArray(i % 200, 'x'), "", "Poland",
                     i % 7 == 0 ? QByteArray(300, 't') : QByteArray("title"), "1997/05/--"});
    const QByteArray manyBytes = cataloguebytes::file(many);
    // The count still promises 40000 rows while a third of the bytes is gone.
    QTest::newRow("many rows, cut in one") << manyBytes.first(manyBytes.size() * 2 / 3);
    QTest::newRow("count larger than the rows") << countHigh;
    // The eighth text takes 121 bytes and the Date before it 10 and a prefix. Without the last 130
    // bytes, the Date's prefix and its first letter remain.
    QTest::newRow("count larger, cut in the seventh text") << countHigh.first(whole.size() - 130);
    QTest::newRow("count lower than the rows") << countLow;
    QTest::newRow("negative count") << negative;
    QTest::newRow("zero entries") << le(0, 4);
    QTest::newRow("zero entries and bytes after") << le(0, 4) + "anything";
    QTest::newRow("a wide-text marker after one") << wideAfterWide;
    QTest::newRow("text, not a catalogue")
        << QByteArray("Dear collector,\nthese are the covers I have.\n").repeated(8);
    // The size is given because the zero bytes would end the literal early. As in the text above,
    // the first four bytes are taken for a count.
    QTest::newRow("picture, not a catalogue") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
}

void TestRescue::keepsWhatTheWindowKeeps()
{
    QFETCH(QByteArray, bytes);
    compareWithWindow(bytes);
}

void TestRescue::everyCutKeepsWhatTheWindowKeeps()
{
    // Inside the count, between entries, inside every text and its prefix, inside the Date.
    const QByteArray whole = threeEntries();
    for (const qsizetype length : cutPlaces(whole)) {
        compareWithWindow(whole.first(length));
        // A failed check inside compareWithWindow() does not end this loop. Stopping here names
        // the cut that failed and keeps later runs from burying it.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(u"cut after %1 bytes"_s.arg(length)));
    }
}

void TestRescue::saysWhatWasLost_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArrayList>("said");
    const Rows two = {{"#00001", "a", "", "", "Poland", "one", "1997/05/--"},
                      {"#00002", "b", "", "", "Poland", "two", "1998/--/--", "last"}};
    QByteArray promisedNine = cataloguebytes::file(two);
    promisedNine[0] = 9;
    // Cut inside the second entry's seventh text, the Date: 4 bytes of it and "last" missing.
    const QByteArray inDate = promisedNine.first(promisedNine.size() - 1 - 4 - 4);
    QTest::newRow("cut inside the seventh text")
        << inDate << 0
        << QByteArrayList{"The file ends in entry 2 of 9, column \"Date\" (1 entries read whole)",
                          "the file is " + QByteArray::number(inDate.size()) + " bytes long",
                          "of the 9 entries the count promises, 1 is whole, entry 2 is kept with "
                          "its texts before \"Date\", the others empty (as the program keeps it) "
                          "and 7 are missing",
                          "rescued 2 entries"};
    // Nothing is cut off here: the file ends right behind entry 2, so entry 3 begins at the file's
    // very size and has no text. It is still kept, as a row of empty texts, which leaves 9 - 3 = 6
    // missing.
    QTest::newRow("count larger than the file")
        << promisedNine << 0
        << QByteArrayList{
               "The file ends in entry 3 of 9, column \"ID\" (2 entries read whole)",
               "entry 3, cut across, begins at byte " + QByteArray::number(promisedNine.size()),
               "entry 3 is kept with eight empty texts", "6 are missing", "rescued 3 entries"};
    QByteArray countLow = cataloguebytes::file(two);
    // Two rows behind a count of one: the second row's bytes are left over, yet the entry that was
    // promised is whole, so nothing counts as lost.
    countLow[0] = 1;
    QTest::newRow("bytes after the last entry")
        << countLow << 0
        << QByteArrayList{"reads completely: 1 entry, nothing lost",
                          QByteArray::number(cataloguebytes::row(two[1]).size()) +
                              " bytes after the last entry are ignored",
                          "rescued 1 entry"};
    // Two bytes, where the count alone needs four.
    QTest::newRow("inside the count")
        << QByteArray("\x05\0", 2) << 1
        << QByteArrayList{"too short to hold a row count", "no entry to rescue; nothing written"};
    QTest::newRow("empty file") << QByteArray() << 1
                                << QByteArrayList{"0 bytes", "nothing written"};
    QTest::newRow("cut right after the count")
        << le(4, 4) << 1 << QByteArrayList{"no entry to rescue; nothing written"};
    // Each zero byte is the length of an empty text, so the entry is whole and is rescued although
    // it holds no text. The row cut right after the count above differs in that no entry was read
    // whole.
    QTest::newRow("one whole entry of empty texts")
        << le(1, 4) + QByteArray(8, '\0') << 0 << QByteArrayList{"rescued 1 entry"};
    QTest::newRow("zero entries") << le(0, 4) << 1
                                  << QByteArrayList{"reads completely: 0 entries",
                                                    "no entry to rescue; nothing written"};
    // "Dear" read as a count, low byte first, is 0x72616544, or 1918985540, far more entries than
    // 14 bytes could hold.
    QTest::newRow("more entries than a file can hold")
        << QByteArray("Dear collector") << 1
        << QByteArrayList{"cannot hold 1918985540 entries: it may not be a catalogue"};
}

void TestRescue::saysWhatWasLost()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, exitCode);
    QFETCH(QByteArrayList, said);
    const QString input = path(u"cut.cat"_s);
    writeAll(input, bytes);
    const Run run = cli({u"rescue"_s, input, u"-o"_s, path(u"rescued.cat"_s)});
    QVERIFY2(run.exitCode == exitCode, run.err.constData());
    // Messages belong on standard error, as standard output may carry the catalogue itself when
    // the output is "-".
    QVERIFY(run.out.isEmpty());
    for (const QByteArray &words : said)
        QVERIFY2(run.err.contains(words), (words + "\nnot in:\n" + run.err).constData());
    // The output file must exist exactly when the run succeeded; a refusal leaves no empty file
    // behind.
    QCOMPARE(QFile::exists(path(u"rescued.cat"_s)), exitCode == 0);
}

void TestRescue::readsStandardInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("said");
    const QByteArray whole = threeEntries();
    QTest::newRow("cut in the second entry")
        << whole.first(whole.size() / 2)
        << "standard input: the stream is " + QByteArray::number(whole.size() / 2) + " bytes long";
    QTest::newRow("whole") << whole << QByteArray("reads completely");
    QByteArray countLow = whole;
    countLow[0] = 2;
    // For a stream the test asks for the fact that more follows, not for a number of bytes as with
    // a file.
    QTest::newRow("goes on after its last entry")
        << countLow << QByteArray("the stream goes on after its last entry");
}

void TestRescue::readsStandardInput()
{
    // From standard input and to standard output, the same rows as from and to files.
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, said);
    const QString input = path(u"cut.cat"_s);
    const QString rescued = path(u"rescued.cat"_s);
    writeAll(input, bytes);
    // The run from file to file sets the measure. The second run changes the output alone and the
    // third the input as well, so a failure tells which side differs.
    const Run fromFile = cli({u"rescue"_s, input, u"-o"_s, rescued});
    QCOMPARE(fromFile.exitCode, 0);
    const Run toOutput = cli({u"rescue"_s, input, u"-o"_s, u"-"_s});
    QCOMPARE(toOutput.exitCode, 0);
    QCOMPARE(toOutput.out, readAll(rescued));
    const Run piped = cli({u"rescue"_s, u"-"_s, u"-o"_s, u"-"_s}, bytes);
    QVERIFY2(piped.exitCode == 0, piped.err.constData());
    QCOMPARE(piped.out, readAll(rescued));
    QVERIFY2(piped.err.contains(said), piped.err.constData());
    QVERIFY(piped.err.contains("standard input"));
}

void TestRescue::refusesToWriteOverItsInput_data()
{
    QTest::addColumn<QString>("output");
    // Four names for one file. Comparing path texts would catch the first alone, and resolving
    // symbolic links would still miss the hard link, which is an equal name of the same file.
    QTest::newRow("the input") << u"cut.cat"_s;
    QTest::newRow("a symbolic link to it") << u"link.cat"_s;
    QTest::newRow("a hard link to it") << u"hard.cat"_s;
    QTest::newRow("through the folder") << u"./sub/../cut.cat"_s;
}

void TestRescue::refusesToWriteOverItsInput()
{
    QFETCH(QString, output);
    const QByteArray whole = threeEntries();
    // 100 of the last text's 120 letters remain, so this is a damaged file with rows worth
    // rescuing, and the refusal is not due to an empty result.
    const QByteArray bytes = whole.first(whole.size() - 20);
    const QString input = path(u"cut.cat"_s);
    writeAll(input, bytes);
    // The folder must exist, or the system could not resolve "sub/.." in the last of the names.
    QVERIFY(QDir(m_dir->path()).mkdir(u"sub"_s));
    QVERIFY(QFile::link(input, path(u"link.cat"_s)));
    // QFile::link() makes a symbolic link, so the hard link needs the system call, with both paths
    // in the file system's encoding.
    QCOMPARE(::link(QFile::encodeName(input).constData(),
                    QFile::encodeName(path(u"hard.cat"_s)).constData()),
             0);
    const Run run = cli({u"rescue"_s, input, u"-o"_s, m_dir->path() + u'/' + output});
    // 2, as for a missing --output below; an output that cannot be written gives 1.
    QVERIFY2(run.exitCode == 2, run.err.constData());
    QVERIFY(run.err.contains("is the catalogue being rescued"));
    QCOMPARE(readAll(input), bytes);
    // Hidden files are listed too, so a temporary file left beside the input would show. The
    // folder "sub" is no file and stays out.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             (QStringList{u"cut.cat"_s, u"hard.cat"_s, u"link.cat"_s}));
}

void TestRescue::outputThatCannotBeWritten()
{
    const QByteArray whole = threeEntries();
    const QString input = path(u"cut.cat"_s);
    writeAll(input, whole.first(whole.size() - 20));
    const Run noFolder = cli({u"rescue"_s, input, u"-o"_s, path(u"missing/rescued.cat"_s)});
    QCOMPARE(noFolder.exitCode, 1);
    QVERIFY2(noFolder.err.contains("missing/rescued.cat: cannot write"), noFolder.err.constData());
    // Three rows could be read from this input, but a message that they were rescued must not
    // appear when no file was written.
    QVERIFY(!noFolder.err.contains("rescued 3"));
    // The output is an existing folder, which must be refused as such.
    const Run folder = cli({u"rescue"_s, input, u"-o"_s, m_dir->path()});
    QCOMPARE(folder.exitCode, 1);
    QVERIFY2(folder.err.contains("not a regular file; nothing written"), folder.err.constData());
    const Run noOutput = cli({u"rescue"_s, input});
    QCOMPARE(noOutput.exitCode, 2);
    QVERIFY(noOutput.err.contains("--output is missing"));
}

// The tests open the document together with its view, so they run with the full application object
// rather than the guiless one.
QTEST_MAIN(TestRescue)
#include "test_rescue.moc"
