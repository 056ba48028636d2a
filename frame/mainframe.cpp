#include "frame/mainframe.h"

#include "list/tembroliaview.h"
#include "res/resource.h"

#include <QGuiApplication>
#include <QScreen>

QRect firstRunFrameRect()
{
    QRect rect(0, 0, 800, 600);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // A small or scaled screen gets a smaller window, never one beyond its edges.
        const QRect area = screen->availableGeometry();
        rect.setSize(rect.size().boundedTo(area.size()));
        rect.moveCenter(area.center());
    }
    return rect;
}

namespace {

// A Wayland client cannot place its windows, and Qt reports whatever place it was given: there
// the record keeps the position the file held (an X11 session later finds its place) and
// follows the size alone.
bool positionIsKnown()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

CMainFrame::CMainFrame() = default;

CTembroliaView *CMainFrame::view() const
{
    return static_cast<CTembroliaView *>(GetActiveView());
}

bool CMainFrame::PreCreateWindow(CreateStruct &cs)
{
    if (!framework::FrameWnd::PreCreateWindow(cs))
        return false;

    // What the file does not supply keeps the first-run value.
    m_geometry.m_pszFileName = geometryFileName;
    const QRect firstRun = firstRunFrameRect();
    m_geometry.UpdatePosition(firstRun);
    m_geometry.UpdateSize(firstRun);
    m_geometry.Load();

    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screen->geometry());
    cs.rect = core::isUsableFrameRect(m_geometry, screens)
                  ? QRect(m_geometry.m_x, m_geometry.m_y, m_geometry.m_cx, m_geometry.m_cy)
                  : firstRun;

    // A caption, a system menu, a sizing border and a minimize button; no maximize button.
    cs.style = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
    return true;
}

int CMainFrame::OnCreate(const framework::CreateContext &context)
{
    if (framework::FrameWnd::OnCreate(context) == -1)
        return -1;
    if (!m_wndToolBar.CreateEx(this, AFX_IDW_TOOLBAR))
        return -1;
    if (!m_wndToolBar.LoadToolBar(IDR_MAINFRAME))
        return -1;
    return 0;
}

bool CMainFrame::OnClose()
{
    // The window manager's frame can change with no move to tell of it (openbox takes its border
    // away while a window is maximized and gives it back after), so the record is brought up to
    // the outer rectangle as it is now.
    if (positionIsKnown())
        m_geometry.UpdatePosition(frameGeometry());
    m_geometry.UpdateSize(frameGeometry());
    // Written before the document is asked, so a cancelled close has written it too.
    m_geometry.Save();
    return framework::FrameWnd::OnClose();
}

void CMainFrame::OnSize()
{
    m_geometry.UpdateSize(frameGeometry());
}

void CMainFrame::OnMove()
{
    if (positionIsKnown())
        m_geometry.UpdatePosition(frameGeometry());
}
