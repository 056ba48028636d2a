#include "framework/toolbar.h"

#include "framework/commandroute.h"
#include "framework/framewnd.h"
#include "framework/resources.h"
#include "framework/standardids.h"

#include <QAction>
#include <QToolButton>

namespace framework {

namespace {

// A screen reader's name for a button: what its tooltip shows, or for a standard command that
// has no tooltip the command's own name.
QString buttonName(int id)
{
    const QString tooltip = commandTooltip(id);
    if (!tooltip.isEmpty())
        return tooltip;
    switch (id) {
    case ID_FILE_PRINT:
        return QStringLiteral("Print");
    default:
        return {};
    }
}

} // namespace

ToolBar::ToolBar()
{
    setMovable(false);
    setFloatable(false);
    // The frame would offer a menu to hide the bar; View > Toolbar is the one way.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // The button that shows the buttons a narrow window has no room for; hidden otherwise.
    if (auto *more = findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(QStringLiteral("More buttons"));
}

bool ToolBar::CreateEx(FrameWnd *parent, int id)
{
    if (!parent)
        return false;
    m_frame = parent;
    m_nID = id;
    setObjectName(QStringLiteral("toolbar-%1").arg(id));
    parent->addToolBar(Qt::TopToolBarArea, this);
    setAllowedAreas(Qt::TopToolBarArea);
    return true;
}

bool ToolBar::LoadToolBar(int resourceId)
{
    const ToolBarTemplate *resource = resources().ToolBar(resourceId);
    const QPixmap strip = resources().Bitmap(resourceId);
    if (!m_frame || !resource || strip.isNull())
        return false;

    const QSize buttonSize(resource->buttonWidth, resource->buttonHeight);
    int images = 0;
    for (const int id : resource->buttons)
        images += id != 0 ? 1 : 0;
    if (strip.width() < images * buttonSize.width() || strip.height() < buttonSize.height())
        return false;

    setIconSize(buttonSize);
    int image = 0;
    for (const int id : resource->buttons) {
        if (id == 0) {
            addSeparator();
            continue;
        }
        QAction *action = m_frame->commandRoute().action(id);
        action->setIcon(
            QIcon(strip.copy(QRect(QPoint(image * buttonSize.width(), 0), buttonSize))));
        addAction(action);
        // A screen reader says what the tooltip shows.
        if (QWidget *button = widgetForAction(action))
            button->setAccessibleName(buttonName(id));
        ++image;
    }
    return true;
}

} // namespace framework
