#pragma once

#include "rtf/ControlWords.h"

#include <QHash>
#include <QString>
#include <QTextListFormat>

#include <vector>

class QTextBlock;

namespace pelmora::rtf {

// Paragraphs name their list by \lsN, an entry of the override table,
// which names a \list of the list table by \listidN; the list's \listlevel
// groups give each level (\ilvlN) its numbering.
inline constexpr int ListLevels = 9;

// How the items of one level are numbered, as far as a QTextList shows it.
struct ListLevelFormat {
    // ListStyleUndefined: the level has no number (\levelnfc255).
    QTextListFormat::Style style = QTextListFormat::ListDecimal;
    // The text around the number in \leveltext ("(" and ")" in "(1)").
    QString prefix;
    QString suffix = QStringLiteral(".");
};

// The style of a bullet level, chosen by its character: Word writes "o"
// (Courier New) and a Wingdings square for its second and third levels.
QTextListFormat::Style bulletStyle(char16_t bullet);

// What a QTextList draws before the item `block`: its number with the
// text around it, or the bullet of the list's shape; empty outside lists.
QString itemLabel(const QTextBlock &block);

// The list and override tables as they are read.
class ListTable {
public:
    void beginList();
    void beginLevel();
    // \leveltext: its first character is the length, the characters below
    // 0x20 stand for the numbers of the levels.
    void beginLevelText() { m_text.clear(); }
    void levelTextUnit(char16_t unit)
    {
        if (m_text.size() < MaxLevelText)
            m_text.append(QChar(unit));
    }
    void finishLevelText();
    void finishLevel();
    void finishList();
    void beginOverride() { m_override = Override{}; }
    void finishOverride();
    // \levelnfc, \levelnfcn, \listid, \ls and the like, in whichever group
    // is open.
    void word(Keyword keyword, int value);

    // The format of level `level` of list \ls`ls`, or null when the file
    // defines none; `index` is the list's own number (0 up, below MaxLists).
    const ListLevelFormat *find(int ls, int level, int &index) const;

private:
    static constexpr qsizetype MaxLevelText = 64;

    struct List {
        int id = 0;
        ListLevelFormat levels[ListLevels];
        int definedLevels = 0; // \listlevel groups seen
    };
    struct Override {
        int id = 0;
        int ls = 0;
        bool hasId = false;
        bool hasLs = false;
    };

    std::vector<List> m_lists;
    QHash<int, qsizetype> m_listById;       // into m_lists
    QHash<int, std::pair<int, int>> m_byLs; // the override's number and its list's \listid
    List m_list;
    ListLevelFormat m_level;
    int m_levelNumbering = 0; // \levelnfc
    char16_t m_bullet = 0;     // the first character of \leveltext
    QString m_text;
    Override m_override;
};

} // namespace pelmora::rtf
