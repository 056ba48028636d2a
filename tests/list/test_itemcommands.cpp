/*
 * Tests the commands that insert, edit and delete catalogue rows, and File > New, together with
 * what they do to numbering, sorting, selection and the document's modified flag. Commands mostly
 * go through the view's OnCmdMsg(), with a null state to run one and a CmdUI to ask whether it is
 * enabled. Insert and Edit open a form, so the test hands over a step beforehand, which fills in
 * the form and closes it. Questions are answered by a ScriptedPrompter, which takes prepared
 * answers and records what was asked. Rows added directly by a test bypass the commands and leave
 * the modified flag alone.
 */
#include "core/columns.h"
#include "document/tembroliadoc.h"
#include "form/itemdlg.h"
#include "framework/cmdtarget.h"
#include "list/tembroliaview.h"
#include "res/resource.h"
#include "support/formdriver.h"
#include "support/scriptedprompter.h"
#include "support/viewfixture.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

using Row = QList<QByteArray>;
using Step = std::function<void(CItemDlg &)>;

// A view with its document, shown, after its first initial update.
struct Catalogue : ViewFixture
{
    Catalogue() { show(); }

    // Gives the row's present position, or -1 when no handle matches; with duplicates the topmost
    // row wins. Sorting moves rows, so look a row up after the header click and not before.
    int find(QByteArrayView handle) const
    {
        for (int r = 0; r < view.rows().count(); ++r) {
            if (view.rows().cellText(r, core::colHandle) == handle)
                return r;
        }
        return -1;
    }

    bool enabled(int id)
    {
        // Starts from disabled, so true means that the view both handled the command and enabled
        // it. A command the view does not handle counts as not enabled.
        framework::CmdUI state(id);
        state.Enable(false);
        return view.OnCmdMsg(id, &state) && state.enabled();
    }

    // Runs a command; `step` acts on the form it opens.
    void command(int id, const Step &step)
    {
        // The step has to be in place before the command runs, because the command comes back only
        // when its form is closed. The step must therefore end by closing the form, with OK,
        // Cancel or Escape.
        const ModalStep<CItemDlg> modal(step);
        QVERIFY(view.OnCmdMsg(id, nullptr));
    }
};

// Presses a button of the form as a user would. `id` must be that of a push button, as the cast
// gives null for other widgets.
void click(CItemDlg &dlg, int id)
{
    QTest::mouseClick(qobject_cast<QPushButton *>(dlg.GetDlgItem(id)), Qt::LeftButton);
}

// Gives the drop-down list with this id, or null if the control is of another kind.
QComboBox *list(CItemDlg &dlg, int id)
{
    return qobject_cast<QComboBox *>(dlg.GetDlgItem(id));
}

// A plain function with the signature of a Step, so tests that change nothing in the form can pass
// it by name.
void pressOk(CItemDlg &dlg)
{
    click(dlg, IDOK);
}

Step typeHandleAndOk(const QString &handle)
{
    // The handle is captured by value because the step runs after this function has returned, when
    // the caller's string may be a temporary that is already gone.
    return [handle](CItemDlg &dlg) {
        QTest::keyClicks(dlg.GetDlgItem(IDC_HANDLE), handle);
        click(dlg, IDOK);
    };
}

Row emptyRow(const char *id)
{
    // The cells that the form gives when nothing is filled in, in column order: the unknown
    // country is stored as an empty text, but a date with no parts chosen is stored as dashes.
    return {id, "", "", "", "", "", "----/--/--", ""};
}

} // namespace

class TestItemCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { quietPopupWarnings(); }
    void insertWithoutTypingAddsAnEmptyNumberedRow();
    void insertComposesCellsFromTheForm_data();
    void insertComposesCellsFromTheForm();
    void cancelledInsertIssuesNoNumber();
    void insertLeavesTheSelectionAlone();
    void insertedTextsAreStoredWhole();
    void editKeepsTheIdAndTheSelectionThroughTheSort();
    void editOkWithoutChangesGivesTheRowBackExactly();
    void editCopiesTheDateParts_data();
    void editCopiesTheDateParts();
    void editOfAFourCharacterDate();
    void editCountryTexts_data();
    void editCountryTexts();
    void cancelledEditChangesNothing();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void deletedNumbersAreNotGivenBack();
    void editAndDeleteNeedASelectedRow();
    void newKeepsNumberingAndSortKeys();
    void rowsChangeOnlyThroughTheCommands();
};

// OK on an untouched form still adds a row, uses up number 1 and marks the document as modified.
// The new row does not become the selected one.
void TestItemCommands::insertWithoutTypingAddsAnEmptyNumberedRow()
{
    Catalogue c;
    QVERIFY(c.enabled(ID_ITEM_INSERT));
    c.command(ID_ITEM_INSERT, [](CItemDlg &dlg) {
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Insert New Item"));
        pressOk(dlg);
    });
    QCOMPARE(c.view.rows().count(), 1);
    QCOMPARE(c.row(0), emptyRow("#00001"));
    QCOMPARE(c.view.rows().rowKey(0), 0);
    QCOMPARE(c.view.m_nNextNumber, 2);
    QCOMPARE(c.view.firstSelectedRow(), -1);
    QVERIFY(c.doc.IsModified());
}

// The entry for an unknown country is a display text only and is stored as an empty cell; the
// others are stored as they read.
void TestItemCommands::insertComposesCellsFromTheForm_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QByteArray>("countryCell");
    QTest::newRow("<unknown>") << "<unknown>" << QByteArray("");
    QTest::newRow("Poland") << "Poland" << QByteArray("Poland");
    QTest::newRow("Other") << "Other" << QByteArray("Other");
}

void TestItemCommands::insertComposesCellsFromTheForm()
{
    QFETCH(QString, country);
    QFETCH(QByteArray, countryCell);
    Catalogue c;
    c.command(ID_ITEM_INSERT, [country](CItemDlg &dlg) {
        QTest::keyClicks(dlg.GetDlgItem(IDC_HANDLE), QStringLiteral("Sly"));
        QTest::keyClicks(dlg.GetDlgItem(IDC_GROUPS), QStringLiteral("Fairlight, Razor"));
        QTest::keyClicks(dlg.GetDlgItem(IDC_REALNAME), QStringLiteral("Jan Kowalski"));
        QTest::keyClicks(dlg.GetDlgItem(IDC_TITLE), QStringLiteral("Winter"));
        QTest::keyClicks(dlg.GetDlgItem(IDC_REMARKS), QStringLiteral("ink"));
        QVERIFY(chooseEntry(list(dlg, IDC_COUNTRY), country));
        // Day, month and year are picked in this order but stored the other way round, joined by
        // slashes: 07, 03 and 1999 give "1999/03/07".
        QVERIFY(chooseEntry(list(dlg, IDC_DAY), QStringLiteral("07")));
        QVERIFY(chooseEntry(list(dlg, IDC_MONTH), QStringLiteral("03")));
        QVERIFY(chooseEntry(list(dlg, IDC_YEAR), QStringLiteral("1999")));
        pressOk(dlg);
    });
    QCOMPARE(c.row(0), Row({"#00001", "Sly", "Fairlight, Razor", "Jan Kowalski", countryCell,
                            "Winter", "1999/03/07", "ink"}));
}

// A number is issued only when the form is accepted. After Cancel the counter still stands at 1,
// and the next insert gets #00001.
void TestItemCommands::cancelledInsertIssuesNoNumber()
{
    Catalogue c;
    c.command(ID_ITEM_INSERT, [](CItemDlg &dlg) {
        QTest::keyClicks(dlg.GetDlgItem(IDC_HANDLE), QStringLiteral("gone"));
        click(dlg, IDCANCEL);
    });
    QCOMPARE(c.view.rows().count(), 0);
    QCOMPARE(c.view.m_nNextNumber, 1);
    QVERIFY(!c.doc.IsModified());

    c.command(ID_ITEM_INSERT, pressOk);
    QCOMPARE(c.row(0).at(core::colId), QByteArray("#00001"));
}

void TestItemCommands::insertLeavesTheSelectionAlone()
{
    Catalogue c;
    for (const char *handle : {"m", "x"})
        c.command(ID_ITEM_INSERT, typeHandleAndOk(QString::fromLatin1(handle)));
    // Makes Handle the first sort key, so that the later insert re-sorts by it. "m" and "x" stand
    // at 0 and 1; with "a" added, "x" moves to 2 and the selection has to go with it.
    c.clickHeader(core::colHandle);
    c.clickRow(c.find("x"));
    QCOMPARE(c.view.firstSelectedRow(), 1);

    // "a" sorts to the top, moving the selected row down.
    c.command(ID_ITEM_INSERT, typeHandleAndOk(QStringLiteral("a")));
    QCOMPARE(c.row(0).at(core::colHandle), QByteArray("a"));
    QCOMPARE(c.view.firstSelectedRow(), 2);
    QCOMPARE(c.row(2).at(core::colHandle), QByteArray("x"));
    QCOMPARE(c.view.selectionModel()->selectedRows().size(), 1);
}

void TestItemCommands::insertedTextsAreStoredWhole()
{
    // A thousand characters, to show that neither the edit box nor the cell cuts a long text
    // short. Capturing by reference is enough in the step, since command() returns after the step
    // has run.
    const QString typed = QString(1000, QLatin1Char('w'));
    Catalogue c;
    c.command(ID_ITEM_INSERT, [&typed](CItemDlg &dlg) {
        QTest::keyClicks(dlg.GetDlgItem(IDC_TITLE), typed);
        pressOk(dlg);
    });
    QCOMPARE(c.row(0).at(core::colTitle), typed.toLatin1());
}

void TestItemCommands::editKeepsTheIdAndTheSelectionThroughTheSort()
{
    Catalogue c;
    // "X-42" does not have the form of an issued number, so finding it again after the edit shows
    // that the ID is carried over and not made anew. The counter must stay at 8 for the same
    // reason.
    c.addRow({"X-42", "bravo", "", "", "", "", "----/--/--", ""});
    c.addRow({"#00007", "delta", "", "", "", "", "----/--/--", ""});
    c.addRow({"#00003", "charlie", "", "", "", "", "----/--/--", ""});
    c.view.m_nNextNumber = 8;
    c.clickHeader(core::colHandle);
    c.clickRow(c.find("bravo"));
    QCOMPARE(c.view.firstSelectedRow(), 0);
    QVERIFY(c.enabled(ID_ITEM_EDIT));

    c.command(ID_ITEM_EDIT, [](CItemDlg &dlg) {
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Edit Item"));
        QWidget *handle = dlg.GetDlgItem(IDC_HANDLE);
        // Ctrl+A selects the old handle so that the typing replaces it; without it the new letters
        // would be added to "bravo".
        QTest::keyClick(handle, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(handle, QStringLiteral("echo"));
        pressOk(dlg);
    });
    // Re-sorted by Handle: charlie, delta, echo; the edited row is still the selected one.
    QCOMPARE(c.row(0).at(core::colHandle), QByteArray("charlie"));
    QCOMPARE(c.row(1).at(core::colHandle), QByteArray("delta"));
    QCOMPARE(c.row(2), Row({"X-42", "echo", "", "", "", "", "----/--/--", ""}));
    QCOMPARE(c.view.firstSelectedRow(), 2);
    QCOMPARE(c.view.m_nNextNumber, 8);
    QVERIFY(c.doc.IsModified());
}

void TestItemCommands::editOkWithoutChangesGivesTheRowBackExactly()
{
    // Each byte value once, from 255 down to 0, so the zero byte comes last.
    QByteArray bytes;
    for (int b = 255; b >= 0; --b)
        bytes.append(static_cast<char>(b));
    Catalogue c;
    // One row the form made, one with texts no edit box can show as they are.
    c.command(ID_ITEM_INSERT, [](CItemDlg &dlg) {
        typeText(dlg.GetDlgItem(IDC_HANDLE), QStringLiteral(u"Żaba"));
        QVERIFY(chooseEntry(list(dlg, IDC_COUNTRY), QStringLiteral("Czech Republic")));
        QVERIFY(chooseEntry(list(dlg, IDC_YEAR), QStringLiteral("2004")));
        QVERIFY(chooseEntry(list(dlg, IDC_MONTH), QStringLiteral("02")));
        QVERIFY(chooseEntry(list(dlg, IDC_DAY), QStringLiteral("29")));
        pressOk(dlg);
    });
    // The edit boxes cannot show these bytes faithfully, so OK must give back the stored texts
    // where nothing was typed. Country and date are values that the lists hold: an unlisted
    // country or a shortened date would be changed by OK, as other tests here show.
    c.addRow({"#00002", "\x01" + bytes, bytes, "a\r\nb", "Turkey", "\t" + bytes, "1997/05/--",
              bytes + '\0'});

    // The sort keys are still ID ascending, so the sort after OK leaves both rows in place and `r`
    // stays valid.
    for (int r : {0, 1}) {
        const Row before = c.row(r);
        c.clickRow(r);
        c.command(ID_ITEM_EDIT, pressOk);
        QCOMPARE(c.view.firstSelectedRow(), r);
        QCOMPARE(c.row(r), before);
    }
    QCOMPARE(c.row(0).at(core::colHandle), QByteArray("?aba")); // Ż is not in windows-1252
    QCOMPARE(c.row(0).at(core::colDate), QByteArray("2004/02/29"));
}

// The parts are cut out by position, not parsed: the year is the first four characters, the month
// the two from offset 5, and the day the last two. In a short text they overlap, so "1997" gives
// the day "97" and "1997/" gives "7/". In a long one the day is still taken from the end:
// "1997/05/3112" gives "12".
void TestItemCommands::editCopiesTheDateParts_data()
{
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<QByteArray>("year");
    QTest::addColumn<QByteArray>("month");
    QTest::addColumn<QByteArray>("day");
    QTest::newRow("form's own") << QByteArray("1997/05/--") << QByteArray("1997")
                                << QByteArray("05") << QByteArray("--");
    QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("1") << QByteArray("1") << QByteArray("1") << QByteArray() << QByteArray("1");
    QTest::newRow("4 chars") << QByteArray("1997") << QByteArray("1997") << QByteArray()
                             << QByteArray("97");
    QTest::newRow("5 chars") << QByteArray("1997/") << QByteArray("1997") << QByteArray()
                             << QByteArray("7/");
    QTest::newRow("6 chars") << QByteArray("1997/0") << QByteArray("1997") << QByteArray("0")
                             << QByteArray("/0");
    QTest::newRow("7 chars") << QByteArray("1997/05") << QByteArray("1997") << QByteArray("05")
                             << QByteArray("05");
    QTest::newRow("12 chars") << QByteArray("1997/05/3112") << QByteArray("1997")
                              << QByteArray("05") << QByteArray("12");
}

void TestItemCommands::editCopiesTheDateParts()
{
    QFETCH(QByteArray, date);
    QFETCH(QByteArray, year);
    QFETCH(QByteArray, month);
    QFETCH(QByteArray, day);
    Catalogue c;
    c.addRow({"#00001", "h", "g", "r", "Spain", "t", date, "x"});
    // CopyRowToForm() is given no row number, so the row has to be selected first.
    c.clickRow(0);
    // The form is not opened here. Its members are read straight after the copy, before any list
    // could replace a part that it has no entry for.
    CItemDlg dlg;
    c.view.CopyRowToForm(dlg);
    QCOMPARE(dlg.m_strYear, year);
    QCOMPARE(dlg.m_strMonth, month);
    QCOMPARE(dlg.m_strDay, day);
    QCOMPARE(dlg.m_strHandle, QByteArray("h"));
    QCOMPARE(dlg.m_strGroups, QByteArray("g"));
    QCOMPARE(dlg.m_strRealName, QByteArray("r"));
    QCOMPARE(dlg.m_strCountry, QByteArray("Spain"));
    QCOMPARE(dlg.m_strTitle, QByteArray("t"));
    QCOMPARE(dlg.m_strRemarks, QByteArray("x"));
}

// The copy yields an empty month and the day "97". Neither is an entry of its list, so both lists
// show "--", and OK writes the date anew as "1997/--/--" although nothing was touched.
void TestItemCommands::editOfAFourCharacterDate()
{
    Catalogue c;
    c.addRow({"#00001", "h", "", "", "", "", "1997", ""});
    c.clickRow(0);
    c.command(ID_ITEM_EDIT, [](CItemDlg &dlg) {
        QCOMPARE(list(dlg, IDC_YEAR)->currentText(), QStringLiteral("1997"));
        QCOMPARE(list(dlg, IDC_MONTH)->currentText(), QStringLiteral("--"));
        QCOMPARE(list(dlg, IDC_DAY)->currentText(), QStringLiteral("--"));
        pressOk(dlg);
    });
    QCOMPARE(c.row(0).at(core::colDate), QByteArray("1997/--/--"));
}

// The stored country is looked up in the list as a beginning of an entry, without regard to case,
// so "swi" finds Switzerland. A text that matches no entry falls back to the unknown country and
// is saved as empty.
void TestItemCommands::editCountryTexts_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("afterOk");
    QTest::newRow("empty stays empty") << QByteArray() << QByteArray();
    QTest::newRow("unknown becomes empty") << QByteArray("Narnia") << QByteArray();
    QTest::newRow("prefix becomes the entry") << QByteArray("swi") << QByteArray("Switzerland");
    QTest::newRow("entry stays") << QByteArray("Yugoslavia") << QByteArray("Yugoslavia");
}

void TestItemCommands::editCountryTexts()
{
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, afterOk);
    Catalogue c;
    c.addRow({"#00001", "h", "", "", stored, "", "----/--/--", ""});
    c.clickRow(0);
    c.command(ID_ITEM_EDIT, pressOk);
    QCOMPARE(c.row(0).at(core::colCountry), afterOk);
}

void TestItemCommands::cancelledEditChangesNothing()
{
    Catalogue c;
    // The short date is a marker: OK would turn it into "1997/--/--", so finding "1997" afterwards
    // shows that nothing was written back.
    c.addRow({"#00001", "b", "", "", "", "", "1997", ""});
    c.addRow({"#00002", "a", "", "", "", "", "----/--/--", ""});
    c.clickRow(0);
    c.command(ID_ITEM_EDIT, [](CItemDlg &dlg) {
        QTest::keyClicks(dlg.GetDlgItem(IDC_HANDLE), QStringLiteral("zzz"));
        // Escape closes a QDialog as rejected, the same way out as Cancel.
        QTest::keyClick(dlg.GetDlgItem(IDC_HANDLE), Qt::Key_Escape);
    });
    QCOMPARE(c.row(0), Row({"#00001", "b", "", "", "", "", "1997", ""}));
    QCOMPARE(c.row(1).at(core::colHandle), QByteArray("a")); // not re-sorted
    QCOMPARE(c.view.firstSelectedRow(), 0);
    QVERIFY(!c.doc.IsModified());
}

void TestItemCommands::deleteAsksFirst_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

void TestItemCommands::deleteAsksFirst()
{
    QFETCH(bool, yes);
    Catalogue c;
    for (const char *id : {"#00001", "#00002", "#00003"})
        c.addRow(emptyRow(id));
    c.view.m_nNextNumber = 4;
    c.clickRow(1);
    // The prompter and its answer must be ready before the command runs, because the question is
    // asked and answered inside that call.
    ScriptedPrompter prompter;
    prompter.answers = {yes ? QMessageBox::Yes : QMessageBox::No};

    QVERIFY(c.view.OnCmdMsg(ID_ITEM_DELETE, nullptr));

    // Exactly one question, owned by the view, with Yes as the default button.
    QCOMPARE(prompter.messages.size(), 1);
    const framework::MessageBoxRequest &asked = prompter.messages.first();
    QCOMPARE(asked.owner, &c.view);
    QCOMPARE(asked.text, QStringLiteral("Are you sure you want to delete this item?"));
    QCOMPARE(asked.caption, QStringLiteral("Delete Item"));
    QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(asked.defaultButton, QMessageBox::Yes);
    QCOMPARE(asked.icon, framework::MessageBoxRequest::Icon::question);

    if (yes) {
        QCOMPARE(c.view.rows().count(), 2);
        QCOMPARE(c.row(0), emptyRow("#00001"));
        QCOMPARE(c.row(1), emptyRow("#00003"));
        // The row that moved up from position 2 to 1 now has the key 1, in step with its new
        // position.
        QCOMPARE(c.view.rows().rowKey(1), 1);
        // The selection goes with the deleted row and does not pass to a neighbour, so Edit and
        // Delete are disabled until another row is picked.
        QCOMPARE(c.view.firstSelectedRow(), -1);
        QVERIFY(!c.enabled(ID_ITEM_EDIT));
        QVERIFY(!c.enabled(ID_ITEM_DELETE));
    } else {
        QCOMPARE(c.view.rows().count(), 3);
        QCOMPARE(c.row(1), emptyRow("#00002"));
        QCOMPARE(c.view.firstSelectedRow(), 1);
    }
    // Deleting takes no number back, whichever answer was given, and the document counts as
    // modified only after Yes.
    QCOMPARE(c.view.m_nNextNumber, 4);
    QCOMPARE(c.doc.IsModified(), yes);
}

void TestItemCommands::deletedNumbersAreNotGivenBack()
{
    Catalogue c;
    c.command(ID_ITEM_INSERT, pressOk);
    c.command(ID_ITEM_INSERT, pressOk);
    // Deletes #00002, the last number issued. The next insert gets #00003, since the number comes
    // from the counter and not from the rows that are left.
    c.clickRow(1);
    ScriptedPrompter prompter;
    prompter.answers = {QMessageBox::Yes};
    c.view.OnItemDelete();
    c.command(ID_ITEM_INSERT, pressOk);
    QCOMPARE(c.view.rows().count(), 2);
    QCOMPARE(c.row(0).at(core::colId), QByteArray("#00001"));
    QCOMPARE(c.row(1).at(core::colId), QByteArray("#00003"));
}

void TestItemCommands::editAndDeleteNeedASelectedRow()
{
    Catalogue c;
    QVERIFY(c.enabled(ID_ITEM_INSERT));
    QVERIFY(!c.enabled(ID_ITEM_EDIT));
    QVERIFY(!c.enabled(ID_ITEM_DELETE));

    c.addRow(emptyRow("#00001"));
    // Having a row is not enough; Edit and Delete wait for a selected one, while Insert is enabled
    // with or without it.
    QVERIFY(!c.enabled(ID_ITEM_EDIT));
    c.clickRow(0);
    QVERIFY(c.enabled(ID_ITEM_INSERT));
    QVERIFY(c.enabled(ID_ITEM_EDIT));
    QVERIFY(c.enabled(ID_ITEM_DELETE));

    // Reached without a selection anyway, neither asks nor changes anything.
    c.view.clearSelection();
    ScriptedPrompter prompter;
    // Calls the handlers directly, because a disabled menu item would not stop such a call. With
    // no row selected both must return without opening a question or a form.
    c.view.OnItemDelete();
    c.view.OnItemEdit();
    QVERIFY(prompter.messages.isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(c.view.rows().count(), 1);
}

void TestItemCommands::newKeepsNumberingAndSortKeys()
{
    Catalogue c;
    // Ten inserts issue #00001 to #00010 and leave the counter at 11. The padding with zeros keeps
    // the text order equal to the order of the numbers here.
    for (int i = 0; i < 10; ++i)
        c.command(ID_ITEM_INSERT, pressOk);
    QCOMPARE(c.row(9).at(core::colId), QByteArray("#00010"));
    c.clickHeader(core::colTitle);
    c.clickHeader(core::colTitle); // descending
    // A copy, taken before New runs, to compare all three keys and their directions afterwards.
    const core::SortParams keys = c.view.m_sortParams;

    // The inserted rows are unsaved: New asks first, and No discards them.
    ScriptedPrompter prompter;
    prompter.answers = {QMessageBox::No};
    QVERIFY(c.view.OnCmdMsg(ID_FILE_NEW, nullptr));
    QCOMPARE(prompter.messages.size(), 1);
    QCOMPARE(c.view.rows().count(), 0);
    QCOMPARE(c.view.m_nNextNumber, 11);
    QCOMPARE(c.view.m_nSortColumn, static_cast<qint16>(core::colTitle));
    QCOMPARE(c.view.m_bSortAscending, 0);
    for (int k = 0; k < 3; ++k) {
        QCOMPARE(c.view.m_sortParams.nColumn[k], keys.nColumn[k]);
        QCOMPARE(c.view.m_sortParams.bAscending[k], keys.bAscending[k]);
    }

    // The emptied list goes on counting at #00011 instead of starting again at #00001.
    c.command(ID_ITEM_INSERT, pressOk);
    QCOMPARE(c.row(0), emptyRow("#00011"));
}

// Double click, Enter, Delete, F2 and typed letters must neither open the form, ask a question nor
// edit a cell, even though a view often ties such actions to them.
void TestItemCommands::rowsChangeOnlyThroughTheCommands()
{
    Catalogue c;
    c.addRow({"#00001", "a", "", "", "", "", "----/--/--", ""});
    c.addRow({"#00002", "b", "", "", "", "", "----/--/--", ""});
    const Row first = c.row(0);
    const Row second = c.row(1);
    // No answers are prepared: the prompter is here to record a question, should one of the keys
    // cause it.
    ScriptedPrompter prompter;

    const QRect cell = c.view.visualRect(c.view.model()->index(0, core::colHandle));
    QTest::mouseDClick(c.view.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Delete, Qt::Key_F2, Qt::Key_A})
        QTest::keyClick(&c.view, key);
    QTest::keyClicks(&c.view, QStringLiteral("zz"));

    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(prompter.messages.isEmpty());
    QCOMPARE(c.view.rows().count(), 2);
    QCOMPARE(c.row(0), first);
    QCOMPARE(c.row(1), second);
    // Without this flag Qt opens no editor for the cell, whatever edit triggers the view has set.
    QVERIFY(
        !(c.view.model()->flags(c.view.model()->index(0, core::colHandle)) & Qt::ItemIsEditable));
    QVERIFY(!c.doc.IsModified());
}

// The moc output is included at the end because the Q_OBJECT class above is declared in a source
// file and not in a header.
QTEST_MAIN(TestItemCommands)
#include "test_itemcommands.moc"
