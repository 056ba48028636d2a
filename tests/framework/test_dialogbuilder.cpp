/*
 * Builds dialogs from constant templates, whose positions and sizes are in units of the dialog's
 * font, and inspects the resulting widgets: pixel geometry, fonts, styles, tab order and stacking.
 * The tests find controls by template id, and most of them share one sample template, so a change
 * to its numbers or order reaches several expectations at once. Two further tests exercise the
 * drop-down list and the edit box on their own, without a template. Each test makes its own
 * widgets, so none relies on another having run.
 */
#include "framework/dialogbuilder.h"
#include "framework/dropdownlist.h"
#include "framework/editbox.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

using Item = framework::DialogItem;
using Kind = Item::Kind;
using Style = Item::Style;
using Frame = framework::DialogTemplate::Frame;

// The order matters: it sets both the tab order and which control lies on top. Labels 11 and 12
// overlap on purpose, sharing 130 to 160 across and 12 to 18 down. Group box 15 spans 5 to 175
// across and 2 to 52 down, and so surrounds controls 10 to 14, though it is listed after them. The
// drop-down list's height of 80 includes its opened list, which is why it may reach past the group
// box and the dialog's own height.
constexpr std::array<Item, 10> sampleItems = {{
    {Kind::editBox, 10, "", 10, 10, 100, 12, Style::border | Style::tabStop},
    {Kind::label, 11, "On top", 120, 10, 40, 8, Style::none},
    {Kind::label, 12, "Below", 130, 12, 40, 8, Style::right},
    {Kind::dropDownList, 13, "", 10, 30, 60, 80, Style::vScroll | Style::sort | Style::tabStop},
    {Kind::editBox, 14, "", 80, 30, 60, 12, Style::none},
    {Kind::groupBox, 15, "Frame", 5, 2, 170, 50, Style::none},
    {Kind::icon, 16, ":/no/such/icon.png", 180, 10, 21, 20, Style::none},
    {Kind::label, 17, "Two lines of text", 180, 40, 30, 16, Style::center},
    {Kind::pushButton, 1, "OK", 40, 60, 50, 14, Style::defaultButton | Style::tabStop},
    {Kind::pushButton, 2, "Cancel", 100, 60, 50, 14, Style::tabStop},
}};

// 52 letters: 208 units is their width at four units a character.
constexpr const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// The first two widths are 208 units plus and minus a quarter: 260 and 156. The third label breaks
// its line itself, so it needs two lines whatever its width.
constexpr std::array<Item, 3> measureItems = {{
    {Kind::label, 20, alphabet, 0, 0, 260, 8, Style::none},
    {Kind::label, 21, alphabet, 0, 10, 156, 8, Style::none},
    {Kind::label, 22, "One line\nand another", 0, 20, 80, 16, Style::none},
}};

// An empty family asks for the application's font. The tests vary only family and size, so any
// difference between two sample dialogs comes from the font.
framework::DialogTemplate sample(const char *family, int pointSize)
{
    return {.id = 900,
            .width = 220,
            .height = 80,
            .fontFamily = family,
            .pointSize = pointSize,
            .frame = Frame::caption | Frame::systemMenu | Frame::modalFrame,
            .caption = "Sample",
            .items = sampleItems};
}

// Gives null when no control has the id or when it is not a T. Callers mostly use the result
// unchecked, so id and class have to agree with the template.
template <class T> T *item(const QDialog &dialog, int id)
{
    return qobject_cast<T *>(framework::dialogItem(dialog, id));
}

// A family the system has under its own name.
QString installedFamily()
{
    // QFontInfo reports the font really chosen, so a name that resolves to another family is
    // passed over.
    for (const QString &family : QFontDatabase::families()) {
        if (QFontInfo(QFont(family)).family() == family)
            return family;
    }
    // With no such family the result is a null string, which the caller tests with isEmpty.
    return {};
}

} // namespace

class TestDialogBuilder : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this slot with the next by its _data suffix and runs the test once for each
    // row.
    void unitsFollowTheFont_data();
    void unitsFollowTheFont();
    void layoutKeepsItsProportionsAtAnyFontSize();
    void missingFamilyGivesWayToTheSubstitute();
    void everyKindBecomesItsControl();
    void tabOrderAndStackingFollowTheTemplate();
    void dropDownListOperations();
    void programChangesAreNotReportedAsTheUsers();
    void editBoxKeepsBytesItCannotShow();
};

void TestDialogBuilder::unitsFollowTheFont_data()
{
    QTest::addColumn<int>("pointSize");
    for (int size : {6, 8, 12, 20})
        QTest::addRow("%d pt", size) << size;
}

// Four units across are one average character of the dialog's font and eight down are one
// line, at any size: a label given four units a character, with a quarter to spare, shows its
// text whole, one given a quarter too few cuts it, and a label of sixteen units holds two lines.
void TestDialogBuilder::unitsFollowTheFont()
{
    QFETCH(int, pointSize);
    QDialog dialog;
    framework::buildDialog(dialog, {.id = 901,
                                    .width = 300,
                                    .height = 40,
                                    .fontFamily = "",
                                    .pointSize = pointSize,
                                    .frame = Frame::caption | Frame::modalFrame,
                                    .caption = "Measures",
                                    .items = measureItems});
    const auto *roomy = item<QLabel>(dialog, 20);
    const auto *tight = item<QLabel>(dialog, 21);
    const auto *twoLines = item<QLabel>(dialog, 22);
    // Measured with the font the builder has put on the dialog, so text and label widths rest on
    // the same metrics.
    const QFontMetrics metrics(dialog.font());
    const int text = metrics.horizontalAdvance(QString::fromLatin1(alphabet));
    // 260 units hold 65 average characters, against 52 letters in the text.
    QVERIFY2(text <= roomy->width(), qPrintable(u"%1 px in %2"_s.arg(text).arg(roomy->width())));
    // 156 units hold only 39 average characters, so the same text must overflow.
    QVERIFY2(text > tight->width(), qPrintable(u"%1 px in %2"_s.arg(text).arg(tight->width())));
    QVERIFY(roomy->height() >= metrics.height());
    QVERIFY(twoLines->height() >= 2 * metrics.height());
    // The upper limit catches a vertical unit that is too large, which the check for two lines
    // alone would let through.
    QVERIFY(twoLines->height() < 3 * metrics.height());
}

void TestDialogBuilder::layoutKeepsItsProportionsAtAnyFontSize()
{
    QDialog small;
    QDialog large;
    framework::buildDialog(small, sample("", 8));
    framework::buildDialog(large, sample("", 20));
    // The sizes stand at 20 to 8, a ratio of 2.5; asking for more than 2 leaves room for font
    // metrics that round to whole pixels.
    QVERIFY(large.width() > 2 * small.width());
    for (QDialog *dialog : {&small, &large}) {
        const auto *edit = item<QLineEdit>(*dialog, 14);
        // 80 of 220 units across, 30 of 80 down, whatever the font (in its group box).
        const QPoint at = edit->mapTo(dialog, QPoint(0, 0));
        // 80 / 220 is about 0.364. The height is the smaller measure, so one pixel of rounding
        // weighs more there and the vertical check allows 0.02.
        QVERIFY(qAbs(double(at.x()) / dialog->width() - 80.0 / 220) < 0.01);
        QVERIFY(qAbs(double(at.y()) / dialog->height() - 30.0 / 80) < 0.02);
        QVERIFY(qAbs(double(edit->width()) / dialog->width() - 60.0 / 220) < 0.01);
    }
}

void TestDialogBuilder::missingFamilyGivesWayToTheSubstitute()
{
    // tools/install-deps installs the substitute.
    QDialog missing;
    framework::buildDialog(missing, sample("No Such Family Anywhere", 8));
    // QFont::family would only repeat the requested name; QFontInfo tells which family is in use.
    QCOMPARE(QFontInfo(missing.font()).family(),
             QString::fromLatin1(framework::substituteDialogFamily));
    QCOMPARE(missing.font().pointSize(), 8);
    // The controls have to carry the dialog's font as well, since their sizes were worked out from
    // it.
    QCOMPARE(item<QWidget>(missing, 10)->font(), missing.font());

    // A template without a family takes the application's font.
    QDialog unnamed;
    framework::buildDialog(unnamed, sample("", 9));
    QCOMPARE(unnamed.font().family(), QApplication::font().family());
    QCOMPARE(unnamed.font().pointSize(), 9);

    const QString family = installedFamily();
    QVERIFY(!family.isEmpty());
    // Kept in a local variable so that the pointer from constData stays valid while the dialog is
    // built.
    const QByteArray name = family.toLatin1();
    QDialog present;
    framework::buildDialog(present, sample(name.constData(), 11));
    QCOMPARE(QFontInfo(present.font()).family(), family);
    QCOMPARE(present.font().pointSize(), 11);
}

void TestDialogBuilder::everyKindBecomesItsControl()
{
    QDialog dialog;
    const framework::DialogTemplate form = sample("", 8);
    const QList<QWidget *> controls = framework::buildDialog(dialog, form);
    QCOMPARE(controls.size(), 10);
    const framework::DialogUnits units(dialog.font());
    QCOMPARE(dialog.size(), QSize(units.toPixelsX(220), units.toPixelsY(80)));
    // Equal minimum and maximum sizes mean the user cannot resize the dialog.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QVERIFY(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Sample"));

    QVERIFY(item<framework::EditBox>(dialog, 10)->hasFrame());
    QVERIFY(!item<framework::EditBox>(dialog, 14)->hasFrame());
    // Item 14 has no tabStop style, so a click can focus it but Tab passes it by; item 10 has the
    // style and takes both.
    QCOMPARE(item<QWidget>(dialog, 14)->focusPolicy(), Qt::ClickFocus);
    QCOMPARE(item<QWidget>(dialog, 10)->focusPolicy(), Qt::StrongFocus);

    auto *list = item<framework::DropDownList>(dialog, 13);
    QVERIFY(list->isSorted());
    QVERIFY(!list->isEditable());
    // The list sits inside the group box, so its position is mapped to the dialog before it is
    // compared with the template's 30 units.
    QCOMPARE(list->mapTo(&dialog, QPoint(0, 0)).y(), units.toPixelsY(30));
    QVERIFY(list->maxVisibleItems() >= 1);

    QVERIFY(item<QPushButton>(dialog, 1)->isDefault());
    QVERIFY(!item<QPushButton>(dialog, 2)->isDefault());
    QCOMPARE(item<QPushButton>(dialog, 2)->text(), QStringLiteral("Cancel"));

    auto *group = item<QGroupBox>(dialog, 15);
    QCOMPARE(group->title(), QStringLiteral("Frame"));
    QCOMPARE(group->focusPolicy(), Qt::NoFocus);

    auto *below = item<QLabel>(dialog, 12);
    // Plain text keeps a caption that looks like markup from being rendered as rich text.
    QCOMPARE(below->textFormat(), Qt::PlainText);
    QVERIFY(below->alignment().testFlag(Qt::AlignRight));
    // Label 12 is 8 units high, a single line, and must not wrap; label 17 has 16 units and wraps
    // onto its second line.
    QVERIFY(!below->wordWrap());
    auto *twoLines = item<QLabel>(dialog, 17);
    QVERIFY(twoLines->alignment().testFlag(Qt::AlignHCenter));
    QVERIFY(twoLines->wordWrap());

    // The icon label takes the style's large icon size and not the template's 21 by 20 units. Its
    // file does not exist, so the size cannot come from a picture.
    const int iconSize = dialog.style()->pixelMetric(QStyle::PM_LargeIconSize);
    QCOMPARE(item<QLabel>(dialog, 16)->size(), QSize(iconSize, iconSize));
}

void TestDialogBuilder::tabOrderAndStackingFollowTheTemplate()
{
    QDialog dialog;
    framework::buildDialog(dialog, sample("", 8));
    QList<int> order;
    QWidget *widget = item<QWidget>(dialog, 10);
    for (int i = 0; i < 4; ++i) {
        order.append(framework::dialogItemId(*widget));
        // The focus chain holds every widget, including labels and the parts of a combo box's
        // popup. The loop skips those that Tab does not reach, those in another window and the
        // dialog itself; item 14 drops out because it takes focus by click only.
        do
            widget = widget->nextInFocusChain();
        while (!(widget->focusPolicy() & Qt::TabFocus) || widget->window() != &dialog ||
               widget == &dialog);
    }
    QCOMPARE(order, QList<int>({10, 13, 1, 2}));
    // Four stops bring the walk back to its start, so the dialog has no fifth tab stop.
    QCOMPARE(framework::dialogItemId(*widget), 10);

    // Where two controls overlap, the one listed first lies on top.
    const QLabel *top = item<QLabel>(dialog, 11);
    const QLabel *bottom = item<QLabel>(dialog, 12);
    // geometry() is relative to the parent, so the two rectangles can be intersected only if the
    // labels are siblings.
    QCOMPARE(top->parentWidget(), bottom->parentWidget());
    const QRect overlap = top->geometry().intersected(bottom->geometry());
    QCOMPARE(dialog.childAt(top->parentWidget()->mapTo(&dialog, overlap.center())), top);
    // Clicks inside a group box reach the controls in it.
    QWidget *inGroup = item<QWidget>(dialog, 10);
    QCOMPARE(dialog.childAt(inGroup->mapTo(&dialog, inGroup->rect().center())), inGroup);
}

void TestDialogBuilder::dropDownListOperations()
{
    framework::DropDownList plain;
    for (const char *text : {"Austria", "Australia", "Belgium", "austral"})
        plain.AddString(QString::fromLatin1(text));
    QCOMPARE(plain.GetCount(), 4);
    QCOMPARE(plain.itemText(3), QStringLiteral("austral")); // unsorted: appended
    // The search ignores case, matches the start of an item, and begins after the given index.
    // From -1 it starts at item 0 and finds Austria; from 0 it goes on to Australia.
    QCOMPARE(plain.FindString(-1, QStringLiteral("AUST")), 0);
    QCOMPARE(plain.FindString(0, QStringLiteral("aust")), 1);
    QCOMPARE(plain.FindString(3, QStringLiteral("aust")), 0); // wraps round
    // An empty text is a prefix of every item, so the first one searched matches.
    QCOMPARE(plain.FindString(-1, QString()), 0);
    // The item has to begin with the text, not the text with the item, so one letter too many
    // finds nothing.
    QCOMPARE(plain.FindString(-1, QStringLiteral("Belgiums")), -1);

    QCOMPARE(plain.SetCurSel(2), 2);
    // A failed search reports -1 and leaves the selection where it was, at 2.
    QCOMPARE(plain.SelectString(-1, QStringLiteral("x")), -1);
    QCOMPARE(plain.GetCurSel(), 2);
    QCOMPARE(plain.SelectString(-1, QStringLiteral("australia")), 1);
    QCOMPARE(plain.GetCurSel(), 1);
    QCOMPARE(plain.DeleteString(-1), -1);
    QCOMPARE(plain.DeleteString(7), -1);
    QCOMPARE(plain.GetCount(), 4);
    // A successful deletion returns the number of items left, here 3 of 4.
    QCOMPARE(plain.DeleteString(0), 3);
    // An index out of range reports -1 and also clears the selection, unlike the failed
    // SelectString above.
    QCOMPARE(plain.SetCurSel(9), -1);
    QCOMPARE(plain.GetCurSel(), -1);

    framework::DropDownList sorted(true);
    for (const char *text : {"1992", "----", "1990", "2010", "1991"})
        sorted.AddString(QString::fromLatin1(text));
    // A sorted list returns the place where the text landed: after ----, 1990, 1991 and 1992, that
    // is index 4.
    QCOMPARE(sorted.AddString(QStringLiteral("1995")), 4);
    // InsertString with -1 appends even to a sorted list, so 0000 ends up at index 6, behind 2010.
    QCOMPARE(sorted.InsertString(-1, QStringLiteral("0000")), 6);
    QStringList texts;
    for (int i = 0; i < sorted.count(); ++i)
        texts.append(sorted.itemText(i));
    QCOMPARE(texts,
             QStringList({QStringLiteral("----"), QStringLiteral("1990"), QStringLiteral("1991"),
                          QStringLiteral("1992"), QStringLiteral("1995"), QStringLiteral("2010"),
                          QStringLiteral("0000")}));
}

void TestDialogBuilder::programChangesAreNotReportedAsTheUsers()
{
    QDialog dialog;
    framework::buildDialog(dialog, sample("", 8));
    auto *list = item<framework::DropDownList>(dialog, 13);
    for (const char *text : {"a", "b", "c"})
        list->AddString(QString::fromLatin1(text));
    // QComboBox emits activated for a user's choice only, so code that listens to it is not called
    // back for the program's own changes.
    QSignalSpy changes(list, &QComboBox::activated);
    list->SetCurSel(2);
    list->SelectString(-1, QStringLiteral("a"));
    list->DeleteString(0);
    list->InsertString(-1, QStringLiteral("d"));
    QCOMPARE(changes.count(), 0);

    list->setFocus();
    // The key press is a user's choice; its one signal also proves that the spy was connected
    // while it counted zero.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(changes.count(), 1);
}

void TestDialogBuilder::editBoxKeepsBytesItCannotShow()
{
    framework::EditBox edit;
    // The length is given because the second byte is zero, where a plain C string would end. The
    // array also holds a line break and bytes above 0x7F, and all 8 have to come back unchanged.
    const QByteArray bytes("a\0b\r\n\x81\x8D\xFF", 8);
    edit.setBytes(bytes);
    QCOMPARE(edit.bytes(), bytes);
    edit.setBytes("plain");
    QCOMPARE(edit.bytes(), QByteArray("plain"));
    // Once the user edits the text, bytes() has to follow the edit and not return what setBytes
    // stored.
    QTest::keyClick(&edit, Qt::Key_End);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.bytes(), QByteArray("plai"));
}

// QTEST_MAIN creates the application object that widgets and fonts need. The moc file is included
// below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestDialogBuilder)
#include "test_dialogbuilder.moc"
