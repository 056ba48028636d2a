#include "framework/ownercentring.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace framework {

namespace {

// The frame's width on each side as the platform reads it now, or none while it is not known.
// Before the window manager has told it, the platform reads it off the window tree, where a
// frame still being built can be smaller than the window: that is no frame yet either.
QMargins frameMargins(const QWidget &window)
{
    const QWindow *handle = window.windowHandle();
    const QMargins margins = handle ? handle->frameMargins() : QMargins();
    if (margins.left() < 0 || margins.top() < 0 || margins.right() < 0 || margins.bottom() < 0)
        return {};
    return margins;
}

} // namespace

OwnerCentring::OwnerCentring(QWidget &dialog, QWidget *owner)
    : QObject(&dialog), m_dialog(dialog), m_owner(owner ? owner->window() : nullptr)
{
    dialog.installEventFilter(this);
}

QRect OwnerCentring::centredRect(const QWidget &owner, const QSize &outerSize)
{
    const QRect over = owner.frameGeometry();
    QRect rect(QPoint(0, 0), outerSize);
    rect.moveTopLeft(over.topLeft() + QPoint((over.width() - outerSize.width()) / 2,
                                             (over.height() - outerSize.height()) / 2));
    // Whole on the owner's screen where it can be; its top-left corner at least.
    if (const QScreen *screen = owner.screen()) {
        const QRect area = screen->availableGeometry();
        rect.moveLeft(
            std::max(area.left(), std::min(rect.left(), area.right() + 1 - rect.width())));
        rect.moveTop(std::max(area.top(), std::min(rect.top(), area.bottom() + 1 - rect.height())));
    }
    return rect;
}

void OwnerCentring::place()
{
    if (!m_owner || !m_owner->isVisible())
        return;
    QMargins margins = frameMargins(m_dialog);
    // Once the window manager has framed the dialog, its own frame counts.
    m_bFramePending = margins.isNull();
    if (m_bFramePending)
        margins = frameMargins(*m_owner);
    const QRect outer = centredRect(*m_owner, m_dialog.size().grownBy(margins));
    // move() places the frame that Qt last saw, which may be none or one still being built:
    // the window itself is placed inside the frame worked out here instead.
    const QPoint inside = outer.topLeft() + QPoint(margins.left(), margins.top());
    m_dialog.move(inside - (m_dialog.geometry().topLeft() - m_dialog.frameGeometry().topLeft()));
}

bool OwnerCentring::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_dialog && m_dialog.isVisible()) {
        switch (event->type()) {
        case QEvent::Show:
            m_bSettling = true;
            place();
            break;
        case QEvent::Resize:
            // A message box settles its size as it shows.
            if (m_bSettling || m_bFramePending)
                place();
            break;
        case QEvent::Move:
        case QEvent::Paint:
            // The window manager frames a window as it maps it; by the first paint the frame
            // is known at the latest.
            if (m_bFramePending && !frameMargins(m_dialog).isNull())
                place();
            if (event->type() == QEvent::Paint)
                m_bSettling = false;
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace framework
