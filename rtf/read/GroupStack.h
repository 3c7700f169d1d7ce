#pragma once

// The reader's state for the group being read, and how to give each
// enclosing group its own back as the groups end.

#include <deque>
#include <vector>

namespace pelmora::rtf::reader {

// A group copies the state only when it first changes it, and a copy equal
// to the one kept last is shared: a group that changes nothing costs a bit,
// and nesting is bounded by the copies alone (see savedStates()). Only the
// innermost group changes the state, so copies are made and dropped in the
// order of a stack, and the last copy kept is always the innermost saving
// group's.
template <typename State>
class GroupStack {
public:
    GroupStack() { m_saving.push_back(false); }

    const State &current() const { return m_current; }
    // The state to change, copied first if this group has not changed it.
    State &edit()
    {
        if (!m_saving.back())
            save();
        return m_current;
    }

    // Groups open, the document's own counted.
    size_t depth() const { return m_saving.size(); }
    // The copies kept for the groups open; never more than depth().
    size_t savedStates() const { return m_saved.size(); }

    void open() { m_saving.push_back(false); }
    // Ends the innermost group; the document's own is never ended.
    void close()
    {
        const bool saved = m_saving.back();
        m_saving.pop_back();
        if (!saved)
            return;
        Saved &last = m_saved.back();
        m_current = last.state;
        if (--last.groups == 0)
            m_saved.pop_back();
    }

private:
    struct Saved {
        State state;
        unsigned groups; // the open groups this copy is kept for
    };

    void save()
    {
        if (!m_saved.empty() && m_saved.back().state == m_current)
            ++m_saved.back().groups;
        else
            m_saved.push_back({m_current, 1});
        m_saving.back() = true;
    }

    State m_current;
    std::vector<bool> m_saving; // by depth: the group has a copy in m_saved
    std::deque<Saved> m_saved;  // grows without moving what it holds
};

} // namespace pelmora::rtf::reader
