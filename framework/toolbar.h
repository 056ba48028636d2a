#pragma once

#include <QToolBar>

namespace framework {

class CommandRoute;
class FrameWnd;

// A toolbar fixed along the top of its frame: it cannot be dragged away or floated. Its id is
// the command that hides and shows it.
class ToolBar : public QToolBar
{
    Q_OBJECT

public:
    ToolBar();

    // Puts the bar along the top of `parent`; false if it cannot.
    bool CreateEx(FrameWnd *parent, int id);
    // The buttons of toolbar resource `resourceId` with the images of its bitmap; false when the
    // resource or its bitmap is missing or the bitmap holds too few images.
    bool LoadToolBar(int resourceId);

    int id() const { return m_nID; }

private:
    FrameWnd *m_frame = nullptr;
    int m_nID = 0;
};

} // namespace framework
