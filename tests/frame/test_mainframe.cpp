/*
 * Drives the main window of a small catalogue program through Qt Test and compares what it shows,
 * does and stores with fixed expectations. Tests usually build a ShellSession, act through its
 * menu, button or key helpers, and read the result from the view, the document, the command route
 * or the geometry file. Dialogs are met in two ways: a ModalStep runs a callback inside a modal
 * box, while a ScriptedPrompter records file dialogs and message boxes and supplies their answers.
 * Either must exist before the command that opens the dialog. The geometry tests write the file
 * before the window is created, wait for the window to reach its place, and compare the bytes left
 * after closing.
 */
#include "frame/aboutdialog.h"
#include "framework/dialogbuilder.h"
#include "framework/doctemplate.h"
#include "framework/toolbar.h"
#include "res/resource.h"
#include "res/shell.h"
#include "support/modaldialog.h"
#include "support/scriptedprompter.h"
#include "support/shellsession.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QStyle>
#include <QtEndian>

#include <algorithm>
#include <optional>

namespace {

// A stored window rectangle as four little-endian 32-bit fields: left, top, width, height. 64 is
// 100, 32 is 50, 80 02 is 0x0280 or 640, and E0 01 is 0x01E0 or 480. Tests cut it at byte 8, the
// border between position and size.
const QByteArray exampleBytes = QByteArray::fromHex("640000003200000080020000E0010000");

// One expected menu entry. The array order matters, because the test compares it with the live
// menus position by position.
struct Item
{
    // Title of the top-level menu with its ampersand, repeated on each row so that a row can be
    // compared without knowing its neighbours.
    const char *menu;
    const char *text; // nullptr: a separator
    // Command number, or 0 for a separator, matching the 0 that the test writes for a separator
    // found in the window.
    int id;
};

// Menu 128, top to bottom.
const Item menuItems[] = {
    {"&File", "&New\tCtrl+N", ID_FILE_NEW},
    {"&File", "&Open...\tCtrl+O", ID_FILE_OPEN},
    {"&File", "&Save\tCtrl+S", ID_FILE_SAVE_AS},
    {"&File", nullptr, 0},
    {"&File", "E&xit", ID_APP_EXIT},
    {"&Edit", "&Undo\tCtrl+Z", ID_EDIT_UNDO},
    {"&Edit", nullptr, 0},
    {"&Edit", "Cu&t\tCtrl+X", ID_EDIT_CUT},
    {"&Edit", "&Copy\tCtrl+C", ID_EDIT_COPY},
    {"&Edit", "&Paste\tCtrl+V", ID_EDIT_PASTE},
    {"&View", "&Toolbar", ID_VIEW_TOOLBAR},
    {"&View", "&Sort", ID_VIEW_SORT},
    {"&Help", "&About Tembrolia...", ID_APP_ABOUT},
    {"&Item", "&Edit", ID_ITEM_EDIT},
    {"&Item", "I&nsert", ID_ITEM_INSERT},
    {"&Item", "&Delete", ID_ITEM_DELETE},
};

// A catalogue document that will not let its window close.
class RefusingDoc : public CTembroliaDoc
{
public:
    // Returning false vetoes the close. The counter lets a test tell a close that was refused here
    // from one that never asked the document.
    bool SaveModified() override
    {
        ++asked;
        return false;
    }
    // Static, so it is shared by all instances and survives from one use to the next; a test sets
    // it back to 0 before the close it wants to count.
    static inline int asked = 0;
};

// A frame whose toolbar cannot be made.
class FrameWithoutToolbar : public CMainFrame
{
protected:
    // Returns -1 without calling the base class, so creation of the frame is reported as failed
    // before any toolbar exists.
    int OnCreate(const framework::CreateContext &) override { return -1; }
};

} // namespace

// The main window: its menu, keys and toolbar, the enabling of every command, the About box and
// the geometry file.
class TestMainFrame : public QObject
{
    Q_OBJECT

private slots:
    // Checks the frame as it stands right after the start, before any input. The window has no
    // maximize button and yet can be resized, so the two properties are tested separately.
    void windowHasItsCaptionIconAndButtons()
    {
        ShellSession session;
        QVERIFY(session.started());
        CMainFrame *frame = session.frame();
        QCOMPARE(frame->windowTitle(), QStringLiteral("Tembrolia"));
        const Qt::WindowFlags flags = frame->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        // A window of fixed size would have equal minimum and maximum widths.
        QVERIFY(frame->minimumWidth() < frame->maximumWidth()); // resizable
        const QList<QSize> sizes = frame->windowIcon().availableSizes();
        QVERIFY(sizes.contains(QSize(32, 32)));
        QVERIFY(sizes.contains(QSize(16, 16)));
        QVERIFY(frame->isVisible());
    }

    // The one check of the resource tables as the window shows them: the menu items in order
    // with their texts, the 13 keys and the 11 toolbar entries.
    void shellShowsItsResourceTables()
    {
        ShellSession session;
        QStringList titles;
        for (QAction *top : session.frame()->menuBar()->actions())
            titles << top->text();
        // The menu titles are checked first because they serve below as keys for finding each
        // menu; a wrong title stops the test here.
        QCOMPARE(titles, (QStringList{QStringLiteral("&File"), QStringLiteral("&Edit"),
                                      QStringLiteral("&View"), QStringLiteral("&Help"),
                                      QStringLiteral("&Item")}));
        // Both sides are flattened to strings such as "&File - 0" for a separator, so one
        // comparison covers text, number and order together, and a failure prints the entry that
        // differs.
        QStringList expected, actual;
        for (const Item &item : menuItems)
            expected << QStringLiteral("%1 %2 %3")
                            .arg(QLatin1String(item.menu),
                                 item.text ? QLatin1String(item.text) : QLatin1String("-"))
                            .arg(item.id);
        for (const QString &title : titles) {
            for (QAction *action : session.menu(title)->actions()) {
                // Separators have no command and get 0. An action the route does not know gets -1
                // from idOf, which matches no expected row and so shows up as a difference.
                const int id = action->isSeparator() ? 0 : idOf(session, action);
                actual << QStringLiteral("%1 %2 %3")
                              .arg(title,
                                   action->isSeparator() ? QStringLiteral("-") : action->text())
                              .arg(id);
                // The key shown after the tab belongs to the accelerator table alone.
                QVERIFY(action->shortcut().isEmpty());
            }
        }
        QCOMPARE(actual, expected);

        // Each shortcut becomes "key=command". Several keys may share a command, as Ctrl+X and
        // Shift+Del do with 57635, so the list is kept whole instead of being keyed by command.
        QStringList keys;
        for (const QShortcut *shortcut : session.frame()->findChildren<QShortcut *>())
            keys << shortcut->key().toString() + QLatin1Char('=') +
                        QString::number(shortcut->property("command").toInt());
        // The order in which the frame holds its shortcuts is of no interest, so both lists are
        // sorted before they are compared.
        keys.sort();
        QStringList expectedKeys{
            QStringLiteral("Ctrl+N=57600"),    QStringLiteral("Ctrl+O=57601"),
            QStringLiteral("Ctrl+S=57603"),    QStringLiteral("Ctrl+Z=57643"),
            QStringLiteral("Ctrl+X=57635"),    QStringLiteral("Ctrl+C=57634"),
            QStringLiteral("Ctrl+V=57637"),    QStringLiteral("Alt+Backspace=57643"),
            QStringLiteral("Shift+Del=57635"), QStringLiteral("Ctrl+Ins=57634"),
            QStringLiteral("Shift+Ins=57637"), QStringLiteral("F6=57680"),
            QStringLiteral("Shift+F6=57681"),
        };
        expectedKeys.sort();
        QCOMPARE(keys, expectedKeys);

        framework::ToolBar &bar = session.frame()->toolBar();
        QCOMPARE(bar.id(), AFX_IDW_TOOLBAR);
        QVERIFY(!bar.isMovable());
        QVERIFY(!bar.isFloatable());
        QCOMPARE(session.frame()->toolBarArea(&bar), Qt::TopToolBarArea);
        QCOMPARE(bar.iconSize(), QSize(16, 15));
        // Expected entries from left to right, with 0 for a separator. This list and the tips
        // below are read with the same index and must keep the same length.
        const QList<int> ids{ID_FILE_NEW,     ID_FILE_OPEN,
                             ID_FILE_SAVE_AS, 0,
                             ID_EDIT_CUT,     ID_EDIT_COPY,
                             ID_EDIT_PASTE,   0,
                             ID_FILE_PRINT,   0,
                             ID_APP_ABOUT};
        // Empty at the three separators, which are skipped, and at index 8, Print, whose button is
        // expected to have no tip.
        const QStringList tips{QStringLiteral("New"),
                               QStringLiteral("Open"),
                               QStringLiteral("Save"),
                               QString(),
                               QStringLiteral("Cut"),
                               QStringLiteral("Copy"),
                               QStringLiteral("Paste"),
                               QString(),
                               QString(),
                               QString(),
                               QStringLiteral("About")};
        const QList<QAction *> entries = bar.actions();
        // The size is settled before the loop, since ids and tips are indexed by the position in
        // this list; a failed comparison leaves the test.
        QCOMPARE(entries.size(), 11);
        QList<QImage> images;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            QAction *entry = entries[i];
            QCOMPARE(entry->isSeparator(), ids[i] == 0);
            if (ids[i] == 0)
                continue;
            // The entry must be the very action object that the route holds for this command. The
            // menu lookup above compares with the same objects, so a command found in both places
            // has one shared enabled state.
            QCOMPARE(entry, session.action(ids[i]));
            QCOMPARE(session.button(ids[i])->toolTip(), tips[i]);
            images << entry->icon().pixmap(QSize(16, 15)).toImage();
        }
        // Eight different pictures, one per button.
        for (qsizetype i = 0; i < images.size(); ++i) {
            QCOMPARE(images[i].size(), QSize(16, 15));
            // Each picture is compared with those before it, which covers every pair once: 8
            // pictures give 28 comparisons.
            for (qsizetype j = 0; j < i; ++j)
                QVERIFY(images[i] != images[j]);
        }
    }

    // Every item reached as a user does from the keyboard: Alt and the menu's letter, then the
    // item's letter, with a row selected or not. A disabled item does nothing and leaves its
    // menu open.
    void menusAnswerTheirLetters_data()
    {
        // The columns are the menu title, the item's letter, whether a row is selected first, and
        // the effect in the exact words that the test itself puts together afterwards.
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QChar>("item");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("effect");
        struct Row
        {
            const char *name;
            const char *menu;
            char item;
            const char *withoutSelection;
            const char *withSelection;
        };
        // The letter is the one after the ampersand in the item's text, so "E&xit" is X, "Cu&t" is
        // T and "I&nsert" is N. The two effects differ only for Item > Edit and Item > Delete,
        // which need a selected row.
        const Row rows[] = {
            {"File > New", "&File", 'N', "rows cleared", "rows cleared"},
            {"File > Open", "&File", 'O', "Open dialog", "Open dialog"},
            {"File > Save", "&File", 'S', "Save As dialog", "Save As dialog"},
            {"File > Exit", "&File", 'X', "window closed", "window closed"},
            {"Edit > Undo", "&Edit", 'U', "nothing", "nothing"},
            {"Edit > Cut", "&Edit", 'T', "nothing", "nothing"},
            {"Edit > Copy", "&Edit", 'C', "nothing", "nothing"},
            {"Edit > Paste", "&Edit", 'P', "nothing", "nothing"},
            {"View > Toolbar", "&View", 'T', "toolbar hidden", "toolbar hidden"},
            {"View > Sort", "&View", 'S', "rows sorted", "rows sorted"},
            {"Help > About", "&Help", 'A', "About Tembrolia", "About Tembrolia"},
            {"Item > Edit", "&Item", 'E', "nothing", "Edit Item"},
            {"Item > Insert", "&Item", 'N', "Insert New Item", "Insert New Item"},
            {"Item > Delete", "&Item", 'D', "nothing", "Delete Item question"},
        };
        for (const Row &row : rows) {
            // Every row is used twice, without and with a selection, so the 14 items give 28 runs.
            for (const bool selected : {false, true})
                QTest::addRow("%s, %s", row.name, selected ? "a selected row" : "no selection")
                    << QString::fromLatin1(row.menu) << QChar::fromLatin1(row.item) << selected
                    << QString::fromLatin1(selected ? row.withSelection : row.withoutSelection);
        }
    }
    // Sends the keys, then collects every effect it can observe instead of looking only for the
    // expected one. A command that did something more would lengthen the list and fail the final
    // comparison.
    void menusAnswerTheirLetters()
    {
        QFETCH(QString, menu);
        QFETCH(QChar, item);
        QFETCH(bool, selected);
        QFETCH(QString, effect);
        ShellSession session;
        QVERIFY(session.activate());
        core::RowModel &rows = session.view()->rows();
        // The ids are out of order on purpose: sorting has to move "#00001" to the top, which
        // makes a sort visible in the first cell alone.
        for (const char *id : {"#00003", "#00001", "#00002"}) {
            const int r = rows.count();
            rows.insertEmptyRow(r);
            rows.setCellText(r, 0, id);
        }
        if (selected)
            session.clickRow(1);
        // Lets the idle update take in the new rows and the selection before the menu is used.
        QVERIFY(waitIdle());
        ScriptedPrompter prompter; // cancels every dialog, answers No to every question
        prompter.answers << QMessageBox::No;
        // Taken before the command runs, as the value against which a sort is recognised later.
        const QByteArray firstBefore = rows.cellText(0, 0).toByteArray();

        // Tells which effects come from a real modal box. "Edit Item" and "Insert New Item" end in
        // "Item", whereas "Delete Item question" does not, since that question goes to the
        // prompter, as do the file dialogs.
        const bool modal =
            effect.endsWith(QLatin1String("Item")) || effect == QLatin1String("About Tembrolia");
        QString caption;
        // Optional, so that a step exists only in the runs that expect a modal box. It has to be
        // in place before the item's key is sent, because the box opens and ends within that key
        // press.
        std::optional<ModalStep<>> dialog;
        if (modal)
            dialog.emplace([&](QDialog &box) { caption = box.windowTitle(); });
        // The letter after the ampersand.
        const QChar letter = menu.at(menu.indexOf(u'&') + 1).toUpper();
        // The Qt key codes for A to Z equal the upper-case character codes, so the letter can be
        // cast directly: "&File" gives F and the key sent is Alt+F.
        QTest::keyClick(session.frame(), Qt::Key(letter.unicode()), Qt::AltModifier);
        // The menu may open only after some events have been processed, so its appearance is
        // polled rather than tested once.
        QTRY_VERIFY(QApplication::activePopupWidget());
        QWidget *popup = QApplication::activePopupWidget();
        QCOMPARE(popup, session.menu(menu));
        QTest::keyClick(popup, Qt::Key(item.toUpper().unicode()));
        dialog.reset();

        // Effects are added in a fixed order and joined with a comma. A single expected text
        // therefore also asserts that nothing else in the list happened.
        QStringList happened;
        if (!caption.isEmpty())
            happened << caption;
        // The empty case comes first because there is no first cell to read once the rows are
        // gone.
        if (rows.count() == 0)
            happened << QStringLiteral("rows cleared");
        else if (rows.cellText(0, 0).toByteArray() != firstBefore)
            happened << QStringLiteral("rows sorted");
        for (const framework::FileDialogRequest &asked : std::as_const(prompter.dialogs))
            happened << (asked.kind == framework::FileDialogRequest::Kind::open
                             ? QStringLiteral("Open dialog")
                             : QStringLiteral("Save As dialog"));
        for (const framework::MessageBoxRequest &asked : std::as_const(prompter.messages))
            happened << asked.caption + QStringLiteral(" question");
        // Tested before the toolbar, so a closed window counts as just that and the state of its
        // bar is not reported as well.
        if (!session.frame()->isVisible())
            happened << QStringLiteral("window closed");
        else if (session.frame()->toolBar().isHidden())
            happened << QStringLiteral("toolbar hidden");
        // Only a menu that is still open counts as "nothing". If it had closed without any visible
        // effect, the list would stay empty and the comparison would fail.
        if (QApplication::activePopupWidget() == popup) {
            happened << QStringLiteral("nothing");
            // The menu left open by a disabled item is dismissed here, so that no popup remains
            // when the session is torn down.
            QTest::keyClick(popup, Qt::Key_Escape);
        }
        QCOMPARE(happened.join(QStringLiteral(", ")), effect);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void toolbarButtonsAreEnabledByTheRoute_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("New") << ID_FILE_NEW << true;
        QTest::newRow("Open") << ID_FILE_OPEN << true;
        QTest::newRow("Save") << ID_FILE_SAVE_AS << true;
        QTest::newRow("Cut") << ID_EDIT_CUT << false;
        QTest::newRow("Copy") << ID_EDIT_COPY << false;
        QTest::newRow("Paste") << ID_EDIT_PASTE << false;
        QTest::newRow("Print") << ID_FILE_PRINT << false;
        QTest::newRow("About") << ID_APP_ABOUT << true;
    }
    // Checks each button first without and then with a selected row and expects the same state
    // both times: selecting a row must not enable Cut or Copy.
    void toolbarButtonsAreEnabledByTheRoute()
    {
        QFETCH(int, id);
        QFETCH(bool, enabled);
        ShellSession session;
        session.addRows(2);
        for (const bool select : {false, true}) {
            if (select)
                session.clickRow(0);
            // The enabled state is refreshed when the event loop goes idle, so reading it directly
            // after the click could show the earlier state.
            QVERIFY(waitIdle());
            QCOMPARE(session.button(id)->isEnabled(), enabled);
        }
    }

    // Guards against updating the commands on every idle pass. The spy counts the route's update
    // signal over idle periods with and without preceding input.
    void idleUpdatesOnlyAfterSomethingHappened()
    {
        ShellSession session;
        // The window comes up over a few passes of the loop; each step of that is a change.
        QVERIFY(session.activate());
        session.addRows(2);
        QVERIFY(waitIdle());
        // Created only after the window and the new rows have settled, so that their own updates
        // are not counted.
        QSignalSpy updates(&session.route(), &framework::CommandRoute::updated);
        QVERIFY(waitIdle());
        QVERIFY(waitIdle());
        QCOMPARE(updates.count(), 0);
        session.clickRow(0);
        QVERIFY(waitIdle());
        // One click may cause more than one update, so only a lower bound is required. The count
        // is then taken as the new base, and a further idle period must leave it unchanged.
        QVERIFY(updates.count() >= 1);
        const qsizetype afterClick = updates.count();
        QVERIFY(waitIdle());
        QCOMPARE(updates.count(), afterClick);
    }

    void aboutBoxShowsItsTexts_data() { waysToCloseTheAboutBox(); }
    // The callback copies what it sees into locals, because the box can be inspected only while it
    // runs; the comparisons follow once the menu command has returned.
    void aboutBoxShowsItsTexts()
    {
        QFETCH(QString, how);
        ShellSession session;
        QStringList texts;
        QString caption;
        bool hasIcon = false;
        bool modal = false;
        QWidget *owner = nullptr;
        bool closed = false;
        const ModalStep<> aboutBox([&](QDialog &about) {
            caption = about.windowTitle();
            modal = about.isModal();
            owner = about.parentWidget();
            QList<QLabel *> labels = about.findChildren<QLabel *>();
            // Sorting by vertical position makes the list follow the layout from top to bottom,
            // whatever order the labels were created in.
            std::ranges::sort(labels, {}, &QWidget::y);
            for (const QLabel *label : labels) {
                // The icon is a label too, but it holds a picture instead of text. It is kept out
                // of the texts and only its 32 by 32 size is noted.
                if (!label->pixmap().isNull())
                    hasIcon = label->pixmap().size() == QSize(32, 32);
                else
                    texts << label->text();
            }
            // Added after the sorted labels, which is why "OK" is the last of the expected texts.
            texts << about.findChild<QPushButton *>()->text();
            closeAboutBox(&about, how);
            // Read inside the callback, directly after the closing action, to show that this
            // action itself ended the box.
            closed = !about.isVisible();
        });
        QVERIFY(session.chooseMenuItem(QStringLiteral("&Help"), ID_APP_ABOUT));
        QCOMPARE(caption, QStringLiteral("About Tembrolia"));
        QVERIFY(modal);
        QCOMPARE(owner, session.frame());
        QVERIFY(hasIcon);
        QCOMPARE(texts,
                 (QStringList{QStringLiteral("Tembrolia Version 1.0"),
                              QStringLiteral("A catalogue of covers"), QStringLiteral("OK")}));
        QVERIFY(closed);
        QVERIFY(!QApplication::activeModalWidget());
    }

    void aboutBoxEndsWithOkOrCancel_data() { waysToCloseTheAboutBox(); }
    // Runs the same dialog object twice with the same way of closing and expects the same result
    // both times, with no child widgets left in between.
    void aboutBoxEndsWithOkOrCancel()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        CAboutDialog about;
        {
            // The inner block ends this step before a second one is created for the next run.
            const ModalStep<> modal([&](QDialog &box) { closeAboutBox(&box, how); });
            QCOMPARE(about.DoModal(), result);
        }
        // The controls live only while the box runs; the object can run it again.
        QVERIFY(about.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty());
        const ModalStep<> modal([&](QDialog &box) { closeAboutBox(&box, how); });
        QCOMPARE(about.DoModal(), result);
    }

    // The button has to lead to the same box as the menu item, so the caption is enough here; the
    // contents are checked in the tests that use the menu.
    void aboutBoxFromTheToolbar()
    {
        ShellSession session;
        QString caption;
        const ModalStep<> modal([&](QDialog &box) {
            caption = box.windowTitle();
            QTest::keyClick(&box, Qt::Key_Escape);
        });
        QVERIFY(session.clickButton(ID_APP_ABOUT));
        QCOMPARE(caption, QStringLiteral("About Tembrolia"));
    }

    void aboutBoxControlsSitAtTheirDialogUnits_data()
    {
        QTest::addColumn<QString>("text"); // empty: the icon
        QTest::addColumn<QRect>("units");
        // Left, top, width and height in dialog units. For the icon only the first two count,
        // because its size is replaced further down.
        QTest::newRow("icon") << QString() << QRect(11, 17, 20, 20);
        QTest::newRow("version") << QStringLiteral("Tembrolia Version 1.0")
                                 << QRect(40, 10, 119, 8);
        QTest::newRow("second line")
            << QStringLiteral("A catalogue of covers") << QRect(40, 25, 119, 8);
        QTest::newRow("OK") << QStringLiteral("OK") << QRect(178, 7, 50, 14);
    }
    // Converts the expected rectangle from dialog units to pixels with the font the dialog really
    // uses, then compares it with the geometry of the one control that the data row names.
    void aboutBoxControlsSitAtTheirDialogUnits()
    {
        QFETCH(QString, text);
        QFETCH(QRect, units);
        CAboutDialog about;
        // A failing check in this callback returns from the callback only. The failure is still
        // recorded for the test, and the function goes on after DoModal.
        const ModalStep<> step([&](QDialog &box) {
            QDialog *modal = &box;
            // The font is checked first because the conversion below depends on it: with a wrong
            // font, the size and all positions would be measured on a wrong scale.
            QCOMPARE(modal->font(), framework::dialogFont(res::aboutDialogTemplate()));
            const framework::DialogUnits dialogUnits(modal->font());
            QCOMPARE(modal->size(), QSize(dialogUnits.toPixelsX(235), dialogUnits.toPixelsY(55)));
            QRect expected =
                dialogUnits.toPixels(units.x(), units.y(), units.width(), units.height());

            const QWidget *control = nullptr;
            for (const QWidget *child : modal->findChildren<QWidget *>()) {
                const auto *label = qobject_cast<const QLabel *>(child);
                const auto *button = qobject_cast<const QPushButton *>(child);
                // An empty text stands for the icon and selects the label with a picture.
                // Otherwise the text picks a label or the button, which is how the "OK" row finds
                // its control.
                if (text.isEmpty()
                        ? label && !label->pixmap().isNull()
                        : (label && label->text() == text) || (button && button->text() == text))
                    control = child;
            }
            // Stops here when no control matched, because the pointer is used from here on.
            QVERIFY(control);
            if (text.isEmpty()) {
                // An icon keeps its own size; only its corner comes from the template.
                const int size = modal->style()->pixelMetric(QStyle::PM_LargeIconSize);
                // The corner converted from the template is kept and only the extent is replaced
                // by the style's large icon size.
                expected.setSize(QSize(size, size));
            } else if (const auto *label = qobject_cast<const QLabel *>(control)) {
                QVERIFY(label->alignment().testFlag(Qt::AlignLeft));
                // Each line fits its 119 units whole.
                QVERIFY(label->sizeHint().width() <= expected.width());
            }
            QCOMPARE(control->geometry(), expected);
        });
        about.DoModal();
    }

    void aboutBoxHasAFixedFrameAndOkAsItsDefault()
    {
        CAboutDialog about;
        const ModalStep<> step([&](QDialog &box) {
            QDialog *modal = &box;
            // Equal minimum and maximum sizes are what keeps the user from resizing the box.
            QCOMPARE(modal->minimumSize(), modal->maximumSize());
            const Qt::WindowFlags flags = modal->windowFlags();
            QVERIFY(flags.testFlag(Qt::WindowTitleHint));
            QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
            QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
            QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
            QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
            auto *ok = qobject_cast<QPushButton *>(framework::dialogItem(*modal, framework::IDOK));
            QVERIFY(ok);
            QVERIFY(ok->isDefault());
            // The default button also has the focus from the start, so Enter ends the box with OK
            // without any other key first.
            QCOMPARE(modal->focusWidget(), ok);
            // closeAboutBox and the text test take the first push button they find, which is
            // unambiguous only while there is exactly one.
            QCOMPARE(modal->findChildren<QPushButton *>().size(), 1);
        });
        about.DoModal();
    }

    void newClearsTheRows_data() { ShellSession::waysToChoose(); }
    // Runs once for each way of choosing a command that ShellSession lists. The key combination is
    // passed along for the way that uses the keyboard.
    void newClearsTheRows()
    {
        QFETCH(QString, how);
        ShellSession session;
        // Shortcuts are delivered only to an active window, so the session is activated before a
        // key may be sent.
        QVERIFY(session.activate());
        session.addRows(4);
        QVERIFY(session.choose(how, QStringLiteral("&File"), ID_FILE_NEW, Qt::CTRL | Qt::Key_N));
        QCOMPARE(session.view()->rows().count(), 0);
    }

    void sortFromTheMenuOrdersTheRows()
    {
        ShellSession session;
        core::RowModel &rows = session.view()->rows();
        for (const char *id : {"#00003", "#00001", "#00002"}) {
            const int r = rows.count();
            rows.insertEmptyRow(r);
            rows.setCellText(r, 0, id);
        }
        QVERIFY(session.chooseMenuItem(QStringLiteral("&View"), ID_VIEW_SORT));
        // With three different ids, the right first and last rows leave only "#00002" for the
        // middle.
        QCOMPARE(rows.cellText(0, 0), QByteArrayView("#00001"));
        QCOMPARE(rows.cellText(2, 0), QByteArrayView("#00003"));
    }

    // These are the ten accelerators left when Ctrl+N, Ctrl+O and Ctrl+S are taken out of the
    // thirteen keys.
    void editKeysDoNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+X") << int(Qt::Key_X) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+V") << int(Qt::Key_V) << int(Qt::ControlModifier);
        QTest::newRow("Alt+Backspace") << int(Qt::Key_Backspace) << int(Qt::AltModifier);
        QTest::newRow("Shift+Delete") << int(Qt::Key_Delete) << int(Qt::ShiftModifier);
        QTest::newRow("Ctrl+Insert") << int(Qt::Key_Insert) << int(Qt::ControlModifier);
        QTest::newRow("Shift+Insert") << int(Qt::Key_Insert) << int(Qt::ShiftModifier);
        QTest::newRow("F6") << int(Qt::Key_F6) << int(Qt::NoModifier);
        QTest::newRow("Shift+F6") << int(Qt::Key_F6) << int(Qt::ShiftModifier);
    }
    // A selected row gives Cut, Copy and Delete something to act on. The test then checks that
    // clipboard, row count, selection and current index are all as they were.
    void editKeysDoNothing()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        ShellSession session;
        QVERIFY(session.activate());
        session.addRows(3);
        session.clickRow(1);
        const QModelIndex current = session.view()->currentIndex();
        // A known text in the clipboard makes any cut or copy visible, whatever the clipboard held
        // before.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QSignalSpy updates(&session.route(), &framework::CommandRoute::updated);
        QTest::keyClick(session.view(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(waitIdle());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        QCOMPARE(session.view()->rows().count(), 3);
        QCOMPARE(session.view()->firstSelectedRow(), 1);
        QCOMPARE(session.view()->currentIndex(), current);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // Tries the commands in three ways, through the route, the menu and the toolbar, and each has
    // to report false even though a row is selected.
    void editItemsAndButtonsNeverEnable()
    {
        ShellSession session;
        session.addRows(2);
        session.clickRow(0);
        QVERIFY(waitIdle());
        // The number is passed as the failure message, since the loop alone would not tell which
        // command was executed.
        for (const int id : {ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_FILE_PRINT})
            QVERIFY2(!session.route().execute(id), qPrintable(QString::number(id)));
        QVERIFY(!session.chooseMenuItem(QStringLiteral("&Edit"), ID_EDIT_COPY));
        QVERIFY(!session.clickButton(ID_EDIT_PASTE));
        QVERIFY(!session.clickButton(ID_FILE_PRINT));
    }

    // Toggles the bar off and on again. The list has to grow into the space of the hidden bar and
    // return to exactly the same rectangle afterwards.
    void toolbarToggleHidesAndShowsTheBar()
    {
        ShellSession session;
        CMainFrame *frame = session.frame();
        QVERIFY(waitIdle());
        // Returns the item with its menu open, so each look at the check mark is followed by
        // hiding the menu; otherwise the open popup would stand in the way of the next command.
        QAction *item = session.openMenuItem(QStringLiteral("&View"), ID_VIEW_TOOLBAR);
        QVERIFY(item && item->isCheckable() && item->isChecked());
        session.menu(QStringLiteral("&View"))->hide();
        const QRect listWithBar = frame->view()->geometry();

        QVERIFY(session.chooseMenuItem(QStringLiteral("&View"), ID_VIEW_TOOLBAR));
        QVERIFY(frame->toolBar().isHidden());
        // The layout is recomputed after the toggle when events are processed, so the new top edge
        // is awaited. The unchanged bottom edge then shows that the list was extended and not
        // moved.
        QTRY_VERIFY(frame->view()->geometry().top() < listWithBar.top());
        QCOMPARE(frame->view()->geometry().bottom(), listWithBar.bottom());
        item = session.openMenuItem(QStringLiteral("&View"), ID_VIEW_TOOLBAR);
        QVERIFY(!item->isChecked());
        session.menu(QStringLiteral("&View"))->hide();

        QVERIFY(session.chooseMenuItem(QStringLiteral("&View"), ID_VIEW_TOOLBAR));
        QVERIFY(frame->toolBar().isVisible());
        QTRY_COMPARE(frame->view()->geometry(), listWithBar);
        item = session.openMenuItem(QStringLiteral("&View"), ID_VIEW_TOOLBAR);
        QVERIFY(item->isChecked());
        session.menu(QStringLiteral("&View"))->hide();
    }

    // ---- File > Save, the Save button and Ctrl+S

    void saveItemAndButtonAlwaysAskForAName_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("menu") << QStringLiteral("menu");
        QTest::newRow("button") << QStringLiteral("button");
    }
    // The document already has a path and the file exists, yet the menu item and the button must
    // still open the Save As dialog, with that path as the proposed name.
    void saveItemAndButtonAlwaysAskForAName()
    {
        QFETCH(QString, how);
        ShellSession session;
        const QString file = session.path(QStringLiteral("covers.cat"));
        QVERIFY(writeCatalogue(file, 2));
        session.view()->rows().insertEmptyRow(0);
        // Only gives the document a path. The rows in the view remain the one inserted above, not
        // the two in the file.
        session.frame()->GetActiveDocument()->SetPathName(file);
        ScriptedPrompter prompter; // cancels the dialog
        // No key is passed, because Ctrl+S is not one of the ways tested here: it follows a
        // different rule, covered by the next two tests.
        QVERIFY(session.choose(how, QStringLiteral("&File"), ID_FILE_SAVE_AS, {}));
        QCOMPARE(prompter.dialogs.size(), 1);
        QCOMPARE(prompter.dialogs[0].kind, framework::FileDialogRequest::Kind::saveAs);
        QCOMPARE(prompter.dialogs[0].proposedName, QFileInfo(file).absoluteFilePath());
    }

    // With a path set, the key writes straight to that file. The file starts with two rows and the
    // view holds three, so the stored count shows whether it was rewritten.
    void ctrlSSavesInPlaceWithoutADialog()
    {
        ShellSession session;
        QVERIFY(session.activate());
        const QString file = session.path(QStringLiteral("covers.cat"));
        QVERIFY(writeCatalogue(file, 2));
        session.frame()->GetActiveDocument()->SetPathName(file);
        session.addRows(3);
        ScriptedPrompter prompter;
        QTest::keyClick(session.view(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(prompter.dialogs.size(), 0);
        QCOMPARE(prompter.messages.size(), 0);
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The file begins with the row count as a little-endian 32-bit number. The length 4 is
        // given explicitly because the literal contains zero bytes and would otherwise end after
        // the first byte.
        QCOMPARE(saved.read(4), QByteArray("\x03\x00\x00\x00", 4)); // the three rows now
    }

    // The counterpart of the test above: a new document has no path to write to, so the same key
    // falls back to the dialog and proposes the document's title.
    void ctrlSWithoutAPathAsksForAName()
    {
        ShellSession session;
        QVERIFY(session.activate());
        ScriptedPrompter prompter;
        QTest::keyClick(session.view(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(prompter.dialogs.size(), 1);
        QCOMPARE(prompter.dialogs[0].kind, framework::FileDialogRequest::Kind::saveAs);
        QCOMPARE(prompter.dialogs[0].proposedName, QStringLiteral("Untitled"));
    }

    void openShowsTheOpenDialog_data() { ShellSession::waysToChoose(); }
    void openShowsTheOpenDialog()
    {
        QFETCH(QString, how);
        ShellSession session;
        QVERIFY(session.activate());
        ScriptedPrompter prompter;
        QVERIFY(session.choose(how, QStringLiteral("&File"), ID_FILE_OPEN, Qt::CTRL | Qt::Key_O));
        QCOMPARE(prompter.dialogs.size(), 1);
        QCOMPARE(prompter.dialogs[0].kind, framework::FileDialogRequest::Kind::open);
    }

    // Opening and saving under a new name change the document's title, while the window caption
    // has to stay the program's name.
    void captionStaysAfterOpenAndSaveAs()
    {
        ShellSession session;
        const QString file = session.path(QStringLiteral("three.cat"));
        QVERIFY(writeCatalogue(file, 3));
        ScriptedPrompter prompter;
        // The answers are used in order: the Open dialog takes three.cat and the Save As dialog
        // takes other.cat.
        prompter.fileNames << file << session.path(QStringLiteral("other.cat"));
        QVERIFY(session.chooseMenuItem(QStringLiteral("&File"), ID_FILE_OPEN));
        QCOMPARE(session.view()->rows().count(), 3);
        QCOMPARE(session.frame()->GetActiveDocument()->GetTitle(), QStringLiteral("three.cat"));
        QCOMPARE(session.frame()->windowTitle(), QStringLiteral("Tembrolia"));
        QVERIFY(session.chooseMenuItem(QStringLiteral("&File"), ID_FILE_SAVE_AS));
        QCOMPARE(session.frame()->GetActiveDocument()->GetTitle(), QStringLiteral("other.cat"));
        QCOMPARE(session.frame()->windowTitle(), QStringLiteral("Tembrolia"));
    }

    // ---- the geometry file

    void storedRectangleIsUsedAndWrittenBack_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("16 bytes") << exampleBytes;
        // Four surplus bytes follow the rectangle. They must not disturb reading, and the expected
        // result shows that they are gone after the close.
        QTest::newRow("20 bytes") << exampleBytes + QByteArray(4, '\x7f');
    }
    void storedRectangleIsUsedAndWrittenBack()
    {
        QFETCH(QByteArray, stored);
        // The second argument holds back the start, which leaves time to put a geometry file in
        // place before the window looks for it.
        ShellSession session({}, false);
        QVERIFY(startAtTheExample(session, stored));
        session.frame()->close();
        QCOMPARE(session.geometryFile(), exampleBytes);
    }

    // Follows the file through a first run: absent before the start, empty while the window is
    // open, and 16 bytes once the window has closed.
    void firstRunCreatesAnEmptyFileThenSixteenBytes()
    {
        ShellSession session({}, false);
        QVERIFY(!session.hasGeometryFile());
        QVERIFY(session.start());
        QCOMPARE(session.geometryFile(), QByteArray());
        QTRY_COMPARE(session.frame()->frameGeometry().size(), QSize(800, 600));
        // Read while the window is still open, as the rectangle that the exit command has to
        // store.
        const QRect outer = session.frame()->frameGeometry();
        QVERIFY(session.chooseMenuItem(QStringLiteral("&File"), ID_APP_EXIT));
        QVERIFY(!session.frame()->isVisible());
        QCOMPARE(session.geometryFile(), bytesOf(outer));
    }

    void movesAndSizeChangesReachTheFile_data()
    {
        QTest::addColumn<QPoint>("moveTo");
        QTest::addColumn<QSize>("grow");
        QTest::addColumn<QByteArray>("written");
        // 30 is 1E and 20 is 14. The last eight bytes, the size, stay those of the example.
        QTest::newRow("moved") << QPoint(30, 20) << QSize(0, 0)
                               << QByteArray::fromHex("1E00000014000000") + exampleBytes.mid(8);
        // 640 + 60 = 700 is 0x02BC, stored as BC 02, and 480 + 20 = 500 is 0x01F4, stored as F4
        // 01. The first eight bytes, the position, stay.
        QTest::newRow("resized") << QPoint(100, 50) << QSize(60, 20)
                                 << exampleBytes.left(8) + QByteArray::fromHex("BC020000F4010000");
    }
    void movesAndSizeChangesReachTheFile()
    {
        QFETCH(QPoint, moveTo);
        QFETCH(QSize, grow);
        QFETCH(QByteArray, written);
        ShellSession session({}, false);
        QVERIFY(startAtTheExample(session, exampleBytes));
        CMainFrame *frame = session.frame();
        // The stored rectangle includes the window frame. Moving sets the frame's corner but
        // resizing sets the inner size, so the growth is added to each size separately and comes
        // out the same.
        const QRect expected(moveTo, frame->frameGeometry().size() + grow);
        frame->move(moveTo);
        frame->resize(frame->size() + grow);
        // The window system may apply moves and sizes later, so closing waits for them; an earlier
        // close could store an intermediate rectangle.
        QTRY_COMPARE(frame->frameGeometry(), expected);
        frame->close();
        QCOMPARE(session.geometryFile(), written);
    }

    // Each missing field falls back on its own: eight bytes supply left 100 and top 50, while
    // width and height become the 800 and 600 of a first run.
    void shortFileKeepsTheFirstRunValuesOfTheMissingFields()
    {
        ShellSession session({}, false);
        session.writeGeometryFile(exampleBytes.left(8)); // the position only
        QVERIFY(session.start());
        QTRY_COMPARE(session.frame()->frameGeometry(), QRect(100, 50, 800, 600));
    }

    void unusableStoredRectangleGivesTheFirstRunPlace_data()
    {
        QTest::addColumn<QByteArray>("stored");
        // left 5000, top 5000, 640 x 480: off the only screen
        QTest::newRow("off screen") << QByteArray::fromHex("881300008813000080020000E0010000");
        // 20 x 10 pixels
        QTest::newRow("too small") << QByteArray::fromHex("6400000032000000140000000A000000");
        // a width of -640
        QTest::newRow("negative") << QByteArray::fromHex("640000003200000080FDFFFFE0010000");
    }
    // An unusable rectangle is replaced as a whole by the first-run place, and the close then
    // stores that place over the bad values.
    void unusableStoredRectangleGivesTheFirstRunPlace()
    {
        QFETCH(QByteArray, stored);
        ShellSession session({}, false);
        session.writeGeometryFile(stored);
        QVERIFY(session.start());
        QTRY_COMPARE(session.frame()->frameGeometry(), firstRunFrameRect());
        session.frame()->close();
        QCOMPARE(session.geometryFile(), bytesOf(firstRunFrameRect()));
    }

    // Root may write anywhere, so a read-only directory would not stop these tests: a current
    // directory that has been removed stops every user alike.
    void currentDirectoryThatCannotHoldTheFileGivesAHeightOf1000()
    {
        ShellSession session({}, false);
        const QString gone = session.path(QStringLiteral("gone"));
        QVERIFY(QDir().mkdir(gone));
        // The directory has to be entered before it is removed. The process then stays in a
        // directory that no longer exists, and no file can be created there.
        QVERIFY(QDir::setCurrent(gone));
        QVERIFY(QDir().rmdir(gone));
        QVERIFY(session.start());
        // The height is 1000 here instead of the 600 of an ordinary first run, while the width is
        // 800 in both cases.
        QTRY_COMPARE(session.frame()->frameGeometry().height(), 1000);
        QCOMPARE(session.frame()->frameGeometry().width(), 800);
        session.frame()->close();
        QVERIFY(!QFile::exists(gone));
        // The close must neither fail nor leave a file behind when there is nowhere to write.
        QVERIFY(!session.hasGeometryFile());
    }

    // Shows the order of steps in a close: the rectangle is written before the document is asked,
    // so the new position is in the file although the document refuses.
    void cancelledCloseKeepsTheWindowButHasWrittenTheFile()
    {
        const QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        // The geometry file is named without a path, so the current directory must be switched
        // before the frame is created.
        QDir::setCurrent(dir.path());
        {
            // The block closes the file at its end, so the bytes are on disk before the frame
            // reads them.
            QFile stored(QStringLiteral("Tembrolia.ini"));
            QVERIFY(stored.open(QIODevice::WriteOnly));
            stored.write(exampleBytes);
        }
        // The template is built by hand, because this test needs its own document class together
        // with the real frame and view.
        auto docTemplate =
            framework::SingleDocTemplate::create<RefusingDoc, CMainFrame, CTembroliaView>(
                IDR_MAINFRAME);
        QVERIFY(docTemplate->OpenDocumentFile(QString()));
        framework::FrameWnd *frame = docTemplate->frame();
        QTRY_COMPARE(frame->frameGeometry(), QRect(100, 50, 640, 480));
        frame->move(30, 20);
        QTRY_COMPARE(frame->frameGeometry().topLeft(), QPoint(30, 20));
        RefusingDoc::asked = 0;
        // QWidget::close returns false when the window did not accept the close.
        QVERIFY(!frame->close());
        QCOMPARE(RefusingDoc::asked, 1);
        QVERIFY(frame->isVisible());
        QFile written(QStringLiteral("Tembrolia.ini"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        // Only the position was changed, so only the first eight bytes are compared: 1E is 30 and
        // 14 is 20.
        QCOMPARE(written.readAll().left(8), QByteArray::fromHex("1E00000014000000"));
        // The window is destroyed while the temporary directory is still current; only then is the
        // earlier directory restored.
        docTemplate.reset();
        QDir::setCurrent(previous);
    }

    // A frame that fails in OnCreate makes the whole opening fail. Neither frame nor document may
    // be left in the template, and the user gets exactly one message.
    void failingToolbarFailsTheWindowWithTheMessage()
    {
        const QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        QCoreApplication::setApplicationName(QStringLiteral("Tembrolia"));
        ScriptedPrompter prompter;
        // The failure message waits for an answer, so one is queued before the document is opened.
        prompter.answers << QMessageBox::Ok;
        auto docTemplate = framework::SingleDocTemplate::create<CTembroliaDoc, FrameWithoutToolbar,
                                                                CTembroliaView>(IDR_MAINFRAME);
        QVERIFY(!docTemplate->OpenDocumentFile(QString()));
        QVERIFY(!docTemplate->frame());
        QVERIFY(!docTemplate->document());
        QCOMPARE(prompter.messages.size(), 1);
        QCOMPARE(prompter.messages[0].text, QStringLiteral("Failed to create empty document."));
        QCOMPARE(prompter.messages[0].caption, QStringLiteral("Tembrolia"));
        QCOMPARE(prompter.messages[0].icon, framework::MessageBoxRequest::Icon::exclamation);
        // The frame was made, never shown and never asked to close: the file stays empty.
        QCOMPARE(QFileInfo(QStringLiteral("Tembrolia.ini")).size(), 0);
        QDir::setCurrent(previous);
    }

    // Qt closes the windows when a session manager ends the program; that is no close request
    // of the user's and leaves the file as the last ordinary close left it.
    void sessionEndWritesNothing()
    {
        ShellSession session({}, false);
        QVERIFY(startAtTheExample(session, exampleBytes));
        session.frame()->move(30, 20);
        QTRY_COMPARE(session.frame()->frameGeometry().topLeft(), QPoint(30, 20));
        // Queued with no delay, so the quit event is delivered as soon as exec below runs the
        // event loop.
        QTimer::singleShot(0, qApp, [] {
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(qApp, &quit);
        });
        QTimer::singleShot(5000, qApp, &QCoreApplication::quit); // a safety net
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!session.frame()->isVisible()); // Qt closed it
        // The window had been moved to 30, 20, so the unchanged bytes show that this way of
        // closing stored nothing.
        QCOMPARE(session.geometryFile(), exampleBytes);
    }

private:
    // Shared by two tests. OK and Enter end with the OK result, Escape and the close box with
    // cancel; a test that checks only the contents reads just the first column.
    static void waysToCloseTheAboutBox()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("OK") << QStringLiteral("OK") << framework::IDOK;
        QTest::newRow("Enter") << QStringLiteral("Enter") << framework::IDOK;
        QTest::newRow("Escape") << QStringLiteral("Escape") << framework::IDCANCEL;
        QTest::newRow("close box") << QStringLiteral("close") << framework::IDCANCEL;
    }

    // Enter is sent to the box itself and not to the button, so it works through the default
    // button. Any text other than the three named ones closes the window as its close box would.
    static void closeAboutBox(QWidget *about, const QString &how)
    {
        if (how == QLatin1String("OK"))
            QTest::mouseClick(about->findChild<QPushButton *>(), Qt::LeftButton);
        else if (how == QLatin1String("Enter"))
            QTest::keyClick(about, Qt::Key_Return);
        else if (how == QLatin1String("Escape"))
            QTest::keyClick(about, Qt::Key_Escape);
        else
            about->close();
    }

    // Starts with `stored` as the geometry file; true once the window stands at the example
    // rectangle that the file's first 16 bytes hold.
    [[nodiscard]] static bool startAtTheExample(ShellSession &session, const QByteArray &stored)
    {
        // Must come before the start, because the stored rectangle is applied when the window is
        // created.
        session.writeGeometryFile(stored);
        if (!session.start())
            return false;
        // The window may reach its place only after some events. The wait gives up after Qt's
        // default time limit and returns false, which the caller has to check.
        return QTest::qWaitFor(
            [&] { return session.frame()->frameGeometry() == QRect(100, 50, 640, 480); });
    }

    // Builds the 16 bytes expected for an outer window rectangle. For left 100, top 50, width 640
    // and height 480 the result equals exampleBytes.
    static QByteArray bytesOf(const QRect &outer)
    {
        QByteArray bytes(16, '\0');
        const qint32 fields[] = {outer.x(), outer.y(), outer.width(), outer.height()};
        // Each field takes four bytes, so the width, field 2, begins at byte 8. The explicit
        // little-endian conversion gives the same bytes on any machine.
        for (int i = 0; i < 4; ++i)
            qToLittleEndian<qint32>(fields[i], bytes.data() + 4 * i);
        return bytes;
    }

    // Looks a command number up from its action by searching all ids of the route. The result -1
    // stays distinct from the 0 used for separators.
    static int idOf(ShellSession &session, QAction *action)
    {
        for (const int id : session.route().ids()) {
            if (session.action(id) == action)
                return id;
        }
        return -1;
    }
};

// Supplies main, which creates the application and runs the private slots in order, once per row
// where a matching _data slot exists. The include after it is needed because the Q_OBJECT class is
// defined in a source file.
QTEST_MAIN(TestMainFrame)
#include "test_mainframe.moc"
