/*
 * Gives screen readers a name and a key for menu items whose text holds both, and delays the focus
 * event of a menu just opened from the menu bar. Qt asks the factory for an interface to an
 * action; for a tabbed one in a menu it gets an object that reads the live menu and action at each
 * question. Separately, an update handler sees each accessibility event first and either passes it
 * on or holds it, keeping what it holds in statics shared by all menus. The two parts are
 * installed independently.
 */
#include "framework/menuitemaccessible.h"

#include "framework/mnemonics.h"

#include <QAccessible>
#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace framework {

namespace {

// The tab is cut off before the marks are removed: "&New\tCtrl+N" becomes "&New", then "New".
QString itemName(const QString &text)
{
    return withoutMnemonicMarks(text.section(QLatin1Char('\t'), 0, 0));
}

// Takes everything after the first tab, later tabs included; empty when there is no tab.
QString itemKey(const QString &text)
{
    return text.section(QLatin1Char('\t'), 1);
}

// A null result leaves the object to Qt's other factories, so separators and items without a tab
// keep their usual treatment.
QAccessibleInterface *itemFactory(const QString &className, QObject *object)
{
    if (className != QLatin1String("QAction"))
        return nullptr;
    auto *action = qobject_cast<QAction *>(object);
    if (!action || action->isSeparator() || !action->text().contains(QLatin1Char('\t')))
        return nullptr;
    const QObjectList owners = action->associatedObjects();
    // An action may also sit on a toolbar or in several menus; the first menu found becomes the
    // parent, and an action in no menu is declined.
    for (QObject *owner : owners) {
        if (auto *menu = qobject_cast<QMenu *>(owner))
            return new MenuItemAccessible(menu, action);
    }
    return nullptr;
}

// Opening a menu from the menu bar moves the focus to the bar's item and, at once, to the first
// item of the menu. A screen reader that presents only the latest of the focus events in hand
// (Orca does) then never says which menu opened. The item's event is held back a moment, so
// that the reader has presented the menu's name before it; any other focus event first drops it.
class MenuOpening
{
public:
    static void install()
    {
        static MenuOpening opening;
        Q_UNUSED(opening);
    }

private:
    MenuOpening() { QAccessible::installUpdateHandler(&MenuOpening::update); }

    static void pass(QAccessibleEvent *event)
    {
        // Qt has already told the table of a change of its model before it came here, and the
        // platform does nothing with that event.
        if (event->type() == QAccessible::TableModelChanged)
            return;
        // An installed handler gets the event in place of the platform, so it is taken out for
        // this one call; left in, it would call update() again without end.
        QAccessible::installUpdateHandler(nullptr);
        QAccessible::updateAccessibility(event);
        QAccessible::installUpdateHandler(&MenuOpening::update);
    }

    static void update(QAccessibleEvent *event)
    {
        // These outlive the call because the timer reads them later; the guarded pointers turn
        // null if the menu or the item is destroyed meanwhile.
        static QElapsedTimer sinceBarItem;
        static QPointer<QMenu> heldMenu;
        static QPointer<QAction> heldItem;
        if (event->type() != QAccessible::Focus) {
            pass(event);
            return;
        }
        auto *menu = qobject_cast<QMenu *>(event->object());
        // Must be read before the timer is restarted or invalidated below. A menu focus 40 ms
        // after the bar's item counts as an opening, one after 150 ms does not.
        const bool fromBar = sinceBarItem.isValid() && sinceBarItem.elapsed() < 100;
        heldMenu = nullptr;
        heldItem = nullptr;
        if (qobject_cast<QMenuBar *>(event->object())) {
            sinceBarItem.start();
        } else {
            // Only the first focus event after the bar's item can be held; moving on within the
            // menu is told at once.
            sinceBarItem.invalidate();
            if (menu && fromBar && menu->activeAction()) {
                heldMenu = menu;
                heldItem = menu->activeAction();
                const QPointer<QAction> item = heldItem;
                // With the menu as context, the timer is dropped if the menu is destroyed first.
                QTimer::singleShot(std::chrono::milliseconds(300), menu, [item] {
                    // Only the item still held: another focus, or another menu, came since.
                    if (!item || heldItem != item || !heldMenu || !heldMenu->isVisible() ||
                        heldMenu->activeAction() != item)
                        return;
                    QAccessibleEvent focus(heldMenu.data(), QAccessible::Focus);
                    // The index counts separators too, as actions() lists them, and is taken
                    // before the held item is cleared.
                    focus.setChild(static_cast<int>(heldMenu->actions().indexOf(heldItem)));
                    heldMenu = nullptr;
                    heldItem = nullptr;
                    pass(&focus);
                });
                return;
            }
        }
        pass(event);
    }
};

} // namespace

MenuItemAccessible::MenuItemAccessible(QMenu *menu, QAction *action)
    : m_menu(menu), m_action(action)
{}

bool MenuItemAccessible::isValid() const
{
    // Both are guarded pointers, so this turns false as soon as either the menu or the action is
    // destroyed.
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

// The item's geometry is relative to the menu, so its corner is mapped to the screen while the
// size stays.
QRect MenuItemAccessible::rect() const
{
    if (!isValid())
        return {};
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
    state.focused = m_menu->activeAction() == m_action;
    state.disabled = !m_action->isEnabled();
    state.checkable = m_action->isCheckable();
    state.checked = m_action->isChecked();
    return state;
}

void *MenuItemAccessible::interface_cast(QAccessible::InterfaceType type)
{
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

// Enabled is checked again here, since the item may have been disabled after its action names were
// read.
void MenuItemAccessible::doAction(const QString &actionName)
{
    if (m_action && m_action->isEnabled() && actionName == pressAction())
        m_action->trigger();
}

// Unlike actionNames(), this answers for a disabled item as well, so its key can still be told.
QStringList MenuItemAccessible::keyBindingsForAction(const QString &actionName) const
{
    if (!m_action || actionName != pressAction())
        return {};
    const QString key = itemKey(m_action->text());
    return key.isEmpty() ? QStringList() : QStringList{key};
}

void nameMenuItemsWithoutTheirKeys()
{
    // The initialiser of the static runs on the first call only, so later calls install nothing.
    static const bool installed = [] {
        QAccessible::installFactory(itemFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void tellMenusByName()
{
    MenuOpening::install();
}

} // namespace framework
