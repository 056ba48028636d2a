#include "core/columns.h"
#include "document/tembroliadoc.h"
#include "framework/dialogbuilder.h"
#include "list/tembroliaview.h"
#include "res/resource.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QTest>

namespace {

// A view with its document, after its first initial update, shown so header clicks work.
struct Fixture
{
    CTembroliaDoc doc;
    CTembroliaView view;
    QAbstractItemModelTester tester{&view.rows(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest};

    Fixture()
    {
        doc.AddView(&view);
        view.PreCreateWindow();
        view.OnInitialUpdate();
        view.resize(900, 400);
        view.show();
    }

    void addRow(const QList<QByteArray> &cells)
    {
        const int r = InsertEmptyRow(view, view.rows().count());
        for (int c = 0; c < cells.size(); ++c)
            view.rows().setCellText(r, c, cells[c]);
    }

    void clickHeader(int column)
    {
        QHeaderView *header = view.horizontalHeader();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }

    QList<QByteArray> column(int c) const
    {
        QList<QByteArray> texts;
        for (int r = 0; r < view.rows().count(); ++r)
            texts.append(view.rows().cellText(r, c).toByteArray());
        return texts;
    }

    QString keys() const
    {
        QStringList parts;
        for (int i = 0; i < 3; ++i)
            parts.append(
                QStringLiteral("%1%2")
                    .arg(QString::fromLatin1(
                        core::columnTitles[static_cast<size_t>(view.m_sortParams.nColumn[i])]))
                    .arg(view.m_sortParams.bAscending[i] ? QLatin1Char('+') : QLatin1Char('-')));
        return parts.join(QLatin1Char(' '));
    }
};

} // namespace

class TestCoverView : public QObject
{
    Q_OBJECT

private slots:
    void setUpShowsEightTitledColumns();
    void secondInitialUpdateResetsOnlyTheSortState();
    void numberingFollowsIssuedNumbers();
    void headerClicksMoveTheKeys_data();
    void headerClicksMoveTheKeys();
    void headerClickSortsWithAllThreeKeys();
    void sortOrderEdgeCases();
    void sortKeepsTheSelectionOnItsRow();
    void viewSortUsesTheKeysInForce();
};

void TestCoverView::setUpShowsEightTitledColumns()
{
    Fixture f;
    QCOMPARE(f.view.rows().columnCount(), 8);
    for (int c = 0; c < 8; ++c) {
        QCOMPARE(f.view.rows().headerData(c, Qt::Horizontal).toString(),
                 QString::fromLatin1(core::columnTitles[static_cast<size_t>(c)]));
        QCOMPARE(f.view.horizontalHeader()->sectionSize(c),
                 framework::DialogUnits(f.view.font())
                     .fromPlatformPixelsX(core::columnWidths[static_cast<size_t>(c)]));
    }
    QCOMPARE(f.view.rows().count(), 0);
    QCOMPARE(f.view.firstSelectedRow(), -1);
    QCOMPARE(f.view.m_bInitialized, 1);
    QCOMPARE(f.view.m_nNumberStyle, 5);
    QCOMPARE(f.view.m_nNextNumber, 1);
    QCOMPARE(f.keys(), QStringLiteral("ID+ ID+ ID+"));
    QCOMPARE(f.view.selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(f.view.selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(f.view.editTriggers(), QAbstractItemView::NoEditTriggers);
}

void TestCoverView::secondInitialUpdateResetsOnlyTheSortState()
{
    Fixture f;
    f.addRow({"#00002", "b"});
    f.addRow({"#00001", "a"});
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
    QTest::newRow("column twice") << QList<int>{core::colId, core::colTitle, core::colHandle,
                                                core::colTitle}
                                  << QStringLiteral("Title+ Handle+ Title+");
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
    f.clickHeader(core::colHandle);
    QCOMPARE(f.column(core::colId), (QList<QByteArray>{"#00001", "#00002", "#00003", "#00004"}));
}

void TestCoverView::sortOrderEdgeCases()
{
    Fixture f;
    const QList<QByteArray> handles = {"\xC4nne", "beta", "", "_under", "Alpha", "9lives", "[x"};
    for (int i = 0; i < handles.size(); ++i)
        f.addRow({QByteArray::number(i), handles[i]});
    f.clickHeader(core::colHandle);
    QCOMPARE(f.column(core::colHandle),
             (QList<QByteArray>{"", "9lives", "[x", "_under", "Alpha", "beta", "\xC4nne"}));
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
    f.clickHeader(core::colHandle);
    QCOMPARE(f.view.firstSelectedRow(), 2);
    QCOMPARE(f.view.rows().cellText(2, core::colId), QByteArrayView("#00001"));
}

void TestCoverView::viewSortUsesTheKeysInForce()
{
    Fixture f;
    for (const char *id : {"#99999", "#100000", "#00003"})
        f.addRow({id});
    QVERIFY(f.view.OnCmdMsg(ID_VIEW_SORT, nullptr));
    // Entry numbers compare as texts.
    QCOMPARE(f.column(core::colId), (QList<QByteArray>{"#00003", "#100000", "#99999"}));
    QCOMPARE(f.keys(), QStringLiteral("ID+ ID+ ID+"));
    framework::CmdUI state(ID_VIEW_SORT);
    state.Enable(false);
    QVERIFY(f.view.OnCmdMsg(ID_VIEW_SORT, &state));
    QVERIFY(state.enabled());
}

QTEST_MAIN(TestCoverView)
#include "test_coverview.moc"
