// Texts of 2^31 bytes and more, which the file's 32-bit lengths allow: the companion's commands
// that hold the rows write them whole, and the rows hold them. Slow and large (several GB of
// memory and disk): labelled huge.

#include "core/rowmodel.h"
#include "support/cataloguebytes.h"
#include "support/clirun.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr qint64 hugeLength = (qint64(1) << 31) + 3;
const cataloguebytes::Row firstTexts = {"#00001", "huge", "", "", "", "the title", "", ""};

// The remark's byte at `i`: a pattern that no shift or cut reproduces.
char patternAt(qint64 i)
{
    return static_cast<char>('a' + (i * 7 + i / 4093) % 26);
}

// One row whose remark is hugeLength bytes long, written as it is made; its byte at `changed`,
// when given, other than the pattern's.
bool writeHugeCatalogue(const QString &path, qint64 changed = -1)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray head;
    cataloguebytes::appendInt32(head, 1);
    for (int c = 0; c < 7; ++c)
        head += cataloguebytes::text(firstTexts.value(c));
    head += "\xFF\xFF\xFF";
    cataloguebytes::appendInt32(head, static_cast<quint32>(hugeLength));
    file.write(head);
    QByteArray chunk(1 << 24, Qt::Uninitialized);
    for (qint64 at = 0; at < hugeLength; at += chunk.size()) {
        const qint64 size = std::min<qint64>(chunk.size(), hugeLength - at);
        for (qint64 i = 0; i < size; ++i)
            chunk[i] = at + i == changed ? '!' : patternAt(at + i);
        if (file.write(chunk.constData(), size) != size)
            return false;
    }
    return file.flush();
}

// The hash of `length` bytes of the file from `offset` (to its end for -1).
QByteArray hashOf(const QString &path, qint64 offset = 0, qint64 length = -1)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 left = length < 0 ? file.size() - offset : length;
    while (left > 0) {
        const QByteArray bytes = file.read(std::min<qint64>(left, 1 << 24));
        if (bytes.isEmpty())
            return {};
        hash.addData(bytes);
        left -= bytes.size();
    }
    return hash.result();
}

// The companion run with `arguments`, its output thrown away: its exit code (-1 when it did not
// end normally) and the peak of its resident memory in bytes.
std::pair<int, qint64> exitAndPeak(const QStringList &arguments)
{
    std::vector<QByteArray> bytes{QByteArray(TEMBROLIA_CLI)};
    for (const QString &argument : arguments)
        bytes.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return {-1, 0};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, qint64(usage.ru_maxrss) * 1024};
}

// `arguments` with the paths that placeholders stand for.
QStringList withPaths(QStringList arguments, const QHash<QString, QString> &paths)
{
    for (QString &argument : arguments)
        argument = paths.value(argument, argument);
    return arguments;
}

} // namespace

class TestHugeTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rowsHoldTheText();
    void commandsWriteTheTextWhole_data();
    void commandsWriteTheTextWhole();
    void readingsHoldTheTextOnce_data();
    void readingsHoldTheTextOnce();

private:
    QTemporaryDir m_dir;
    QString m_huge;
    QString m_other; // the same but for a byte amid the remark
};

void TestHugeTexts::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_huge = m_dir.filePath(QStringLiteral("huge.cat"));
    QVERIFY(writeHugeCatalogue(m_huge));
    m_other = m_dir.filePath(QStringLiteral("other.cat"));
    QVERIFY(writeHugeCatalogue(m_other, hugeLength / 2 + 5));
}

void TestHugeTexts::rowsHoldTheText()
{
    core::RowModel rows;
    {
        QByteArray huge(hugeLength, Qt::Uninitialized);
        for (qint64 i = 0; i < hugeLength; ++i)
            huge[i] = patternAt(i);
        rows.appendRow({"#00001", "a", "", "", "", "", "", huge});
    }
    rows.appendRow({"#00002", "b", "", "", "", "", "", "c"});
    // An edit of the huge row writes it anew, the huge text copied from where it lies.
    QVERIFY(rows.setCellText(0, 1, "edited"));
    const QByteArrayView text = rows.cellText(0, 7);
    QCOMPARE(text.size(), hugeLength);
    for (const qint64 i : {qint64(0), qint64(1) << 31, hugeLength - 1})
        QCOMPARE(text[i], patternAt(i));
    QCOMPARE(rows.cellText(0, 1), "edited");
    QCOMPARE(rows.cellText(1, 7), "c");
}

void TestHugeTexts::commandsWriteTheTextWhole_data()
{
    QTest::addColumn<QStringList>("arguments"); // IN stands for the huge catalogue, OUT for out
    QTest::addColumn<bool>("merged");
    QTest::newRow("sort") << QStringList{QStringLiteral("sort"),  QStringLiteral("--key"),
                                         QStringLiteral("Title"), QStringLiteral("IN"),
                                         QStringLiteral("-o"),    QStringLiteral("OUT")}
                          << false;
    QTest::newRow("find -o") << QStringList{QStringLiteral("find"),
                                            QStringLiteral("--where"),
                                            QStringLiteral("Handle~huge"),
                                            QStringLiteral("IN"),
                                            QStringLiteral("-o"),
                                            QStringLiteral("OUT")}
                             << false;
    QTest::newRow("merge") << QStringList{QStringLiteral("merge"), QStringLiteral("IN"),
                                          QStringLiteral("SMALL"), QStringLiteral("-o"),
                                          QStringLiteral("OUT")}
                           << true;
}

void TestHugeTexts::commandsWriteTheTextWhole()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, merged);
    const QString out = m_dir.filePath(QStringLiteral("out.cat"));
    const QString small = m_dir.filePath(QStringLiteral("small.cat"));
    const QByteArray smallRow = cataloguebytes::row({"#00001", "small", "", "", "", "t"});
    {
        QByteArray bytes;
        cataloguebytes::appendInt32(bytes, 1);
        QFile file(small);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes + smallRow);
    }
    const Run run = cli(withPaths(arguments, {{QStringLiteral("IN"), m_huge},
                                              {QStringLiteral("OUT"), out},
                                              {QStringLiteral("SMALL"), small}}));
    QCOMPARE(run.exitCode, 0);
    const qint64 inSize = QFileInfo(m_huge).size();
    if (!merged) {
        QCOMPARE(QFileInfo(out).size(), inSize);
        QCOMPARE(hashOf(out), hashOf(m_huge));
        QFile::remove(out);
        return;
    }
    // The huge row as it was, then the small one with the next number.
    const QByteArray added = cataloguebytes::row({"#00002", "small", "", "", "", "t"});
    QCOMPARE(QFileInfo(out).size(), inSize + added.size());
    QCOMPARE(hashOf(out, 4, inSize - 4), hashOf(m_huge, 4));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.read(4), QByteArray("\x02\x00\x00\x00", 4));
    QVERIFY(file.seek(inSize));
    QCOMPARE(file.readAll(), added);
    file.close();
    QFile::remove(out);
}

void TestHugeTexts::readingsHoldTheTextOnce_data()
{
    // HUGE and OTHER stand for two catalogues whose huge remarks differ in a byte, OUT for out.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("rowsOut"); // the huge rows merge writes, none for no OUT
    const QString huge = QStringLiteral("HUGE");
    const QString other = QStringLiteral("OTHER");
    const QString out = QStringLiteral("OUT");
    QTest::newRow("stats") << QStringList{QStringLiteral("stats"), huge} << 0 << 0;
    QTest::newRow("find, no hit") << QStringList{QStringLiteral("find"), QStringLiteral("--where"),
                                                 QStringLiteral("Title~zzz"), huge}
                                  << 0 << 0;
    // The huge text itself folded and looked through, a piece at a time.
    QTest::newRow("find in the huge text, no hit")
        << QStringList{QStringLiteral("find"), QStringLiteral("--where"),
                       QStringLiteral("Additional remarks~zzz"), huge}
        << 0 << 0;
    QTest::newRow("check") << QStringList{QStringLiteral("check"), huge} << 0 << 0;
    // Each side hashes its rows at once: a long text is hashed as it is read, and the rows
    // printed or written are held one at a time.
    QTest::newRow("diff, equal huge texts")
        << QStringList{QStringLiteral("diff"), huge, huge} << 0 << 0;
    QTest::newRow("diff, huge texts that differ")
        << QStringList{QStringLiteral("diff"), huge, other} << 1 << 0;
    QTest::newRow("diff as json, huge texts that differ")
        << QStringList{QStringLiteral("diff"), QStringLiteral("--format"), QStringLiteral("json"),
                       huge, other}
        << 1 << 0;
    QTest::newRow("merge, equal huge texts")
        << QStringList{QStringLiteral("merge"), huge, huge, QStringLiteral("-o"), out} << 0 << 1;
    QTest::newRow("merge, huge texts that differ")
        << QStringList{QStringLiteral("merge"), huge, other, QStringLiteral("-o"), out} << 0 << 2;
}

// A reading that looks for where rows lie, then reads them again, holds the text once: at most
// 64 MiB beside twice its length, however the reading grows its room.
void TestHugeTexts::readingsHoldTheTextOnce()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(int, rowsOut);
    const QString out = m_dir.filePath(QStringLiteral("out.cat"));
    const auto [code, peak] = exitAndPeak(withPaths(arguments, {{QStringLiteral("HUGE"), m_huge},
                                                                {QStringLiteral("OTHER"), m_other},
                                                                {QStringLiteral("OUT"), out}}));
    QCOMPARE(code, exitCode);
    QVERIFY2(peak <= 2 * hugeLength + (qint64(64) << 20), QByteArray::number(peak).constData());
    if (rowsOut == 0)
        return;
    // The second's row, its number the next, after the first's: the same length.
    const qint64 inSize = QFileInfo(m_huge).size();
    QCOMPARE(QFileInfo(out).size(), rowsOut == 1 ? inSize : 2 * inSize - 4);
    QCOMPARE(hashOf(out, 4, inSize - 4), hashOf(m_huge, 4));
    if (rowsOut == 2)
        QCOMPARE(hashOf(out, inSize + 6 + 1, inSize - 4 - 7), hashOf(m_other, 4 + 7));
    QFile::remove(out);
}

QTEST_GUILESS_MAIN(TestHugeTexts)
#include "test_hugetexts.moc"
