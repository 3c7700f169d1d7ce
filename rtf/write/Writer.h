#pragma once

// The RTF writer behind rtf::write() and rtf::toRtf(): private to the codec.

#include "rtf/CharacterProperties.h"
#include "rtf/FormatProperties.h"
#include "rtf/ListTable.h"
#include "rtf/ParagraphSets.h"
#include "rtf/Properties.h"
#include "rtf/TableLook.h"
#include "rtf/write/Output.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextFormat>
#include <QTextFrame>
#include <QTextListFormat>
#include <QTextTable>

#include <array>
#include <utility>
#include <vector>

class QIODevice;
class QTextDocument;
class QTextList;
class QTextTable;
class QTextTableCellFormat;

namespace pelmora::rtf::writer {

struct FontEntry {
    QString face;
    int charset = 0;
    int pitch = 0;
    friend bool operator==(const FontEntry &, const FontEntry &) = default;
};

inline size_t qHash(const FontEntry &entry, size_t seed = 0)
{
    return qHashMulti(seed, entry.face, entry.charset, entry.pitch);
}

// The numbers kept RTF gives fonts and colours in the file it came from,
// and ours.
struct Renumbering {
    QHash<int, int> fonts;
    QHash<int, int> colors;
    int defaultFont = 0; // ours for the file's \deff
};

// A block format reduced to what a paragraph's words say, twips rounded.
struct ParagraphFormat {
    bool resolved = false;
    bool pageAfter = false;
    bool autoDirection = true; // the direction is the text's
    ParaProps para;
    QByteArray frame; // the words of the frame it is in
    // A section it starts: the kept RTF from \sect on, written before it.
    QByteArray section;
    int sectionSerial = 0;
    Renumbering sectionTables;
};

// A character format reduced to what RTF carries for it: what the words
// before a run's text set, with our tables' indexes (kept apart from the
// rest of the format, so that keeping it costs no copies of strings), and
// what its characters are.
struct RunFormat : CharProps {
    RunFormat() : CharProps(unwrittenProperties()) {} // font -1: not resolved
    bool image = false; // its characters are pictures
    bool symbolFont = false; // its font is of the symbol character set (\fcharset2)
    QString href;       // its characters are a hyperlink's text
    FieldChain fields;  // the fields its characters are the result of
    bool fieldLink = false; // one of them is the link to href
    QByteArray note;    // its characters are a note's mark: the note's group
    bool automaticNote = false; // the mark is the note's number
    Renumbering noteTables;
    QByteArray shape; // its pictures stand for a shape: the {\shp ...} group
    Renumbering shapeTables;
    QString hidden; // each of its characters stands for this hidden text
    QString bookmark; // its marks are this bookmark's start or end
    bool bookmarkEnd = false;
};

// Walks the document twice: once to collect its paragraphs, runs, tables
// and lists with the fonts and colours they use (RTF's tables come before
// the text), then to write them in order. Its parts live in Writer.cpp
// (the walk, paragraphs and runs), Tables.cpp, Lists.cpp, Kept.cpp (what
// the reader kept whole, and notes), Fields.cpp (fields and links) and
// Pictures.cpp.
class Writer final : private WrittenTables {
public:
    // A selection's last paragraph is left open: no \par ends it.
    Writer(const QTextDocument &document, QIODevice *device, bool openEnd = false);

    bool write();
    QByteArray takeOutput() { return m_out.take(); }
    // The same a few units of work at a time (a paragraph, a row of a
    // table): at most `units` more; true once everything is written. The
    // document must not change until then.
    bool writeSome(qsizetype units);
    // Whether the device took every byte; known once writeSome() is done.
    bool ok() const { return m_ok; }
    // The share of the work done, 0 to 1.
    double progress() const;

private:
    struct Run {
        int formatIndex;
        int length; // each run starts where the one before it ends
    };
    struct Paragraph {
        QTextBlock block;
        size_t runsBegin;
        size_t runsEnd;        // its runs in m_runs
        int depth = 0;         // the tables it is in
        bool endsCell = false; // the last of its cell: \cell instead of \par
        int list = -1;         // its \ls, less one; -1: none
        int level = 0;         // its \ilvl
        int position = 0;      // of its text in m_text
        int length = -1;       // of its text; -1: not collected
        int markFormat = -1;   // an empty one's format; -1: its block's
    };
    // One \list of the list table: the QTextLists it numbers, one a level
    // at a time, with the levels of the file's list they came from.
    struct ListOut {
        ListLevels9 levels;
        std::array<int, ListLevels> fonts; // each level's font in our table; -1: none
        bool used[ListLevels] = {};
        // An item above the level came after the level's last item, so an
        // item there starts anew as another QTextList would.
        bool restarted[ListLevels] = {};
    };
    // A cell of a row definition: its look's words (its alignment, borders,
    // shading and padding), its merge words (\clmgf...) and right edge.
    struct CellDefinition {
        QByteArray look;
        unsigned char merge;
        int right;
    };
    // A row's own words: its gap, and those after its left edge (height,
    // alignment, default borders, padding).
    struct RowWords {
        int gap = -1; // -1: none
        QByteArray words;
    };
    // Where a cell is in its table: which of its sides are the table's
    // outer ones, where its row's default borders draw the table's.
    struct CellPlace {
        bool top, bottom, left, right;
    };
    // A cell of a row as written: its definitions, and its place.
    struct PlacedCell {
        QTextTableCell cell;
        size_t firstDefinition;
        size_t definitions;
        CellPlace place;
    };
    // The columns of a table as RTF gives them, and each row's definition.
    struct TableLayout {
        const QTextTable *table = nullptr;
        std::vector<int> rights; // each column's right edge, twips
        int left = 0;            // the first column's left edge
        int gap = 108;           // \trgaph
        int border = 0;          // twips; 0 for none
        bool fromFile = false;   // the columns are a file's: its cells' own edges hold
        int edgeColumns = 0;     // a file's columns that have edges; those after have none
        std::vector<CellDefinition> cells; // the rows' cells, one row after another
        std::vector<size_t> rowCells;      // each row's first in cells
        std::vector<int> rowLefts;         // each row's \trleft
        std::vector<RowWords> rows;        // each row's own words
        QList<int> rowLooks;               // a file's rows' words (TableRowsProperty)
        bool rowsFromFile = false;         // rowLooks has each row's
        // The words of the looks made so far, by format, place and the
        // first row whose words are the row's: most cells look alike.
        QHash<quint64, QByteArray> lookWords;
        int rowLookId = 0;
    };
    // What the text is written as, in order: paragraphs, and around the
    // cells of a table's rows their definitions and ends.
    struct Step {
        enum Kind : unsigned char { Text, RowStart, RowEnd } kind;
        size_t index; // into m_paragraphs, or m_layouts for rows
        int row = 0;
        int depth = 0;
    };

    // The text width a table at the top fills when its columns have no
    // fixed widths: a Letter or A4 page less Word's margins.
    static constexpr int PageTextTwips = 9000;

    // A frame whose items are being collected, or a table whose rows are.
    struct Walk {
        QTextFrame::iterator it, end;
        int depth;
        int width;
        bool first = true; // no item of it collected yet
        const QTextTable *table = nullptr;
        size_t layout = 0; // the table's, in m_layouts
        int row = 0;       // the table's next
    };
    enum class Phase : unsigned char { Start, Collect, Write, Done };

    // The walk (Writer.cpp).
    void startCollecting();
    void finishCollecting();
    void collectUnit();
    void collectFrame(QTextFrame::iterator it, QTextFrame::iterator end, int depth, int width);
    void collectBlock(const QTextBlock &block, int depth);
    bool isResolved(int formatIndex) const;
    const RunFormat &resolve(int formatIndex, const QTextCharFormat &format);
    const RunFormat &formatAt(int formatIndex) const;
    int fontIndex(const FontEntry &font);
    int fontIndex(const QTextCharFormat &format) override;
    int colorIndex(QRgb rgb) override;
    const QFont &defaultFont() const override { return m_defaultFont; }

    // The head: font, colour and list tables, the kept settings.
    void writeHeader();
    void writeFontTable();
    void writeColorTable();
    void writeFontName(const QString &name, int charset);

    // Paragraphs and runs (Writer.cpp).
    bool writeStep(size_t step);
    void finishWriting();
    void writeTextStep(size_t step, bool last);
    const ParagraphFormat &paragraphFormat(const QTextBlock &block);
    Qt::LayoutDirection directionOf(const Paragraph &paragraph, bool autoDirection) const;
    void writeParagraph(const Paragraph &paragraph);
    void writeParagraphWords(const Paragraph &paragraph, const ParagraphFormat &format);
    void writeRuns(const Paragraph &paragraph);
    void switchEastAsianFont(const RunFormat &run, const char16_t *text, int length);
    void writePictures(const Run &run);
    void writeRunFormat(const CharProps &run);

    // Fields and links (Fields.cpp).
    struct OpenField {
        const FieldNode *node; // null: a link of the editor's own, to href
        QString href;
        CharProps outside; // the format its group ends with
        int outsideEastAsianFont;
        size_t paragraph; // it opened in
    };
    void collectFields(RunFormat &run, const QTextCharFormat &format);
    bool fieldsMatch(const RunFormat &run) const;
    void wantFields(const RunFormat &run);
    size_t openFieldsShared(const RunFormat &run);
    void switchFields(const RunFormat &run);
    void openField(const FieldNode &field);
    void openLink(const QString &href);
    void closeFields(size_t keep, bool paragraphGoesOn);
    void settleOpenFields();
    size_t fieldsGoingOn(size_t step);
    void endParagraph(size_t step, const Paragraph &paragraph, bool last);
    static bool isPlaceholder(const RunFormat &run, const char16_t *text, int length);

    // Tables (Tables.cpp).
    void beginTable(const QTextTable &table, int depth, int width);
    void collectTableRow(size_t layout, int row, int depth);
    void collectRow(size_t layout, int row, int depth);
    void collectCoveredCell(const QTextTableCell &cell, int row, int depth);
    bool sameRowLook(const TableLayout &layout, int row) const;
    void setLooks(TableLayout &layout, int row, const std::vector<PlacedCell> &placed);
    TableLayout layoutOf(const QTextTable &table, int width) const;
    QList<int> cellRights(const TableLayout &layout, const QTextTableCell &cell) const;
    void writeRowDefinition(const Step &step);
    void writeRowEnd(const Step &step);

    // The looks of cells and rows (TableLook.cpp).
    RowLook rowLookOf(const TableLayout &layout, int row) const;
    RowWords rowWordsOf(const TableLayout &layout, int row);
    QByteArray cellLookWords(const TableLayout &layout, const QTextTableCell &cell, int row, CellPlace place);
    void appendBorderWords(QByteArray &words, const char *side, const BorderLine &line);
    void appendShadingWords(QByteArray &words, const QTextTableCellFormat &format);

    // Lists (Lists.cpp).
    void assignList(Paragraph &paragraph, int &previousList);
    int listOfGroup(qint64 group, const ListLevels9 &levels);
    int listNextTo(int previousList, const ListLevel &level, int depth);
    void writeListTables();
    void writeListLevel(const ListLevel &level, int font);
    void writeLevelText(const QString &text);
    void writeListText(const QTextBlock &block);

    // What the reader kept whole, and notes (Kept.cpp).
    Renumbering addTables(const KeptTables &tables);
    static QByteArray renumbered(const QByteArray &rtf, const Renumbering &renumbering);
    void writeKept(const QByteArray &rtf);
    void writeNote(const RunFormat &run, const char16_t *text, int length);
    void writeHiddenText(const RunFormat &run, int marks);
    void writeBookmarks(const RunFormat &run, const char16_t *text, int length);
    void resolveKept(const QTextBlockFormat &block, ParagraphFormat &format);
    void writeSection(const ParagraphFormat &format);
    void writeSectionsOfRow(size_t rowStart);
    void writeFrame(const ParagraphFormat &format);
    void writeShapes(const RunFormat &run, int count);

    // Pictures (Pictures.cpp).
    void writePicture(const QTextImageFormat &format);
    void writePlaceholder(const QTextImageFormat &format);

    const QTextDocument &m_document;
    QFont m_defaultFont;
    QString m_text; // the paragraphs', one after another
    Phase m_phase = Phase::Start;
    std::vector<Walk> m_walks; // innermost last
    size_t m_nextStep = 0;     // in m_steps, to write
    bool m_ok = false;
    Qt::LayoutDirection m_defaultDirection = Qt::LayoutDirectionAuto; // the document's text option's
    const bool m_openEnd;
    Output m_out;

    QList<FontEntry> m_fonts;
    QHash<FontEntry, int> m_fontIndex;
    QList<QRgb> m_colors;
    QHash<QRgb, int> m_colorIndex;
    std::vector<RunFormat> m_runFormats; // by the document's format index; font -1: not seen
    std::vector<ParagraphFormat> m_paragraphFormats; // by the document's format index
    ParagraphSets m_paragraphSets; // the tab stops, borders and shading their ParaProps number

    std::vector<Run> m_runs;
    std::vector<Paragraph> m_paragraphs;
    std::vector<TableLayout> m_layouts;
    std::vector<Step> m_steps;
    std::vector<ListOut> m_lists;                          // the \list of each \ls
    QHash<const QTextList *, std::pair<int, int>> m_listOf; // its \ls (less one) and level
    QHash<qint64, int> m_listOfGroup; // the \ls (less one) of the file's lists
    ListNumbers m_numbers;
    int m_previousList = -1; // the \list of the paragraph collected last
    QList<QTextFormat> m_allFormats; // fetched only for pictures
    KeptRtf m_kept;
    Renumbering m_keptTables;
    CharProps m_current = unwrittenProperties();
    int m_previousSection = 0; // the section the paragraph before starts, by its serial; 0: none
    int m_eastAsianFont = -1; // the font \dbch\af gave last; -1: none
    std::vector<OpenField> m_openFields; // outermost first; a link of the editor's own is innermost
    const FieldNode *m_openInnermost = nullptr; // the innermost kept field open
    QString m_openHref;                         // the editor's own link open
    std::vector<const FieldNode *> m_wanted;    // a run's kept fields, outermost first
    QHash<const FieldNode *, Renumbering> m_fieldTables;
    size_t m_paragraphIndex = 0; // the paragraph being written
};

inline bool Writer::isResolved(int formatIndex) const
{
    return formatIndex >= 0 && size_t(formatIndex) < m_runFormats.size() && m_runFormats[size_t(formatIndex)].font >= 0;
}

inline const RunFormat &Writer::formatAt(int formatIndex) const
{
    return m_runFormats[size_t(std::max(formatIndex, 0))];
}

} // namespace pelmora::rtf::writer
