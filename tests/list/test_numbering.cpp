/*
 * Checks entry numbers from their text form up to the Insert command that hands them out. The
 * table-driven tests at the top call the core functions directly: number to text, text back to
 * number, the step to the next number, and how many are left. The later tests write a small
 * catalogue to a temporary folder, open it through the document and view, and press OK in the real
 * form. They share the view's next number, which is set when a catalogue is opened and ends at a
 * marker meaning that none is left.
 */
#include "core/columns.h"
#include "core/entrynumber.h"
#include "form/itemdlg.h"
#include "res/resource.h"
#include "support/cataloguebytes.h"
#include "support/documentundertest.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <limits>

namespace {

constexpr qint32 largest = std::numeric_limits<qint32>::max();

// The program with the catalogue of `ids` opened as the user opens a file.
struct OpenedCatalogue : DocumentUnderTest
{
    // The folder and the catalogue in it are removed when this object goes, so the file exists for
    // the whole test.
    QTemporaryDir dir;

    explicit OpenedCatalogue(const QByteArrayList &ids)
    {
        QList<cataloguebytes::Row> rows;
        for (const QByteArray &id : ids)
            rows.append({id, "handle"});
        const QString path = dir.filePath(QStringLiteral("ids.cat"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(cataloguebytes::file(rows)) > 0);
        // Closing flushes the buffered bytes; without it the document could read a short or empty
        // file.
        file.close();
        QVERIFY(doc.OnOpenDocument(path));
        view.OnInitialUpdate();
    }

    // Item > Insert, pressing OK in the form when it comes up. Whether a form came up.
    bool insert()
    {
        bool opened = false;
        // The modal form holds up the call to OnCmdMsg until it is closed, so the click has to
        // come from a timer that fires in the form's own event loop. The timer repeats because the
        // form may not be up at the first tick. When Insert refuses, no form is found and the
        // result stays false.
        QTimer answer;
        answer.setInterval(5);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto *form = qobject_cast<CItemDlg *>(QApplication::activeModalWidget())) {
                opened = true;
                QTest::mouseClick(qobject_cast<QPushButton *>(form->GetDlgItem(IDOK)),
                                  Qt::LeftButton);
            }
        });
        answer.start();
        view.OnCmdMsg(ID_ITEM_INSERT, nullptr);
        return opened;
    }

    // The IDs in the view's row order, so a comparison with a list checks the sorting as well.
    QByteArrayList ids() const
    {
        QByteArrayList texts;
        for (int r = 0; r < view.rows().count(); ++r)
            texts.append(view.rows().cellText(r, core::colId).toByteArray());
        return texts;
    }
};

} // namespace

// Qt Test runs a slot once for each row made by the slot of the same name ending in _data, so the
// two must be renamed together.
class TestNumbering : public QObject
{
    Q_OBJECT

private slots:
    void entryNumberText_data();
    void entryNumberText();
    void nextNumberWraps();
    void numberCarriedByAnId_data();
    void numberCarriedByAnId();
    void numbersLeftUpToTheLargest_data();
    void numbersLeftUpToTheLargest();
    void openGoesOnAfterEveryNumberGiven_data();
    void openGoesOnAfterEveryNumberGiven();
    void insertGivesTheLargestNumberThenRefuses();
    void insertRefusesWhenAnIdCarriesTheLargest();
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
    // The fill is five characters wide and a minus sign counts as one of them, standing after the
    // zeros: -4 gives three zeros and "-4". Longer numbers are written whole.
    QTest::newRow("-4") << -4 << 5 << QByteArray("#000-4");
    QTest::newRow("-9999") << -9999 << 5 << QByteArray("#-9999");
    QTest::newRow("-999999") << -999999 << 5 << QByteArray("#-999999");
    QTest::newRow("largest") << std::numeric_limits<int>::max() << 5 << QByteArray("#2147483647");
    QTest::newRow("smallest") << std::numeric_limits<int>::min() << 5 << QByteArray("#-2147483648");
    // Style 5 is 4, fill with zeros, plus 1, put the hash in front. This row and the next take the
    // two bits one at a time.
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
    QTest::newRow("seven digits") << QByteArray("#9999999") << 9999999;
    QTest::newRow("eight digits") << QByteArray("#10000000") << 10000000;
    QTest::newRow("largest") << QByteArray("#2147483647") << largest;
    QTest::newRow("beyond 32 bits") << QByteArray("#2147483648") << -1;
    QTest::newRow("ten nines") << QByteArray("#9999999999") << -1;
    QTest::newRow("eleven digits") << QByteArray("#10000000000") << -1;
    QTest::newRow("too few digits") << QByteArray("#1") << -1;
    // Zeros only fill up to five digits, so 12345 is written "#12345" and this text is never
    // produced.
    QTest::newRow("zeros in front of six digits") << QByteArray("#012345") << -1;
    QTest::newRow("no hash") << QByteArray("00001") << -1;
    // This is how -4 is written, yet it is not read back: an ID carries only numbers from 0 up.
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

void TestNumbering::numbersLeftUpToTheLargest_data()
{
    QTest::addColumn<int>("next");
    QTest::addColumn<qint64>("left");
    // The column is qint64, and Qt Test wants each value in exactly the column's type, hence the
    // casts.
    QTest::newRow("1") << 1 << qint64(largest);
    QTest::newRow("the largest") << largest << qint64(1);
    // The marker equals the smallest 32-bit number, which the largest wraps to, so it has to be
    // told apart from an ordinary negative number.
    QTest::newRow("past the largest") << core::noNumberLeft << qint64(0);
    // The next number itself counts as left: from -4 that is 2147483647 + 4 + 1, which no longer
    // fits in 32 bits.
    QTest::newRow("after a count of -5") << -4 << qint64(largest) + 5;
}

void TestNumbering::numbersLeftUpToTheLargest()
{
    QFETCH(int, next);
    QFETCH(qint64, left);
    QCOMPARE(core::numbersLeft(next), left);
    QCOMPARE(core::nextNumberAfter(largest), core::noNumberLeft);
}

void TestNumbering::openGoesOnAfterEveryNumberGiven_data()
{
    QTest::addColumn<QByteArrayList>("ids");
    QTest::addColumn<int>("next");
    // The next number is one above the greater of the row count and the highest number carried.
    // Here three rows outweigh the 2, giving 4.
    QTest::newRow("the count") << QByteArrayList{"#00001", "x", "#00002"} << 4;
    QTest::newRow("seven digits") << QByteArrayList{"#9999999"} << 10000000;
    QTest::newRow("past seven digits") << QByteArrayList{"#9999999", "#10000000"} << 10000001;
    QTest::newRow("ten digits") << QByteArrayList{"#00001", "#2147483646"} << largest;
    // Neither text counts as a number, so only the two rows do, giving 3.
    QTest::newRow("not the program's form") << QByteArrayList{"#2147483648", "#0100000"} << 3;
    QTest::newRow("the largest") << QByteArrayList{"#2147483647", "#00001"} << core::noNumberLeft;
}

// After opening a catalogue, no number is given that one of its IDs carries in the program's form.
void TestNumbering::openGoesOnAfterEveryNumberGiven()
{
    QFETCH(QByteArrayList, ids);
    QFETCH(int, next);
    OpenedCatalogue opened(ids);
    QCOMPARE(opened.view.m_nNextNumber, next);
    if (next == core::noNumberLeft)
        return;
    QVERIFY(opened.insert());
    // The insertion is sorted among the rows by ID.
    QCOMPARE(opened.ids().size(), ids.size() + 1);
    QVERIFY(opened.ids().contains(core::formatEntryNumber(next, 5)));
}

// The numbers go up to the largest 32-bit number; then Insert says so before the form opens and
// changes nothing.
void TestNumbering::insertGivesTheLargestNumberThenRefuses()
{
    // Starting two below the largest leaves exactly two insertions.
    OpenedCatalogue opened({"#2147483645"});
    QVERIFY(opened.insert());
    QVERIFY(opened.insert());
    QCOMPARE(opened.ids(), (QByteArrayList{"#2147483645", "#2147483646", "#2147483647"}));
    QVERIFY(opened.prompter.messages.isEmpty());
    // Cleared after the insertions, so that the check further down shows what the refused Insert
    // does to the flag.
    opened.doc.SetModifiedFlag(false);

    QVERIFY(!opened.insert());
    QCOMPARE(opened.ids(), (QByteArrayList{"#2147483645", "#2147483646", "#2147483647"}));
    QCOMPARE(opened.view.m_nNextNumber, core::noNumberLeft);
    QVERIFY(!opened.doc.IsModified());
    QCOMPARE(opened.prompter.messages.size(), 1);
    const framework::MessageBoxRequest &message = opened.prompter.messages.first();
    QCOMPARE(message.text, QStringLiteral("No entry number is left after #2147483647."));
    QCOMPARE(message.caption, QStringLiteral("Tembrolia"));
    QCOMPARE(message.icon, framework::MessageBoxRequest::Icon::exclamation);
    QCOMPARE(message.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    // Asked again, it says so again; New keeps the numbering, so it still refuses.
    QVERIFY(!opened.insert());
    opened.view.OnCmdMsg(ID_FILE_NEW, nullptr);
    QVERIFY(!opened.insert());
    // One message for each of the three refusals; New adds none of its own.
    QCOMPARE(opened.prompter.messages.size(), 3);
    QCOMPARE(opened.view.rows().count(), 0);
}

void TestNumbering::insertRefusesWhenAnIdCarriesTheLargest()
{
    // The largest stands between smaller numbers, so neither the last ID nor the count of three
    // can decide the outcome.
    OpenedCatalogue opened({"#00001", "#2147483647", "#00002"});
    QVERIFY(!opened.insert());
    QCOMPARE(opened.ids(), (QByteArrayList{"#00001", "#2147483647", "#00002"}));
    QCOMPARE(opened.prompter.messages.size(), 1);
    QVERIFY(!opened.doc.IsModified());
}

// Creates the QApplication that the view and the form need before the slots run.
QTEST_MAIN(TestNumbering)
#include "test_numbering.moc"
