#pragma once

// The RTF writer behind rtf::write() and rtf::toRtf(): private to the codec.

#include "rtf/FormatProperties.h"
#include "rtf/ListTable.h"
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

#include <utility>
#include <vector>

class QIODevice;
class QTextDocument;
class QTextList;
class QTextTable;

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

// What the control words before a run's text set, with table indexes:
// the state a run's words change, kept apart from the rest of its format
// so keeping it costs no copies of strings.
struct CharacterWords {
    int font = -1;
    int halfPoints = -1;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int color = 0;     // 0: automatic
    int highlight = 0; // 0: none
    int vertical = 0;  // 0 normal, 1 superscript, 2 subscript
};

// A block format reduced to what a paragraph's words say, twips rounded.
struct ParagraphFormat {
    bool resolved = false;
    bool pageBefore = false;
    bool pageAfter = false;
    bool autoDirection = true;       // the direction is the text's
    const char *alignment = nullptr; // its word; none for the left
    qreal leftMargin = 0;            // pixels, for lists' \li
    long long left = 0;
    long long right = 0;
    long long indent = 0;
    long long before = 0;
    long long after = 0;
    int lineSpacing = 0; // \sl; 0: single
    bool lineMultiple = false;
    QByteArray frame; // the words of the frame it is in
    // A section it starts: the kept RTF from \sect on, written before it.
    QByteArray section;
    int sectionSerial = 0;
    Renumbering sectionTables;
};

// A character format reduced to what RTF carries for it.
struct RunFormat : CharacterWords {
    bool image = false; // its characters are pictures
    QString href;       // its characters are a hyperlink's text
    QByteArray note;    // its characters are a note's mark: the note's group
    bool automaticNote = false; // the mark is the note's number
    Renumbering noteTables;
    QByteArray shape; // its pictures stand for a shape: the {\shp ...} group
    Renumbering shapeTables;
};

// Walks the document twice: once to collect its paragraphs, runs, tables
// and lists with the fonts and colours they use (RTF's tables come before
// the text), then to write them in order. Its parts live in Writer.cpp
// (the walk, paragraphs and runs), Tables.cpp, Lists.cpp, Kept.cpp (what
// the reader kept whole, and notes) and Pictures.cpp.
class Writer {
public:
    // A selection's last paragraph is left open: no \par ends it.
    Writer(const QTextDocument &document, QIODevice *device, bool openEnd = false);

    bool write();
    QByteArray takeOutput() { return m_out.take(); }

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
    };
    // One \list of the list table: the QTextLists it numbers, one a level
    // at a time.
    struct ListOut {
        QTextListFormat levels[ListLevels];
        bool used[ListLevels] = {};
        // An item above the level came after the level's last item, so an
        // item there starts anew as another QTextList would.
        bool restarted[ListLevels] = {};
    };
    // The columns of a table as RTF gives them.
    struct TableLayout {
        const QTextTable *table;
        std::vector<int> rights; // each cell's right edge, twips
        int gap;                 // \trgaph
        int border;              // twips; 0 for none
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

    // The walk (Writer.cpp).
    void collectTables();
    void collectFrame(QTextFrame::iterator it, QTextFrame::iterator end, int depth, int width);
    void collectBlock(const QTextBlock &block, int depth);
    bool isResolved(int formatIndex) const;
    const RunFormat &resolve(int formatIndex, const QTextCharFormat &format, const QFont &defaultFont);
    const RunFormat &formatAt(int formatIndex) const;
    int fontIndex(const FontEntry &font);
    int colorIndex(QRgb rgb);

    // The head: font, colour and list tables, the kept settings.
    void writeHeader();
    void writeFontTable();
    void writeColorTable();
    void writeFontName(const QString &name, int charset);

    // Paragraphs and runs (Writer.cpp).
    void writeTextStep(const Paragraph &paragraph, bool last);
    const ParagraphFormat &paragraphFormat(const QTextBlock &block);
    Qt::LayoutDirection directionOf(const Paragraph &paragraph, bool autoDirection) const;
    void writeParagraph(const Paragraph &paragraph);
    void writeParagraphWords(const Paragraph &paragraph, const ParagraphFormat &format);
    void writeRuns(const Paragraph &paragraph);
    void switchLink(const QString &href);
    void switchEastAsianFont(const RunFormat &run, const char16_t *text, int length);
    void writePictures(const Run &run);
    void writeRunFormat(const CharacterWords &run);
    void openLink(const QString &href);
    void closeLink();

    // Tables (Tables.cpp).
    void collectTable(const QTextTable &table, int depth, int width);
    TableLayout layoutOf(const QTextTable &table, int width) const;
    void writeRowDefinition(const Step &step);
    void writeRowEnd(const Step &step);

    // Lists (Lists.cpp).
    void assignList(Paragraph &paragraph, int &previousList);
    void writeListTables();
    void writeListLevel(const QTextListFormat &format, int level);
    void writeLevelText(const QString &text);
    void writeListText(const QTextBlock &block);

    // What the reader kept whole, and notes (Kept.cpp).
    Renumbering addTables(const KeptTables &tables);
    static QByteArray renumbered(const QByteArray &rtf, const Renumbering &renumbering);
    void writeKept(const QByteArray &rtf);
    void writeNote(const RunFormat &run, const char16_t *text, int length);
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
    QString m_text; // the document's, positions as in QTextFragment::position()
    Qt::LayoutDirection m_defaultDirection = Qt::LayoutDirectionAuto; // the document's text option's
    const bool m_openEnd;
    Output m_out;

    QList<FontEntry> m_fonts;
    QHash<FontEntry, int> m_fontIndex;
    QList<QRgb> m_colors;
    QHash<QRgb, int> m_colorIndex;
    std::vector<RunFormat> m_runFormats; // by the document's format index; font -1: not seen
    std::vector<ParagraphFormat> m_paragraphFormats; // by the document's format index

    std::vector<Run> m_runs;
    std::vector<Paragraph> m_paragraphs;
    std::vector<TableLayout> m_layouts;
    std::vector<Step> m_steps;
    std::vector<ListOut> m_lists;                          // the \list of each \ls
    QHash<const QTextList *, std::pair<int, int>> m_listOf; // its \ls (less one) and level
    int m_previousList = -1; // the \list of the paragraph collected last
    QList<QTextFormat> m_allFormats; // fetched only for pictures
    KeptRtf m_kept;
    Renumbering m_keptTables;
    CharacterWords m_current;
    QString m_link;               // the href of the hyperlink being written
    CharacterWords m_outsideLink; // the format its field ends with
    int m_previousSection = 0; // the section the paragraph before starts, by its serial; 0: none
    int m_eastAsianFont = -1; // the font \dbch\af gave last; -1: none
    int m_outsideLinkEastAsianFont = -1;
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
