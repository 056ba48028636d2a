#include "framework/commandroute.h"
#include "framework/resources.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace framework {

CommandRoute::CommandRoute(QWidget *window) : QObject(window), m_window(window)
{
    // Input to any widget may change what the commands act on (a selection, the focus).
    QCoreApplication::instance()->installEventFilter(this);
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &CommandRoute::onIdle);
}

CommandRoute::~CommandRoute()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void CommandRoute::setTargets(std::vector<CmdTarget *> targets)
{
    std::erase(targets, nullptr);
    m_targets = std::move(targets);
    invalidate();
}

QAction *CommandRoute::action(int id)
{
    auto found = m_actions.find(id);
    if (found != m_actions.end())
        return found->second;

    auto *action = new QAction(m_window);
    action->setToolTip(commandTooltip(id));
    // Menus show no pictures; the toolbar does.
    action->setIconVisibleInMenu(false);
    // The window owns the action so that nothing but the accelerator table gives it a key.
    connect(action, &QAction::triggered, this, [this, id] { execute(id); });
    m_actions.emplace(id, action);
    apply(action, query(id));
    return action;
}

std::vector<int> CommandRoute::ids() const
{
    std::vector<int> result;
    result.reserve(m_actions.size());
    for (const auto &entry : m_actions)
        result.push_back(entry.first);
    return result;
}

CmdUI CommandRoute::query(int id) const
{
    CmdUI state(id);
    for (CmdTarget *target : m_targets) {
        if (target->OnCmdMsg(id, &state))
            return state;
    }
    state.Enable(false);
    return state;
}

bool CommandRoute::execute(int id)
{
    // A key or a button may come before the idle update has caught up with the last change.
    const CmdUI state = query(id);
    if (auto found = m_actions.find(id); found != m_actions.end())
        apply(found->second, state);
    if (!state.enabled())
        return false;
    invalidate();
    for (CmdTarget *target : m_targets) {
        if (target->OnCmdMsg(id, nullptr))
            return true;
    }
    return false;
}

void CommandRoute::updateAll()
{
    m_bDirty = false;
    for (const auto &[id, action] : m_actions)
        apply(action, query(id));
    emit updated();
}

void CommandRoute::apply(QAction *action, const CmdUI &state) const
{
    action->setEnabled(state.enabled());
    // An item becomes checkable the first time its handler marks it.
    if (state.check() != 0)
        action->setCheckable(true);
    if (action->isCheckable())
        action->setChecked(state.check() != 0);
}

void CommandRoute::onIdle()
{
    if (m_bDirty)
        updateAll();
}

bool CommandRoute::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::FocusIn:
    case QEvent::WindowActivate:
    case QEvent::Show:
    case QEvent::Hide:
        m_bDirty = true;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace framework
