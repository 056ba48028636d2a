/*
 * Pins down the byte format and the failures of core::Archive, mostly by writing to and reading
 * from buffers in memory. The stored() helper runs a writer against a storing archive and returns
 * the bytes, which tests compare with hex or feed to a loading archive; other tests spell the
 * bytes out to reach forms the writer does not choose. A text is its length prefix and then its
 * bytes: one byte of length, or ff and two bytes, or ff ffff and four bytes, while ff fe ff marks
 * UTF-16 text. Further tests vary the buffer size, which must change neither bytes nor texts.
 */
#include "core/archive.h"
#include "core/fileexception.h"
#include "support/devices.h"

#include <QBuffer>
#include <QTest>

#include <array>
#include <cstring>

using core::Archive;
using core::ArchiveException;

namespace {

// Runs the callback on an archive in store mode over a byte array and returns what reached the
// array. The buffer size is a parameter so that tests can show it leaves no trace in the output.
QByteArray stored(const std::function<void(Archive &)> &write,
                  qsizetype bufferSize = Archive::defaultBufferSize)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Archive archive(buffer, Archive::Mode::store, {}, core::CodePage::ansi(), bufferSize);
    write(archive);
    // Has to come before the return: the archive buffers its output, so bytes could still be
    // waiting in it when the array is handed back.
    archive.Close();
    return bytes;
}

} // namespace

class TestArchive : public QObject
{
    Q_OBJECT

private slots:
    void integersAreLittleEndian();
    void writerChoosesThePrefixByLength_data();
    void writerChoosesThePrefixByLength();
    void readerAcceptsEveryPrefixForm_data();
    void readerAcceptsEveryPrefixForm();
    void wideTextIsConvertedToTheCodePage();
    void endOfDataRaisesEndOfFile_data();
    void endOfDataRaisesEndOfFile();
    void hugeLengthFailsBeforeSettingRoomAside();
    void sequentialDeviceReadsLongTextsInSteps();
    void wideMarkerAfterWideMarkerIsRejected();
    void textsAcrossBufferBoundariesReadWhole();
    void shrunkBufferReadsOnTheSame_data();
    void shrunkBufferReadsOnTheSame();
    void textsReadTogetherStayValid_data();
    void textsReadTogetherStayValid();
    void textsReadTogetherCountWhatWasRead_data();
    void textsReadTogetherCountWhatWasRead();
    void writeFailureRaisesFileException();
};

void TestArchive::integersAreLittleEndian()
{
    const QByteArray bytes = stored([](Archive &ar) {
        ar.writeInt32(1);
        ar.writeInt32(-5);
        ar.writeInt32(0x12345678);
    });
    // Lowest byte first, negatives in two's complement: -5 is 0xfffffffb and so is stored as fb ff
    // ff ff.
    QCOMPARE(bytes.toHex(' '), QByteArray("01 00 00 00 fb ff ff ff 78 56 34 12"));

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    Archive archive(buffer, Archive::Mode::load);
    QCOMPARE(archive.readInt32(), 1);
    QCOMPARE(archive.readInt32(), -5);
    QCOMPARE(archive.readInt32(), 0x12345678);
}

// The rows sit on both sides of each change of form. 254 is the last length in one byte, since ff
// announces a longer prefix; 300 is 0x012c and gives ff 2c 01. 65534 already takes the seven-byte
// form, because in three bytes it would read ff fe ff, the mark of wide text.
void TestArchive::writerChoosesThePrefixByLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("prefix");
    QTest::newRow("0") << 0 << QByteArray::fromHex("00");
    QTest::newRow("254") << 254 << QByteArray::fromHex("fe");
    QTest::newRow("255") << 255 << QByteArray::fromHex("ffff00");
    QTest::newRow("300") << 300 << QByteArray::fromHex("ff2c01");
    QTest::newRow("65533") << 65533 << QByteArray::fromHex("fffdff");
    QTest::newRow("65534") << 65534 << QByteArray::fromHex("fffffffeff0000");
    QTest::newRow("100000") << 100000 << QByteArray::fromHex("ffffffa0860100");
}

void TestArchive::writerChoosesThePrefixByLength()
{
    QFETCH(int, length);
    QFETCH(QByteArray, prefix);
    const QByteArray text(length, 'x');
    const QByteArray bytes = stored([&](Archive &ar) { ar.writeText(text); });
    QCOMPARE(bytes.left(prefix.size()).toHex(' '), prefix.toHex(' '));
    QCOMPARE(bytes.size(), prefix.size() + length);
    QCOMPARE(bytes.mid(prefix.size()), text);

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    Archive archive(buffer, Archive::Mode::load);
    QCOMPARE(archive.readText(), text);
}

// A length may come in a longer form than it needs: the writer would store "abc" with the prefix
// 03, yet the reader must also take it after ff 03 00 or ff ff ff 03 00 00 00.
void TestArchive::readerAcceptsEveryPrefixForm_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("1-byte") << QByteArray::fromHex("03616263") << QByteArray("abc");
    QTest::newRow("3-byte short") << QByteArray::fromHex("ff0300616263") << QByteArray("abc");
    QTest::newRow("7-byte short") << QByteArray::fromHex("ffffff03000000616263")
                                  << QByteArray("abc");
    QTest::newRow("empty 3-byte") << QByteArray::fromHex("ff0000") << QByteArray("");
    // The size 5 is passed because a QByteArray made from the literal alone would end at the zero
    // byte.
    QTest::newRow("zero byte kept")
        << QByteArray::fromHex("056162006364") << QByteArray("ab\0cd", 5);
}

void TestArchive::readerAcceptsEveryPrefixForm()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, text);
    QBuffer buffer;
    // Appends a one-letter text "x" as a probe: a reader that took too many or too few bytes for
    // the first text would not find it.
    buffer.setData(bytes + QByteArray::fromHex("0178"));
    buffer.open(QIODevice::ReadOnly);
    Archive archive(buffer, Archive::Mode::load);
    QCOMPARE(archive.readText(), text);
    // The next text starts right after all the announced bytes.
    QCOMPARE(archive.readText(), QByteArray("x"));
}

// After ff fe ff comes a length counted in 16-bit units, then the units, low byte first. In
// windows-1250 Ł and ó become a3 and f3, and U+4E2D, which the page lacks, becomes a question
// mark. The closing "y" proves that the units behind the zero were consumed although they are not
// part of the text.
void TestArchive::wideTextIsConvertedToTheCodePage()
{
    const core::CodePage central("windows-1250");
    QBuffer buffer;
    // "abc", then "Łó" + a zero unit + "x" (cut at the zero), then a CJK letter.
    buffer.setData(QByteArray::fromHex("fffeff03610062006300") +
                   QByteArray::fromHex("fffeff044101f30000007800") +
                   QByteArray::fromHex("fffeff012d4e") + QByteArray::fromHex("0179"));
    buffer.open(QIODevice::ReadOnly);
    Archive archive(buffer, Archive::Mode::load, {}, central);
    QCOMPARE(archive.readText(), QByteArray("abc"));
    QCOMPARE(archive.readText(), QByteArray("\xA3\xF3"));
    QCOMPARE(archive.readText(), QByteArray("?"));
    QCOMPARE(archive.readText(), QByteArray("y"));
}

// Each row stops inside a different part: the integer has three of its four bytes, "short text"
// two of five, the cut prefixes lack part of their length, and the wide text has three of the four
// bytes that two units need.
void TestArchive::endOfDataRaisesEndOfFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("readsText");
    QTest::newRow("3-byte integer") << QByteArray::fromHex("010000") << false;
    QTest::newRow("no prefix") << QByteArray() << true;
    QTest::newRow("short text") << QByteArray::fromHex("056162") << true;
    QTest::newRow("cut 3-byte prefix") << QByteArray::fromHex("ff03") << true;
    QTest::newRow("cut 7-byte prefix") << QByteArray::fromHex("ffffff0300") << true;
    QTest::newRow("cut wide text") << QByteArray::fromHex("fffeff02610062") << true;
    QTest::newRow("cut wide prefix") << QByteArray::fromHex("fffeff") << true;
}

void TestArchive::endOfDataRaisesEndOfFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, readsText);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    Archive archive(buffer, Archive::Mode::load);
    try {
        if (readsText)
            archive.readText();
        else
            archive.readInt32();
        // Reached only if the read returned normally, which would mean a cut value was passed on
        // as a whole one.
        QFAIL("no failure");
    } catch (const ArchiveException &e) {
        QCOMPARE(e.cause(), ArchiveException::Cause::endOfFile);
    }
}

void TestArchive::hugeLengthFailsBeforeSettingRoomAside()
{
    // 4 GiB - 1 announced, three bytes present.
    QBuffer buffer;
    buffer.setData(QByteArray::fromHex("ffffffffffffff616263"));
    buffer.open(QIODevice::ReadOnly);
    Archive archive(buffer, Archive::Mode::load);
    // The exception type matters: a failed attempt to allocate the announced size would raise
    // something else and fail the test.
    QVERIFY_THROWS_EXCEPTION(ArchiveException, archive.readText());
}

// A pipe-like device: it cannot tell its size, so long texts must grow with what arrives.
class SequentialBuffer : public QIODevice
{
public:
    // Does not rewind m_offset, so set the data once, before the first read.
    void setData(const QByteArray &data) { m_data = data; }
    bool isSequential() const override { return true; }

protected:
    // Hands out the smaller of what is asked for and what is left, and 0 once the data is used up,
    // so a reader has to treat an empty read as the end.
    qint64 readData(char *into, qint64 max) override
    {
        const qint64 step = std::min<qint64>(max, m_data.size() - m_offset);
        std::memcpy(into, m_data.constData() + m_offset, static_cast<size_t>(step));
        m_offset += step;
        return step;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_offset = 0;
};

void TestArchive::sequentialDeviceReadsLongTextsInSteps()
{
    const QByteArray text(200000, 'q');
    SequentialBuffer buffer;
    buffer.setData(stored([&](Archive &ar) { ar.writeText(text); }));
    buffer.open(QIODevice::ReadOnly);
    Archive archive(buffer, Archive::Mode::load);
    // With no size to go by, the count is -1, so an announced length cannot be checked against it
    // beforehand.
    QCOMPARE(archive.bytesLeft(), -1);
    QCOMPARE(archive.readText(), text);

    SequentialBuffer hostile;
    // Announces 0x7fffffff bytes, 2 GiB - 1, and delivers 1000; the shortage can only be noticed
    // while reading.
    hostile.setData(QByteArray::fromHex("ffffffffffff7f") + QByteArray(1000, 'z'));
    hostile.open(QIODevice::ReadOnly);
    Archive cut(hostile, Archive::Mode::load);
    QVERIFY_THROWS_EXCEPTION(ArchiveException, cut.readText());
}

// A wide mark must be followed by a length. A second mark in that place is a format error,
// reported as badSchema and not as endOfFile.
void TestArchive::wideMarkerAfterWideMarkerIsRejected()
{
    QBuffer buffer;
    buffer.setData(QByteArray::fromHex("fffefffffeff0161006100"));
    buffer.open(QIODevice::ReadOnly);
    Archive archive(buffer, Archive::Mode::load);
    try {
        archive.readText();
        QFAIL("accepted");
    } catch (const ArchiveException &e) {
        QCOMPARE(e.cause(), ArchiveException::Cause::badSchema);
    }
}

void TestArchive::textsAcrossBufferBoundariesReadWhole()
{
    QList<QByteArray> texts;
    // Lengths run from 0 to 299, so one-byte and three-byte prefixes alternate with empty texts
    // and fall at shifting places in the buffer. The letter changes from text to text, which makes
    // a slipped read visible.
    for (int i = 0; i < 3000; ++i)
        texts.append(QByteArray(i % 300, static_cast<char>('a' + i % 26)));
    QBuffer buffer;
    buffer.setData(stored([&](Archive &ar) {
        for (const QByteArray &t : texts)
            ar.writeText(t);
    }));
    buffer.open(QIODevice::ReadOnly);
    Archive archive(buffer, Archive::Mode::load);
    for (const QByteArray &t : texts)
        QCOMPARE(archive.readText(), t);
    QVERIFY_THROWS_EXCEPTION(ArchiveException, archive.readText());
}

// The archive starts with a 1024-byte buffer, and text i takes i % 40 bytes plus one of prefix.
// Ten texts use 55 bytes, so a full buffer still holds 969 unread, far above 16; 45 texts use 835
// and leave 189, which fit in 512.
void TestArchive::shrunkBufferReadsOnTheSame_data()
{
    QTest::addColumn<int>("readBefore"); // texts read before the buffer shrinks
    QTest::addColumn<qsizetype>("capacity");
    QTest::newRow("unread bytes more than the room asked for") << 10 << qsizetype(16);
    QTest::newRow("unread bytes fewer") << 45 << qsizetype(512);
    QTest::newRow("no smaller than before") << 10 << qsizetype(4096);
    QTest::newRow("before the first reading") << 0 << qsizetype(16);
    QTest::newRow("all read") << 200 << qsizetype(16);
}

void TestArchive::shrunkBufferReadsOnTheSame()
{
    QFETCH(int, readBefore);
    QFETCH(qsizetype, capacity);
    QList<QByteArray> texts;
    for (int i = 0; i < 200; ++i)
        texts.append(QByteArray(i % 40, static_cast<char>('a' + i % 26)));
    QBuffer buffer;
    buffer.setData(stored([&](Archive &ar) {
        for (const QByteArray &t : texts)
            ar.writeText(t);
    }));
    buffer.open(QIODevice::ReadOnly);
    Archive archive(buffer, Archive::Mode::load, {}, core::CodePage::ansi(), 1024);
    for (int i = 0; i < readBefore; ++i)
        QCOMPARE(archive.readText(), texts[i]);
    // Counted before and after shrinking: bytes already fetched from the device but not yet read
    // must survive the change, or later texts would be lost.
    const qint64 left = archive.bytesLeft();
    archive.shrinkBuffer(capacity);
    QCOMPARE(archive.bytesLeft(), left);
    for (int i = readBefore; i < texts.size(); ++i)
        QCOMPARE(archive.readText(), texts[i]);
    QVERIFY(archive.atEnd());
}

void TestArchive::textsReadTogetherStayValid_data()
{
    QTest::addColumn<qsizetype>("bufferSize");
    QTest::newRow("16 bytes") << qsizetype(16);
    QTest::newRow("4 KiB") << Archive::defaultBufferSize;
    QTest::newRow("1 MiB") << qsizetype(1024 * 1024);
}

// Reads eight texts per call and compares them only after the call, so a view left pointing at
// buffer space that a later text of the same batch overwrote would show up.
void TestArchive::textsReadTogetherStayValid()
{
    QFETCH(qsizetype, bufferSize);
    // Lengths across the buffer's end and every prefix form, and a wide text.
    QList<QByteArray> texts;
    // Multiplying by 37, which shares no factor with 300, scatters the lengths while still
    // reaching each from 0 to 299. The 2000 texts make exactly 250 batches of eight, so no batch
    // runs short.
    for (int i = 0; i < 2000; ++i)
        texts.append(QByteArray(i * 37 % 300, static_cast<char>('a' + i % 26)));
    // Needs the seven-byte prefix and exceeds the 4 KiB buffer but not the 1 MiB one; the
    // 5000-byte text does the same with a three-byte prefix.
    texts[77] = QByteArray(70000, 'L');
    texts[500] = QByteArray(5000, 'M');
    const QByteArray wide = QByteArray::fromHex("fffeff03610062006300");
    texts[901] = "abc";
    const auto write = [&](Archive &ar) {
        for (int i = 0; i < texts.size(); ++i) {
            // Only the raw bytes are wide; the reader converts them, so the expected text here is
            // plain "abc".
            if (i == 901)
                ar.writeRaw(wide);
            else
                ar.writeText(texts[i]);
        }
    };
    const QByteArray bytes = stored(write);
    // Any buffer stores the same bytes.
    QCOMPARE(stored(write, bufferSize), bytes);

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    Archive archive(buffer, Archive::Mode::load, {}, core::CodePage::ansi(), bufferSize);
    std::array<QByteArrayView, 8> views{};
    for (int first = 0; first < texts.size(); first += 8) {
        qsizetype read = 0;
        archive.readTextViews(views, read);
        QCOMPARE(read, 8);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(views[size_t(i)], QByteArrayView(texts[first + i]));
    }
    QCOMPARE(archive.bytesLeft(), 0);
}

void TestArchive::textsReadTogetherCountWhatWasRead_data()
{
    textsReadTogetherStayValid_data();
}

// When a batch breaks off, the count must still tell how many leading views hold whole texts, and
// those must stay readable after the exception. The empty third text counts like the others.
void TestArchive::textsReadTogetherCountWhatWasRead()
{
    QFETCH(qsizetype, bufferSize);
    // Four texts, then one that announces ten bytes and holds three.
    const QByteArray bytes =
        QByteArray::fromHex("02743002743100027433") + QByteArray::fromHex("0a616263");
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    Archive archive(buffer, Archive::Mode::load, {}, core::CodePage::ansi(), bufferSize);
    std::array<QByteArrayView, 8> views{};
    // Starts at a value no batch can yield, so the 4 checked below has to come from the call.
    qsizetype read = -1;
    try {
        archive.readTextViews(views, read);
        QFAIL("no failure");
    } catch (const ArchiveException &e) {
        QCOMPARE(e.cause(), ArchiveException::Cause::endOfFile);
    }
    QCOMPARE(read, 4);
    QCOMPARE(views[0], QByteArrayView("t0"));
    QCOMPARE(views[1], QByteArrayView("t1"));
    QCOMPARE(views[2], QByteArrayView(""));
    QCOMPARE(views[3], QByteArrayView("t3"));
}

// The archive is given a path beside the device, and the exception must carry it back along with
// the cause.
void TestArchive::writeFailureRaisesFileException()
{
    FaultDevice device(nullptr, 10000, ENOSPC); // a full disk
    Archive archive(device, Archive::Mode::store, QStringLiteral("/tmp/x.cat"));
    try {
        // These texts come to 101000 bytes with their prefixes, well over the 10000 given to the
        // device. Since output is buffered, the failure may surface in a write or only in Close,
        // so both stand inside the try.
        for (int i = 0; i < 1000; ++i)
            archive.writeText(QByteArray(100, 'w'));
        archive.Close();
        QFAIL("no failure");
    } catch (const core::FileException &e) {
        QCOMPARE(e.cause(), core::FileException::Cause::diskFull);
        QCOMPARE(e.path(), QStringLiteral("/tmp/x.cat"));
    }
}

QTEST_GUILESS_MAIN(TestArchive)
#include "test_archive.moc"
