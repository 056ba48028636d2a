/*
 * Drives a real CItemDlg as a user would and checks what it shows and what it hands back. A test
 * fills the dialog's public members, then passes run() a callback that acts on the open window
 * through edit(), list() and click(). Once DoModal has returned, the test reads the result code
 * and the members again. Texts go in and come back as byte arrays, while choices come back as
 * indexes into the lists, where 0 stands for no choice. What belongs to the window, such as
 * caption, focus and entries, has to be read inside the callback, because the window is gone
 * afterwards.
 */
#include "core/valuetables.h"
#include "form/itemdlg.h"
#include "framework/dialogbuilder.h"
#include "framework/document.h"
#include "framework/editbox.h"
#include "framework/mainwindow.h"
#include "res/resource.h"
#include "support/formdriver.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

using Step = std::function<void(CItemDlg &)>;

// Returns the dialog's result code, IDOK or IDCANCEL in these tests. A QVERIFY or QCOMPARE that
// fails inside the step returns from the lambda only, so the code after run() still executes.
int run(CItemDlg &dlg, const Step &step)
{
    // Has to be a named object made before DoModal: the call blocks until the dialog ends, and an
    // unnamed temporary would already be destroyed when it starts.
    const ModalStep<CItemDlg> modal(step);
    return dlg.DoModal();
}

// The id must belong to an edit box. For any other class of control qobject_cast yields null, and
// the callers dereference the result directly.
framework::EditBox *edit(CItemDlg &dlg, int id)
{
    return qobject_cast<framework::EditBox *>(dlg.GetDlgItem(id));
}

framework::DropDownList *list(CItemDlg &dlg, int id)
{
    return qobject_cast<framework::DropDownList *>(dlg.GetDlgItem(id));
}

void click(CItemDlg &dlg, int id)
{
    QTest::mouseClick(qobject_cast<QPushButton *>(dlg.GetDlgItem(id)), Qt::LeftButton);
}

// Keeps the table's order, so position i in the list is index i of the table, and N is deduced
// from the argument.
template <std::size_t N> QStringList tableTexts(const std::array<const char *, N> &table)
{
    QStringList out;
    for (const char *text : table)
        out.append(QString::fromLatin1(text));
    return out;
}

// A control as a failure names it: a label by its text, the others by their id.
QString name(const QWidget &control)
{
    if (const auto *label = qobject_cast<const QLabel *>(&control))
        return label->text();
    return u"control %1"_s.arg(framework::dialogItemId(control));
}

// Byte b stands at position b, so the text begins with a zero byte and also holds the control
// characters. The counter is an int because a char could not reach 256 to end the loop.
QByteArray allBytes()
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes.append(static_cast<char>(b));
    return bytes;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase once before the
// others. A slot whose name ends in _data supplies the rows for the slot of the same name, which
// then runs once for each row.
class TestItemForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { quietPopupWarnings(); }
    void formShowsItsControlsInTheirBoxes();
    void focusStartsInHandleAndTabFollowsTheTemplate();
    void insertOkWithoutTypingHandsBackEmptyTextsAndEntryZero();
    void listsOfferTheirChoices();
    void cancelHandsNothingBack_data();
    void cancelHandsNothingBack();
    void enterPressesOk();
    void dayListFollowsMonthAndYear_data();
    void dayListFollowsMonthAndYear();
    void chosenDayIsKeptOrMovedToTheLastDay();
    void dayNotGivenStaysThroughEveryChange();
    void countryAndDayHandlersTrackTheChoice();
    void editPreselectsByPrefixIgnoringCase_data();
    void editPreselectsByPrefixIgnoringCase();
    void editPreselectsTheDateAndKeepsAllDays();
    void longTextsComeBackWhole();
    void untouchedTextsComeBackByteForByte();
    void typedTextIsEncodedInTheCodePage();
    void formIsOwnedAndCentredByTheMainWindow();
};

// What the form shows: three framed boxes, each label on the row of the box it names and left
// of it, its text whole, no control over another, the buttons below; all on the screen.
void TestItemForm::formShowsItsControlsInTheirBoxes()
{
    CItemDlg dlg;
    // Decides the mode: 1 opens the form as "Insert New Item", 0 as "Edit Item" with the stored
    // texts preselected or filled in.
    dlg.m_bInsert = 1;
    run(dlg, [](CItemDlg &d) {
        QVERIFY(QApplication::primaryScreen()->availableGeometry().contains(d.frameGeometry()));
        QCOMPARE(d.minimumSize(), d.maximumSize()); // a modal frame: not resizable
        // Where a control stands in the form; those inside a group box are its children.
        const auto at = [&d](const QWidget *w) {
            // geometry() would be relative to the parent, so a control inside a group box and one
            // outside it would be measured from different origins. Mapping to the dialog makes the
            // rectangles comparable.
            return QRect(w->mapTo(&d, QPoint(0, 0)), w->size());
        };

        const auto group = [&d](const QString &title) -> QGroupBox * {
            for (QGroupBox *box : d.findChildren<QGroupBox *>())
                if (box->title() == title)
                    return box;
            return nullptr;
        };
        const auto label = [&d](const QString &text) -> QLabel * {
            for (QLabel *candidate : d.findChildren<QLabel *>())
                if (candidate->text() == text)
                    return candidate;
            return nullptr;
        };
        // One row for each field: the title of its box, the text of its label, and the id of the
        // control the label belongs to.
        const struct
        {
            const char *box;
            const char *label;
            int id;
        } named[] = {{"Author", "Handle:", IDC_HANDLE},
                     {"Author", "Group(s):", IDC_GROUPS},
                     {"Author", "Real name:", IDC_REALNAME},
                     {"Author", "Country:", IDC_COUNTRY},
                     {"Cover", "Title:", IDC_TITLE},
                     {"Cover", "Additional remarks:", IDC_REMARKS},
                     {"Date", "Day:", IDC_DAY},
                     {"Date", "Month:", IDC_MONTH},
                     {"Date", "Year:", IDC_YEAR}};
        for (const auto &entry : named) {
            const QString what = QString::fromLatin1(entry.label);
            QGroupBox *box = group(QString::fromLatin1(entry.box));
            QLabel *text = label(what);
            QWidget *control = d.GetDlgItem(entry.id);
            // Comes first because the checks below dereference all three pointers, and the two
            // lookups return null when nothing matches.
            QVERIFY2(box && text && control, entry.label);
            QVERIFY2(at(box).contains(at(control)), entry.label);
            QVERIFY2(at(box).contains(at(text)), entry.label);
            // right() is the last column inside the rectangle, so a label at x 10 with width 40
            // ends at 49 and may touch a control that starts at 50.
            QVERIFY2(at(text).right() < at(control).x(), entry.label);
            // Compares the label's middle with the control's height range rather than the two
            // tops, so a label lower than its control still counts as being on the same row.
            const int middle = at(text).center().y();
            QVERIFY2(middle >= at(control).y() && middle <= at(control).bottom(), entry.label);
            // Measured in the label's own font: text wider or taller than the label would be cut
            // off on screen.
            QVERIFY2(text->fontMetrics().horizontalAdvance(what) <= text->width(), entry.label);
            QVERIFY2(text->fontMetrics().height() <= text->height(), entry.label);
        }
        // The date reads day, month, year from left to right.
        QVERIFY(at(d.GetDlgItem(IDC_DAY)).x() < at(d.GetDlgItem(IDC_MONTH)).x());
        QVERIFY(at(d.GetDlgItem(IDC_MONTH)).x() < at(d.GetDlgItem(IDC_YEAR)).x());

        // No control lies over another, but for a box and what it holds.
        QList<QWidget *> controls;
        // findChildren also returns the widgets Qt creates inside its own controls, such as the
        // parts of a drop-down list. Only widgets that carry the item id property count as
        // controls of the form.
        for (QWidget *child : d.findChildren<QWidget *>()) {
            if (child->property("dialogItemId").isValid())
                controls.append(child);
        }
        // Nine labels, nine fields, three group boxes and two buttons make 23. Without this count,
        // the overlap check below would also pass if too few controls had been found.
        QCOMPARE(controls.size(), 23);
        for (QWidget *one : controls)
            for (QWidget *other : controls) {
                if (one == other || qobject_cast<QGroupBox *>(one) ||
                    qobject_cast<QGroupBox *>(other))
                    continue;
                // Rectangles that merely touch do not intersect, so neighbours may stand side by
                // side without a gap.
                QVERIFY2(!at(one).intersects(at(other)),
                         qPrintable(name(*one) + u" over "_s + name(*other)));
            }

        auto *ok = qobject_cast<QPushButton *>(d.GetDlgItem(IDOK));
        auto *cancel = qobject_cast<QPushButton *>(d.GetDlgItem(IDCANCEL));
        QCOMPARE(ok->text(), u"OK"_s);
        QCOMPARE(cancel->text(), u"Cancel"_s);
        QVERIFY(ok->isDefault());
        QVERIFY(!cancel->isDefault());
        QVERIFY(ok->geometry().right() < cancel->x());
        // The lookups need no null check here, since the table above names these three boxes and
        // its loop has already required them to exist.
        for (const char *title : {"Author", "Cover", "Date"})
            QVERIFY(at(group(QString::fromLatin1(title))).bottom() < at(ok).y());
        for (int id : {IDC_HANDLE, IDC_GROUPS, IDC_REALNAME, IDC_TITLE, IDC_REMARKS})
            QVERIFY(edit(d, id)->hasFrame());
    });
}

// Records the id that has the focus after each Tab, so the expected list begins with the second
// control and not with Handle, where the focus starts.
void TestItemForm::focusStartsInHandleAndTabFollowsTheTemplate()
{
    CItemDlg dlg;
    dlg.m_bInsert = 1;
    QList<int> visited;
    run(dlg, [&visited](CItemDlg &d) {
        // The focus is settled only once the window is active, so the wait must come before the
        // first look at the focus widget.
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QCOMPARE(d.focusWidget(), d.GetDlgItem(IDC_HANDLE));
        // Nine fields and two buttons are eleven stops, so the eleventh Tab must come round to
        // Handle again.
        for (int step = 0; step < 11; ++step) {
            // The focus widget is fetched anew each time, because the key has to go to the control
            // the previous Tab reached.
            QTest::keyClick(d.focusWidget(), Qt::Key_Tab);
            visited.append(framework::dialogItemId(*d.focusWidget()));
        }
    });
    const QList<int> expected = {IDC_GROUPS,  IDC_REALNAME, IDC_COUNTRY, IDC_TITLE,
                                 IDC_REMARKS, IDC_DAY,      IDC_MONTH,   IDC_YEAR,
                                 IDOK,        IDCANCEL,     IDC_HANDLE};
    QCOMPARE(visited, expected);
}

void TestItemForm::insertOkWithoutTypingHandsBackEmptyTextsAndEntryZero()
{
    CItemDlg dlg;
    dlg.m_bInsert = 1;
    QString caption;
    const int result = run(dlg, [&caption](CItemDlg &d) {
        // Copied here because the title can no longer be read once DoModal has returned.
        caption = d.windowTitle();
        click(d, IDOK);
    });
    QCOMPARE(result, IDOK);
    QCOMPARE(caption, QStringLiteral("Insert New Item"));
    for (const QByteArray *text : {&dlg.m_strHandle, &dlg.m_strGroups, &dlg.m_strRealName,
                                   &dlg.m_strTitle, &dlg.m_strRemarks})
        QVERIFY(text->isEmpty());
    QCOMPARE(dlg.m_nCountry, 0);
    QCOMPARE(dlg.m_nDay, 0);
    QCOMPARE(dlg.m_nMonth, 0);
    QCOMPARE(dlg.m_nYear, 0);
    // The window is gone; the members stay.
    QVERIFY(!dlg.m_cbYear);
    QVERIFY(!dlg.GetDlgItem(IDC_HANDLE));
}

// The choices each list offers, in the order shown, the first one chosen.
void TestItemForm::listsOfferTheirChoices()
{
    // Builds the entry for no choice followed by zero-padded numbers: from 1 to 31 with width 2
    // gives "--", "01" and so on to "31", 32 texts in all.
    const auto numbered = [](const QString &none, int from, int to, int width) {
        QStringList texts{none};
        for (int n = from; n <= to; ++n)
            texts.append(u"%1"_s.arg(n, width, 10, QLatin1Char('0')));
        return texts;
    };
    CItemDlg dlg;
    dlg.m_bInsert = 1;
    run(dlg, [&numbered](CItemDlg &d) {
        // The order matters as much as the texts, because the dialog hands back the position:
        // Poland is entry 13 and United Kingdom entry 19, as other tests here expect.
        QCOMPARE(
            entries(list(d, IDC_COUNTRY)),
            (QStringList{u"<unknown>"_s,      u"Australia"_s,   u"Austria"_s,  u"Belgium"_s,
                         u"Czech Republic"_s, u"Denmark"_s,     u"Finland"_s,  u"France"_s,
                         u"Germany"_s,        u"Holland"_s,     u"Hungary"_s,  u"Italy"_s,
                         u"Norway"_s,         u"Poland"_s,      u"Slovakia"_s, u"Spain"_s,
                         u"Sweden"_s,         u"Switzerland"_s, u"Turkey"_s,   u"United Kingdom"_s,
                         u"Yugoslavia"_s,     u"Other"_s}));
        QCOMPARE(entries(list(d, IDC_DAY)), numbered(u"--"_s, 1, 31, 2));
        QCOMPARE(entries(list(d, IDC_MONTH)), numbered(u"--"_s, 1, 12, 2));
        QCOMPARE(entries(list(d, IDC_YEAR)), numbered(u"----"_s, 1990, 2010, 4));
        for (int id : {IDC_COUNTRY, IDC_DAY, IDC_MONTH, IDC_YEAR})
            QCOMPARE(list(d, id)->currentText(), list(d, id)->itemText(0));
    });
}

void TestItemForm::cancelHandsNothingBack_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel button") << "button";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("close box") << "close";
}

// Changes a text and a choice first, so that a way out which stored the boxes would show up as a
// changed handle.
void TestItemForm::cancelHandsNothingBack()
{
    QFETCH(QString, how);
    CItemDlg dlg;
    dlg.m_bInsert = 0;
    dlg.m_strHandle = "before";
    const int result = run(dlg, [how](CItemDlg &d) {
        QTest::keyClicks(d.GetDlgItem(IDC_HANDLE), QStringLiteral(" and after"));
        QVERIFY(chooseEntry(list(d, IDC_COUNTRY), QStringLiteral("Poland")));
        if (how == QLatin1String("button"))
            click(d, IDCANCEL);
        else if (how == QLatin1String("esc"))
            QTest::keyClick(d.GetDlgItem(IDC_HANDLE), Qt::Key_Escape);
        else
            d.close();
        // Checked while the step still runs: the window must be hidden as soon as the button, key
        // or close call has been handled.
        QVERIFY(!d.isVisible());
    });
    QCOMPARE(result, IDCANCEL);
    QCOMPARE(dlg.m_strHandle, QByteArray("before"));
}

void TestItemForm::enterPressesOk()
{
    CItemDlg dlg;
    dlg.m_bInsert = 1;
    const int result = run(dlg, [](CItemDlg &d) {
        QTest::keyClicks(d.GetDlgItem(IDC_HANDLE), QStringLiteral("Scener"));
        // Return goes to the edit box, not to the button, so this covers the way from a text field
        // to the default button.
        QTest::keyClick(d.GetDlgItem(IDC_HANDLE), Qt::Key_Return);
    });
    QCOMPARE(result, IDOK);
    QCOMPARE(dlg.m_strHandle, QByteArray("Scener"));
}

// Gives three years for each month entry but February, 12 times 3 rows, and then one February row
// for each entry of the year table.
void TestItemForm::dayListFollowsMonthAndYear_data()
{
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("lastDay");

    // Month "--" and every month but February, then February in common and leap years.
    static const char *const lastDays[] = {"31", "31", "",   "31", "30", "31", "30",
                                           "31", "31", "30", "31", "30", "31"};
    // m indexes both core::monthNames and lastDays, where 0 is the month "--" with 31 days. The
    // empty text at position 2 only keeps the later months in place and is skipped.
    for (int m = 0; m < 13; ++m) {
        if (m == 2)
            continue;
        for (const char *year : {"----", "1995", "1996"})
            QTest::addRow("%s %s", year, core::monthNames[m])
                << QString::fromLatin1(year) << QString::fromLatin1(core::monthNames[m])
                << QString::fromLatin1(lastDays[m]);
    }
    for (const char *year : core::yearNames) {
        // Wrapped in QByteArray because == on two const char pointers would compare addresses, not
        // characters. The year "----" is not among the leap years, so February without a year ends
        // at 28.
        const bool leap = QByteArray(year) == "1992" || QByteArray(year) == "1996" ||
                          QByteArray(year) == "2000" || QByteArray(year) == "2004" ||
                          QByteArray(year) == "2008";
        QTest::addRow("%s 02", year) << QString::fromLatin1(year) << QStringLiteral("02")
                                     << QString::fromLatin1(leap ? "29" : "28");
    }
}

void TestItemForm::dayListFollowsMonthAndYear()
{
    QFETCH(QString, year);
    QFETCH(QString, month);
    QFETCH(QString, lastDay);
    // The table begins with "--", hence one more entry than the last day: "28" gives 29 entries,
    // from "--" to "28".
    const QStringList expected = tableTexts(core::dayNames).mid(0, lastDay.toInt() + 1);

    // The same list whichever of the two the user chooses last.
    for (bool monthFirst : {false, true}) {
        // A new dialog for each order, so the second round does not start from the choices of the
        // first.
        CItemDlg dlg;
        dlg.m_bInsert = 1;
        const int result = run(dlg, [&](CItemDlg &d) {
            if (monthFirst)
                QVERIFY(chooseEntry(list(d, IDC_MONTH), month));
            QVERIFY(chooseEntry(list(d, IDC_YEAR), year));
            if (!monthFirst)
                QVERIFY(chooseEntry(list(d, IDC_MONTH), month));
            QCOMPARE(entries(list(d, IDC_DAY)), expected);
            click(d, IDOK);
        });
        QCOMPARE(result, IDOK);
        // The member holds an index, not a number or text, so it is looked up in the table the
        // choice came from.
        QCOMPARE(QString::fromLatin1(core::monthNames[static_cast<std::size_t>(dlg.m_nMonth)]),
                 month);
        QCOMPARE(QString::fromLatin1(core::yearNames[static_cast<std::size_t>(dlg.m_nYear)]), year);
        // No day was chosen, so rebuilding the day list twice must leave the choice on "--".
        QCOMPARE(dlg.m_nDay, 0);
    }
}

void TestItemForm::chosenDayIsKeptOrMovedToTheLastDay()
{
    CItemDlg dlg;
    dlg.m_bInsert = 1;
    run(dlg, [](CItemDlg &d) {
        framework::DropDownList *day = list(d, IDC_DAY);
        QVERIFY(chooseEntry(list(d, IDC_YEAR), QStringLiteral("1995")));
        QVERIFY(chooseEntry(list(d, IDC_MONTH), QStringLiteral("01")));
        QVERIFY(chooseEntry(day, QStringLiteral("31")));
        // Read while the dialog is still open: the choice reaches the member at once, not only
        // when OK is pressed.
        QCOMPARE(d.m_nDay, 31);

        QVERIFY(chooseEntry(list(d, IDC_MONTH), QStringLiteral("04")));
        // April has "--" and 30 days, 31 entries. The chosen 31 is no longer among them, so the
        // choice moves to the last day, 30.
        QCOMPARE(day->count(), 31);
        QCOMPARE(day->currentText(), QStringLiteral("30"));
        QCOMPARE(d.m_nDay, 30);

        QVERIFY(chooseEntry(list(d, IDC_MONTH), QStringLiteral("02")));
        QCOMPARE(day->count(), 29);
        QCOMPARE(day->currentText(), QStringLiteral("28"));

        // February 1996 adds a 29th, but the day stays at 28: a choice is moved only when its day
        // disappears, and does not follow the end of the month.
        QVERIFY(chooseEntry(list(d, IDC_YEAR), QStringLiteral("1996")));
        QCOMPARE(day->itemText(day->count() - 1), QStringLiteral("29"));
        QCOMPARE(day->currentText(), QStringLiteral("28"));
        click(d, IDOK);
    });
    QCOMPARE(dlg.m_nDay, 28);
    QCOMPARE(dlg.m_nMonth, 2);
    // Entry 0 is "----" and entry 1 is 1990, so 1996 is entry 7.
    QCOMPARE(dlg.m_nYear, 7);
}

// "--" has to be told apart from a day that dropped out of the list. The months used shrink and
// grow the list in turn, and the years in between switch February between 28 and 29 days.
void TestItemForm::dayNotGivenStaysThroughEveryChange()
{
    CItemDlg dlg;
    dlg.m_bInsert = 1;
    run(dlg, [](CItemDlg &d) {
        for (const char *month : {"02", "04", "12", "--", "02"}) {
            QVERIFY(chooseEntry(list(d, IDC_MONTH), QString::fromLatin1(month)));
            for (const char *year : {"1996", "----", "2001"}) {
                QVERIFY(chooseEntry(list(d, IDC_YEAR), QString::fromLatin1(year)));
                QCOMPARE(list(d, IDC_DAY)->currentText(), QStringLiteral("--"));
            }
        }
        click(d, IDOK);
    });
    QCOMPARE(dlg.m_nDay, 0);
}

void TestItemForm::countryAndDayHandlersTrackTheChoice()
{
    CItemDlg dlg;
    dlg.m_bInsert = 1;
    run(dlg, [](CItemDlg &d) {
        QVERIFY(chooseEntry(list(d, IDC_COUNTRY), QStringLiteral("Poland")));
        QVERIFY(chooseEntry(list(d, IDC_DAY), QStringLiteral("07")));
        QVERIFY(chooseEntry(list(d, IDC_MONTH), QStringLiteral("03")));
        QVERIFY(chooseEntry(list(d, IDC_YEAR), QStringLiteral("1999")));
        // The keyboard on the closed list changes the choice too.
        QWidget *country = d.GetDlgItem(IDC_COUNTRY);
        country->setFocus();
        QTest::keyClick(country, Qt::Key_Down);
        // Down moves from Poland, entry 13, to Slovakia, entry 14, and the member follows before
        // OK is pressed. Up then restores Poland for the check at the end.
        QCOMPARE(d.m_nCountry, 14);
        QTest::keyClick(country, Qt::Key_Up);
        click(d, IDOK);
    });
    QCOMPARE(dlg.m_nCountry, 13);
    QCOMPARE(dlg.m_nDay, 7);
    QCOMPARE(dlg.m_nMonth, 3);
    // Counted from 1990 as entry 1, so 1999 is entry 10.
    QCOMPARE(dlg.m_nYear, 10);
}

void TestItemForm::editPreselectsByPrefixIgnoringCase_data()
{
    QTest::addColumn<QByteArray>("country");
    QTest::addColumn<int>("index");
    QTest::newRow("pol") << QByteArray("pol") << 13;
    // Australia and Austria, entries 1 and 2, both begin with this text, and the search stops at
    // the first.
    QTest::newRow("Austr: the first that begins with it") << QByteArray("Austr") << 1;
    QTest::newRow("AUSTRIA") << QByteArray("AUSTRIA") << 2;
    QTest::newRow("whole entry") << QByteArray("United Kingdom") << 19;
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("unknown") << QByteArray("Narnia") << 0;
    // The entry must begin with the stored text, not the other way round, so "Polandia" does not
    // find Poland and falls back to entry 0.
    QTest::newRow("longer than an entry") << QByteArray("Polandia") << 0;
    QTest::newRow("300 characters") << QByteArray(300, 'P') << 0;
}

// The country goes in as text through m_strCountry and comes back as an index in m_nCountry.
void TestItemForm::editPreselectsByPrefixIgnoringCase()
{
    QFETCH(QByteArray, country);
    QFETCH(int, index);
    CItemDlg dlg;
    dlg.m_bInsert = 0;
    dlg.m_strCountry = country;
    const int result = run(dlg, [index](CItemDlg &d) {
        QCOMPARE(list(d, IDC_COUNTRY)->currentIndex(), index);
        click(d, IDOK);
    });
    QCOMPARE(result, IDOK);
    QCOMPARE(dlg.m_nCountry, index);
}

void TestItemForm::editPreselectsTheDateAndKeepsAllDays()
{
    CItemDlg dlg;
    dlg.m_bInsert = 0;
    dlg.m_strYear = "1996";
    dlg.m_strMonth = "02";
    dlg.m_strDay = "29";
    QString caption;
    run(dlg, [&caption](CItemDlg &d) {
        caption = d.windowTitle();
        QCOMPARE(list(d, IDC_YEAR)->currentText(), QStringLiteral("1996"));
        QCOMPARE(list(d, IDC_MONTH)->currentText(), QStringLiteral("02"));
        QCOMPARE(list(d, IDC_DAY)->currentText(), QStringLiteral("29"));
        // "--" and 31 days, although February 1996 has only 29: preselecting the stored date does
        // not shorten the list. That happens only when a month or year is chosen.
        QCOMPARE(list(d, IDC_DAY)->count(), 32);
        click(d, IDOK);
    });
    QCOMPARE(caption, QStringLiteral("Edit Item"));
    QCOMPARE(dlg.m_nYear, 7);
    QCOMPARE(dlg.m_nMonth, 2);
    QCOMPARE(dlg.m_nDay, 29);

    // With a February day the stored month does not allow, until the month is changed.
    CItemDlg again;
    again.m_bInsert = 0;
    again.m_strYear = "1997";
    again.m_strMonth = "02";
    again.m_strDay = "31";
    run(again, [](CItemDlg &d) {
        QCOMPARE(list(d, IDC_DAY)->currentText(), QStringLiteral("31"));
        // "02" is already the current entry. Choosing it again is enough to fit the days to
        // February 1997, and the impossible 31 becomes 28.
        QVERIFY(chooseEntry(list(d, IDC_MONTH), QStringLiteral("02")));
        QCOMPARE(list(d, IDC_DAY)->currentText(), QStringLiteral("28"));
        click(d, IDOK);
    });
    QCOMPARE(again.m_nDay, 28);
}

void TestItemForm::longTextsComeBackWhole()
{
    const QByteArray typed(1000, 'x');
    // Longer than 32767 characters, the default maximum length of a QLineEdit, which would cut the
    // text.
    const QByteArray stored = QByteArray(40000, 'y');
    CItemDlg dlg;
    dlg.m_bInsert = 0;
    dlg.m_strRemarks = stored;
    run(dlg, [&typed](CItemDlg &d) {
        QTest::keyClicks(d.GetDlgItem(IDC_TITLE), QString::fromLatin1(typed));
        QWidget *remarks = d.GetDlgItem(IDC_REMARKS);
        // End puts the cursor behind the stored text and drops any selection, so the "z" is
        // appended and replaces nothing.
        QTest::keyClick(remarks, Qt::Key_End);
        QTest::keyClicks(remarks, QStringLiteral("z"));
        click(d, IDOK);
    });
    QCOMPARE(dlg.m_strTitle, typed);
    QCOMPARE(dlg.m_strRemarks, stored + 'z');
}

// Opening the form and pressing OK must not alter a text, even one with bytes an edit box cannot
// show, such as a zero byte or line breaks. Handle gets an extra line break in front, so a text
// that begins with one is covered too.
void TestItemForm::untouchedTextsComeBackByteForByte()
{
    const QByteArray bytes = allBytes();
    CItemDlg dlg;
    dlg.m_bInsert = 0;
    for (QByteArray *text : {&dlg.m_strHandle, &dlg.m_strGroups, &dlg.m_strRealName,
                             &dlg.m_strTitle, &dlg.m_strRemarks})
        *text = bytes;
    dlg.m_strHandle.prepend("\r\n");
    // Copied before the dialog runs, since OK writes to the member that the copy is compared with.
    const QByteArray handle = dlg.m_strHandle;
    const int result = run(dlg, [](CItemDlg &d) {
        // Moving through the boxes changes nothing.
        QTest::keyClick(d.GetDlgItem(IDC_HANDLE), Qt::Key_Home);
        QTest::keyClick(d.GetDlgItem(IDC_HANDLE), Qt::Key_Tab);
        click(d, IDOK);
    });
    QCOMPARE(result, IDOK);
    QCOMPARE(dlg.m_strHandle, handle);
    for (const QByteArray *text :
         {&dlg.m_strGroups, &dlg.m_strRealName, &dlg.m_strTitle, &dlg.m_strRemarks})
        QCOMPARE(*text, bytes);
}

void TestItemForm::typedTextIsEncodedInTheCodePage()
{
    CItemDlg dlg;
    dlg.m_bInsert = 0;
    dlg.m_strGroups = "Caf";
    run(dlg, [](CItemDlg &d) {
        QWidget *groups = d.GetDlgItem(IDC_GROUPS);
        QTest::keyClick(groups, Qt::Key_End);
        // One byte comes back for each character: é is E9 and € is 80, while 中 and 😀 have no place
        // in the code page. The emoji takes two UTF-16 units but must give a single question mark.
        typeText(groups, QStringLiteral(u"é中€😀"));
        click(d, IDOK);
    });
    // windows-1252 holds é and €; the others become "?".
    QCOMPARE(dlg.m_strGroups, QByteArray("Caf\xE9?\x80?"));
}

void TestItemForm::formIsOwnedAndCentredByTheMainWindow()
{
    QWidget mainWindow;
    mainWindow.setGeometry(60, 50, 720, 500); // inside the headless 800 x 600 screen
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    // The dialog is given no parent by the test; it has to find its owner through this setting,
    // which therefore must be made before run().
    framework::setMainWindow(&mainWindow);

    CItemDlg dlg;
    dlg.m_bInsert = 1;
    QWidget *owner = nullptr;
    QPoint centre;
    run(dlg, [&](CItemDlg &d) {
        owner = d.parentWidget();
        centre = d.frameGeometry().center();
    });
    // Reset before the checks, because a failing QCOMPARE returns at once and would leave the
    // framework with a pointer to a destroyed local window.
    framework::setMainWindow(nullptr);
    QCOMPARE(owner, &mainWindow);
    // Adds the horizontal and vertical distance, so being off by 2 and 2 pixels passes and by 3
    // and 2 fails. This leaves room for rounding when sizes are halved.
    QVERIFY2((centre - mainWindow.frameGeometry().center()).manhattanLength() <= 4,
             qPrintable(QStringLiteral("centre at %1,%2").arg(centre.x()).arg(centre.y())));
    // The owner applies only while the dialog is open; afterwards the dialog must not remain a
    // child of the main window.
    QVERIFY(!dlg.parentWidget());
}

// Creates the QApplication that widgets need, then runs the slots. The moc file is included below
// because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(TestItemForm)
#include "test_itemform.moc"
