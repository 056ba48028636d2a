#include "core/columns.h"
#include "form/itemdlg.h"
#include "framework/dialogbuilder.h"
#include "framework/toolbar.h"
#include "res/resource.h"
#include "support/formdriver.h"
#include "support/modaldialog.h"
#include "support/shellsession.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QHeaderView>
#include <QToolButton>

namespace {

QString accessibleName(QObject *object)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

} // namespace

// What a screen reader says for each control: its name as the accessibility interface gives it.
class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void formFieldsAreNamedByTheirLabels_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("handle") << IDC_HANDLE << QStringLiteral("Handle");
        QTest::newRow("groups") << IDC_GROUPS << QStringLiteral("Group(s)");
        QTest::newRow("real name") << IDC_REALNAME << QStringLiteral("Real name");
        QTest::newRow("country") << IDC_COUNTRY << QStringLiteral("Country");
        QTest::newRow("title") << IDC_TITLE << QStringLiteral("Title");
        QTest::newRow("remarks") << IDC_REMARKS << QStringLiteral("Additional remarks");
        QTest::newRow("day") << IDC_DAY << QStringLiteral("Day");
        QTest::newRow("month") << IDC_MONTH << QStringLiteral("Month");
        QTest::newRow("year") << IDC_YEAR << QStringLiteral("Year");
    }
    void formFieldsAreNamedByTheirLabels()
    {
        QFETCH(int, id);
        QFETCH(QString, name);
        CItemDlg dlg;
        dlg.m_bInsert = 1;
        bool ran = false;
        const ModalStep<CItemDlg> step([&](CItemDlg &form) {
            ran = true;
            QWidget *control = form.GetDlgItem(id);
            QVERIFY(control);
            QCOMPARE(control->accessibleName(), name);
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control);
            QVERIFY(face);
            // Qt on Linux names a list by its text; the label it is labelled by names it.
            if (face->role() != QAccessible::ComboBox)
                QCOMPARE(face->text(QAccessible::Name), name);
            const auto labels = face->relations(QAccessible::Label);
            QCOMPARE(labels.size(), 1);
            QCOMPARE(labels.constFirst().first->text(QAccessible::Name), name + QLatin1Char(':'));
        });
        dlg.DoModal();
        QVERIFY(ran);
    }

    void namingKeepsTheTabOrder()
    {
        CItemDlg dlg;
        dlg.m_bInsert = 1;
        QList<int> order;
        const ModalStep<CItemDlg> step([&](CItemDlg &form) {
            QWidget *widget = form.GetDlgItem(IDC_HANDLE);
            for (int i = 0; i < 11 && widget; ++i) {
                order.append(framework::dialogItemId(*widget));
                do
                    widget = widget->nextInFocusChain();
                while (
                    widget != form.GetDlgItem(IDC_HANDLE) &&
                    (!(widget->focusPolicy() & Qt::TabFocus) || widget->parentWidget() != &form));
            }
        });
        dlg.DoModal();
        QCOMPARE(order, (QList<int>{IDC_HANDLE, IDC_GROUPS, IDC_REALNAME, IDC_COUNTRY, IDC_TITLE,
                                    IDC_REMARKS, IDC_DAY, IDC_MONTH, IDC_YEAR, IDOK, IDCANCEL}));
    }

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
        QCOMPARE(accessibleName(framework::dialogItem(dialog, 10)), name);
    }

    void toolbarButtonsAreNamedByTheirTooltips_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("new") << ID_FILE_NEW << QStringLiteral("New");
        QTest::newRow("open") << ID_FILE_OPEN << QStringLiteral("Open");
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
        QCOMPARE(table->columnCount(), core::columnCount);
        QStringList headers;
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface *child = list->child(i);
            if (child && child->role() == QAccessible::ColumnHeader)
                headers.append(child->text(QAccessible::Name));
        }
        QStringList titles;
        for (const char *title : core::columnTitles)
            titles.append(QString::fromLatin1(title));
        QCOMPARE(headers, titles);
        for (int c = 0; c < core::columnCount; ++c)
            QCOMPARE(table->columnDescription(c), titles[c]);
    }
};

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
