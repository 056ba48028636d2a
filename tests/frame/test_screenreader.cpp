#include "core/columns.h"
#include "form/itemdlg.h"
#include "framework/dialogbuilder.h"
#include "framework/editbox.h"
#include "framework/standardids.h"
#include "res/itemdialog.h"
#include "res/resource.h"
#include "support/modaldialog.h"
#include "support/shellsession.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QDialog>
#include <QMenu>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

QAccessibleInterface *listInterface(const ShellSession &session)
{
    return QAccessible::queryAccessibleInterface(session.view());
}

// What a screen reader hears for the first cell of `row`.
QString rowName(const ShellSession &session, int row)
{
    QAccessibleInterface *list = listInterface(session);
    QAccessibleInterface *cell = list ? list->tableInterface()->cellAt(row, 0) : nullptr;
    return cell ? cell->text(QAccessible::Name) : u"<no cell>"_s;
}

// Three entries, as the form would make them; the second has every column filled.
void addEntries(ShellSession &session)
{
    core::RowModel &rows = session.view()->rows();
    const std::array<std::array<const char *, 8>, 3> entries = {{
        {"#00001", "alpha", "", "", "", "First", "1997/05/--", ""},
        {"#00002", "beta", "Crew", "Ann Lee", "Poland", "Second", "1999/03/07", "x"},
        {"#00003", "gamma", "", "", "", "Third", "----/--/--", ""},
    }};
    for (const auto &texts : entries) {
        const int r = rows.insertEmptyRow(rows.count());
        for (int c = 0; c < core::columnCount; ++c)
            rows.setCellText(r, c, texts[static_cast<std::size_t>(c)]);
    }
}

// The list's column headers as a screen reader finds them, by column.
QList<QAccessibleInterface *> headers(const ShellSession &session)
{
    QList<QAccessibleInterface *> found;
    QAccessibleInterface *list = listInterface(session);
    for (int i = 0; list && i < list->childCount(); ++i) {
        QAccessibleInterface *child = list->child(i);
        if (child && child->role() == QAccessible::ColumnHeader)
            found.append(child);
    }
    return found;
}

} // namespace

// The main window worked by keyboard and heard through a screen reader: what the list, the
// toolbar and the menus tell, where the keyboard focus goes, and the form's edit boxes.
class TestScreenReader : public QObject
{
    Q_OBJECT

private slots:
    void tabGoesBetweenRowsAndHeaders_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("toHeaders");
        QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << true;
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << true;
        QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier) << false;
    }
    // Tab and Shift+Tab go from the rows to the header row and back, Ctrl+Tab nowhere; none of
    // them moves the selection or the keyboard focus out of the list.
    void tabGoesBetweenRowsAndHeaders()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, toHeaders);
        ShellSession session;
        QVERIFY(session.activate());
        session.addRows(50);
        session.view()->setFocus();
        QTest::keyClick(session.view(), Qt::Key_Home);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(session.view(), Qt::Key_Down);
        for (int i = 0; i < 10; ++i) {
            QTest::keyClick(session.view(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QCOMPARE(session.view()->firstSelectedRow(), 3);
            QCOMPARE(QApplication::focusWidget(), session.view());
            QCOMPARE(session.view()->keyboardHeader(), toHeaders && i % 2 == 0 ? 0 : -1);
        }
        // The keys that move between rows still do.
        QTest::keyClick(session.view(), Qt::Key_Down);
        QCOMPARE(session.view()->firstSelectedRow(), 4);
    }

    void headersArePressedByKeys_data()
    {
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("back");
        QTest::newRow("Space, then Escape") << int(Qt::Key_Space) << int(Qt::Key_Escape);
        QTest::newRow("Enter, then Tab") << int(Qt::Key_Return) << int(Qt::Key_Tab);
        QTest::newRow("keypad Enter, then Shift+Tab") << int(Qt::Key_Enter) << int(Qt::Key_Backtab);
    }
    // On the header row Left and Right go between the headers, which a screen reader hears as
    // they are reached, and a press sorts as a click does; the selected entry stays selected,
    // and back on the rows the keys move between rows again.
    void headersArePressedByKeys()
    {
        QFETCH(int, press);
        QFETCH(int, back);
        ShellSession session;
        QVERIFY(session.activate());
        addEntries(session);
        CTembroliaView *view = session.view();
        session.clickRow(1);
        view->setFocus();
        const auto selectedHandle = [&] {
            return QString::fromLatin1(
                view->rows().cellText(view->firstSelectedRow(), core::colHandle).toByteArray());
        };
        QTest::keyClick(view, Qt::Key_Tab);
        QCOMPARE(view->keyboardHeader(), core::colId);
        QTest::keyClick(view, Qt::Key_Left);
        QCOMPARE(view->keyboardHeader(), core::colId);
        QTest::keyClick(view, Qt::Key_End);
        QCOMPARE(view->keyboardHeader(), core::columnCount - 1);
        QTest::keyClick(view, Qt::Key_Home);
        QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(view->keyboardHeader(), core::colHandle);
        const QList<QAccessibleInterface *> cells = headers(session);
        QVERIFY(cells[core::colHandle]->state().focused);
        QVERIFY(cells[core::colHandle]->state().focusable);
        QVERIFY(!cells[core::colId]->state().focused);
        // Up and Down do nothing here.
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->keyboardHeader(), core::colHandle);
        QCOMPARE(selectedHandle(), u"beta"_s);

        QTest::keyClick(view, Qt::Key(press));
        QCOMPARE(view->m_nSortColumn, qint16(core::colHandle));
        QCOMPARE(view->m_bSortAscending, 1);
        QTest::keyClick(view, Qt::Key(press));
        QCOMPARE(view->m_bSortAscending, 0);
        QCOMPARE(QString::fromLatin1(view->rows().cellText(0, core::colHandle).toByteArray()),
                 u"gamma"_s);
        QCOMPARE(selectedHandle(), u"beta"_s);
        QCOMPARE(view->keyboardHeader(), core::colHandle);

        QTest::keyClick(view, Qt::Key(back),
                        back == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(view->keyboardHeader(), -1);
        QVERIFY(!cells[core::colHandle]->state().focused);
        QCOMPARE(QApplication::focusWidget(), view);
        QCOMPARE(selectedHandle(), u"beta"_s);
        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(selectedHandle(), u"gamma"_s);
    }

    void rowIsNamedAsItsEntry_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("name");
        QTest::newRow("empty columns left out")
            << 0 << u"#00001, Handle alpha, Title First, Date 1997/05/--"_s;
        QTest::newRow("every column")
            << 1
            << u"#00002, Handle beta, Group(s) Crew, Real name Ann Lee, Country Poland, Title "
               u"Second, Date 1999/03/07, Additional remarks x"_s;
        QTest::newRow("open date") << 2 << u"#00003, Handle gamma, Title Third, Date ----/--/--"_s;
    }
    void rowIsNamedAsItsEntry()
    {
        QFETCH(int, row);
        QFETCH(QString, name);
        ShellSession session;
        QVERIFY(session.started());
        addEntries(session);
        QCOMPARE(rowName(session, row), name);
        // The row's other cells carry no name of their own, reached by place or as children,
        // so that a reader that reads the whole row says the entry once; they stay cells of
        // their row and column.
        QAccessibleInterface *list = listInterface(session);
        for (int column = 1; column < core::columnCount; ++column) {
            QAccessibleInterface *cell = list->tableInterface()->cellAt(row, column);
            QVERIFY(cell);
            QCOMPARE(cell->text(QAccessible::Name), QString());
            QCOMPARE(cell->tableCellInterface()->rowIndex(), row);
            QCOMPARE(cell->tableCellInterface()->columnIndex(), column);
            QCOMPARE(cell->parent(), list);
            QCOMPARE(list->child(list->indexOfChild(cell)), cell);
        }
        QCOMPARE(list->tableInterface()->cellAt(row, 0)->text(QAccessible::Name), name);
    }

    // The cell a screen reader is told of is the one that names the entry, whichever cell was
    // clicked, and the columns stay where they were scrolled to.
    void cursorStaysInTheFirstColumn()
    {
        ShellSession session;
        QVERIFY(session.activate());
        addEntries(session);
        CTembroliaView *view = session.view();
        view->resize(300, view->height());
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Right);
        const int sideways = view->horizontalScrollBar()->value();
        QVERIFY(sideways > 0);
        const QRect cell = view->visualRect(view->model()->index(1, 5));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(view->firstSelectedRow(), 1);
        QCOMPARE(view->currentIndex(), view->model()->index(1, 0));
        QCOMPARE(view->horizontalScrollBar()->value(), sideways);
        QTest::keyClick(view, Qt::Key_End);
        QCOMPARE(view->currentIndex(), view->model()->index(2, 0));
        QCOMPARE(view->horizontalScrollBar()->value(), sideways);
    }

    void listIsNamedForItsCatalogue()
    {
        ShellSession session;
        QVERIFY(session.started());
        QCOMPARE(listInterface(session)->text(QAccessible::Name), u"Covers"_s);
        const QString path = session.path(u"my covers.cat"_s);
        QVERIFY(writeCatalogue(path, 2));
        QVERIFY(session.view()->GetDocument()->OpenDocumentFile(path));
        QCOMPARE(listInterface(session)->text(QAccessible::Name), u"my covers.cat"_s);
        QVERIFY(session.view()->OnCmdMsg(ID_FILE_NEW, nullptr));
        QCOMPARE(listInterface(session)->text(QAccessible::Name), u"Covers"_s);
    }

    // After a dialog the keyboard focus is in the list again, and the selection is as the
    // command left it.
    void focusComesHomeAfterTheForm()
    {
        ShellSession session;
        QVERIFY(session.activate());
        addEntries(session);
        session.clickRow(2);
        {
            const ModalStep<CItemDlg> step([](CItemDlg &form) { form.reject(); });
            QVERIFY(session.chooseMenuItem(u"&Item"_s, ID_ITEM_EDIT));
        }
        QTRY_COMPARE(QApplication::focusWidget(), session.view());
        QCOMPARE(session.view()->firstSelectedRow(), 2);
        QCOMPARE(session.view()->currentIndex(), session.view()->model()->index(2, 0));
    }

    void printButtonIsNamedWithoutATooltip()
    {
        ShellSession session;
        QVERIFY(session.started());
        QToolButton *print = session.button(ID_FILE_PRINT);
        QVERIFY(print);
        QCOMPARE(QAccessible::queryAccessibleInterface(print)->text(QAccessible::Name), u"Print"_s);
        QVERIFY(print->toolTip().isEmpty());
        QVERIFY(session.action(ID_FILE_PRINT)->toolTip().isEmpty());
    }

    // Nothing in the toolbar that a screen reader reaches goes unnamed, hidden or not.
    void toolbarHasNoUnnamedButton()
    {
        ShellSession session;
        QVERIFY(session.started());
        QAccessibleInterface *bar =
            QAccessible::queryAccessibleInterface(&session.frame()->toolBar());
        QVERIFY(bar);
        int buttons = 0;
        for (int i = 0; i < bar->childCount(); ++i) {
            QAccessibleInterface *child = bar->child(i);
            const QAccessible::Role role = child->role();
            if (role != QAccessible::PushButton && role != QAccessible::CheckBox &&
                role != QAccessible::ButtonMenu)
                continue;
            ++buttons;
            QVERIFY2(!child->text(QAccessible::Name).isEmpty(),
                     qPrintable(u"child %1, role %2"_s.arg(i).arg(int(role))));
        }
        QCOMPARE(buttons, 9); // eight buttons and the one for those a narrow window hides
    }

    void menuItemsAreNamedWithoutTheirKeys_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("new") << u"&File"_s << ID_FILE_NEW << u"New"_s << u"Ctrl+N"_s;
        QTest::newRow("open") << u"&File"_s << ID_FILE_OPEN << u"Open..."_s << u"Ctrl+O"_s;
        QTest::newRow("save") << u"&File"_s << ID_FILE_SAVE_AS << u"Save"_s << u"Ctrl+S"_s;
        QTest::newRow("exit") << u"&File"_s << ID_APP_EXIT << u"Exit"_s << QString();
        QTest::newRow("undo") << u"&Edit"_s << ID_EDIT_UNDO << u"Undo"_s << u"Ctrl+Z"_s;
        QTest::newRow("paste") << u"&Edit"_s << ID_EDIT_PASTE << u"Paste"_s << u"Ctrl+V"_s;
        QTest::newRow("about") << u"&Help"_s << ID_APP_ABOUT << u"About Tembrolia..."_s
                               << QString();
    }
    void menuItemsAreNamedWithoutTheirKeys()
    {
        QFETCH(QString, menu);
        QFETCH(int, id);
        QFETCH(QString, name);
        QFETCH(QString, key);
        ShellSession session;
        QVERIFY(session.started());
        QMenu *popup = session.menu(menu);
        QVERIFY(popup);
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(popup);
        QAccessibleInterface *item = nullptr;
        for (int i = 0; i < list->childCount(); ++i) {
            if (list->child(i)->object() == session.action(id))
                item = list->child(i);
        }
        QVERIFY(item);
        QCOMPARE(item->role(), QAccessible::MenuItem);
        QCOMPARE(item->text(QAccessible::Name), name);
        if (!key.isEmpty())
            QCOMPARE(item->text(QAccessible::Accelerator), key);
        QCOMPARE(item->parent()->object(), popup);
        QCOMPARE(list->indexOfChild(item), popup->actions().indexOf(session.action(id)));
        // The menu is named as its title reads.
        QCOMPARE(list->text(QAccessible::Name), QString(menu).remove(QLatin1Char('&')));
    }

    // A screen reader's press on a header sorts exactly as a click on it does: first ascending,
    // then the other way.
    void headerOffersThePressAction()
    {
        ShellSession session;
        QVERIFY(session.started());
        addEntries(session);
        const QList<QAccessibleInterface *> cells = headers(session);
        QCOMPARE(cells.size(), core::columnCount);
        QAccessibleInterface *handle = cells[core::colHandle];
        QCOMPARE(handle->text(QAccessible::Name), u"Handle"_s);
        QCOMPARE(handle->parent(), listInterface(session));
        QAccessibleActionInterface *action = handle->actionInterface();
        QVERIFY(action);
        QCOMPARE(action->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});

        const auto firstHandle = [&] {
            return QString::fromLatin1(session.view()->rows().cellText(0, 1).toByteArray());
        };
        cells[core::colId]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(firstHandle(), u"gamma"_s); // ID was the key: now descending
        action->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(session.view()->m_nSortColumn, qint16(core::colHandle));
        QCOMPARE(firstHandle(), u"alpha"_s);
        action->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(firstHandle(), u"gamma"_s);
        QCOMPARE(session.view()->m_bSortAscending, 0);
        // The headers' children are where the table keeps them.
        QAccessibleInterface *list = listInterface(session);
        QCOMPARE(list->child(list->indexOfChild(handle)), handle);
    }

    // Grouping the form's controls for a screen reader moves none of them: each stands where
    // the template puts it in the dialog, inside its group box or not.
    void groupingKeepsEveryControlInPlace()
    {
        const framework::DialogTemplate &form = itemDialogTemplate();
        QDialog dialog;
        const QList<QWidget *> controls = framework::buildDialog(dialog, form);
        const framework::DialogUnits units(dialog.font());
        int grouped = 0;
        for (qsizetype i = 0; i < controls.size(); ++i) {
            const framework::DialogItem &item = form.items[static_cast<std::size_t>(i)];
            const QWidget *control = controls[i];
            const QRect expected = units.toPixels(item.x, item.y, item.width, item.height);
            QRect actual(control->mapTo(&dialog, QPoint(0, 0)), control->size());
            // A drop-down list's template height includes its opened list.
            if (item.kind == framework::DialogItem::Kind::dropDownList)
                actual.setHeight(expected.height());
            QCOMPARE(actual, expected);
            grouped += control->parentWidget() != &dialog ? 1 : 0;
        }
        QCOMPARE(grouped, 18); // all but OK, Cancel and the three group boxes
    }

    // Each edit box opens with the start of its text in sight.
    void editBoxesShowTheStartOfTheirText()
    {
        const QByteArray longText(300, 'w');
        CItemDlg dlg;
        dlg.m_bInsert = 0;
        dlg.m_strHandle = dlg.m_strGroups = dlg.m_strRealName = dlg.m_strTitle = dlg.m_strRemarks =
            "Start " + longText;
        QList<int> positions;
        QString selected;
        const ModalStep<CItemDlg> step([&](CItemDlg &form) {
            for (int id : {IDC_HANDLE, IDC_GROUPS, IDC_REALNAME, IDC_TITLE, IDC_REMARKS}) {
                auto *edit = qobject_cast<framework::EditBox *>(form.GetDlgItem(id));
                QVERIFY(edit);
                positions.append(edit->cursorPosition());
            }
            // The box with the focus holds its whole text selected, as a Tab into it does.
            selected = qobject_cast<QLineEdit *>(form.GetDlgItem(IDC_HANDLE))->selectedText();
            QTest::keyClick(form.GetDlgItem(IDC_HANDLE), Qt::Key_Tab);
            positions.append(
                qobject_cast<QLineEdit *>(form.GetDlgItem(IDC_GROUPS))->cursorPosition());
        });
        QCOMPARE(dlg.DoModal(), framework::IDCANCEL);
        QCOMPARE(positions, (QList<int>{0, 0, 0, 0, 0, 0}));
        QCOMPARE(selected, QString::fromLatin1("Start " + longText));
        QCOMPARE(dlg.m_strTitle, "Start " + longText);
    }
};

QTEST_MAIN(TestScreenReader)
#include "test_screenreader.moc"
