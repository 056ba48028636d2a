// Our Tellico files in the real Tellico, and Tellico's own files in our import: Tellico runs on a
// display of its own (Xvfb) with a D-Bus session of its own, and is driven over its D-Bus
// interface (org.kde.tellico, /Tellico). Skipped where Tellico is missing, except under CI, which
// must have it.

#include "hostilerows.h"
#include "support/cataloguebytes.h"
#include "support/clirun.h"
#include "support/files.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>

#include <unistd.h>

using cataloguebytes::Row;

namespace {

// Xvfb, a session bus and Tellico, ended in the reverse order.
class TellicoSession
{
public:
    explicit TellicoSession(const QString &home) : m_home(home) {}
    // Skips a process that was never started or has already ended, so a start() that gave up half
    // way is cleaned up too.
    ~TellicoSession()
    {
        for (QProcess *process : {&m_tellico, &m_bus, &m_display}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            // The polite request comes first, so that the process can shut down by itself; it is
            // killed only after five seconds. The last wait collects a killed process and returns
            // at once for one that has already finished.
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
            process->waitForFinished(5000);
        }
    }

    // Empty when Tellico answers on the bus, else what went wrong.
    QString start()
    {
        // With -displayfd, Xvfb looks for a free display number itself and writes it to standard
        // output when it is ready. Runs side by side therefore do not fight over a number.
        m_display.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"),
                         QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
        const QString display = firstLine(m_display);
        if (display.isEmpty())
            return QStringLiteral("Xvfb did not start");
        // --nofork keeps the daemon as our own child, which the destructor can end; without it the
        // daemon would detach and outlive the test. The address comes as one line on standard
        // output.
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
        m_address = firstLine(m_bus);
        if (m_address.isEmpty())
            return QStringLiteral("dbus-daemon did not start");

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A platform such as "offscreen", inherited from the test run, would keep Tellico off the
        // Xvfb display.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // Xvfb writes the bare number, so 99 becomes ":99".
        environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + display);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        // Each variable gets a directory of its own name below m_home, so HOME becomes
        // m_home/HOME. Tellico then starts without the user's settings and leaves them alone.
        for (const char *name :
             {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            environment.insert(QLatin1String(name),
                               m_home + QLatin1Char('/') + QLatin1String(name));
        // QtWebEngine, which Tellico's entry view uses, refuses to run as root in its sandbox.
        if (::geteuid() == 0)
            environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        // mkpath() also makes m_home itself. The owner-only permissions are there for
        // XDG_RUNTIME_DIR, which must not be open to others; the other directories simply get the
        // same.
        for (const QString &name :
             {QStringLiteral("HOME"), QStringLiteral("XDG_CONFIG_HOME"),
              QStringLiteral("XDG_DATA_HOME"), QStringLiteral("XDG_CACHE_HOME"),
              QStringLiteral("XDG_RUNTIME_DIR")}) {
            QDir().mkpath(environment.value(name));
            QFile::setPermissions(environment.value(name), QFileDevice::ReadOwner |
                                                               QFileDevice::WriteOwner |
                                                               QFileDevice::ExeOwner);
        }
        m_tellico.setProcessEnvironment(environment);
        // Error output goes into the same channel, so the message about an early end below holds
        // both.
        m_tellico.setProcessChannelMode(QProcess::MergedChannels);
        m_tellico.start(QStringLiteral("tellico"), {QStringLiteral("--nofile")});
        // The deadline is looked at between pings, and a single ping may wait as long as the
        // limits in call() let it.
        const QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            // An early exit is reported at once with Tellico's own output, instead of waiting out
            // the minute.
            if (m_tellico.state() == QProcess::NotRunning)
                return QStringLiteral("Tellico ended: ") +
                       QString::fromLocal8Bit(m_tellico.readAll());
            // Ping takes no arguments and changes nothing, so it can be repeated until Tellico has
            // registered its name on the bus.
            if (call(QStringLiteral("org.freedesktop.DBus.Peer.Ping"), {}).exitCode == 0)
                return {};
            QThread::msleep(200);
        }
        return QStringLiteral("Tellico did not answer on D-Bus within a minute");
    }

    // Calls one of Tellico's methods; true when it says it succeeded.
    bool tellico(const QString &method, const QStringList &arguments, QByteArray *said)
    {
        // The output is handed over on success and failure alike, so said must not be null.
        const Run run = call(QStringLiteral("org.kde.tellico.") + method, arguments);
        *said = run.out + run.err;
        // Exit code 0 only says that a reply came. gdbus prints the reply as a tuple, so a method
        // that returned false gives "(false,)" with exit code 0 and must still count as failed.
        return run.exitCode == 0 && run.out.trimmed() == "(true,)";
    }

private:
    // Waits up to 30 seconds for a whole line. A process that ends or stays silent gives an empty
    // text, which start() takes as its failure.
    static QString firstLine(QProcess &process)
    {
        const QDeadlineTimer deadline(30000);
        // No event loop runs here, so waitForReadyRead() is what moves the output along. The
        // one-second steps let the loop notice an ended process or a passed deadline.
        while (!process.canReadLine() && !deadline.hasExpired() &&
               process.state() != QProcess::NotRunning)
            process.waitForReadyRead(1000);
        return QString::fromLocal8Bit(process.readLine()).trimmed();
    }

    // Runs one gdbus process for each call and blocks until it ends. It needs m_address, so it
    // works only once start() has read the bus address.
    Run call(const QString &method, const QStringList &arguments)
    {
        QProcess gdbus;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        gdbus.setProcessEnvironment(environment);
        gdbus.start(QStringLiteral("gdbus"),
                    QStringList{QStringLiteral("call"), QStringLiteral("--session"),
                                QStringLiteral("--dest"), QStringLiteral("org.kde.tellico"),
                                QStringLiteral("--object-path"), QStringLiteral("/Tellico"),
                                QStringLiteral("--timeout"), QStringLiteral("120"),
                                QStringLiteral("--method"), method} +
                        arguments);
        Run run;
        // The wait is ten seconds longer than gdbus's own timeout of 120, so a slow reply normally
        // ends with an error text from gdbus. If even this wait fails, the Run goes back without
        // output.
        if (!gdbus.waitForFinished(130000))
            return run;
        // The exit code of a crashed process means nothing, so a crash is given as -1.
        run.exitCode = gdbus.exitStatus() == QProcess::NormalExit ? gdbus.exitCode() : -1;
        run.out = gdbus.readAllStandardOutput();
        run.err = gdbus.readAllStandardError();
        return run;
    }

    QString m_home;
    // Empty until the bus has printed it; Tellico and every gdbus call must get the same one to
    // meet.
    QString m_address;
    QProcess m_display;
    QProcess m_bus;
    QProcess m_tellico;
};

// The records of an RFC 4180 file, as Tellico's CSV export writes it.
QList<QStringList> csvRecords(const QString &text)
{
    // Starts with one empty record, so that records.last() is valid from the first character on.
    QList<QStringList> records(1);
    QString field;
    // True between an opening and a closing quote, where commas and line breaks are part of the
    // text.
    bool quoted = false;
    // Tells a quote that opens a field from one in the middle of it: a"b keeps its quote as text.
    bool fieldStarted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // A doubled quote stands for one: "a""b",c gives the fields a"b and c. The second
            // quote is skipped, or it would close the field.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"') && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == QLatin1Char(',')) {
            records.last() << field;
            field.clear();
            fieldStarted = false;
        } else if (c == QLatin1Char('\n')) {
            records.last() << field;
            field.clear();
            fieldStarted = false;
            records.append(QStringList());
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // A final line break leaves an empty record behind, which is dropped: "a,b\n" is one record.
    // Without that line break the last field is still pending and is added, even an empty one:
    // "a," gives "a" and "". An empty text gives no records.
    if (records.last().isEmpty() && field.isEmpty())
        records.removeLast();
    else
        records.last() << field;
    return records;
}

// A text as Tellico keeps it: without the whitespace at either end, in every field (its forms
// trim what they load).
QString asTellicoKeepsIt(const QByteArray &text)
{
    // Latin-1 turns each byte into the character of the same number, so toLatin1() gets the bytes
    // back. Whitespace inside the text stays.
    return QString::fromLatin1(text).trimmed();
}

} // namespace

// Qt Test runs initTestCase() first and cleanupTestCase() last, so both tests between them use one
// running Tellico with one loaded collection. They only ask it for exports, so neither depends on
// the other.
class TestTellicoApp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ourExportOpensInTellico();
    void tellicosZipImportsToTheSameTexts();
    void cleanupTestCase();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QByteArray read(const QString &name) const { return readAll(path(name)); }

    // Declared before the session, so it is destroyed after it: the directory must not vanish
    // while Tellico still runs in it.
    QTemporaryDir m_dir;
    std::unique_ptr<TellicoSession> m_tellico;
};

// A failed check here keeps the test functions from running, so they can count on a loaded
// collection.
void TestTellicoApp::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tellico = std::make_unique<TellicoSession>(path(QStringLiteral("home")));
    const QString failure = m_tellico->start();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // Our export of the hostile rows, loaded by Tellico in place of its empty collection.
    writeAll(path(QStringLiteral("covers.cat")), cataloguebytes::file(hostileRows()));
    const Run exported = cli({QStringLiteral("export"), QStringLiteral("--format"),
                              QStringLiteral("tellico"), path(QStringLiteral("covers.cat"))},
                             {}, path(QStringLiteral("covers.xml")));
    // Checked before Tellico is asked to load the file, so that a failed export is not mistaken
    // for a file that Tellico rejects.
    QCOMPARE(exported.exitCode, 0);
    QByteArray said;
    QVERIFY2(m_tellico->tellico(QStringLiteral("importTellico"),
                                {path(QStringLiteral("covers.xml")), QStringLiteral("replace")},
                                &said),
             said);
}

// Looks at what Tellico understood of our file by way of its CSV export: a header, then one record
// for each hostile row in the same order.
void TestTellicoApp::ourExportOpensInTellico()
{
    QByteArray said;
    QVERIFY2(m_tellico->tellico(QStringLiteral("exportCSV"),
                                {path(QStringLiteral("tellico.csv")), QStringLiteral("false")},
                                &said),
             said);
    const QList<QStringList> records =
        csvRecords(QString::fromUtf8(read(QStringLiteral("tellico.csv"))));
    // Tellico shows a field titled "ID" as "Id".
    QCOMPARE(records.value(0),
             (QStringList{QStringLiteral("Id"), QStringLiteral("Handle"),
                          QStringLiteral("Group(s)"), QStringLiteral("Real name"),
                          QStringLiteral("Country"), QStringLiteral("Title"),
                          QStringLiteral("Date"), QStringLiteral("Additional remarks")}));
    const QList<Row> rows = hostileRows();
    // The header accounts for the extra record. This check also guards the loop, which indexes
    // records without testing the range.
    QCOMPARE(records.size(), rows.size() + 1);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (qsizetype c = 0; c < 8; ++c) {
            // Record 0 is the header, so row 0 is compared with record 1. A column missing from a
            // short record reads as an empty text.
            QCOMPARE(records[r + 1].value(c), asTellicoKeepsIt(rows[r][c]));
        }
    }
}

void TestTellicoApp::tellicosZipImportsToTheSameTexts()
{
    QByteArray said;
    QVERIFY2(m_tellico->tellico(QStringLiteral("exportZip"),
                                {path(QStringLiteral("tellico.tc")), QStringLiteral("false")},
                                &said),
             said);
    // ZIP files begin with "PK". Checking it first shows that Tellico wrote an archive before our
    // import is judged by it.
    QVERIFY(read(QStringLiteral("tellico.tc")).startsWith("PK"));
    const Run run = cli({QStringLiteral("import"), QStringLiteral("--format"),
                         QStringLiteral("tellico"), path(QStringLiteral("tellico.tc")),
                         QStringLiteral("-o"), path(QStringLiteral("back.cat"))});
    QVERIFY2(run.exitCode == 0, run.err);
    // Exit code 0 is not enough: the import must have nothing to report either.
    QCOMPARE(run.err, QByteArray());
    QList<Row> expected = hostileRows();
    // The hostile rows went through Tellico, so the expected texts are trimmed in the same way and
    // then turned back into bytes.
    for (Row &row : expected) {
        for (QByteArray &text : row)
            text = asTellicoKeepsIt(text).toLatin1();
    }
    // Compares whole lists, so a lost, added or reordered row fails as well as a changed text.
    QCOMPARE(cataloguebytes::rows(read(QStringLiteral("back.cat"))), expected);
}

// Ends the processes before the test object goes away. reset() does nothing when initTestCase()
// stopped before it made a session.
void TestTellicoApp::cleanupTestCase()
{
    m_tellico.reset();
}

// A main() of its own instead of Qt Test's macro, because the programs must be looked for before
// any test starts.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList missing;
    // Goes through the whole list, so that the message names everything missing at once.
    for (const char *program : {"tellico", "Xvfb", "dbus-daemon", "gdbus"}) {
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
            missing << QLatin1String(program);
    }
    if (!missing.isEmpty()) {
        // Only the exact value "true" counts; an unset variable reads as an empty text and leads
        // to a skip.
        const bool ci = qEnvironmentVariable("CI") == QLatin1String("true");
        std::fprintf(stdout, "not installed: %s (tools/install-deps --test): %s\n",
                     qPrintable(missing.join(QLatin1String(", "))),
                     ci ? "failed under CI" : "skipped");
        return ci ? 1 : 77; // CTest's skip
    }
    TestTellicoApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_tellico_app.moc"
