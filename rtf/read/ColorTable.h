#pragma once

#include "rtf/ControlWords.h"

#include <QByteArrayView>
#include <QColor>

#include <vector>

namespace pelmora::rtf {

// The colour table at the head of a file: \redR\greenG\blueB; per entry,
// where an entry without them is "auto".
class ColorTable {
public:
    void begin(); // \colortbl
    void word(Keyword keyword, int value);
    void text(QByteArrayView bytes); // each ';' ends an entry

    // Invalid for "auto" and for an index the table does not have.
    QColor color(int index) const
    {
        return (index >= 0 && size_t(index) < m_colors.size()) ? m_colors[size_t(index)] : QColor();
    }

    // Changes whenever an entry is added, so what was made from the table
    // can tell it is out of date.
    quint32 revision() const { return m_revision; }

private:
    std::vector<QColor> m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_given = false; // the entry names a colour
    quint32 m_revision = 0;
};

} // namespace pelmora::rtf
