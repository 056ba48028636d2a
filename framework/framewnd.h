#pragma once

#include "framework/cmdtarget.h"

#include <QMainWindow>

#include <functional>
#include <memory>

namespace framework {

class CommandRoute;
class Document;
class ListView;
class ToolBar;

// What a frame needs to make its view: the document the view shows and the view's factory.
struct CreateContext
{
    Document *document = nullptr;
    std::function<ListView *()> newView;
};

// The framework's main frame: a caption, an icon, the menu and the accelerator table of its
// resource id, the one view as its client, and the command route that starts at that view.
class FrameWnd : public QMainWindow, public CmdTarget
{
    Q_OBJECT

public:
    FrameWnd();
    ~FrameWnd() override;

    // Makes the frame from resource `resourceId`, hidden: the caption from field 0 of the
    // string, PreCreateWindow, the icon and the menu, OnCreate (which makes the view), then the
    // accelerators (QShortcuts whose property "command" is the id) and the route. False when
    // PreCreateWindow or OnCreate refuses.
    bool LoadFrame(int resourceId, const CreateContext &context);

    ListView *GetActiveView() const { return m_pView; }
    Document *GetActiveDocument() const { return m_pDocument; }
    CommandRoute &commandRoute() const { return *m_route; }
    // The control bar whose id is `id`, or nullptr.
    ToolBar *GetControlBar(int id) const;

    // Sends the view its initial update; then shows and activates the frame if asked.
    void InitialUpdateFrame(bool makeVisible);

    // Places the window by its outer rectangle, decorations included. Before the window
    // manager has framed the window its margins are not known, so the size is corrected once
    // they are.
    void SetOuterGeometry(const QRect &outer);

    // The frame's own map: View > Toolbar.
    bool OnCmdMsg(int id, CmdUI *state) override;

protected:
    // The window as it is about to be made. An empty rect leaves the place to the platform.
    struct CreateStruct
    {
        QRect rect;
        Qt::WindowFlags style;
        QString caption;
    };

    virtual bool PreCreateWindow(CreateStruct &cs);
    // Makes the view as the frame's client; 0 to go on, -1 to fail the creation.
    virtual int OnCreate(const CreateContext &context);
    // The window's close request; true lets the window close. The base asks the document.
    virtual bool OnClose();
    virtual void OnSize() {}
    virtual void OnMove() {}

    void OnBarCheck();
    void OnUpdateControlBarMenu(CmdUI &state);

    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // A frame without a maximize button undoes a maximize that the window manager allows,
    // unless the frame was first shown maximized and has stayed so.
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LoadMenu(int resourceId);
    void LoadAccelTable(int resourceId);
    void fitPendingOuterGeometry();

    CommandRoute *m_route;
    ListView *m_pView = nullptr;
    Document *m_pDocument = nullptr;
    QRect m_pendingOuter;
    bool m_bEndingSession = false;
    bool m_bShown = false;
    bool m_bMaximizedAtStart = false;
};

} // namespace framework
