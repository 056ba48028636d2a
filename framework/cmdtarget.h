#pragma once

#include <array>
#include <cstddef>

namespace framework {

// The state of one command's menu items and buttons, filled in by an update handler.
class CmdUI
{
public:
    explicit CmdUI(int id) : m_nID(id) {}

    int id() const { return m_nID; }
    void Enable(bool on = true) { m_bEnabled = on; }
    // 0 clear, 1 marked.
    void SetCheck(int check = 1) { m_nCheck = check; }

    bool enabled() const { return m_bEnabled; }
    int check() const { return m_nCheck; }

private:
    int m_nID;
    bool m_bEnabled = true;
    int m_nCheck = 0;
};

// Something on the command route: it runs the commands it has an entry for, and says whether
// they are enabled.
class CmdTarget
{
public:
    virtual ~CmdTarget() = default;

    // With no state: runs the command's handler. With a state: runs its update handler, or
    // enables it when the entry has none. False when this target has no entry for the command.
    virtual bool OnCmdMsg(int id, CmdUI *state) = 0;

protected:
    template <class T> struct Entry
    {
        int id;
        void (T::*handler)();
        void (T::*update)(CmdUI &) = nullptr;
    };

    template <class T, std::size_t N>
    static bool dispatch(T &target, const std::array<Entry<T>, N> &map, int id, CmdUI *state)
    {
        for (const Entry<T> &entry : map) {
            if (entry.id != id)
                continue;
            if (!state)
                (target.*entry.handler)();
            else if (entry.update)
                (target.*entry.update)(*state);
            else
                state->Enable(true);
            return true;
        }
        return false;
    }
};

} // namespace framework
