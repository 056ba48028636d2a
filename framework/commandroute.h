#pragma once

#include "framework/cmdtarget.h"

#include <QObject>

#include <map>
#include <vector>

class QAction;
class QWidget;

namespace framework {

// The command route of one window: one QAction per command id, shared by its menu item, its
// toolbar button and its keys. A command goes to the targets in route order and the first that
// has an entry for it runs it. The same order decides each action's state: an update handler
// sets it, an entry without one enables it, and a command no target has is disabled.
//
// States are brought up to date when a menu is about to show and when the event loop is about
// to wait, but then only if something may have changed since the last time: user input, a
// command, or invalidate().
class CommandRoute : public QObject
{
    Q_OBJECT

public:
    // The actions belong to `window`, so that they live and die with it.
    explicit CommandRoute(QWidget *window);
    ~CommandRoute() override;

    // In route order; null targets are skipped.
    void setTargets(std::vector<CmdTarget *> targets);

    // The command's one action, made on first use.
    QAction *action(int id);
    // The ids with an action, in increasing order.
    std::vector<int> ids() const;

    // The command's state as the route sees it now.
    CmdUI query(int id) const;
    // Runs the command if the route enables it; false when nothing ran.
    bool execute(int id);

    // Every action's state from the route, now.
    void updateAll();
    // The next idle moment brings the states up to date.
    void invalidate() { m_bDirty = true; }

signals:
    // After every updateAll().
    void updated();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onIdle();
    void apply(QAction *action, const CmdUI &state) const;

    QWidget *m_window;
    std::vector<CmdTarget *> m_targets;
    std::map<int, QAction *> m_actions;
    bool m_bDirty = true;
};

} // namespace framework
