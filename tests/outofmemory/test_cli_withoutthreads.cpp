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

#include <unistd.h>

using Rows = QList<cataloguebytes::Row>;
Q_DECLARE_METATYPE(cli::Command)

namespace {

// Enough rows for every command to share its work among threads: many batches and ranges, a
// finding now and then, repeated numbers far apart.
QByteArray catalogue(int count, int changed)
{
    Rows rows;
    for (int i = 1; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i % changed == 0 ? i + 1'000'000 : i);
        QByteArray id = QByteArray::number(i % 9'973 == 0 ? 17 : i).rightJustified(5, '0');
        rows.append({"#" + id, "handle " + QByteArray::number(i % 977),
                     i % 3 == 0 ? "Crew / Wave" : "", i % 4 == 0 ? "Jean Dupr\xE9" : "",
                     i % 5 == 0 ? "Finland" : "Poland", "title " + n,
                     i % 701 == 0 ? "1997/13/40" : (i % 7 == 0 ? "----/--/--" : "1997/05/--"),
                     i % 2 == 0 ? "" : "remarks of " + n});
    }
    return cataloguebytes::file(rows);
}

struct Outcome
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QByteArray written;
};

} // namespace

class TestCliWithoutThreads : public QObject
{
    Q_OBJECT

private slots:
    void commandsDoTheirWorkHere_data();
    void commandsDoTheirWorkHere();
};

void TestCliWithoutThreads::commandsDoTheirWorkHere_data()
{
    QTest::addColumn<cli::Command>("command");
    QTest::addColumn<QStringList>("arguments"); // FIRST, SECOND and OUT in the folder
    QTest::newRow("check") << cli::Command(&cli::checkCommand) << words("check FIRST");
    QTest::newRow("stats") << cli::Command(&cli::statsCommand) << words("stats FIRST");
    QTest::newRow("stats by year")
        << cli::Command(&cli::statsCommand) << words("stats --by year FIRST");
    QTest::newRow("find") << cli::Command(&cli::findCommand) << words("find --where Title~7 FIRST");
    QTest::newRow("diff") << cli::Command(&cli::diffCommand) << words("diff FIRST SECOND");
    QTest::newRow("merge") << cli::Command(&cli::mergeCommand)
                           << words("merge FIRST SECOND -o OUT");
    QTest::newRow("sort") << cli::Command(&cli::sortCommand)
                          << words("sort --key Handle --key -Title FIRST -o OUT");
}

void TestCliWithoutThreads::commandsDoTheirWorkHere()
{
    QFETCH(cli::Command, command);
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    writeAll(dir.filePath(QStringLiteral("FIRST")), catalogue(70'000, 50));
    writeAll(dir.filePath(QStringLiteral("SECOND")), catalogue(70'000, 37));
    const QStringList line = commandLineIn(dir, arguments);
    const QString out = dir.filePath(QStringLiteral("OUT"));
    const auto run = [&] {
        QFile::remove(out);
        Outcome outcome;
        Captured output(stdout);
        Captured error(stderr);
        outcome.exitCode = cli::runCommand(command, line);
        outcome.err = error.text();
        outcome.out = output.text();
        outcome.written = QFile::exists(out) ? readAll(out) : QByteArray();
        return outcome;
    };
    const Outcome threaded = run();
    QVERIFY2(threaded.exitCode == 0 || threaded.exitCode == 1, threaded.err.constData());
    QVERIFY(!threaded.out.isEmpty() || !threaded.written.isEmpty());
    failingthreads::setFailing(true);
    const Outcome here = run();
    const long refused = failingthreads::refused();
    failingthreads::setFailing(false);
    QVERIFY(refused > 0);
    QCOMPARE(here.exitCode, threaded.exitCode);
    QCOMPARE(here.err, threaded.err);
    QVERIFY(here.out == threaded.out);
    QVERIFY(here.written == threaded.written);
}

QTEST_GUILESS_MAIN(TestCliWithoutThreads)
#include "test_cli_withoutthreads.moc"
