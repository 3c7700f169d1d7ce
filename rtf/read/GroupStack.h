#pragma once

// The reader's state for the group being read, and how to give each
// enclosing group its own back as the groups end.

#include <array>
#include <memory>
#include <vector>

namespace pelmora::rtf::reader {

// A group copies the state only when it first changes it, and changes the
// copy: a group that changes nothing costs nothing, and nesting is bounded
// by the copies alone (see savedStates()). Only the innermost group changes
// the state, so copies are made and dropped in the order of a stack.
//
// A reference current() gave is the enclosing group's state once edit()
// has made the group's own copy: read the state again after changing it.
template <typename State>
class GroupStack {
public:
    GroupStack() : m_top(&m_document) {}
    GroupStack(const GroupStack &) = delete;
    GroupStack &operator=(const GroupStack &) = delete;

    const State &current() const { return m_top->state; }
    // The state to change, copied first if this group has not changed it.
    State &edit()
    {
        if (m_top->depth != m_depth) [[unlikely]]
            push();
        return m_top->state;
    }

    // Groups open, the document's own counted.
    size_t depth() const { return m_depth; }
    // The copies kept for the groups open; never more than depth().
    size_t savedStates() const { return m_saved; }

    void open() { ++m_depth; }
    // Ends the innermost group; the document's own is never ended.
    void close()
    {
        if (m_top->depth == m_depth)
            m_top = --m_saved > 0 ? &at(m_saved - 1) : &m_document;
        --m_depth;
    }

private:
    struct Saved {
        State state;
        size_t depth; // of the group that made it
    };
    // The copies live in chunks that stay once made: they never move, and
    // a stack that rises and falls across a chunk's end allocates nothing.
    static constexpr size_t ChunkStates = 256;
    using Chunk = std::array<Saved, ChunkStates>;

    Saved &at(size_t index) { return (*m_chunks[index / ChunkStates])[index % ChunkStates]; }

    void push()
    {
        if (m_saved == m_chunks.size() * ChunkStates)
            m_chunks.push_back(std::make_unique<Chunk>());
        // Copied into place, not through a temporary: push() runs once for
        // each group that formats.
        Saved &copy = at(m_saved++);
        copy.state = m_top->state;
        copy.depth = m_depth;
        m_top = &copy;
    }

    Saved m_document{State{}, 1}; // the document's group's, which never ends
    Saved *m_top;                 // the innermost group's
    size_t m_depth = 1;
    std::vector<std::unique_ptr<Chunk>> m_chunks;
    size_t m_saved = 0;
};

} // namespace pelmora::rtf::reader
