#pragma once

// The reader's own classes, shared by the files it is written in: the
// group machine (Reader.cpp) and its tables, lists, notes and kept groups,
// fields and pictures, each in a file of its own.

#include "rtf/RtfReader.h"

#include "rtf/CodePages.h"
#include "rtf/ContentSink.h"
#include "rtf/ControlWords.h"
#include "rtf/FormatProperties.h"
#include "rtf/Formatting.h"
#include "rtf/KeptTables.h"
#include "rtf/ListTable.h"
#include "rtf/ParagraphSets.h"
#include "rtf/Properties.h"
#include "rtf/ReaderLimits.h"
#include "rtf/TableLook.h"
#include "rtf/Tokenizer.h"
#include "rtf/read/ColorTable.h"
#include "rtf/read/FieldValues.h"
#include "rtf/read/FontTable.h"
#include "rtf/read/FormatCache.h"
#include "rtf/read/HeldContent.h"
#include "rtf/read/GroupStack.h"
#include "rtf/read/PictureData.h"
#include "rtf/read/StyleSheet.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QStringList>
#include <QTextListFormat>
#include <QTextTableCellFormat>
#include <QTextTableFormat>

#include <array>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace pelmora::rtf {

class ContentSink;

// The reader proper, for data looksLikeRtf() accepts; read() in
// RtfReader.h checks that first.
ReadResult readRtf(QByteArrayView data, ContentSink &sink);

// What the reader skips, bounds or repairs, at debug level: off unless
// QT_LOGGING_RULES="pelmora.rtf.read.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcRtfRead)

namespace reader {

constexpr int MaxUnicodeSkip = 255;
constexpr qsizetype MaxShapePropertyName = 64; // the names are short words: pib, shapeType

enum class Destination : unsigned char {
    Body,             // document text, field results, list text
    FontTable,
    ColorTable,
    StyleSheet,
    FieldInstruction, // its text names the field; hyperlinks are read from it
    Picture,          // \pict: its words and data go to PictureData
    Object,           // \object in the text: only its \result is read, as body text
    Shape,            // \shp in the text: its \shpinst, then its \shprslt
    ShapeInstance,    // \shpinst: the shape's properties, each an \sp group
    ShapeProperty,    // \sp: a name (\sn) and a value (\sv)
    ShapePropertyName,
    ShapePicture,     // the \sv of pib: its \pict is the shape's picture, in the text
    Upr,              // the ANSI half of \upr: skipped, its \ud read instead
    ListTable,        // \listtable, its \list and \listlevel groups: to ListTable
    List,
    ListLevel,
    LevelText,
    ListOverrideTable,
    ListOverride,
    ListOverrideLevel, // an override's \lfolevel: its start, or a \listlevel in place of the list's
    Numbering,        // a paragraph's \pn group, with the text around its number
    NumberingTextBefore,
    NumberingTextAfter,
    Note,             // \footnote: kept whole on its mark, its text read for the mark's tool tip
    Bookmark,         // \bkmkstart, \bkmkend: the bookmark's name
    Kept,             // a header, footer or \info: kept whole for the writer, not read
    Skipped,
};

constexpr bool isSkipped(Destination d)
{
    return d == Destination::Upr || d == Destination::Kept || d == Destination::Skipped;
}

struct State {
    Destination destination = Destination::Body;
    Destination uprOuter = Destination::Body;
    unsigned char unicodeSkip = 1;
    bool inShapePicture = false; // inside \shppict
    FontSlot fontSlot = FontSlot::Western; // what \loch, \hich, \dbch... chose
    bool nestedRowProps = false; // inside \*\nesttableprops: row words are the nested row's
    bool inListText = false;     // inside \listtext or \pntext
    // The href of the hyperlink field whose result this is: an index into
    // the reader's links, 0 for none. Kept as a number so a state copies as
    // plain bytes.
    int link = 0;
    // The kept field whose result this is: its place in the reader's open
    // fields, from 1; 0 for none.
    int field = 0;
    // The words of the frame the paragraph is in: an index into the
    // reader's frames, 0 for none; \pard ends it.
    int frame = 0;
    CharProps chars;
    ParaProps para;

    friend bool operator==(const State &, const State &) = default;
};
static_assert(std::is_trivially_copyable_v<State>);
static_assert(MaxFormattedGroups * qsizetype(sizeof(State) + sizeof(size_t)) <= qsizetype(128) << 20);

// The words of a cell's definition that say how it looks.
struct CellWords {
    std::array<BorderLine, 4> sides;       // by CellSide
    std::array<bool, 4> sideGiven = {};    // its \clbrdrX came
    CellShading shading;
    QTextCharFormat::VerticalAlignment vertical = QTextCharFormat::AlignNormal;
    std::array<int, 4> padding = {-1, -1, -1, -1}; // \clpadX, twips, by CellSide; -1: not given
    std::array<bool, 4> paddingIgnored = {};       // its unit was 0: Word's gap stands instead
    friend bool operator==(const CellWords &, const CellWords &) = default;
};

// A row's definition (\trowd up to its last \cellx), which a file gives
// before the row's cells, at its end, or both; the row takes the one in
// force at its \row.
struct RowDefinition {
    std::vector<int> rights; // \cellxN: each cell's right edge, twips from the margin
    int left = 0;            // \trleft: the first cell's left edge
    RowLook look;            // its gap, height, alignment, padding and borders
    std::array<bool, 4> paddingIgnored = {}; // a \trpaddf unit of 0
    // Each cell's merge with its neighbours (CellMerge words) and its look,
    // and the next cell's so far.
    std::vector<unsigned char> merges;
    std::vector<CellWords> cells;
    unsigned char merge = 0;
    CellWords cell;
};

// Whose border the style, width and colour words after a border word are:
// a side of the cell being defined, of the row, or none of a table's.
struct BorderTarget {
    enum Kind : unsigned char { Nothing, Cell, Row } kind = Nothing;
    unsigned char side = 0; // CellSide, or RowLook::BorderSide
};

// A table being read, as deep in the sink's tables as its place here. Its
// cells are counted as the file gives them, in order; where they go in the
// sink's table is known once it ends (HeldContent).
struct OpenTable {
    int held = 0; // its number in the held content
    int row = 0;
    int column = 0;      // the cell the text goes into
    int columns = 1;     // the most cells or edges of a row
    bool inCell = false; // the text goes into that cell
    bool rowEnded = false; // a \row gave a definition: the columns have widths
    QTextTableFormat format;
    // The last row's look and cells' words: a row defined alike shares its
    // looks, which are made once.
    RowLook lastLook;
    std::vector<CellWords> lastCells;
};

// A paragraph's \pn group as it is read: a bullet, a number at a level,
// or none (\pnlvlcont), with the text before and after the number.
struct NumberingGroup {
    enum Kind { None, Bullet, Number };
    Kind kind = None;
    int level = 0;
    int numbering = NumberingArabic; // as \levelnfc
    int start = 1;
    int font = -1; // \pnf
    QString before, after;

    static constexpr qsizetype MaxText = 32;
    void append(QString &text, char32_t codePoint)
    {
        if (text.size() < MaxText)
            text.append(QChar::fromUcs4(codePoint));
    }
    void appendByte(QString &text, unsigned char byte)
    {
        if (text.size() < MaxText)
            text.append(QChar(rawByte(byte)));
    }
};

// A field being read, from its \field to the end of its group.
struct OpenField {
    // Made when its instruction ends; none for a field not kept, whose
    // result is text of the field around it.
    std::shared_ptr<FieldNode> node;
    int outer = 0;           // State::field where it starts
    size_t groupDepth = 0;   // of its group in the stack of states
    unsigned char words = 0; // FieldNode::Word
    bool kept = true;        // within the bounds
    bool shown = false;      // its result put something in the text
    // Its instruction's text, kept for an empty result to show a value.
    QString instruction;
};

// A run of list text held back until its paragraph shows whether a list
// draws the number instead.
struct HeldRun {
    QString text;
    QTextCharFormat format;
};

class Reader {
public:
    // Only white space and a byte-order mark stand before the document's
    // group (looksLikeRtf() saw to that): reading starts inside it.
    Reader(QByteArrayView data, ContentSink &sink)
        : m_data(data), m_tokens(data, data.indexOf('{') + 1), m_held(sink), m_sink(m_held), m_fonts(m_pages),
          m_charFormats(m_fonts, m_colors), m_blockFormats(m_paragraphSets, m_colors), m_run(m_pages),
          m_noteText(m_pages)
    {
        m_sink.startReading(m_tokens);
    }

    ReadResult run();

private:
    // The group's state to change (copied for the group first), and to
    // read; what current() gave is the enclosing group's once state() has
    // made the copy.
    State &state() { return m_groups.edit(); }
    const State &current() const { return m_groups.current(); }

    ReadResult fail(ReadResult::Status status, const char *why) const
    {
        return {status, m_tokens.offset(), QString::fromLatin1(why)};
    }

    // the syntax
    bool groupEnd();
    void controlWord(const Token &token, bool ignorable);
    void controlSymbol(char symbol);
    void text(QByteArrayView bytes);
    void escapedByte(char byte);
    // After \uN the next \ucN characters are its fallback: a byte, an
    // escaped byte, a control word or symbol, \bin data each count as one,
    // and a brace ends them.
    bool skipFallback()
    {
        if (m_skipCount == 0)
            return false;
        --m_skipCount;
        return true;
    }

    // what the words mean
    bool openDestination(Keyword keyword, const Token &token, bool ignorable);
    void logBoundedNumber(const Token &token) const;
    void openListDestination(Keyword keyword);
    void openPictureDestination(Keyword keyword);
    bool documentWord(const ControlWord &word, const Token &token);
    void unicode(const Token &token);
    void bodyWord(const ControlWord &word, const Token &token);
    void noteWord(const Token &token, bool ignorable);

    // groups kept whole: notes, headers and footers, \info
    void beginKeptGroup(Keyword keyword, const Token &token, bool ignorable);
    void finishKeptGroup(Destination closed);
    void finishNote(QByteArrayView group);
    QString customMark();
    void appendNoteUnit(char16_t unit);
    void appendNoteBytes(QByteArrayView bytes);
    void appendNoteCodePoint(char32_t codePoint);
    void keepWord(QByteArray &kept, const Token &token);
    void addTables(QByteArrayView group, KeptTables &tables, QSet<qint64> &seen);
    qsizetype keptSize() const
    {
        return m_kept.document.size() + m_kept.section.size() + m_sectionsKept + m_section.size() + m_framesKept
            + m_shapesKept;
    }
    // bookmarks (Bookmarks.cpp)
    void beginBookmark(bool end);
    void appendBookmarkBytes(QByteArrayView bytes);
    void appendBookmarkCodePoint(char32_t codePoint);
    void finishBookmark();
    // sections after the first
    void sectionBreak();
    QByteArray &sectionKept() { return m_firstSectionEnded ? m_section : m_kept.section; }
    QTextBlockFormat withKept(const QTextBlockFormat &format) const;
    void sectionGiven();
    // frames and shapes, kept as the file wrote them
    void frameWord(const Token &token);
    void beginShape(const Token &token);
    void showShapeStandIn();
    void finishShape();

    // the text
    void appendBytes(QByteArrayView bytes);
    void appendInstruction(QByteArrayView bytes)
    {
        if (m_instruction.size() + bytes.size() <= MaxFieldInstructionBytes)
            m_instruction.append(QLatin1StringView(bytes));
    }
    void instructionWord(const Token &token);
    // fields (Fields.cpp)
    OpenField &openField(int index) { return m_openFields[size_t(index - 1)]; }
    // The field whose group the text is in: open fields nest as groups do.
    int fieldGroup() const { return int(m_openFields.size()); }
    void beginField();
    void fieldWord(const Token &token);
    void beginFieldInstruction(const Token &token, bool ignorable);
    void keepField(OpenField &field, const QString &instruction, QByteArrayView group, bool link);
    void beginFieldResult();
    void finishField();
    void markFieldShown(int index);
    void appendUnit(char16_t unit);
    void appendCodePoint(char32_t codePoint);
    void beginAppend();
    void flushRun();
    void insertHiddenText(QStringView text);
    QTextCharFormat formatOf(const CharProps &chars, int link, int field);
    void startParagraphIfPending();
    void endParagraph();
    void finishPicture();
    void finishFieldInstruction();
    void pageBreak();
    void finishDocument();
    int codePageFor(const CharProps &chars, FontSlot slot);
    void insertRunText(QStringView text, const CharProps &chars);
    // tables
    void placeParagraph();
    void openTable();
    void enterCell();
    void closeTable();
    void freshParagraph();
    void endCell();
    void endRow(size_t depth);
    void addRow(OpenTable &table, const RowDefinition &definition, int cells);
    void endSection();
    RowDefinition &rowDefinition()
    {
        const State &s = state();
        const int depth = s.nestedRowProps ? qBound(1, s.para.tableDepth(), MaxTableDepth) : 1;
        return m_rowDefinitions[size_t(depth - 1)];
    }
    void tableWord(const ControlWord &word, const Token &token);
    void cellLookWord(const ControlWord &word, const Token &token);
    void borderWord(const ControlWord &word, const Token &token);
    BorderLine *borderTargetLine();
    QTextTableCellFormat cellFormatOf(const RowLook &row, const CellWords &cell) const;
    const QTextBlockFormat &blockFormat();

    // lists
    // The list a paragraph is an item of: its level's format, the level,
    // and the slot of m_listKeys.
    struct ListItem {
        const ListLevels9 *levels;
        const QVariant *levelsValue; // as a list format keeps them
        int level = 0;
        int slot = 0;
        const ListLevel &own() const { return (*levels)[size_t(level)]; }
    };
    std::optional<ListItem> listItemOf(const ParaProps &para) const;
    void numberingWord(Keyword keyword, int value);
    void numberingText(char32_t codePoint);
    void numberingByte(unsigned char byte);
    void finishNumbering();
    void holdListText(QStringView text, const QTextCharFormat &format);
    void settleListText();
    void setParagraphList();

    QByteArrayView m_data;
    Tokenizer m_tokens;
    HeldContent m_held; // between the reader and the sink, holding tables back until they end
    ContentSink &m_sink;
    CodePages m_pages;
    ControlWordCache m_words;
    GroupStack<State> m_groups;
    int m_skipCount = 0;          // \uc fallback characters still to drop
    bool m_ignorableNext = false; // after \*
    qsizetype m_starOffset = 0;   // where the latest \* starts

    int m_documentCodePage = DefaultCodePage;
    bool m_codePageGiven = false; // by \ansicpg
    CharProps m_plainChars;       // what \plain resets to: the default font (\deff)

    FontTable m_fonts;
    ColorTable m_colors;
    ParagraphSets m_paragraphSets; // the tab stops, borders and shading ParaProps number
    StyleSheet m_styles;
    CharFormatCache m_charFormats;
    BlockFormatCache m_blockFormats;

    RunText m_run;
    CharProps m_runChars;
    int m_runLink = 0;            // State::link
    int m_runField = 0;           // State::field
    std::vector<QString> m_links; // the hrefs State::link counts from 1, each once
    QHash<QString, int> m_linkNumbers; // into m_links, from 1
    bool m_breakPending = false;
    bool m_paragraphHasContent = false;
    bool m_pageBreakPending = false;
    bool m_paragraphPageBreak = false;

    std::vector<OpenTable> m_tables; // the sink's open tables, outermost first
    std::array<RowDefinition, MaxTableDepth> m_rowDefinitions; // by depth
    BorderTarget m_borderTarget;

    PictureData m_picture;
    int m_pictures = 0;
    bool m_shapePictureRead = false; // a \shppict held one: its \nonshppict is skipped
    bool m_shapeHasPicture = false;  // the \shp being read had one: its \shprslt is skipped
    QByteArray m_shapePropertyName;  // of the \sp being read

    QString m_instruction; // the text of the \fldinst being read
    qsizetype m_instructionStart = -1; // where the kept field's \fldinst starts
    std::vector<OpenField> m_openFields; // State::field counts from 1
    size_t m_fieldGroupDepth = 0; // the innermost open field's group's; 0: none
    int m_keptFields = 0;
    DocumentInfo m_info; // what TITLE, SUBJECT and AUTHOR show

    ListTable m_lists;
    NumberingGroup m_numbering; // the \pn group being read
    struct Numbering {
        ListLevels9 levels;
        QVariant levelsValue;
        int level;
    };
    std::vector<Numbering> m_numberings; // the distinct \pn numberings
    QHash<QString, int> m_numberingIndex;                      // into m_numberings
    bool m_runInListText = false;
    std::vector<HeldRun> m_listText; // the current paragraph's list text
    qsizetype m_listTextUnits = 0;
    // The sink's list for each slot: a \ls list's number (0 up) times
    // ListLevels plus the level, or minus a \pn numbering's (1 up).
    struct ListObject {
        int key;   // the sink's
        int items; // so far
    };
    QHash<int, ListObject> m_listKeys;
    QHash<int, qint64> m_listGroups; // by the slot of a list's first level
    QHash<int, int> m_itemsBefore;   // by slot: a level's items in its group's earlier lists
    QTextBlockFormat m_itemFormat;   // the block format of the list item read last
    int m_nextListKey = 0;
    int m_listItems = 0; // in all lists
    bool m_numberingOpen = false; // a \pn numbering has items
    // The group being kept whole: where its destination word starts, and
    // its depth in the stack (0: none).
    qsizetype m_keptStart = 0;
    size_t m_keptDepth = 0;
    Keyword m_keptKind = Keyword::Unknown;
    KeptRtf m_kept;
    QSet<qint64> m_keptTablesSeen; // in m_kept.tables: font numbers, and colour numbers + 2^32
    bool m_firstSectionEnded = false; // by \sect: what follows is the next section's
    // What the file says of the section being read, from its \sect on, for
    // the paragraph it starts with; what comes after that paragraph goes
    // with the next (section words apply wherever in the section they are).
    QByteArray m_section;
    KeptTables m_sectionTables;
    QSet<qint64> m_sectionTablesSeen;
    int m_sections = 0;            // the paragraphs given one
    qsizetype m_sectionsKept = 0;  // their bytes
    // The frames of paragraphs (State::frame counts from 1), each once.
    std::vector<QByteArray> m_frames;
    QHash<QByteArray, int> m_frameNumbers;
    qsizetype m_framesKept = 0;
    // The shape (\shp) being read to be kept whole: where its word starts
    // and its depth in the stack (0: none), and the picture it shows, held
    // until it ends.
    qsizetype m_shapeStart = 0;
    size_t m_shapeDepth = 0;
    std::optional<std::pair<Picture, QTextCharFormat>> m_shapePicture;
    qsizetype m_shapesKept = 0;

    bool m_markPending = false; // a \chftn waits for its note
    CharProps m_markChars;
    bool m_endnote = false; // \ftnalt in the note being read
    RunText m_noteText;
    qsizetype m_noteTextUnits = 0;
    int m_notes = 0;
    int m_hiddenTexts = 0;
    int m_footnoteNumber = 0;
    int m_endnoteNumber = 0;
    bool m_arabicEndnotes = false; // \aftnnar

    RunText m_bookmarkName{m_pages}; // of the \bkmkstart or \bkmkend being read
    qsizetype m_bookmarkNameUnits = 0;
    bool m_bookmarkEnds = false; // it is a \bkmkend
    int m_bookmarks = 0;         // marks put in the text
};

} // namespace reader

} // namespace pelmora::rtf
