#include "res/resource.h"
#include "support/scriptedprompter.h"
#include "support/shellsession.h"

#include <QHeaderView>
#include <QImage>
#include <QScrollBar>

namespace {

constexpr int rowCount = 60;
constexpr int page = 1000; // stands for one page of rows in the table below

// How the list stands before the key: "fresh" (nothing selected, no cursor), "after delete"
// (row `from` was selected and deleted, so nothing is) or "selected" (row `from` is).
void arrange(const ShellSession &session, const QString &start, int from)
{
    CTembroliaView *view = session.view();
    if (start == QLatin1String("fresh"))
        return;
    view->selectRow(from);
    if (start == QLatin1String("after delete")) {
        ScriptedPrompter prompter;
        prompter.answers = {QMessageBox::Yes};
        QVERIFY(session.route().execute(ID_ITEM_DELETE));
        QCOMPARE(view->firstSelectedRow(), -1);
    }
}

} // namespace

// The list moves between rows only: each key selects the row it reaches, also from no
// selection, and Edit and Delete follow.
class TestListKeys : public QObject
{
    Q_OBJECT

private slots:
    void keysSelectTheRowTheyReach_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("ctrl");
        // The row reached: `anchor` ("first", "last" or "from": the selected row, else the
        // row the cursor stands on) moved by `rows`, where `page` stands for one page.
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<int>("rows");

        const int last = rowCount - 1;
        struct Key
        {
            const char *name;
            int key;
            bool ctrl;
            const char *anchor;
            int rows; // from a selected row
        };
        const Key keys[] = {
            {"Home", Qt::Key_Home, false, "first", 0},
            {"End", Qt::Key_End, false, "last", 0},
            {"Ctrl+Home", Qt::Key_Home, true, "first", 0},
            {"Ctrl+End", Qt::Key_End, true, "last", 0},
            {"Up", Qt::Key_Up, false, "from", -1},
            {"Down", Qt::Key_Down, false, "from", 1},
            {"Page Up", Qt::Key_PageUp, false, "from", -page},
            {"Page Down", Qt::Key_PageDown, false, "from", page},
        };
        for (const Key &k : keys) {
            const QString anchor = QString::fromLatin1(k.anchor);
            // With nothing selected a step selects the row under the cursor.
            QTest::addRow("%s, fresh", k.name)
                << QStringLiteral("fresh") << 0 << k.key << k.ctrl << anchor << 0;
            for (int from : {0, 1, 20, last - 1, last}) {
                QTest::addRow("%s, row %d deleted", k.name, from)
                    << QStringLiteral("after delete") << from << k.key << k.ctrl << anchor << 0;
                QTest::addRow("%s, row %d selected", k.name, from)
                    << QStringLiteral("selected") << from << k.key << k.ctrl << anchor << k.rows;
            }
        }
    }
    void keysSelectTheRowTheyReach()
    {
        QFETCH(QString, start);
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(bool, ctrl);
        QFETCH(QString, anchor);
        QFETCH(int, rows);
        ShellSession session;
        QVERIFY(session.started());
        session.addRows(rowCount);
        QVERIFY(session.activate());
        CTembroliaView *view = session.view();
        view->setFocus();
        arrange(session, start, from);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(waitIdle());
        QCOMPARE(session.action(ID_ITEM_EDIT)->isEnabled(), start == QLatin1String("selected"));
        QCOMPARE(session.action(ID_ITEM_DELETE)->isEnabled(), start == QLatin1String("selected"));

        const int count = view->rows().count();
        // After a deletion the cursor stands on the row that took the deleted one's place.
        const int cursor = std::min(from, count - 1);
        const int perPage =
            view->viewport()->height() / view->verticalHeader()->defaultSectionSize();
        QVERIFY(perPage > 1 && perPage < rowCount / 2);
        int row = anchor == QLatin1String("first")  ? 0
                  : anchor == QLatin1String("last") ? count - 1
                                                    : cursor;
        row += rows == page ? perPage : rows == -page ? -perPage : rows;
        row = std::clamp(row, 0, count - 1);

        QTest::keyClick(view, Qt::Key(key), ctrl ? Qt::ControlModifier : Qt::NoModifier);
        QCOMPARE(view->firstSelectedRow(), row);
        QCOMPARE(view->selectionModel()->selectedRows().size(), 1);
        // The row is in sight.
        const QRect cell = view->visualRect(view->model()->index(row, 0));
        QVERIFY(view->viewport()->rect().contains(cell.center()));
        QVERIFY(waitIdle());
        QVERIFY(session.action(ID_ITEM_EDIT)->isEnabled());
        QVERIFY(session.action(ID_ITEM_DELETE)->isEnabled());
    }

    void keysOnAnEmptyListSelectNothing()
    {
        ShellSession session;
        QVERIFY(session.started());
        QVERIFY(session.activate());
        for (Qt::Key key : {Qt::Key_Home, Qt::Key_End, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp,
                            Qt::Key_PageDown})
            QTest::keyClick(session.view(), key);
        QCOMPARE(session.view()->firstSelectedRow(), -1);
        QVERIFY(waitIdle());
        QVERIFY(!session.action(ID_ITEM_EDIT)->isEnabled());
        QVERIFY(!session.action(ID_ITEM_DELETE)->isEnabled());
    }

    void leftAndRightScrollTheColumnsSideways()
    {
        ShellSession session;
        QVERIFY(session.started());
        session.addRows(3);
        session.frame()->resize(300, 300);
        QVERIFY(session.activate());
        CTembroliaView *view = session.view();
        QScrollBar *sideways = view->horizontalScrollBar();
        QVERIFY(sideways->maximum() > 0);
        view->selectRow(1);
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(sideways->value(), 2 * sideways->singleStep());
        QCOMPARE(view->firstSelectedRow(), 1);
        QTest::keyClick(view, Qt::Key_Left);
        QCOMPARE(sideways->value(), sideways->singleStep());
        // Moving between rows leaves the columns where they were scrolled to.
        QTest::keyClick(view, Qt::Key_End);
        QCOMPARE(view->firstSelectedRow(), 2);
        QCOMPARE(sideways->value(), sideways->singleStep());
        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(sideways->value(), sideways->singleStep());
        QTest::keyClick(view, Qt::Key_Left);
        QTest::keyClick(view, Qt::Key_Left);
        QCOMPARE(sideways->value(), 0);
        QCOMPARE(view->firstSelectedRow(), 0);
    }

    void noCellIsDrawnAsCurrent()
    {
        ShellSession session;
        QVERIFY(session.started());
        session.addRows(4);
        QVERIFY(session.activate());
        CTembroliaView *view = session.view();
        view->setFocus();
        QVERIFY(view->hasFocus());
        // The same row selected, the cursor on one cell of it and then on another: the list
        // looks the same.
        const auto picture = [view](int column) {
            view->selectionModel()->setCurrentIndex(view->model()->index(2, column),
                                                    QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
            return view->viewport()->grab().toImage();
        };
        const QImage onHandle = picture(1);
        QCOMPARE(picture(3), onHandle);
        QCOMPARE(picture(0), onHandle);
    }
};

QTEST_MAIN(TestListKeys)
#include "test_listkeys.moc"
