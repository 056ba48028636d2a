/*
 * Checks the list view's columns, row selection, entry numbering and three-key sort by driving it
 * with mouse clicks, key presses and commands. A test builds a fresh fixture, adds rows directly,
 * acts on the view and then compares the order of the rows, the selection and the sort state. The
 * fixture turns the sort keys into a short text such as "Title+ ID+ ID+", so a whole key state is
 * compared in one step. Because no fixture outlives its test, counters and sort keys start afresh
 * each time.
 */
#include "framework/cmdtarget.h"
#include "res/resource.h"
#include "support/viewfixture.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// A view with its document, after its first initial update, shown so header clicks work.
struct Fixture : ViewFixture
{
    // Watches the row model while the test runs and reports a broken model rule as a failure of
    // that test. As a member it is built after the base class that holds the view and destroyed
    // before it, so the model it points to outlives it.
    QAbstractItemModelTester tester{&view.rows(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest};

    Fixture() { show(); }

    // Asks the model for the text the header shows, so the expectations are written in titles and
    // not in column numbers.
    QString title(int c) const { return view.model()->headerData(c, Qt::Horizontal).toString(); }

    // The three sort keys in force, by the titles the header shows: "Handle+ Title- ID+".
    QString keys() const
    {
        // Index 0 is the deciding key; 1 and 2 break ties in that order. A click on Title and then
        // on Handle gives "Handle+ Title+ ID+".
        QStringList parts;
        for (int i = 0; i < 3; ++i)
            parts.append(title(view.m_sortParams.nColumn[i]) +
                         (view.m_sortParams.bAscending[i] ? QLatin1Char('+') : QLatin1Char('-')));
        return parts.join(QLatin1Char(' '));
    }
};

} // namespace

class TestCoverView : public QObject
{
    Q_OBJECT

private slots:
    void anEmptyCatalogueShowsEightTitledColumns();
    void clicksSelectOneWholeRow();
    void secondInitialUpdateResetsOnlyTheSortState();
    void numberingFollowsIssuedNumbers();
    void headerClicksMoveTheKeys_data();
    void headerClicksMoveTheKeys();
    void headerClickSortsWithAllThreeKeys();
    void sortOrderEdgeCases();
    void sortKeepsTheSelectionOnItsRow();
    void viewSortUsesTheKeysInForce();
};

// The state right after the first initial update: no rows, no selection, the counter at 1, and ID
// ascending in all three key places.
void TestCoverView::anEmptyCatalogueShowsEightTitledColumns()
{
    Fixture f;
    QHeaderView *header = f.view.horizontalHeader();
    QStringList titles;
    for (int c = 0; c < header->count(); ++c)
        titles.append(f.title(c));
    QCOMPARE(titles, (QStringList{u"ID"_s, u"Handle"_s, u"Group(s)"_s, u"Real name"_s, u"Country"_s,
                                  u"Title"_s, u"Date"_s, u"Additional remarks"_s}));
    // The starting widths stand as 50 : 90 : 120 : 130 : 90 : 150 : 80 : 120, whatever the font
    // makes of one unit, and each shows its title whole.
    const QList<int> proportions = {50, 90, 120, 130, 90, 150, 80, 120};
    // The proportions add up to 830, so the real total divided by 830 is the width of one unit.
    // With a total of 1660 px a unit is 2 px, and the ID column must come to 100 px, give or take
    // 1.
    int total = 0;
    for (int c = 0; c < header->count(); ++c)
        total += header->sectionSize(c);
    const double unit = double(total) / 830;
    for (int c = 0; c < header->count(); ++c) {
        // Sections are whole pixels wide, so a column may miss its exact share by up to one pixel.
        QVERIFY2(qAbs(header->sectionSize(c) - proportions[c] * unit) <= 1,
                 qPrintable(u"%1 is %2 px, one unit %3"_s.arg(f.title(c))
                                .arg(header->sectionSize(c))
                                .arg(unit)));
        QVERIFY(header->sectionSizeHint(c) <= header->sectionSize(c));
    }
    QCOMPARE(f.view.rows().count(), 0);
    QCOMPARE(f.view.firstSelectedRow(), -1);
    QCOMPARE(f.view.m_bInitialized, 1);
    QCOMPARE(f.view.m_nNumberStyle, 5);
    QCOMPARE(f.view.m_nNextNumber, 1);
    QCOMPARE(f.keys(), u"ID+ ID+ ID+"_s);
}

// A click anywhere in a row selects the whole row, and only that one; nothing is edited in place.
void TestCoverView::clicksSelectOneWholeRow()
{
    Fixture f;
    f.addRow({"#00001", "first", "", "", "", "Title one"});
    f.addRow({"#00002", "second", "", "", "", "Title two"});
    f.clickRow(0);
    QCOMPARE(f.view.firstSelectedRow(), 0);
    // Eight selected cells are one row of eight columns.
    QCOMPARE(f.view.selectionModel()->selectedIndexes().size(), 8);
    // The second click lands in the Title cell, to show that a click outside the first column
    // selects the whole row too. visualRect() counts in viewport coordinates, so the click has to
    // go to the viewport.
    const QRect title = f.view.visualRect(f.view.model()->index(1, core::colTitle));
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, Qt::NoModifier, title.center());
    QCOMPARE(f.view.firstSelectedRow(), 1);
    QCOMPARE(f.view.selectionModel()->selectedRows().size(), 1);
    QCOMPARE(f.view.selectionModel()->selectedIndexes().size(), 8);
    // F2 and plain typing are the usual ways to open an editor in a Qt item view; the cell must
    // keep its text after both.
    QTest::keyClick(f.view.viewport(), Qt::Key_F2);
    QTest::keyClicks(f.view.viewport(), u"typed"_s);
    QCOMPARE(f.view.rows().cellText(1, core::colTitle), QByteArrayView("Title two"));
}

// A second OnInitialUpdate() puts the sort keys back to ID ascending, yet leaves the rows, the
// counter and the column widths as they are.
void TestCoverView::secondInitialUpdateResetsOnlyTheSortState()
{
    Fixture f;
    f.addRow({"#00002", "b"});
    f.addRow({"#00001", "a"});
    // 42 and 333 differ from the starting values, so a reset of either one would show in the
    // comparisons below.
    f.view.m_nNextNumber = 42;
    f.view.horizontalHeader()->resizeSection(1, 333);
    f.clickHeader(core::colHandle);
    QCOMPARE(f.column(core::colId), (QList<QByteArray>{"#00001", "#00002"}));
    f.view.OnInitialUpdate();
    QCOMPARE(f.keys(), QStringLiteral("ID+ ID+ ID+"));
    QCOMPARE(f.view.m_nSortColumn, qint16(0));
    QCOMPARE(f.view.m_bSortAscending, 1);
    QCOMPARE(f.view.m_nNextNumber, 42);
    QCOMPARE(f.view.rows().columnCount(), 8);
    QCOMPARE(f.view.horizontalHeader()->sectionSize(1), 333);
    // The rows stay where they stood.
    QCOMPARE(f.column(core::colId), (QList<QByteArray>{"#00001", "#00002"}));
}

// Numbers are padded with zeros to five digits and simply grow longer beyond that: 99999 is
// followed by #100000. Each call hands out the counter's value and moves it on by one, which
// leaves it at 100001 here.
void TestCoverView::numberingFollowsIssuedNumbers()
{
    Fixture f;
    QCOMPARE(f.view.NextEntryNumber(), QByteArray("#00001"));
    QCOMPARE(f.view.NextEntryNumber(), QByteArray("#00002"));
    f.view.m_nNextNumber = 99999;
    QCOMPARE(f.view.NextEntryNumber(), QByteArray("#99999"));
    QCOMPARE(f.view.NextEntryNumber(), QByteArray("#100000"));
    // File > New empties the list and keeps the counter.
    f.addRow({"#00008"});
    f.view.OnFileNew();
    QCOMPARE(f.view.rows().count(), 0);
    QCOMPARE(f.view.m_nNextNumber, 100001);
}

// A click on the column that is already the first key flips its direction. A click on another
// column puts it first, ascending, and pushes the older keys down one place, dropping the last.
void TestCoverView::headerClicksMoveTheKeys_data()
{
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QString>("keys");
    QTest::newRow("ID first") << QList<int>{core::colId} << QStringLiteral("ID- ID+ ID+");
    QTest::newRow("other first") << QList<int>{core::colTitle} << QStringLiteral("Title+ ID+ ID+");
    QTest::newRow("title handle") << QList<int>{core::colTitle, core::colHandle}
                                  << QStringLiteral("Handle+ Title+ ID+");
    QTest::newRow("handle again") << QList<int>{core::colTitle, core::colHandle, core::colHandle}
                                  << QStringLiteral("Handle- Title+ ID+");
    QTest::newRow("then date") << QList<int>{core::colTitle, core::colHandle, core::colHandle,
                                             core::colDate}
                               << QStringLiteral("Date+ Handle- Title+");
    // A column's older key is not removed when it comes back to the front. The states are ID- ID+
    // ID+, then Title+ ID- ID+, then Handle+ Title+ ID-, and at last Title+ Handle+ Title+.
    QTest::newRow("column twice") << QList<int>{core::colId, core::colTitle, core::colHandle,
                                                core::colTitle}
                                  << QStringLiteral("Title+ Handle+ Title+");
    // Handle had been turned to descending before Title pushed it down. Clicked again it enters as
    // a new ascending key, while the old descending one moves on to third place.
    QTest::newRow("back from below starts ascending")
        << QList<int>{core::colHandle, core::colHandle, core::colTitle, core::colHandle}
        << QStringLiteral("Handle+ Title+ Handle-");
}

void TestCoverView::headerClicksMoveTheKeys()
{
    QFETCH(QList<int>, clicks);
    QFETCH(QString, keys);
    Fixture f;
    for (int c : clicks)
        f.clickHeader(c);
    QCOMPARE(f.keys(), keys);
    // The single sort column and direction must agree with the first of the three keys after any
    // of these click sequences.
    QCOMPARE(int(f.view.m_nSortColumn), f.view.m_sortParams.nColumn[0]);
    QCOMPARE(f.view.m_bSortAscending, f.view.m_sortParams.bAscending[0]);
}

void TestCoverView::headerClickSortsWithAllThreeKeys()
{
    Fixture f;
    f.addRow({"#00001", "zed", "", "", "", "Same"});
    f.addRow({"#00002", "abba", "", "", "", "Other"});
    f.addRow({"#00003", "ABBA", "", "", "", "Same"});
    f.addRow({"#00004", "abba", "", "", "", "Same"});
    f.clickHeader(core::colTitle);
    f.clickHeader(core::colHandle);
    // Handle ascending; abba and ABBA tie, so Title decides, then ID.
    QCOMPARE(f.column(core::colId), (QList<QByteArray>{"#00002", "#00003", "#00004", "#00001"}));
    // Only the direction of Handle flips. "zed" comes first, and the tied rows are still ordered
    // by Title and ID ascending, so #00002 stays ahead of #00003 and #00004.
    f.clickHeader(core::colHandle);
    QCOMPARE(f.column(core::colId), (QList<QByteArray>{"#00001", "#00002", "#00003", "#00004"}));
}

void TestCoverView::sortOrderEdgeCases()
{
    Fixture f;
    // The handles probe the byte order: '[' and '_' stand between the capitals and the small
    // letters in ASCII, so their place before "Alpha" shows that letters compare as small ones.
    // The byte C4 comes after "beta", as an unsigned value; as a negative char it would come
    // before the ASCII texts.
    const QList<QByteArray> handles = {"\xC4nne", "beta", "", "_under", "Alpha", "9lives", "[x"};
    for (int i = 0; i < handles.size(); ++i)
        f.addRow({QByteArray::number(i), handles[i]});
    f.clickHeader(core::colHandle);
    QCOMPARE(f.column(core::colHandle),
             (QList<QByteArray>{"", "9lives", "[x", "_under", "Alpha", "beta", "\xC4nne"}));
    // No two handles tie, so descending is the exact reverse.
    f.clickHeader(core::colHandle);
    QCOMPARE(f.column(core::colHandle),
             (QList<QByteArray>{"\xC4nne", "beta", "Alpha", "_under", "[x", "9lives", ""}));
}

void TestCoverView::sortKeepsTheSelectionOnItsRow()
{
    Fixture f;
    f.addRow({"#00001", "c"});
    f.addRow({"#00002", "a"});
    f.addRow({"#00003", "b"});
    f.view.selectRow(0);
    QCOMPARE(f.view.firstSelectedRow(), 0);
    // The handles c, a, b become a, b, c, which takes the selected row from position 0 to 2.
    f.clickHeader(core::colHandle);
    QCOMPARE(f.view.firstSelectedRow(), 2);
    QCOMPARE(f.view.rows().cellText(2, core::colId), QByteArrayView("#00001"));
}

void TestCoverView::viewSortUsesTheKeysInForce()
{
    Fixture f;
    // Adding rows does not sort them, so the order found below is the work of the command.
    for (const char *id : {"#99999", "#100000", "#00003"})
        f.addRow({id});
    QVERIFY(f.view.OnCmdMsg(ID_VIEW_SORT, nullptr));
    // Entry numbers compare as texts.
    QCOMPARE(f.column(core::colId), (QList<QByteArray>{"#00003", "#100000", "#99999"}));
    QCOMPARE(f.keys(), QStringLiteral("ID+ ID+ ID+"));
    // A null second argument runs the command, while a CmdUI asks for its state. The state starts
    // out disabled, so that finding it enabled proves the handler set it.
    framework::CmdUI state(ID_VIEW_SORT);
    state.Enable(false);
    QVERIFY(f.view.OnCmdMsg(ID_VIEW_SORT, &state));
    QVERIFY(state.enabled());
}

// The test class is declared in this source file, so its moc output has to be included here, after
// the class.
QTEST_MAIN(TestCoverView)
#include "test_coverview.moc"
