#pragma once

#include "core/framegeometry.h"
#include "framework/framewnd.h"
#include "framework/toolbar.h"

class CTembroliaView;

// The main window: caption "Tembrolia" at all times, no maximize button, the toolbar fixed
// along the top and the list view filling the rest. It remembers its outer rectangle in the
// geometry file, read before the window exists and written at every close request; on Wayland,
// where no client places its windows, the file's position stays as it was.
class CMainFrame : public framework::FrameWnd
{
    Q_OBJECT

public:
    CMainFrame();

    CTembroliaView *view() const;
    framework::ToolBar &toolBar() { return m_wndToolBar; }
    const core::CFrameGeometry &geometryRecord() const { return m_geometry; }

    // The geometry file, relative to the current directory at each open.
    static constexpr const char *geometryFileName = "Tembrolia.ini";

protected:
    bool PreCreateWindow(CreateStruct &cs) override;
    int OnCreate(const framework::CreateContext &context) override;
    bool OnClose() override;
    void OnSize() override;
    void OnMove() override;

private:
    core::CFrameGeometry m_geometry;
    framework::ToolBar m_wndToolBar;
};

// Where the window comes up when the geometry file gives no usable rectangle: 800 x 600, or
// less where the primary screen's free area is smaller, centred on that area.
QRect firstRunFrameRect();
