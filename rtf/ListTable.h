#pragma once

#include "rtf/ControlWords.h"

#include <QHash>
#include <QString>
#include <QTextFormat>
#include <QTextListFormat>
#include <QVariant>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QTextBlock;
class QTextBlockFormat;
class QTextList;

namespace pelmora::rtf {

class CodePages;
class FontTable;

// Paragraphs name their list by \lsN, an entry of the override table,
// which names a \list of the list table by \listidN; the list's \listlevel
// groups give each level (\ilvlN) its numbering.
inline constexpr int ListLevels = 9;

// What a list keeps of the file's list table beyond what QTextListFormat
// has room for (Qt 6.4 lists have no start number, nor a number made of
// several levels' numbers).
enum ListProperty : int {
    // QVariantList on a QTextListFormat: the nine levels of the file's list
    // it is a level of (ListLevel::toVariant() each); its indent less one
    // is its level.
    ListLevelsProperty = QTextFormat::UserProperty + 60,
    // qlonglong on a QTextListFormat: the levels of one \ls share it, so an
    // item finds the numbers of the levels above it.
    ListGroupProperty = QTextFormat::UserProperty + 61,
    // int on an item's QTextBlockFormat: its \fi in twips, where its marker
    // starts; the editor lays the first line's text out after the marker,
    // which textIndent() then says.
    ListFirstLineProperty = QTextFormat::UserProperty + 62,
    // int on a QTextListFormat: the items its level had in the lists of
    // its group before it, where the level does not start anew after an
    // item above (\levelnorestart); its numbers go on from there.
    ListItemsBeforeProperty = QTextFormat::UserProperty + 63,
};

// \levelnfc: how a level writes its number.
enum ListNumbering : int {
    NumberingArabic = 0,
    NumberingUpperRomanNumerals = 1,
    NumberingLowerRomanNumerals = 2,
    NumberingUpperLetters = 3,
    NumberingLowerLetters = 4,
    NumberingOrdinal = 5,         // 1st, 2nd
    NumberingArabicLeadingZero = 22, // 01, 02
    NumberingBullets = 23,
    NumberingNone = 255,
};

// One level of a list as the file gives it.
struct ListLevel {
    int numbering = NumberingArabic;
    int start = 1;     // \levelstartat
    int alignment = 0; // \leveljc: 0 left, 1 centred, 2 right of where the marker stands
    int follow = 0;    // \levelfollow: 0 a tab, 1 a space, 2 nothing between marker and text
    // \levellegal (the levels above in arabic numbers) and \levelnorestart
    // (an item above does not start the level anew), as Word shows them.
    bool legal = false;
    bool noRestart = false;
    int firstLine = -360;   // \fi, twips
    int left = 720;         // \li, twips
    // \leveltext without its length: units below ListLevels stand for the
    // numbers of those levels ("\x00.\x01." gives "2.1.").
    QString text = QStringLiteral(u"\u0000.");
    QString font; // the face of the level's \f, mostly a bullet's; empty: the text's
    int fontCharset = 0;

    // The level \ilvl`level` of a list the file does not define: Word's
    // numbers, indented a level further each.
    static ListLevel standard(int level);

    QVariant toVariant() const;
    static ListLevel fromVariant(const QVariant &value);
    friend bool operator==(const ListLevel &, const ListLevel &) = default;
};
using ListLevels9 = std::array<ListLevel, ListLevels>;

QVariant levelsToVariant(const ListLevels9 &levels);
// The levels a list format keeps; none for a list the file did not make.
std::optional<ListLevels9> levelsOf(const QTextListFormat &format);

// The format of the QTextList for level `level` of `levels`: Qt's nearest
// style (for what draws lists its own way: HTML, other programs) and ours.
QTextListFormat listFormat(const ListLevels9 &levels, const QVariant &levelsValue, int level, qint64 group);

// A fresh group for the levels of one list read.
qint64 newListGroup();

// The style of a bullet level, chosen by its character: Word writes "o"
// (Courier New) and a Wingdings square for its second and third levels.
QTextListFormat::Style bulletStyle(char16_t bullet);

// Whether a face is a symbol font, whose characters stand for other
// pictures than their codes say (Symbol, Wingdings).
bool isSymbolFont(const QString &face, int charset);
// A symbol font's text as Unicode shows it: Symbol's bullet (0xB7) is
// U+2022, Wingdings' square (0xA7) U+25AA, and so on.
QString symbolText(QStringView text, const QString &face);

// What stands before a list item: its number with the text around it, or
// its bullet, in `font` (empty: the item's text's font).
struct ListMarker {
    QString text;
    QString font;
    int alignment = 0; // as ListLevel
    int follow = 0;
    bool operator==(const ListMarker &) const = default;
};

// Finds the markers of list items, remembering for each list the numbers
// of the levels above it: a list's items share them, since an item above
// starts the levels below anew. The lists must not change meanwhile.
class ListNumbers {
public:
    // The marker of `block` as the editor draws it; empty outside lists.
    // Items of lists the file made are numbered from their level's start,
    // with the numbers of the levels above where the level's text has
    // them; other lists draw Qt's number or the bullet of their style.
    ListMarker markerOf(const QTextBlock &block);

private:
    struct Above {
        Above() { numbers.fill(Unknown); }
        static constexpr int Unknown = -1; // numbers start at 0 or more
        std::array<int, ListLevels> numbers;
    };
    int numberAbove(const QTextList &own, qint64 group, int level, const ListLevels9 &levels);

    QHash<const QTextList *, Above> m_above;
};

// ListNumbers().markerOf(block).text.
QString itemLabel(const QTextBlock &block);

// The marker's text of the item numbered `number` of level `level` of a
// list the file made, without a document: `above(referenced)` gives the
// number a level above it shows (that of its item last before the list's
// first).
QString markerText(const ListLevels9 &levels, int level, int number, const std::function<int(int referenced)> &above);
// The number of a list's first item at its level.
int firstNumber(const QTextListFormat &format, const ListLevel &level);
// How far back an item looks for the item above it, in paragraphs and
// lists passed; a file that puts more between them numbers the level
// above from its start.
inline constexpr int ListLookBack = 1 << 16;

// Whether an item's block format keeps Qt's layout from drawing its
// marker: the editor draws the markers of the lists the file made.
bool drawsOwnMarker(const QTextBlockFormat &format);

// An item's first-line indent as the file gave it (\fi, twips): where its
// marker starts, left of its text. Items made here hang by a quarter inch.
int listFirstLine(const QTextBlockFormat &format);

// A byte of a level's or a \pn group's text whose code page is not known
// yet, and the text with such bytes decoded: a symbol font's as its own
// codes (U+F000 up, as Word writes them), another's in `codePage`.
inline char16_t rawByte(unsigned char byte) { return byte < 0x80 ? char16_t(byte) : char16_t(0xE000 + byte); }
QString decodeRawBytes(const QString &text, bool symbol, CodePages &pages, int codePage);

// The list and override tables as they are read.
class ListTable {
public:
    void beginList();
    // A \listlevel of a \list, or one that replaces a level in an
    // override's \lfolevel.
    void beginLevel(bool inOverride);
    // \leveltext: its first character is the length, the characters below
    // 0x20 stand for the numbers of the levels. Bytes above 0x7F wait as
    // U+E080 to U+E0FF until the level's font says their code page.
    void beginLevelText() { m_text.clear(); }
    void levelTextUnit(char16_t unit)
    {
        if (m_text.size() < MaxLevelText)
            m_text.append(QChar(unit));
    }
    void levelTextByte(unsigned char byte) { levelTextUnit(rawByte(byte)); }
    void finishLevelText();
    void finishLevel(const FontTable &fonts, CodePages &pages, int documentCodePage);
    void finishList();
    void beginOverride() { m_override = Override{}; }
    // \lfolevel inside an override, the next level in turn.
    void beginOverrideLevel();
    void finishOverride();
    // The words of whichever group is open: \levelnfc, \listid, \ls,
    // \levelstartat, the level's \f, \fi and \li, and the like.
    void word(Keyword keyword, int value);

    // The levels of list \ls`ls`, with what its override changes; null when
    // the file defines none. `index` is the override's own number (0 up,
    // below MaxLists).
    const ListLevels9 *find(int ls, int &index) const;
    // The levels of override `index` as a list format keeps them.
    const QVariant &levelsValue(int index) const;

private:
    static constexpr qsizetype MaxLevelText = 64;

    struct List {
        int id = 0;
        ListLevels9 levels;
        int definedLevels = 0; // \listlevel groups seen
    };
    struct Override {
        int id = 0;
        int ls = 0;
        bool hasId = false;
        bool hasLs = false;
        // What its \lfolevel groups change, level by level.
        std::array<std::optional<int>, ListLevels> starts;
        std::array<std::optional<ListLevel>, ListLevels> formats;
        int level = -1; // the \lfolevel being read
        bool overridesStart = false; // \listoverridestartat in it
        int start = 1; // its \levelstartat
    };
    struct Entry {
        ListLevels9 levels;
        QVariant value;
    };

    std::vector<List> m_lists;
    QHash<int, qsizetype> m_listById; // into m_lists
    std::vector<Entry> m_overrides;   // the levels of each \ls in use
    QHash<int, int> m_byLs;           // into m_overrides
    List m_list;
    ListLevel m_level;
    bool m_inOverride = false; // the level being read replaces one of an override's
    int m_levelFont = -1;      // the level's \f
    QString m_text;
    Override m_override;
};

} // namespace pelmora::rtf
