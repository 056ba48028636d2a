/*
 * Answers Qt's accessibility queries for menu actions whose text holds a tab. A factory picks
 * those actions and gives each an interface that reads its menu and action afresh on every call,
 * so a changed text or state shows at the next query. Both are held by guarded pointers, because
 * either may be destroyed while the interface still exists.
 */
#include "framework/menuitemaccessible.h"

#include "framework/mnemonics.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QWidget>

namespace framework {

namespace {

QString itemName(const QString &text)
{
    return withoutMnemonicMarks(text.section(QLatin1Char('\t'), 0, 0));
}

// Everything after the first tab: "&New\tCtrl+N" gives "Ctrl+N", and a text without a tab gives an
// empty key.
QString itemKey(const QString &text)
{
    return text.section(QLatin1Char('\t'), 1);
}

QAccessibleInterface *itemFactory(const QString &className, QObject *object)
{
    // Qt tries a class's base classes in turn, so an action of a derived class gets here under
    // this name too.
    if (className != QLatin1String("QAction"))
        return nullptr;
    auto *action = qobject_cast<QAction *>(object);
    if (!action || action->isSeparator() || !action->text().contains(QLatin1Char('\t')))
        return nullptr;
    // An action can sit in a toolbar as well as a menu; the first menu found becomes the parent,
    // and without one the factory declines.
    const QObjectList owners = action->associatedObjects();
    for (QObject *owner : owners) {
        if (auto *menu = qobject_cast<QMenu *>(owner))
            return new MenuItemAccessible(menu, action);
    }
    return nullptr;
}

} // namespace

MenuItemAccessible::MenuItemAccessible(QMenu *menu, QAction *action)
    : m_menu(menu), m_action(action)
{}

bool MenuItemAccessible::isValid() const
{
    return m_menu && m_action;
}

QObject *MenuItemAccessible::object() const
{
    return m_action;
}

QWindow *MenuItemAccessible::window() const
{
    return m_menu ? m_menu->windowHandle() : nullptr;
}

QAccessibleInterface *MenuItemAccessible::parent() const
{
    return m_menu ? QAccessible::queryAccessibleInterface(m_menu.data()) : nullptr;
}

QAccessibleInterface *MenuItemAccessible::child(int) const
{
    return nullptr;
}

int MenuItemAccessible::childCount() const
{
    return 0;
}

int MenuItemAccessible::indexOfChild(const QAccessibleInterface *) const
{
    return -1;
}

QAccessibleInterface *MenuItemAccessible::childAt(int, int) const
{
    return nullptr;
}

QString MenuItemAccessible::text(QAccessible::Text t) const
{
    if (!m_action)
        return {};
    switch (t) {
    case QAccessible::Name:
        return itemName(m_action->text());
    case QAccessible::Accelerator:
        return itemKey(m_action->text());
    case QAccessible::Description:
        return m_action->whatsThis();
    default:
        return {};
    }
}

void MenuItemAccessible::setText(QAccessible::Text, const QString &) {}

QRect MenuItemAccessible::rect() const
{
    if (!isValid())
        return {};
    // The geometry is relative to the menu, while a screen reader needs screen coordinates.
    const QRect area = m_menu->actionGeometry(m_action);
    return QRect(m_menu->mapToGlobal(area.topLeft()), area.size());
}

QAccessible::Role MenuItemAccessible::role() const
{
    return QAccessible::MenuItem;
}

QAccessible::State MenuItemAccessible::state() const
{
    QAccessible::State state;
    if (!isValid())
        return state;
    state.focusable = true;
    state.invisible = !m_menu->isVisible() || !m_action->isVisible();
    // The menu's highlighted item counts as the focused one.
    state.focused = m_menu->activeAction() == m_action;
    state.disabled = !m_action->isEnabled();
    state.checkable = m_action->isCheckable();
    state.checked = m_action->isChecked();
    return state;
}

void *MenuItemAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The cast matters: with two base classes, the action part lies at another address than the
    // object itself, and a void pointer cannot correct that later.
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
}

QStringList MenuItemAccessible::actionNames() const
{
    if (!m_action || !m_action->isEnabled())
        return {};
    return {pressAction()};
}

void MenuItemAccessible::doAction(const QString &actionName)
{
    // Checked again here, since the action may have been disabled or destroyed after its names
    // were listed.
    if (m_action && m_action->isEnabled() && actionName == pressAction())
        m_action->trigger();
}

QStringList MenuItemAccessible::keyBindingsForAction(const QString &actionName) const
{
    if (!m_action || actionName != pressAction())
        return {};
    const QString key = itemKey(m_action->text());
    // A text that ends in its tab has no key, and gives an empty list rather than one blank entry.
    return key.isEmpty() ? QStringList() : QStringList{key};
}

void nameMenuItemsWithoutTheirKeys()
{
    // The static's initialiser runs once, so repeated calls do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(itemFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace framework
