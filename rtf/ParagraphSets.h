#pragma once

// The tab stops, borders and shading of a document's paragraphs, each
// distinct set kept once: a paragraph's properties (ParaProps, compared
// for every paragraph and copied for every group) name them by a small
// number. The reader numbers the sets it reads, the writer those it takes
// from block formats.

#include "rtf/ParagraphLook.h"

#include <QHash>
#include <QHashFunctions>

#include <algorithm>
#include <array>
#include <type_traits>
#include <vector>

namespace pelmora::rtf {

// A paragraph's tab stops, left to right, at most MaxTabStops.
struct TabStops {
    std::array<TabStop, MaxTabStops> stops{};
    int count = 0;

    const TabStop *begin() const { return stops.data(); }
    const TabStop *end() const { return stops.data() + count; }
    // With `stop` in its place, instead of one at its position; unchanged
    // when full.
    void insert(const TabStop &stop)
    {
        TabStop *const first = stops.data();
        TabStop *const at = std::lower_bound(first, first + count, stop.position,
                                             [](const TabStop &s, int position) { return s.position < position; });
        if (at != first + count && at->position == stop.position) {
            *at = stop;
            return;
        }
        if (count == MaxTabStops)
            return;
        std::move_backward(at, first + count, first + count + 1);
        *at = stop;
        ++count;
    }
    friend bool operator==(const TabStops &a, const TabStops &b)
    {
        return a.count == b.count && std::equal(a.begin(), a.end(), b.begin());
    }
};
static_assert(std::has_unique_object_representations_v<TabStop>);

inline size_t qHash(const TabStops &tabs, size_t seed = 0)
{
    return qHashBits(tabs.stops.data(), size_t(tabs.count) * sizeof(TabStop), seed);
}

// One side's border: colours are indexes of the colour table of the file
// read or written (-1: none given).
struct Border {
    int color = -1;
    qint16 width = 0; // twips
    qint16 space = 0;
    BorderStyle style = BorderStyle::None;
    bool shadow = false;
    quint16 unused = 0;
    friend bool operator==(const Border &, const Border &) = default;
};
static_assert(std::has_unique_object_representations_v<Border>);

struct BorderSet {
    std::array<Border, BorderSides> sides{};
    friend bool operator==(const BorderSet &, const BorderSet &) = default;
};

inline size_t qHash(const BorderSet &borders, size_t seed = 0)
{
    return qHashBits(borders.sides.data(), sizeof borders.sides, seed);
}

struct Shading {
    int fill = -1;    // \cbpatN
    int pattern = -1; // \cfpatN
    quint16 percent = 0;
    ShadingPattern style = ShadingPattern::Solid;
    unsigned char unused = 0;
    friend bool operator==(const Shading &, const Shading &) = default;
};
static_assert(std::has_unique_object_representations_v<Shading>);

inline size_t qHash(const Shading &shading, size_t seed = 0)
{
    return qHashBits(&shading, sizeof shading, seed);
}

// The distinct values of one kind, numbered from 1 as they come; 0 is the
// empty value. Past MaxValues a new value gets no number (a hostile file):
// the change that made it is dropped.
template <typename Value>
class DistinctValues {
public:
    static constexpr qsizetype MaxValues = 4096;

    const Value &operator[](quint16 number) const
    {
        static const Value empty{};
        return number == 0 || size_t(number) > m_values.size() ? empty : m_values[number - 1];
    }

    // The number of `from` changed by `change`, a function of a Value& that
    // `what` and `value` name: paragraphs repeat the same few changes (each
    // \pard\tx720\tx1440 the same two), so recent ones are remembered.
    template <typename Change>
    quint16 changed(quint16 from, quint32 what, int value, Change &&change)
    {
        Recent &recent = m_recent[(from * 0x9E3779B1u ^ what * 0x85EBCA77u ^ quint32(value) * 0xC2B2AE3Du) >> 26];
        if (recent.valid && recent.from == from && recent.what == what && recent.value == value)
            return recent.to;
        Value next = (*this)[from];
        change(next);
        const quint16 to = numberOf(next, from);
        recent = {from, to, what, value, true};
        return to;
    }

    // The number of `value`, given a new one if it has none yet.
    quint16 numberOf(const Value &value, quint16 otherwise = 0)
    {
        if (value == Value{})
            return 0;
        if (const auto it = m_numbers.constFind(value); it != m_numbers.constEnd())
            return *it;
        if (qsizetype(m_values.size()) >= MaxValues)
            return otherwise;
        m_values.push_back(value);
        const quint16 number = quint16(m_values.size());
        m_numbers.insert(value, number);
        return number;
    }

private:
    struct Recent {
        quint16 from = 0;
        quint16 to = 0;
        quint32 what = 0;
        int value = 0;
        bool valid = false;
    };
    std::vector<Value> m_values;
    QHash<Value, quint16> m_numbers;
    std::array<Recent, 64> m_recent{};
};

struct ParagraphSets {
    DistinctValues<TabStops> tabs;
    DistinctValues<BorderSet> borders;
    DistinctValues<Shading> shadings;
};

} // namespace pelmora::rtf
