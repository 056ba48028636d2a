// The companion's commands that write a catalogue, run in this process with each of their
// allocations failing in turn: each failure ends the command with exit code 1 and "out of
// memory; nothing written", and leaves the output file as it was.

#include "cli/commandrunner.h"
#include "cli/commands.h"
#include "support/captured.h"
#include "support/cataloguebytes.h"
#include "support/failingallocator.h"
#include "support/files.h"
#include "support/placeholders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>

#include <unistd.h>

using Rows = QList<cataloguebytes::Row>;
// Lets a command stand in a column of the test tables and be read back with QFETCH.
Q_DECLARE_METATYPE(cli::Command)

namespace {

// The rows are numbered from `first`, and the third one carries 70 KiB of text in its last field;
// a count below three gives no such row.
Rows catalogue(int first, int count)
{
    Rows rows;
    for (int i = first; i < first + count; ++i) {
        const QByteArray n = QByteArray::number(i);
        rows.append({"#0000" + n, "handle " + n, "group", "", "Poland", "title " + n, "1997/05/--",
                     i == first + 2 ? QByteArray(70 * 1024, 'r') : "x"});
    }
    return rows;
}

} // namespace

class TestCliOutOfMemory : public QObject
{
    Q_OBJECT

private slots:
    void commandsWriteWholeOrNothing_data();
    void commandsWriteWholeOrNothing();
    void standardOutputGetsAllOrNothing_data();
    void standardOutputGetsAllOrNothing();
};

void TestCliOutOfMemory::commandsWriteWholeOrNothing_data()
{
    QTest::addColumn<cli::Command>("command");
    QTest::addColumn<QStringList>("arguments"); // FIRST, SECOND, IN.json and OUT in the folder
    QTest::newRow("import") << cli::Command(&cli::importCommand) << words("import IN.json -o OUT");
    QTest::newRow("sort") << cli::Command(&cli::sortCommand)
                          << words("sort --key -Title FIRST -o OUT");
    QTest::newRow("merge") << cli::Command(&cli::mergeCommand)
                           << words("merge FIRST SECOND -o OUT");
    QTest::newRow("find") << cli::Command(&cli::findCommand)
                          << words("find --where Title~title FIRST -o OUT");
    QTest::newRow("rescue") << cli::Command(&cli::rescueCommand) << words("rescue FIRST -o OUT");
    QTest::newRow("find, a query") << cli::Command(&cli::findCommand)
                                   << words("find --accents --where Title=~^title "
                                            "--where Country=Poland,Sweden --where Date<2000 "
                                            "FIRST -o OUT");
    QTest::newRow("duplicates") << cli::Command(&cli::duplicatesCommand)
                                << words("duplicates --by Country FIRST -o OUT");
}

// One undisturbed run gives the yardstick, then the same command line is repeated with failing
// allocations, and each outcome must match either that yardstick or the old file.
void TestCliOutOfMemory::commandsWriteWholeOrNothing()
{
    QFETCH(cli::Command, command);
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("OUT"));
    // A valid catalogue with a row that none of the inputs holds, so an output left alone can be
    // told from one written anew.
    const QByteArray old = cataloguebytes::file({{"#00001", "old"}});
    writeAll(dir.filePath(QStringLiteral("FIRST")), cataloguebytes::file(catalogue(1, 12)));
    // FIRST has rows 1 to 12 and SECOND 8 to 17, so a merge meets 8 to 12 twice. Row 10 differs
    // between them: its last field is "x" in FIRST and the long text in SECOND.
    writeAll(dir.filePath(QStringLiteral("SECOND")), cataloguebytes::file(catalogue(8, 10)));
    writeAll(dir.filePath(QStringLiteral("IN.json")),
             R"([{"handle": "one", "title": "a title"}, {"handle": "two", "remarks": "more"}])");
    const QStringList line = commandLineIn(dir, arguments);
    writeAll(out, old);
    // Listed once OUT exists, and with hidden files, so that a temporary file left behind by a
    // failed run shows up as a difference.
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

    int exitCode = -1;
    QByteArray error;
    // Only the command runs between arming and disarming: the capture is set up before and its
    // text read after, so the test's own allocations there stay out of the count. The -1 keeps the
    // exit code of the run before from passing for this one's.
    const auto run = [&] {
        Captured captured(stderr);
        exitCode = -1;
        failingallocator::armHere();
        exitCode = cli::runCommand(command, line);
        failingallocator::disarm();
        error = captured.text();
    };
    run();
    QCOMPARE(exitCode, 0);
    const QByteArray written = readAll(out);
    QVERIFY(written != old);

    const long failures = failingallocator::failEachInTurn(
        [&] { writeAll(out, old); }, run,
        [&] {
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), files);
            // A run may get over a failed allocation and still succeed, but then its output must
            // be the whole one. A check that fails in here returns from the lambda only, not from
            // the test method.
            if (exitCode == 0) {
                QCOMPARE(readAll(out), written);
                return;
            }
            QCOMPARE(exitCode, 1);
            QVERIFY2(error.endsWith("tembrolia-cli: out of memory; nothing written\n"),
                     error.constData());
            QCOMPARE(readAll(out), old);
        },
        true);
    // These still hold the outcome of the last run, so the series has to end with a complete
    // success.
    QCOMPARE(exitCode, 0);
    QCOMPARE(readAll(out), written);
    // Without a single failure the checks above would have proved nothing.
    QVERIFY(failures > 0);
    qInfo("%ld allocations failed in turn", failures);
}

void TestCliOutOfMemory::standardOutputGetsAllOrNothing_data()
{
    QTest::addColumn<cli::Command>("command");
    QTest::addColumn<QStringList>("arguments"); // FIRST in the folder
    QTest::newRow("sort -o -") << cli::Command(&cli::sortCommand)
                               << words("sort --key Title FIRST -o -");
    QTest::newRow("export") << cli::Command(&cli::exportCommand)
                            << words("export --format csv FIRST");
    // All twelve rows share country and date, so they are all duplicates of each other and the
    // long row is in the output too.
    QTest::newRow("duplicates") << cli::Command(&cli::duplicatesCommand)
                                << words("duplicates --by Country,Date --format csv FIRST");
}

// Bytes sent to standard output can't be taken back as a file can be left alone, so a failure has
// two permitted outcomes here: nothing written, or a beginning of the output that is reported as
// incomplete.
void TestCliOutOfMemory::standardOutputGetsAllOrNothing()
{
    QFETCH(cli::Command, command);
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("FIRST"));
    writeAll(first, cataloguebytes::file(catalogue(1, 12)));
    const QStringList line = commandLineIn(dir, arguments);
    int exitCode = -1;
    QByteArray output;
    QByteArray error;
    const auto run = [&] {
        Captured capturedOutput(stdout);
        Captured capturedError(stderr);
        exitCode = -1;
        failingallocator::armHere();
        exitCode = cli::runCommand(command, line);
        failingallocator::disarm();
        error = capturedError.text();
        output = capturedOutput.text();
    };
    run();
    QCOMPARE(exitCode, 0);
    const QByteArray whole = output;
    // The long text alone takes 70 KiB, so this holds only if its row came through.
    QVERIFY(whole.size() > 70 * 1024);
    int incomplete = 0;
    // Nothing needs putting back between runs: the command's output goes to a capture that each
    // run opens afresh.
    const long failures = failingallocator::failEachInTurn(
        [] {}, run,
        [&] {
            if (exitCode == 0) {
                QCOMPARE(output, whole);
                return;
            }
            QCOMPARE(exitCode, 1);
            // The message has to agree with what really came out: "nothing written" is right only
            // for empty output.
            if (output.isEmpty()) {
                QVERIFY2(error.endsWith("tembrolia-cli: out of memory; nothing written\n"),
                         error.constData());
            } else {
                ++incomplete;
                QVERIFY2(error.endsWith("tembrolia-cli: out of memory; what was written to "
                                        "standard output is incomplete\n"),
                         error.constData());
                // What did come out must be an unaltered beginning: of "abcdef", "abc" would pass
                // and "abd" would not.
                QVERIFY(whole.startsWith(output));
            }
        },
        true);
    QCOMPARE(output, whole);
    QVERIFY(failures > 0);
    // The number of incomplete outputs is only reported, since a command that writes nothing until
    // all its allocations are done may well have none.
    qInfo("%ld allocations failed in turn, %d after part of the output", failures, incomplete);
}

QTEST_GUILESS_MAIN(TestCliOutOfMemory)
#include "test_cli_outofmemory.moc"
