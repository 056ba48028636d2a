#include "core/entrynumber.h"

#include <QTest>

#include <limits>

class TestNumbering : public QObject
{
    Q_OBJECT

private slots:
    void entryNumberText_data();
    void entryNumberText();
    void nextNumberWraps();
    void numberCarriedByAnId_data();
    void numberCarriedByAnId();
};

void TestNumbering::entryNumberText_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("style");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("1") << 1 << 5 << QByteArray("#00001");
    QTest::newRow("13") << 13 << 5 << QByteArray("#00013");
    QTest::newRow("99999") << 99999 << 5 << QByteArray("#99999");
    QTest::newRow("100000") << 100000 << 5 << QByteArray("#100000");
    QTest::newRow("9999999") << 9999999 << 5 << QByteArray("#9999999");
    QTest::newRow("0") << 0 << 5 << QByteArray("#00000");
    QTest::newRow("-4") << -4 << 5 << QByteArray("#000-4");
    QTest::newRow("-9999") << -9999 << 5 << QByteArray("#-9999");
    QTest::newRow("-999999") << -999999 << 5 << QByteArray("#-999999");
    QTest::newRow("largest") << std::numeric_limits<int>::max() << 5 << QByteArray("#2147483647");
    QTest::newRow("smallest") << std::numeric_limits<int>::min() << 5 << QByteArray("#-2147483648");
    QTest::newRow("no hash") << 7 << 4 << QByteArray("00007");
    QTest::newRow("no fill") << 7 << 1 << QByteArray("#7");
    QTest::newRow("plain") << 7 << 0 << QByteArray("7");
    QTest::newRow("other bits mean nothing") << 7 << (5 | 2 | 8) << QByteArray("#00007");
}

void TestNumbering::entryNumberText()
{
    QFETCH(int, number);
    QFETCH(int, style);
    QFETCH(QByteArray, text);
    QCOMPARE(core::formatEntryNumber(number, style), text);
}

void TestNumbering::nextNumberWraps()
{
    QCOMPARE(core::nextNumberAfter(0), 1);
    QCOMPARE(core::nextNumberAfter(-5), -4);
    QCOMPARE(core::nextNumberAfter(std::numeric_limits<qint32>::max()),
             std::numeric_limits<qint32>::min());
}

void TestNumbering::numberCarriedByAnId_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<int>("number"); // -1: none
    QTest::newRow("#00001") << QByteArray("#00001") << 1;
    QTest::newRow("#00000") << QByteArray("#00000") << 0;
    QTest::newRow("#99999") << QByteArray("#99999") << 99999;
    QTest::newRow("#100000") << QByteArray("#100000") << 100000;
    QTest::newRow("largest") << QByteArray("#9999999") << 9999999;
    QTest::newRow("beyond the range") << QByteArray("#10000000") << -1;
    QTest::newRow("too few digits") << QByteArray("#1") << -1;
    QTest::newRow("zeros in front of six digits") << QByteArray("#012345") << -1;
    QTest::newRow("no hash") << QByteArray("00001") << -1;
    QTest::newRow("negative") << QByteArray("#000-4") << -1;
    QTest::newRow("a sign") << QByteArray("#+0001") << -1;
    QTest::newRow("a space") << QByteArray("# 0001") << -1;
    QTest::newRow("after the digits") << QByteArray("#00001a") << -1;
    QTest::newRow("empty") << QByteArray() << -1;
}

void TestNumbering::numberCarriedByAnId()
{
    QFETCH(QByteArray, id);
    QFETCH(int, number);
    QCOMPARE(core::entryNumberValue(id).value_or(-1), number);
    // Exactly the texts the numbering makes.
    if (number >= 0)
        QCOMPARE(core::formatEntryNumber(number, 5), id);
}

QTEST_GUILESS_MAIN(TestNumbering)
#include "test_numbering.moc"
