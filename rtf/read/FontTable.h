#pragma once

#include "rtf/CodePages.h"
#include "rtf/ControlWords.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>

namespace pelmora::rtf {

// The font table at the head of a file: {\fN\fcharsetC\fprqP name;} per
// entry, or entries in a row each ended by ';'.
class FontTable {
public:
    struct Font {
        QString name;
        int charset = -1; // -1: not given
        int pitch = 0;
        int codePage = 0; // 0: the document's
    };

    explicit FontTable(CodePages &pages) : m_name(pages) {}

    // What the table's destination holds. The name's bytes are in the
    // font's code page, else in `documentCodePage`.
    void word(Keyword keyword, int value);
    void text(QByteArrayView bytes, int documentCodePage); // a literal ';' ends the entry
    void escapedByte(char byte, int documentCodePage);     // \'hh: part of the name, even \'3b
    void codePoint(char32_t codePoint);                    // \uN in a name
    void finishEntry();                                    // also at the end of the entry's group

    const Font *find(int number) const
    {
        const auto it = m_fonts.constFind(number);
        return it == m_fonts.constEnd() ? nullptr : &*it;
    }

    // find() for the East Asian font of each run of text, mostly the same.
    const Font *findEastAsian(int number)
    {
        if (!m_eastAsianValid || m_eastAsianNumber != number) {
            m_eastAsianFont = find(number);
            m_eastAsianNumber = number;
            m_eastAsianValid = true;
        }
        return m_eastAsianFont;
    }

    // The code page of the text in font `number`; 0 for the document's.
    // Asked for every run of text, mostly for the same font.
    int codePage(int number)
    {
        if (m_cachedCodePage < 0 || m_cachedNumber != number) {
            const Font *font = find(number);
            m_cachedNumber = number;
            m_cachedCodePage = font ? font->codePage : 0;
        }
        return m_cachedCodePage;
    }

    // Changes whenever an entry is added, so what was made from the table
    // can tell it is out of date.
    quint32 revision() const { return m_revision; }

private:
    void appendName(QByteArrayView bytes, int documentCodePage);

    QHash<int, Font> m_fonts;
    bool m_open = false; // an entry has begun (\f) and not ended
    int m_number = 0;
    Font m_entry;
    RunText m_name;
    int m_cachedNumber = 0;
    int m_cachedCodePage = -1;
    const Font *m_eastAsianFont = nullptr; // into m_fonts
    int m_eastAsianNumber = 0;
    bool m_eastAsianValid = false;
    quint32 m_revision = 0;
};

} // namespace pelmora::rtf
