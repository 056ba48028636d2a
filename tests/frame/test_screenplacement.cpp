/*
 * Starts the real shell or a bare frame, lets the window system settle, and compares outer
 * rectangles, decorations included, with the primary screen's available area or with the main
 * window. The maximize test needs no session and drives only window states; the dialog test starts
 * a session, moves its main window, and measures each dialog from a step that runs while the
 * dialog is open. Since the screen may be small, expected sizes and positions are derived from the
 * available area at run time.
 */
#include "form/itemdlg.h"
#include "frame/aboutdialog.h"
#include "framework/framewnd.h"
#include "framework/ownercentring.h"
#include "framework/prompter.h"
#include "res/resource.h"
#include "support/modaldialog.h"
#include "support/scalefactor.h"
#include "support/shellsession.h"

#include <QMessageBox>
#include <QScreen>

namespace {

QRect availableArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// A bare frame with or without a maximize button.
class Frame : public framework::FrameWnd
{
public:
    // CustomizeWindowHint turns off the default title bar hints, so the maximize button is there
    // only if its flag is added.
    explicit Frame(bool maximizeButton)
    {
        Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
        if (maximizeButton)
            flags |= Qt::WindowMaximizeButtonHint;
        setWindowFlags(flags);
        // On a 400 x 300 screen with nothing reserved, the rectangle ends at 209,169 and stays
        // whole; a smaller area would trim it.
        setGeometry(QRect(QPoint(10, 20), QSize(200, 150)).intersected(availableArea()));
    }
};

// Runs the frame's queued reaction to a state change (an undone maximize), so that a state that
// is to stay has had its chance to change; then waits for the state, with a deadline.
bool settles(const QWidget &window, bool maximized)
{
    // qWaitFor tests its condition at once, so without this flush a frame expected to stay
    // maximized would pass before a queued undo had run.
    QCoreApplication::sendPostedEvents();
    return QTest::qWaitFor([&] { return window.isMaximized() == maximized; }, 1000);
}

QString describe(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height());
}

} // namespace

// Where windows come up: the main window on its first run, and the dialogs over it. Run also at
// QT_SCALE_FACTOR=2, where the headless screen is 400 x 300.
class TestScreenPlacement : public QObject
{
    Q_OBJECT

private slots:
    // When initTestCase fails, Qt Test runs none of the other slots, so no position is judged at
    // the wrong scale.
    void initTestCase() { QVERIFY2(scaleFactorInForce(), "QT_SCALE_FACTOR is not in force"); }

    void firstRunFitsTheScreenCentred()
    {
        ShellSession session;
        QVERIFY(session.started());
        // The decorations are known only once the window is on screen; measured earlier,
        // frameGeometry could lack the title bar.
        QVERIFY(QTest::qWaitForWindowExposed(session.frame()));
        const QRect outer = session.frame()->frameGeometry();
        const QRect area = availableArea();
        QVERIFY2(area.contains(outer),
                 qPrintable(describe(outer) + QStringLiteral(" on ") + describe(area)));
        // QRect::center rounds to whole pixels, so an odd difference in size can shift each axis
        // by one.
        QVERIFY((outer.center() - area.center()).manhattanLength() <= 2);
        // The bound works per dimension: an area of 400 x 300 gives 400 x 300, while a large one
        // leaves 800 x 600.
        QCOMPARE(outer.size(), QSize(800, 600).boundedTo(area.size()));
        QCOMPARE(outer, firstRunFrameRect());
    }

    void maximizeIsUndoneWithoutAMaximizeButton_data()
    {
        QTest::addColumn<bool>("maximizeButton");
        QTest::addColumn<bool>("shownMaximized");
        QTest::addColumn<bool>("staysMaximized");
        QTest::newRow("no button") << false << false << false;
        // Being shown maximized counts as the program's own choice and stands even without the
        // button; a later maximize does not.
        QTest::newRow("no button, started maximized") << false << true << true;
        QTest::newRow("a button") << true << false << true;
    }
    void maximizeIsUndoneWithoutAMaximizeButton()
    {
        QFETCH(bool, maximizeButton);
        QFETCH(bool, shownMaximized);
        QFETCH(bool, staysMaximized);
        Frame frame(maximizeButton);
        // Taken before the frame is shown, as the geometry that an undone maximize has to bring
        // back.
        const QRect normal = frame.geometry();
        if (shownMaximized)
            frame.showMaximized();
        else
            frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        if (!shownMaximized)
            frame.setWindowState(frame.windowState() | Qt::WindowMaximized);
        QVERIFY(settles(frame, staysMaximized));
        if (!staysMaximized)
            QTRY_COMPARE_WITH_TIMEOUT(frame.geometry(), normal, 1000);

        // Once a frame started maximized has been restored, a maximize is undone too.
        if (shownMaximized) {
            frame.setWindowState(frame.windowState() & ~Qt::WindowMaximized);
            QVERIFY(settles(frame, false));
            frame.setWindowState(frame.windowState() | Qt::WindowMaximized);
            QVERIFY(settles(frame, false));
        }
    }

    void dialogsAreCentredOnTheMainWindow_data()
    {
        QTest::addColumn<QString>("dialog");
        for (const char *dialog : {"About box", "item form", "message box"})
            QTest::newRow(dialog) << QString::fromLatin1(dialog);
    }
    void dialogsAreCentredOnTheMainWindow()
    {
        QFETCH(QString, dialog);
        ShellSession session;
        QVERIFY(session.started());
        CMainFrame *frame = session.frame();
        // Off the screen's centre, so that centring on the screen would show.
        const QRect area = availableArea();
        // In an 800 x 600 area at the origin this gives 600 x 450 at 100,60: horizontally centred,
        // but 15 pixels above the screen's centre, well beyond the tolerance of 2 used below.
        frame->SetOuterGeometry(QRect(area.topLeft() + QPoint(area.width() / 8, area.height() / 10),
                                      QSize(area.width() * 3 / 4, area.height() * 3 / 4)));
        QVERIFY(session.activate());

        QRect outer;
        // Set up before a dialog opens, because the modal calls below return only after it closes.
        // The step measures first and then rejects, which ends the modal loop.
        const ModalStep<> step([&](QDialog &modal) {
            outer = modal.frameGeometry();
            modal.reject();
        });
        if (dialog == QLatin1String("About box")) {
            CAboutDialog about;
            about.DoModal();
        } else if (dialog == QLatin1String("item form")) {
            CItemDlg form;
            form.m_bInsert = 1;
            form.DoModal();
        } else {
            framework::MessageBoxRequest request;
            request.owner = session.view();
            request.caption = QStringLiteral("Tembrolia");
            request.text = QStringLiteral("A question of some length, asked over the list.");
            request.buttons = QMessageBox::Yes | QMessageBox::No;
            framework::WidgetPrompter().messageBox(request);
        }
        // The rectangle is still null if the step never ran, and the comparisons below would then
        // mean nothing.
        QVERIFY(!outer.isNull());
        const QRect over = frame->frameGeometry();
        // Centred on the main window, kept on the screen.
        QCOMPARE(outer, framework::OwnerCentring::centredRect(*frame, outer.size()));
        // A dialog wider or taller than the area cannot lie within it, so only one that fits is
        // held to this.
        if (outer.width() <= area.width() && outer.height() <= area.height())
            QVERIFY2(area.contains(outer), qPrintable(describe(outer)));
        if (area.contains(outer))
            QVERIFY2((outer.center() - over.center()).manhattanLength() <= 2,
                     qPrintable(describe(outer) + QStringLiteral(" over ") + describe(over)));
    }
};

QTEST_MAIN(TestScreenPlacement)
#include "test_screenplacement.moc"
