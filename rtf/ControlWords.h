#pragma once

#include <QByteArrayView>

#include <array>
#include <utility>

namespace pelmora::rtf {

// The control words the reader acts on. Anything else is ignored (or, after
// \*, skipped with its group).
enum class Keyword : unsigned char {
    Unknown,
    // document
    Ansi, Mac, Pc, Pca, AnsiCodePage, DefaultFont, UnicodeSkip, Unicode,
    // tables at the head of the file
    Font, FontCharset, FontPitch, FontCodePage, Red, Green, Blue, Style, BasedOn,
    // character formatting
    Plain, Bold, Italic, Underline, UnderlineNone, Strike, FontSize, Foreground, Background,
    Hidden, Superscript, Subscript, NoSuperSub,
    // which characters the font words that follow are for, and the
    // associated words (\af, \afs, \ab, \ai)
    Loch, Hich, Dbch, Ltrch, Rtlch, AssocFont, AssocFontSize, AssocBold, AssocItalic,
    // paragraph formatting
    ParagraphDefault, AlignLeft, AlignRight, AlignCenter, AlignJustify, LeftIndent, RightIndent,
    FirstLineIndent, SpaceBefore, SpaceAfter, LineSpacing, LineMultiple, InTable,
    PageBreakBefore,
    // tab stops: a stop's alignment and leader (the word's variant says
    // which) come before its position
    TabPosition, BarTabPosition, TabAlignment, TabFill,
    // paragraph borders: the style words tables do not read (none, and
    // lines of several strokes), a line's width, colour and space; and the
    // borders of pages and table styles, whose style words are no
    // paragraph's
    NoBorderStyle, CompoundBorderStyle, BorderWidth, BorderColor, BorderSpace, ElsewhereBorder,
    // paragraph shading: the fill, the pattern's colour and share, the pattern
    ShadingFill, ShadingColor, ShadingPercent, ShadingStyle,
    // the paragraph's direction
    RightToLeftParagraph, LeftToRightParagraph,
    // pictures: the data's kind, its size and scale
    PictPng, PictJpeg, PictOther, PicWidth, PicHeight, PicGoalWidth, PicGoalHeight, PicScaleX, PicScaleY,
    // lists: the list and override tables, a paragraph's list and level,
    // and the old paragraph numbering (\pn)
    LevelNumbering, ListId, ListNumber, ListLevelNumber, NumberingBullet, NumberingBody, NumberingContinue,
    NumberingLevel, NumberingDecimal, NumberingUpperRoman, NumberingLowerRoman, NumberingUpperLetter,
    NumberingLowerLetter, NumberingStart, NumberingFont, LevelStartAt, LevelAlignment, LevelFollow, LevelLegal,
    LevelNoRestart, ListOverrideStartAt,
    // breaks
    Par, Page, Section, Cell, Row,
    // tables: rows and their definitions, cell borders, nesting
    // (the paragraph's border words are OtherBorder and BorderStyle too,
    // each with its variant, so tables read them as they did; the style
    // words of several strokes, none, a line's width and colour are the
    // paragraph border words above, and tables read them too)
    NestRow, RowDefaults, CellRight, RowGap, RowLeft, TableDepth, CellBorder, BorderStyle,
    OtherBorder, NestTableProps, MergeFirst, MergeNext, MergeFirstDown, MergeNextDown,
    // a cell's shading, vertical alignment and padding, a row's padding,
    // height and alignment (the word's last letters say which side or way)
    CellShadingFill, CellShadingColor, CellShadingShare, CellPattern, CellVerticalAlignment, CellPadding,
    CellPaddingUnit, RowPadding, RowPaddingUnit, RowHeight, RowAlignment,
    // notes: the automatic mark (\chftn) and an endnote's word inside its group
    NoteMark, Endnote,
    // the words on \field: \fldlock, \flddirty, \fldedit, \fldpriv
    FieldWord,
    // kept as written and written back: page, note and view settings of the
    // document, the words of its sections, and the frame a paragraph is in
    DocumentSetting, SectionSetting, FrameSetting,
    // one character, given in the table
    Character,
    // destinations
    FontTable, ColorTable, StyleSheet, CharStyle, SectionStyle, TableStyle, Upr, Ud, Field,
    FieldInstruction, FieldResult, ListText, Picture, ShapePicture, NonShapePicture, Object,
    ObjectResult, Shape, ShapeInstance, ShapeProperty, ShapePropertyName, ShapePropertyValue, ShapeResult,
    ListTable, List, ListLevel, LevelText, ListOverrideTable, ListOverride, ListOverrideLevel, Numbering,
    NumberingTextBefore, NumberingTextAfter,
    Note, KeptDocumentGroup, KeptSectionGroup, BookmarkStart, BookmarkEnd,
    SkippedDestination,
};

// What a word is, which decides how its parameter is read.
enum class WordKind : unsigned char {
    Flag,        // acts alone, any parameter ignored: \par, \pard, \plain
    Toggle,      // on, or off with a parameter of 0: \b, \b0
    Value,       // carries a number: \fs24, \f1
    Destination, // its group holds something other than text: \fonttbl, \pict
    Symbol,      // stands for one character: \emdash, \tab, \~
};

struct ControlWord {
    Keyword keyword = Keyword::Unknown;
    WordKind kind = WordKind::Flag;
    char16_t character = 0; // symbols only
    // Which of the flags of one keyword it is (the side a border word names,
    // the line a border style word draws, a tab's alignment or leader);
    // the formatting words take it as their number.
    unsigned char variant = 0;
};

// The variant of \brdrsh, which shadows a border of any style.
inline constexpr unsigned char ShadowedBorder = 0xFF;

// The word (or control symbol) named `name`, found by binary search in the
// sorted table; an unknown word has Keyword::Unknown.
const ControlWord &lookupControlWord(QByteArrayView name);

// A file repeats a few dozen words endlessly; remembering the latest
// answers for each set of a small hash saves most of the searches. Two
// words a set, so two frequent words that hash alike (Word's \ltrch and
// \slmult) do not push each other out. Words come with the tokenizer's
// packed key (0 when too long to pack).
class ControlWordCache {
public:
    ControlWord lookup(quint64 key, QByteArrayView name)
    {
        if (key == 0)
            return lookupControlWord(name);
        Set &set = m_sets[(key * 0x9E3779B97F4A7C15ull) >> (64 - SetBits)];
        if (set[0].key == key)
            return set[0].word;
        // The word found last stays first; the other one is replaced.
        if (set[1].key == key)
            std::swap(set[0], set[1]);
        else
            set[1] = std::exchange(set[0], Slot{key, lookupControlWord(name)});
        return set[0].word;
    }

private:
    static constexpr int SetBits = 8;
    // The word itself, not a pointer to it: one load less per word.
    struct Slot {
        quint64 key = 0; // no word packs to 0
        ControlWord word;
    };
    using Set = std::array<Slot, 2>;
    std::array<Set, 1u << SetBits> m_sets{};
};

} // namespace pelmora::rtf
