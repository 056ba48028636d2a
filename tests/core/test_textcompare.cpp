/*
 * Checks two text helpers that work on bytes up to the first zero byte: compareNoCase, which
 * orders texts without regard to the case of ASCII letters, and untilZeroByte, which cuts a text
 * there. Each is driven by a table of rows. compareNoCase is called with its arguments both ways
 * round, so each row also fixes the mirrored result.
 */
#include "core/textcompare.h"

#include <QTest>

class TestTextCompare : public QObject
{
    Q_OBJECT

private slots:
    void compareNoCase_data();
    void compareNoCase();
    void untilZeroByte_data();
    void untilZeroByte();
};

void TestTextCompare::compareNoCase_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<int>("result");
    QTest::newRow("equal") << QByteArray("abc") << QByteArray("abc") << 0;
    QTest::newRow("case ties") << QByteArray("ABBA") << QByteArray("abba") << 0;
    QTest::newRow("empty first") << QByteArray("") << QByteArray("a") << -1;
    QTest::newRow("both empty") << QByteArray("") << QByteArray("") << 0;
    QTest::newRow("prefix first") << QByteArray("ab") << QByteArray("abc") << -1;
    QTest::newRow("underscore before letters") << QByteArray("_x") << QByteArray("a") << -1;
    // Capitals are folded to small letters: _ is 0x5F and Z becomes 0x7A, so _ comes first. Folded
    // the other way, Z would stay 0x5A and come before it.
    QTest::newRow("underscore before capitals") << QByteArray("_x") << QByteArray("Z") << -1;
    QTest::newRow("bracket before letters") << QByteArray("[") << QByteArray("A") << -1;
    QTest::newRow("digits before letters") << QByteArray("9") << QByteArray("a") << -1;
    // Bytes count as unsigned: 0xC4 is 196, above z at 122, where a signed char would give -60.
    QTest::newRow("high bytes after letters") << QByteArray("\xC4") << QByteArray("z") << 1;
    QTest::newRow("national letters not folded") << QByteArray("\xC4") << QByteArray("\xE4") << -1;
    // Decided at the second character, where 1 comes before 9; the value of the number plays no
    // part.
    QTest::newRow("numbers as texts") << QByteArray("#100000") << QByteArray("#99999") << -1;
    QTest::newRow("zero byte ends a text") << QByteArray("ab\0c", 4) << QByteArray("ab") << 0;
}

void TestTextCompare::compareNoCase()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(int, result);
    QCOMPARE(core::compareNoCase(first, second), result);
    QCOMPARE(core::compareNoCase(second, first), -result);
}

void TestTextCompare::untilZeroByte_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("kept");
    QTest::newRow("no zero byte") << QByteArray("abc") << QByteArray("abc");
    QTest::newRow("zero inside") << QByteArray("ab\0cd", 5) << QByteArray("ab");
    QTest::newRow("zero first") << QByteArray("\0ab", 3) << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestTextCompare::untilZeroByte()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, kept);
    QCOMPARE(core::untilZeroByte(text), QByteArrayView(kept));
}

QTEST_GUILESS_MAIN(TestTextCompare)
#include "test_textcompare.moc"
