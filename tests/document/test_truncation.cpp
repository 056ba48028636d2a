// Every prefix of a catalogue file loads completely or stops with the end-of-file failure, and a
// stopped load leaves exactly what was read before it. The expectations come from where each
// text of the sample lies, never from running the reader.

#include "core/archive.h"
#include "core/cataloguefile.h"
#include "core/codepage.h"
#include "core/rowmodel.h"

#include <QBuffer>
#include <QTest>

namespace {

// A text as the file holds it, and what its cell reads after loading.
struct Piece
{
    QByteArray bytes;
    QByteArray cell;
};

QByteArray littleEndian(quint32 value, int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

Piece oneByteForm(const QByteArray &text)
{
    Q_ASSERT(text.size() < 0xFF);
    return {littleEndian(quint32(text.size()), 1) + text, text};
}

Piece threeByteForm(const QByteArray &text)
{
    return {"\xFF" + littleEndian(quint32(text.size()), 2) + text, text};
}

Piece sevenByteForm(const QByteArray &text)
{
    return {"\xFF\xFF\xFF" + littleEndian(quint32(text.size()), 4) + text, text};
}

// A text holding a zero byte: the cell ends there.
Piece withZero(const QByteArray &text)
{
    return {oneByteForm(text).bytes, text.first(text.indexOf('\0'))};
}

Piece wideForm(const QString &text, const QByteArray &cell)
{
    QByteArray units;
    for (const QChar unit : text)
        units.append(littleEndian(unit.unicode(), 2));
    return {"\xFF\xFE\xFF" + littleEndian(quint32(text.size()), 1) + units, cell};
}

struct Sample
{
    qint32 count;
    QList<QList<Piece>> rows; // eight pieces each, as they follow the count

    QByteArray bytes() const
    {
        QByteArray file = littleEndian(static_cast<quint32>(count), 4);
        for (const QList<Piece> &row : rows) {
            for (const Piece &piece : row)
                file += piece.bytes;
        }
        return file;
    }
};

struct Expected
{
    bool complete = false;
    QList<QByteArrayList> rows;
    qint32 nextNumber = 0;
};

constexpr qint32 nextNumberBefore = 42;

// What the load step leaves after reading the first `length` bytes of the sample.
Expected expectedAfter(const Sample &sample, qsizetype length)
{
    Expected expected;
    expected.nextNumber = nextNumberBefore;
    if (length < 4)
        return expected;
    expected.nextNumber = sample.count + 1;
    qsizetype offset = 4;
    for (qint32 i = 0; i < sample.count; ++i) {
        // The row stands before its first text is read; a row the file lacks reads as empty.
        expected.rows.append(QByteArrayList(core::RowModel::cellCount));
        if (i >= sample.rows.size())
            return expected;
        for (int c = 0; c < core::RowModel::cellCount; ++c) {
            const Piece &piece = sample.rows[i][c];
            offset += piece.bytes.size();
            if (offset > length)
                return expected;
            expected.rows.last()[c] = piece.cell;
        }
    }
    expected.complete = true;
    return expected;
}

// Three rows in every length prefix the reader takes, a wide text among them.
Sample threeRows()
{
    const QList<Piece> plain = {
        oneByteForm("#00001"),        oneByteForm("Fairlight"), oneByteForm("Fairlight, Triad"),
        oneByteForm("Bj\xF6rn Lind"), oneByteForm("Sweden"),    oneByteForm("Cover Story"),
        oneByteForm("1997/05/--"),    oneByteForm(""),
    };
    const QList<Piece> forms = {
        oneByteForm("#00002"),
        threeByteForm("_ace"),
        sevenByteForm("Triad"),
        // Units beyond the first zero unit are read and dropped; U+4E2D has no place in 1252.
        wideForm(QString::fromUtf16(u"Zo\u00EB\u4E2D\0x", 6), "Zo\xEB?"),
        threeByteForm("Poland"),
        threeByteForm(QByteArray(300, 't')),
        withZero(QByteArray("1998/--/--\0junk", 15)),
        sevenByteForm(""),
    };
    const QList<Piece> empty = {
        oneByteForm("#00003"), oneByteForm(""), oneByteForm(""), oneByteForm(""),
        oneByteForm(""),       oneByteForm(""), oneByteForm(""), wideForm({}, ""),
    };
    return {3, {plain, forms, empty}};
}

} // namespace

class TestTruncation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { core::CodePage::setAnsi("windows-1252"); }
    void everyPrefix_data();
    void everyPrefix();
};

void TestTruncation::everyPrefix_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QList<QByteArrayList>>("rows");
    QTest::addColumn<qint32>("nextNumber");

    const Sample rows3 = threeRows();
    // The count decides where a load may end: rows after the counted ones are never read, and
    // a count of zero or less reads nothing after itself.
    const Sample countBelowRows{1, rows3.rows};
    const Sample negativeCount{-5, rows3.rows.first(1)};
    const Sample countBeyondRows{2, rows3.rows.first(1)};
    const struct
    {
        const char *name;
        const Sample &sample;
    } samples[] = {
        {"three rows", rows3},
        {"count 1 of 3 rows", countBelowRows},
        {"count -5", negativeCount},
        {"count 2 of 1 row", countBeyondRows},
    };
    for (const auto &[name, sample] : samples) {
        const QByteArray file = sample.bytes();
        for (qsizetype length = 0; length <= file.size(); ++length) {
            const Expected expected = expectedAfter(sample, length);
            QTest::addRow("%s, %lld bytes", name, static_cast<long long>(length))
                << file.first(length) << expected.complete << expected.rows << expected.nextNumber;
        }
    }
}

void TestTruncation::everyPrefix()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, complete);
    QFETCH(QList<QByteArrayList>, rows);
    QFETCH(qint32, nextNumber);

    QBuffer device(&file);
    QVERIFY(device.open(QIODevice::ReadOnly));
    core::Archive archive(device, core::Archive::Mode::load);
    core::RowModel model;
    qint32 next = nextNumberBefore;
    bool completed = false;
    try {
        loadCatalogue(archive, model, next);
        completed = true;
    } catch (const core::ArchiveException &failure) {
        QCOMPARE(failure.cause(), core::ArchiveException::Cause::endOfFile);
    }

    QCOMPARE(completed, complete);
    QCOMPARE(next, nextNumber);
    QCOMPARE(model.count(), rows.size());
    for (int i = 0; i < model.count(); ++i) {
        QCOMPARE(model.findRowByKey(i), i);
        for (int c = 0; c < core::RowModel::cellCount; ++c)
            QCOMPARE(model.cellText(i, c).toByteArray(), rows[i][c]);
    }
}

QTEST_GUILESS_MAIN(TestTruncation)
#include "test_truncation.moc"
