/*
 * Compares what Qt's accessibility interfaces report with the labels, shown entries and column
 * titles a user sees. The form tests fill a CItemDlg, set up a ModalStep and then call DoModal, so
 * the step's lambda works on the open dialog and hands its findings back through captured locals.
 * One test builds a small dialog from a template of its own, and the toolbar and list tests go
 * through a ShellSession that must have started first. Where a test has a partner ending in _data,
 * it runs once per row, and the column names and types there must match its QFETCH lines.
 */
#include "core/columns.h"
#include "form/itemdlg.h"
#include "framework/dialogbuilder.h"
#include "framework/toolbar.h"
#include "res/resource.h"
#include "support/formdriver.h"
#include "support/modaldialog.h"
#include "support/shellsession.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QHeaderView>
#include <QToolButton>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

QString accessibleName(QObject *object)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(object);
    // The placeholder keeps an object without an interface apart from one whose name is empty, and
    // it shows up in the failed comparison.
    return face ? face->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

} // namespace

// What a screen reader says for each control: its name as the accessibility interface gives it.
class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    // The name column holds the label's text without its colon; the group column holds the title
    // of the box around the field.
    void formFieldsAreNamedByTheirLabels_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("group");
        QTest::newRow("handle") << IDC_HANDLE << QStringLiteral("Handle")
                                << QStringLiteral("Author");
        QTest::newRow("groups") << IDC_GROUPS << QStringLiteral("Group(s)")
                                << QStringLiteral("Author");
        QTest::newRow("real name")
            << IDC_REALNAME << QStringLiteral("Real name") << QStringLiteral("Author");
        QTest::newRow("country") << IDC_COUNTRY << QStringLiteral("Country")
                                 << QStringLiteral("Author");
        QTest::newRow("title") << IDC_TITLE << QStringLiteral("Title") << QStringLiteral("Cover");
        QTest::newRow("remarks") << IDC_REMARKS << QStringLiteral("Additional remarks")
                                 << QStringLiteral("Cover");
        QTest::newRow("day") << IDC_DAY << QStringLiteral("Day") << QStringLiteral("Date");
        QTest::newRow("month") << IDC_MONTH << QStringLiteral("Month") << QStringLiteral("Date");
        QTest::newRow("year") << IDC_YEAR << QStringLiteral("Year") << QStringLiteral("Date");
    }
    // Each field is named by its label and lies in its group box, which labels it too.
    void formFieldsAreNamedByTheirLabels()
    {
        QFETCH(int, id);
        QFETCH(QString, name);
        QFETCH(QString, group);
        CItemDlg dlg;
        dlg.m_bInsert = 1;
        // Set first thing in the step and checked after DoModal: without it, a step that never ran
        // would skip all its checks and the test would still pass.
        bool ran = false;
        const ModalStep<CItemDlg> step([&](CItemDlg &form) {
            ran = true;
            QWidget *control = form.GetDlgItem(id);
            // A failing check inside the lambda returns from the lambda only, though it still
            // marks the test as failed; DoModal and the code after it go on.
            QVERIFY(control);
            QCOMPARE(control->accessibleName(), name);
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control);
            QVERIFY(face);
            // Qt on Linux names a list by its text; the label it is labelled by names it, and
            // its opened list of entries too.
            if (face->role() != QAccessible::ComboBox)
                QCOMPARE(face->text(QAccessible::Name), name);
            else
                QCOMPARE(qobject_cast<QComboBox *>(control)->view()->accessibleName(), name);
            // Label relations give the other side's interface, so these are the names of the
            // labelling widgets and not of the field.
            QStringList labels;
            for (const auto &relation : face->relations(QAccessible::Label))
                labels.append(relation.first->text(QAccessible::Name));
            // The label keeps its colon here while the field's own name has none. For the handle
            // row the list must be "Handle:" and then "Author"; a missing, extra or swapped label
            // fails.
            QCOMPARE(labels, (QStringList{name + QLatin1Char(':'), group}));
            QAccessibleInterface *parent = face->parent();
            QVERIFY(parent);
            QCOMPARE(parent->role(), QAccessible::Grouping);
            QCOMPARE(parent->text(QAccessible::Name), group);
        });
        dlg.DoModal();
        QVERIFY(ran);
    }

    // Each row gives the entry set before the dialog opens and the one that must follow it in the
    // list, as 1999 is followed by 2000.
    void listsTellTheirShownEntryAsText_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("afterDown");
        QTest::newRow("country") << IDC_COUNTRY << u"Germany"_s << u"Holland"_s;
        QTest::newRow("day") << IDC_DAY << u"07"_s << u"08"_s;
        QTest::newRow("month") << IDC_MONTH << u"03"_s << u"04"_s;
        QTest::newRow("year") << IDC_YEAR << u"1999"_s << u"2000"_s;
    }
    // A reader that names a list by its label finds the list's value in its text: the entry it
    // shows, read-only, selected while the list has the focus, and the new one after Down.
    void listsTellTheirShownEntryAsText()
    {
        QFETCH(int, id);
        QFETCH(QString, shown);
        QFETCH(QString, afterDown);
        CItemDlg dlg;
        // The values are set before DoModal so that the lists already show them when the step
        // takes its first reading.
        dlg.m_bInsert = 0;
        dlg.m_strCountry = "Germany";
        dlg.m_strDay = "07";
        dlg.m_strMonth = "03";
        dlg.m_strYear = "1999";
        QStringList texts;
        // These starting values match no expected result, so a step that stops early or never runs
        // fails the comparisons at the end.
        int selections = -1;
        bool readOnly = false;
        const ModalStep<CItemDlg> step([&](CItemDlg &form) {
            QWidget *control = form.GetDlgItem(id);
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control);
            QAccessibleTextInterface *text = face ? face->textInterface() : nullptr;
            QVERIFY(text);
            QCOMPARE(face->role(), QAccessible::ComboBox);
            readOnly = face->state().readOnly;
            // Read over the full character count, so that the whole entry is compared and not a
            // part of it.
            texts.append(text->text(0, text->characterCount()));
            control->setFocus();
            // The focus may arrive only after some events are handled, so this waits for it; the
            // selection count below is expected to be 1 only with the focus there.
            QTRY_VERIFY(control->hasFocus());
            selections = text->selectionCount();
            QTest::keyClick(control, Qt::Key_Down);
            // The same interface is asked again after the key press. For the country row the two
            // readings must be "Germany" and "Holland", so a text kept from the first reading
            // would fail.
            texts.append(text->text(0, text->characterCount()));
            form.reject();
        });
        dlg.DoModal();
        QVERIFY(readOnly);
        QCOMPARE(texts, (QStringList{shown, afterDown}));
        QCOMPARE(selections, 1);
    }

    void namingKeepsTheTabOrder()
    {
        CItemDlg dlg;
        dlg.m_bInsert = 1;
        QList<int> order;
        const ModalStep<CItemDlg> step([&](CItemDlg &form) {
            QWidget *widget = form.GetDlgItem(IDC_HANDLE);
            // Eleven stops are the nine fields and the two buttons. With one stop fewer, the walk
            // would be back at the start and the eleventh entry would be IDC_HANDLE instead of
            // IDCANCEL.
            for (int i = 0; i < 11 && widget; ++i) {
                order.append(framework::dialogItemId(*widget));
                // The focus chain is a ring that also holds widgets Tab doesn't stop at. The loop
                // passes over those without tab focus, those in another window, the form itself
                // and those without a dialog id (-1); coming back to the handle field ends it in
                // any case.
                do
                    widget = widget->nextInFocusChain();
                while (widget != form.GetDlgItem(IDC_HANDLE) &&
                       (!(widget->focusPolicy() & Qt::TabFocus) || widget->window() != &form ||
                        widget == &form || framework::dialogItemId(*widget) == -1));
            }
        });
        dlg.DoModal();
        QCOMPARE(order, (QList<int>{IDC_HANDLE, IDC_GROUPS, IDC_REALNAME, IDC_COUNTRY, IDC_TITLE,
                                    IDC_REMARKS, IDC_DAY, IDC_MONTH, IDC_YEAR, IDOK, IDCANCEL}));
    }

    // A screen reader walks the form's tree in the tab order: each group with its fields, each
    // field after its label, then the buttons.
    void formTreeFollowsTheTabOrder()
    {
        CItemDlg dlg;
        dlg.m_bInsert = 1;
        QStringList walked;
        const ModalStep<CItemDlg> step([&](CItemDlg &form) {
            // A std::function with a name, because the lambda has to call itself for the groups.
            const std::function<void(QAccessibleInterface *, int)> walk =
                [&](QAccessibleInterface *node, int depth) {
                    for (int i = 0; i < node->childCount(); ++i) {
                        QAccessibleInterface *child = node->child(i);
                        // Hidden children are left out together with whatever lies below them.
                        if (!child || child->state().invisible)
                            continue;
                        const QAccessible::Role role = child->role();
                        if (role == QAccessible::Grouping || role == QAccessible::EditableText ||
                            role == QAccessible::ComboBox || role == QAccessible::PushButton ||
                            role == QAccessible::StaticText) {
                            QString name = child->text(QAccessible::Name);
                            // A list's interface may give the shown entry as its name, so the name
                            // set on the widget is taken instead.
                            if (role == QAccessible::ComboBox)
                                name = child->object()->property("accessibleName").toString();
                            // One space per level records the nesting: "Author" at depth 0, "
                            // Handle:" at depth 1. A field that slipped out of its group would
                            // lose its space and fail the comparison.
                            walked.append(QString(depth, QLatin1Char(' ')) + name);
                        }
                        // Only groups are entered, so the inner parts of a list or an edit box add
                        // no entries.
                        if (role == QAccessible::Grouping)
                            walk(child, depth + 1);
                    }
                };
            walk(QAccessible::queryAccessibleInterface(&form), 0);
        });
        dlg.DoModal();
        const QStringList expected{u"Author"_s,
                                   u" Handle:"_s,
                                   u" Handle"_s,
                                   u" Group(s):"_s,
                                   u" Group(s)"_s,
                                   u" Real name:"_s,
                                   u" Real name"_s,
                                   u" Country:"_s,
                                   u" Country"_s,
                                   u"Cover"_s,
                                   u" Title:"_s,
                                   u" Title"_s,
                                   u" Additional remarks:"_s,
                                   u" Additional remarks"_s,
                                   u"Date"_s,
                                   u" Day:"_s,
                                   u" Day"_s,
                                   u" Month:"_s,
                                   u" Month"_s,
                                   u" Year:"_s,
                                   u" Year"_s,
                                   u"OK"_s,
                                   u"Cancel"_s};
        QCOMPARE(walked, expected);
    }

    // A single ampersand marks the mnemonic and goes, a doubled one stands for one real ampersand,
    // and the colon goes along with a space before it: "Tom && Jerry :" becomes "Tom & Jerry".
    void labelTextIsSpokenWithoutMnemonicOrColon_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("name");
        QTest::newRow("colon") << QStringLiteral("Handle:") << QStringLiteral("Handle");
        QTest::newRow("mnemonic") << QStringLiteral("&Title:") << QStringLiteral("Title");
        QTest::newRow("ampersand")
            << QStringLiteral("Tom && Jerry :") << QStringLiteral("Tom & Jerry");
        QTest::newRow("no colon") << QStringLiteral("Remarks") << QStringLiteral("Remarks");
    }
    void labelTextIsSpokenWithoutMnemonicOrColon()
    {
        QFETCH(QString, label);
        QFETCH(QString, name);
        using Item = framework::DialogItem;
        // Kept in a local because the item below takes a bare pointer into these bytes, which must
        // last until the dialog is built.
        const QByteArray text = label.toLatin1();
        // A label left of the edit box on its line, one on another line and one to its right.
        const Item items[] = {
            {Item::Kind::editBox, 10, "", 60, 10, 80, 12, Item::Style::tabStop},
            {Item::Kind::label, -1, "Above:", 5, 0, 40, 8, Item::Style::none},
            {Item::Kind::label, -1, "Far:", 0, 12, 20, 8, Item::Style::none},
            {Item::Kind::label, -1, text.constData(), 22, 12, 36, 8, Item::Style::none},
            {Item::Kind::label, -1, "After:", 150, 12, 30, 8, Item::Style::none},
        };
        const framework::DialogTemplate sample{.id = 900,
                                               .width = 200,
                                               .height = 40,
                                               .fontFamily = "",
                                               .pointSize = 8,
                                               .frame = {},
                                               .caption = "",
                                               .items = items};
        QDialog dialog;
        framework::buildDialog(dialog, sample);
        // The tested label ends at 22 + 36 = 58, just left of the edit box at 60, while "Far:" on
        // the same line ends at 20. The nearer one must give the name, even though the edit box
        // comes first in the array.
        QCOMPARE(accessibleName(framework::dialogItem(dialog, 10)), name);
    }

    void toolbarButtonsAreNamedByTheirTooltips_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("new") << ID_FILE_NEW << QStringLiteral("New");
        QTest::newRow("open") << ID_FILE_OPEN << QStringLiteral("Open");
        // The command is ID_FILE_SAVE_AS, yet the name expected for its button is plain "Save".
        QTest::newRow("save") << ID_FILE_SAVE_AS << QStringLiteral("Save");
        QTest::newRow("cut") << ID_EDIT_CUT << QStringLiteral("Cut");
        QTest::newRow("copy") << ID_EDIT_COPY << QStringLiteral("Copy");
        QTest::newRow("paste") << ID_EDIT_PASTE << QStringLiteral("Paste");
        QTest::newRow("about") << ID_APP_ABOUT << QStringLiteral("About");
    }
    void toolbarButtonsAreNamedByTheirTooltips()
    {
        QFETCH(int, id);
        QFETCH(QString, name);
        ShellSession session;
        // Checked before the session is used, since the button is looked up in the running window.
        QVERIFY(session.started());
        QToolButton *button = session.button(id);
        QVERIFY(button);
        QCOMPARE(accessibleName(button), name);
    }

    void listNamesItsColumnsByTheirTitles()
    {
        ShellSession session;
        QVERIFY(session.started());
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(session.view());
        QVERIFY(list);
        QAccessibleTableInterface *table = list->tableInterface();
        QVERIFY(table);
        // The titles are indexed up to this count further down, so the table must agree on it
        // first.
        QCOMPARE(table->columnCount(), core::columnCount);
        QStringList headers;
        // The list's children are filtered by role, which leaves the header cells in the order the
        // interface gives them.
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface *child = list->child(i);
            if (child && child->role() == QAccessible::ColumnHeader)
                headers.append(child->text(QAccessible::Name));
        }
        QStringList titles;
        for (const char *title : core::columnTitles)
            titles.append(QString::fromLatin1(title));
        QCOMPARE(headers, titles);
        // The titles are checked a second way, through the table interface, as a reader may ask
        // for a column's description without visiting its header.
        for (int c = 0; c < core::columnCount; ++c)
            QCOMPARE(table->columnDescription(c), titles[c]);
    }
};

// Creates a full QApplication, which the dialogs and the main window need.
QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
