#pragma once

#include <cstddef>
#include <vector>

namespace pelmora {

// The heights of a run of items (paragraphs) in a Fenwick tree: the sum of
// the heights above an item, and the item at a given height, in logarithmic
// time; one height changed in logarithmic time; all of them set anew in
// linear time.
class HeightTree {
public:
    // Sets `count` heights anew, `heightOf(i)` for item i.
    template<typename HeightOf>
    void rebuild(std::size_t count, HeightOf heightOf)
    {
        m_tree.assign(count + 1, 0.0);
        m_total = 0;
        for (std::size_t i = 1; i <= count; ++i) {
            const double height = heightOf(i - 1);
            m_tree[i] += height;
            m_total += height;
            const std::size_t parent = i + lowestBit(i);
            if (parent <= count)
                m_tree[parent] += m_tree[i];
        }
    }

    // Item `index`'s height changes by `delta`.
    void add(int index, double delta);

    int size() const { return int(m_tree.empty() ? 0 : m_tree.size() - 1); }
    double total() const { return m_total; }
    // Of the items before `index` (clamped to 0..size()).
    double sumBefore(int index) const;
    // The item whose extent holds `y` (from the top of the first one): 0 above
    // the first, the last one below the last; -1 when there are none. An item
    // of no height is never found, except as the last one.
    int indexAt(double y) const;

private:
    static std::size_t lowestBit(std::size_t i) { return i & (~i + 1); }

    std::vector<double> m_tree; // 1-based
    double m_total = 0;
};

} // namespace pelmora
