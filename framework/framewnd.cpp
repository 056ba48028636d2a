/*
 * Builds the main window from a resource id, then governs its placement, closing and maximizing.
 * LoadFrame works in a fixed order: window properties, menu, view and document, accelerators, and
 * last the route's targets. Menu items and shortcuts meet in the command route, whose targets are
 * the view, the document, this frame and the application. Move, resize and show events each retry
 * a pending placement until the window has decorations to measure. A close asks OnClose first,
 * except while the application is quitting.
 */
#include "framework/framewnd.h"

#include "framework/commandroute.h"
#include "framework/document.h"
#include "framework/listview.h"
#include "framework/menuitemaccessible.h"
#include "framework/mnemonics.h"
#include "framework/resources.h"
#include "framework/standardids.h"
#include "framework/toolbar.h"
#include "framework/winapp.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QShortcut>

#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

namespace framework {

FrameWnd::FrameWnd() : m_route(new CommandRoute(this))
{
    // A session's end is no close request: the windows Qt closes while quitting leave no trace.
    QCoreApplication::instance()->installEventFilter(this);
#ifndef QT_NO_SESSIONMANAGER
    // SaveModified may put up a question, so it is reached only when the session manager allows
    // interaction; otherwise the session's end goes on unasked. A false answer cancels that end.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        if (m_pDocument && manager.allowsInteraction() && !m_pDocument->SaveModified())
            manager.cancel();
    });
#endif
}

FrameWnd::~FrameWnd()
{
    // The application object may already be gone when the frame is destroyed.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool FrameWnd::LoadFrame(int resourceId, const CreateContext &context)
{
    CreateStruct cs;
    cs.style = Qt::Window;
    cs.caption = loadString(resourceId).section(QLatin1Char('\n'), 0, 0);
    setWindowIcon(resources().Icon(resourceId));
    // An override may change the style, caption or rectangle in cs, so these are applied only
    // after it returns true.
    if (!PreCreateWindow(cs))
        return false;

    setWindowFlags(cs.style);
    setWindowTitle(cs.caption);
    if (!cs.rect.isEmpty())
        SetOuterGeometry(cs.rect);
    LoadMenu(resourceId);

    if (OnCreate(context) == -1)
        return false;

    LoadAccelTable(resourceId);
    // Comes after OnCreate, which sets the view and the document. The cast gives null for a view
    // that is no CmdTarget.
    m_route->setTargets(
        {dynamic_cast<CmdTarget *>(m_pView), m_pDocument, this, WinApp::instance()});
    return true;
}

int FrameWnd::OnCreate(const CreateContext &context)
{
    if (!context.newView || !context.document)
        return -1;
    m_pDocument = context.document;
    m_pView = context.newView();
    if (!m_pView || !m_pView->PreCreateWindow())
        return -1;
    // The frame owns the view from here on.
    setCentralWidget(m_pView);
    m_pDocument->AddView(m_pView);
    m_pView->setFocus();
    return 0;
}

void FrameWnd::LoadMenu(int resourceId)
{
    const MenuTemplate *resource = resources().Menu(resourceId);
    if (!resource)
        return;
    nameMenuItemsWithoutTheirKeys();
    tellMenusByName();
    for (const PopupTemplate &popup : resource->popups) {
        QMenu *menu = menuBar()->addMenu(QString::fromLatin1(popup.text));
        // A screen reader names the opened menu as its title reads.
        menu->setAccessibleName(withoutMnemonicMarks(menu->title()));
        // Brings the items' states up to date each time the menu is about to open.
        connect(menu, &QMenu::aboutToShow, m_route, &CommandRoute::updateAll);
        for (const MenuItemTemplate &item : popup.items) {
            if (!item.text) {
                menu->addSeparator();
                continue;
            }
            QAction *action = m_route->action(item.id);
            action->setText(QString::fromLatin1(item.text));
            menu->addAction(action);
        }
    }
}

void FrameWnd::LoadAccelTable(int resourceId)
{
    const AcceleratorTable *resource = resources().Accelerators(resourceId);
    if (!resource)
        return;
    // Shortcuts of our own rather than the actions': a disabled action gives its key up to the
    // focus widget, and the list would copy a cell on Ctrl+C.
    for (const Accelerator &entry : resource->entries) {
        auto *shortcut = new QShortcut(QKeySequence(entry.keys), this);
        const int id = entry.id;
        shortcut->setProperty("command", id);
        connect(shortcut, &QShortcut::activated, m_route, [this, id] { m_route->execute(id); });
    }
}

// Searches the frame's whole child tree on each call, so bars need no registering; the first one
// with the id wins.
ToolBar *FrameWnd::GetControlBar(int id) const
{
    const QList<ToolBar *> bars = findChildren<ToolBar *>();
    for (ToolBar *bar : bars) {
        if (bar->id() == id)
            return bar;
    }
    return nullptr;
}

void FrameWnd::InitialUpdateFrame(bool makeVisible)
{
    // The view is updated before the window is shown.
    if (m_pView)
        m_pView->OnInitialUpdate();
    if (makeVisible) {
        show();
        raise();
        activateWindow();
    }
}

bool FrameWnd::OnCmdMsg(int id, CmdUI *state)
{
    static const std::array<Entry<FrameWnd>, 1> map = {{
        {ID_VIEW_TOOLBAR, &FrameWnd::OnBarCheck, &FrameWnd::OnUpdateControlBarMenu},
    }};
    return dispatch(*this, map, id, state);
}

void FrameWnd::OnBarCheck()
{
    // isHidden rather than isVisible: a bar in a frame that is itself not shown is not visible,
    // yet not hidden either, and must still count as switched on.
    if (ToolBar *bar = GetControlBar(ID_VIEW_TOOLBAR))
        bar->setVisible(bar->isHidden());
}

void FrameWnd::OnUpdateControlBarMenu(CmdUI &state)
{
    const ToolBar *bar = GetControlBar(ID_VIEW_TOOLBAR);
    state.Enable(bar != nullptr);
    state.SetCheck(bar && !bar->isHidden() ? 1 : 0);
}

bool FrameWnd::PreCreateWindow(CreateStruct &)
{
    return true;
}

bool FrameWnd::OnClose()
{
    return !m_pDocument || m_pDocument->SaveModified();
}

void FrameWnd::SetOuterGeometry(const QRect &outer)
{
    // Kept until the margins are known. For an outer size of 800x600 the margins of an unframed
    // window are 0x0, so it is first resized to 800x600; if the decorations then turn out to take
    // 16x39, fitPendingOuterGeometry resizes it to 784x561.
    m_pendingOuter = outer;
    const QSize margins = frameGeometry().size() - size();
    move(outer.topLeft());
    resize(outer.size() - margins);
    fitPendingOuterGeometry();
}

void FrameWnd::fitPendingOuterGeometry()
{
    if (m_pendingOuter.isNull() || !isVisible())
        return;
    const QSize margins = frameGeometry().size() - size();
    if (margins.isNull())
        return; // not framed yet, or never framed
    const QRect outer = m_pendingOuter;
    // Cleared before resizing and moving, because both can lead back here through resizeEvent and
    // moveEvent; the nested call then finds nothing pending and returns.
    m_pendingOuter = QRect();
    if (frameGeometry().size() != outer.size())
        resize(outer.size() - margins);
    if (frameGeometry().topLeft() != outer.topLeft())
        move(outer.topLeft());
}

void FrameWnd::closeEvent(QCloseEvent *event)
{
    // Neither the question about changes nor anything an OnClose override does may run here.
    if (m_bEndingSession) {
        event->accept();
        return;
    }
    if (OnClose()) {
        // The window is closing, so a late move or resize event must not apply an old placement.
        m_pendingOuter = QRect();
        event->accept();
    } else {
        event->ignore();
    }
}

void FrameWnd::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    fitPendingOuterGeometry();
    OnSize();
}

void FrameWnd::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    fitPendingOuterGeometry();
    OnMove();
}

void FrameWnd::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Only the first show counts; a later show of a maximized window must not grant it the
    // exemption in changeEvent.
    if (!m_bShown) {
        m_bShown = true;
        m_bMaximizedAtStart = isMaximized();
    }
    fitPendingOuterGeometry();
}

void FrameWnd::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // Leaving the maximized state ends the exemption for good: a frame first shown maximized, then
    // restored, has its next maximize undone if it lacks the maximize button.
    if (!isMaximized()) {
        m_bMaximizedAtStart = false;
        return;
    }
    if (m_bMaximizedAtStart || windowFlags().testFlag(Qt::WindowMaximizeButtonHint))
        return;
    // Once the state change has been dealt with; the window manager gives the earlier
    // rectangle back.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Checked again because the state may have changed while the call was queued.
            if (isMaximized() && !m_bMaximizedAtStart)
                setWindowState(windowState() & ~Qt::WindowMaximized);
        },
        Qt::QueuedConnection);
}

bool FrameWnd::eventFilter(QObject *watched, QEvent *event)
{
    // The quit event reaches the application before the windows are closed, so closeEvent finds
    // the flag set. The event itself is not held back.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit && isVisible())
        m_bEndingSession = true;
    return QMainWindow::eventFilter(watched, event);
}

} // namespace framework
