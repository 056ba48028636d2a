// The companion's commands on a system that starts no more threads: each does its work on the
// thread it has, with the same output and exit code as with threads.

#include "cli/commandrunner.h"
#include "cli/commands.h"
#include "support/captured.h"
#include "support/cataloguebytes.h"
#include "support/failingthreads.h"
#include "support/files.h"
#include "support/placeholders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <iterator>

#include <unistd.h>

using Rows = QList<cataloguebytes::Row>;

namespace {

// Enough rows for every command to share its work among threads: many batches and ranges, a
// finding now and then, repeated numbers far apart.
QByteArray catalogue(int count, int changed)
{
    Rows rows;
    for (int i = 1; i <= count; ++i) {
        // Every changed-th row gets another number in its title, and in its remarks where it has
        // any: with 50, row 50 becomes "title 1000050", while a catalogue made with 37 keeps
        // "title 50". These rows are the differences between FIRST and SECOND.
        const QByteArray n = QByteArray::number(i % changed == 0 ? i + 1'000'000 : i);
        // Rows 9973, 19946 and so on repeat the number #00017; in 70,000 rows it stands eight
        // times, row 17 included.
        QByteArray id = QByteArray::number(i % 9'973 == 0 ? 17 : i).rightJustified(5, '0');
        // The 977 handles come back about 72 times each, so a sort by Handle leaves ties for its
        // second key. A row divisible by 701 gets month 13 and day 40 even where 7 divides it too,
        // as in row 4907.
        rows.append({"#" + id, "handle " + QByteArray::number(i % 977),
                     i % 3 == 0 ? "Crew / Wave" : "", i % 4 == 0 ? "Jean Dupr\xE9" : "",
                     i % 5 == 0 ? "Finland" : "Poland", "title " + n,
                     i % 701 == 0 ? "1997/13/40" : (i % 7 == 0 ? "----/--/--" : "1997/05/--"),
                     i % 2 == 0 ? "" : "remarks of " + n});
    }
    return cataloguebytes::file(rows);
}

// What a run leaves behind, gathered so that two runs can be compared once both are over.
struct Outcome
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QByteArray written;
};

struct CommandCase
{
    const char *name;
    cli::Command command;
    const char *line; // FIRST, SECOND and OUT in the folder
};

const CommandCase commandCases[] = {
    {"check", &cli::checkCommand, "check FIRST"},
    {"stats", &cli::statsCommand, "stats FIRST"},
    {"stats by year", &cli::statsCommand, "stats --by year FIRST"},
    {"find", &cli::findCommand, "find --where Title~7 FIRST"},
    {"diff", &cli::diffCommand, "diff FIRST SECOND"},
    {"merge", &cli::mergeCommand, "merge FIRST SECOND -o OUT"},
    {"sort", &cli::sortCommand, "sort --key Handle --key -Title FIRST -o OUT"},
    {"duplicates", &cli::duplicatesCommand, "duplicates --by Handle --format csv FIRST"},
    {"duplicates -o", &cli::duplicatesCommand, "duplicates --by Handle,Country FIRST -o OUT"},
};

} // namespace

// The threads a process starts are kept for its later work: every command is run first with no
// thread to be had, before any has started, and then again with threads.
class TestCliWithoutThreads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commandsDoTheirWorkHere_data();
    void commandsDoTheirWorkHere();

private:
    Outcome run(const CommandCase &command) const;

    QTemporaryDir m_dir;
    QList<Outcome> m_withoutThreads;
    QList<long> m_refused;
};

Outcome TestCliWithoutThreads::run(const CommandCase &command) const
{
    const QStringList line = commandLineIn(m_dir, words(command.line));
    const QString out = m_dir.filePath(QStringLiteral("OUT"));
    QFile::remove(out);
    Outcome outcome;
    Captured output(stdout);
    Captured error(stderr);
    outcome.exitCode = cli::runCommand(command.command, line);
    outcome.err = error.text();
    outcome.out = output.text();
    outcome.written = QFile::exists(out) ? readAll(out) : QByteArray();
    return outcome;
}

void TestCliWithoutThreads::initTestCase()
{
    writeAll(m_dir.filePath(QStringLiteral("FIRST")), catalogue(70'000, 50));
    writeAll(m_dir.filePath(QStringLiteral("SECOND")), catalogue(70'000, 37));
    for (const CommandCase &command : commandCases) {
        failingthreads::setFailing(true);
        m_withoutThreads.append(run(command));
        m_refused.append(failingthreads::refused());
        failingthreads::setFailing(false);
    }
}

void TestCliWithoutThreads::commandsDoTheirWorkHere_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(commandCases)); ++i)
        QTest::newRow(commandCases[i].name) << i;
}

void TestCliWithoutThreads::commandsDoTheirWorkHere()
{
    QFETCH(int, index);
    const Outcome threaded = run(commandCases[index]);
    QVERIFY2(threaded.exitCode == 0 || threaded.exitCode == 1, threaded.err.constData());
    QVERIFY(!threaded.out.isEmpty() || !threaded.written.isEmpty());
    const Outcome &here = m_withoutThreads[index];
    // The command asked for threads and was refused.
    QVERIFY(m_refused[index] > 0);
    QCOMPARE(here.exitCode, threaded.exitCode);
    QCOMPARE(here.err, threaded.err);
    QVERIFY(here.out == threaded.out);
    QVERIFY(here.written == threaded.written);
}

QTEST_GUILESS_MAIN(TestCliWithoutThreads)
#include "test_cli_withoutthreads.moc"
