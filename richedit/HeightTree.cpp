/*
 * A 1-based Fenwick tree: slot i sums the lowestBit(i) items ending at item i - 1, so a change
 * climbs to larger slots and a sum walks down to zero.
 */
#include "HeightTree.h"

#include <algorithm>

namespace pelmora {

void HeightTree::add(int index, double delta)
{
    if (index < 0 || index >= size())
        return;
    for (std::size_t i = std::size_t(index) + 1; i < m_tree.size(); i += lowestBit(i))
        m_tree[i] += delta;
    m_total += delta;
}

double HeightTree::sumBefore(int index) const
{
    double sum = 0;
    for (std::size_t i = std::size_t(std::clamp(index, 0, size())); i > 0; i -= lowestBit(i))
        sum += m_tree[i];
    return sum;
}

int HeightTree::indexAt(double y) const
{
    const std::size_t count = std::size_t(size());
    if (count == 0)
        return -1;
    std::size_t step = 1;
    while (step * 2 <= count)
        step *= 2;
    // With heights 10, 20, 30 and y = 15, step 2 fails (30 > 15), step 1 passes (10), giving item
    // 1.
    std::size_t above = 0; // items wholly above y
    double remaining = y;
    for (; step > 0; step /= 2) {
        if (above + step <= count && m_tree[above + step] <= remaining) {
            above += step;
            remaining -= m_tree[above];
        }
    }
    return int(std::min(above, count - 1));
}

} // namespace pelmora
