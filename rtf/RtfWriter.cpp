#include "rtf/RtfWriter.h"

#include "rtf/Charsets.h"
#include "rtf/FormatProperties.h"
#include "rtf/ListTable.h"
#include "rtf/KeptTables.h"
#include "rtf/Picture.h"
#include "rtf/Properties.h"
#include "rtf/ReaderLimits.h"

#include <QBuffer>
#include <QHash>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QtAlgorithms>
#include <QPixmap>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pelmora::rtf {

namespace {

// Bytes 0x80..0x9F of Windows-1252; 0 where the byte is undefined (those
// bytes map to the C1 control of the same value, as Windows decodes them).
constexpr char16_t Windows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The Windows-1252 byte of a UTF-16 unit, or 0 when it has none.
unsigned char windows1252Byte(char16_t unit)
{
    if (unit >= 0xA0 && unit <= 0xFF)
        return static_cast<unsigned char>(unit);
    if (unit >= 0x80 && unit <= 0x9F)
        return Windows1252High[unit - 0x80] == 0 ? static_cast<unsigned char>(unit) : 0;
    for (int i = 0; i < 32; ++i) {
        if (Windows1252High[i] == unit && unit != 0)
            return static_cast<unsigned char>(0x80 + i);
    }
    return 0;
}

struct FontEntry {
    QString face;
    int charset = 0;
    int pitch = 0;
    friend bool operator==(const FontEntry &, const FontEntry &) = default;
};

size_t qHash(const FontEntry &entry, size_t seed = 0)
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
};

// A character format reduced to what RTF carries for it.
struct RunFormat : CharacterWords {
    bool image = false; // its characters are pictures
    QString href;       // its characters are a hyperlink's text
    QByteArray note;    // its characters are a note's mark: the note's group
    bool automaticNote = false; // the mark is the note's number
    Renumbering noteTables;
};

bool hasBrush(const QTextCharFormat &format, QTextFormat::Property property)
{
    return format.hasProperty(property) && format.brushProperty(property).style() != Qt::NoBrush;
}

// The bytes written so far, filled through a raw pointer: room is made
// before each write, by handing full chunks to the device or, with none, by
// growing.
class Output {
public:
    Output(QIODevice *device, qsizetype expected)
        : m_device(device), m_buffer(device ? ChunkSize : std::max<qsizetype>(expected, 4096), Qt::Uninitialized),
          m_begin(m_buffer.data()), m_capacity(m_buffer.size())
    {
    }

    // A pointer with room for `size` bytes; advance(end) keeps what was put.
    char *room(qsizetype size)
    {
        if (m_used + size > m_capacity)
            makeRoom(size);
        return m_begin + m_used;
    }
    void advance(char *end) { m_used = end - m_begin; }

    void append(const char *bytes, qsizetype size)
    {
        char *p = room(size);
        std::memcpy(p, bytes, size_t(size));
        advance(p + size);
    }
    void append(const char *text) { append(text, qsizetype(std::strlen(text))); }
    void append(char byte) { append(&byte, 1); }

    // False once the device refused bytes.
    bool flush()
    {
        if (m_device && m_used > 0) {
            if (m_ok && m_device->write(m_begin, m_used) != m_used)
                m_ok = false;
            m_used = 0;
        }
        return m_ok;
    }

    QByteArray take()
    {
        m_buffer.truncate(m_used);
        return std::move(m_buffer);
    }

private:
    // Out of the way of room(), which is called for every run.
    Q_NEVER_INLINE void makeRoom(qsizetype size)
    {
        if (m_device)
            flush();
        if (m_used + size > m_buffer.size()) {
            m_buffer.resize(std::max(m_buffer.size() * 2, m_used + size));
            m_begin = m_buffer.data();
            m_capacity = m_buffer.size();
        }
    }

    static constexpr qsizetype ChunkSize = 256 * 1024;

    QIODevice *m_device;
    QByteArray m_buffer;
    char *m_begin;
    qsizetype m_capacity; // m_buffer's size
    qsizetype m_used = 0;
    bool m_ok = true;
};

class Writer {
public:
    // A selection's last paragraph is left open: no \par ends it.
    Writer(const QTextDocument &document, QIODevice *device, bool openEnd = false)
        : m_document(document), m_openEnd(openEnd),
          // Mostly text with a few control words.
          m_out(device, document.characterCount() + document.characterCount() / 4 + 4096)
    {
    }

    bool write()
    {
        collectTables();
        writeHeader();
        // Every paragraph ends with \par, the last one too, as other writers
        // do: readers take an empty paragraph after the last \par as the end
        // of the document, and some apply a paragraph's format only at its
        // \par.
        for (const Step &step : m_steps) {
            if (step.kind == Step::RowStart) {
                writeRowDefinition(step);
                continue;
            }
            if (step.kind == Step::RowEnd) {
                writeRowEnd(step);
                continue;
            }
            const Paragraph &paragraph = m_paragraphs[step.index];
            // A selection's last paragraph outside tables ends without \par;
            // an empty one after a paragraph break is left out: the break
            // says all.
            const bool last = m_openEnd && step.index + 1 == m_paragraphs.size() && paragraph.depth == 0;
            if (last && paragraph.runsBegin == paragraph.runsEnd && m_paragraphs.size() > 1)
                break;
            writeParagraph(paragraph);
            // LibreOffice drops the text of a paragraph whose mark is raised
            // or lowered.
            if (m_current.vertical != 0) {
                word("\\nosupersub");
                m_current.vertical = 0;
            }
            if (last)
                break;
            if (!paragraph.endsCell)
                word("\\par\r\n", false);
            else if (paragraph.depth == 1)
                word("\\cell\r\n", false);
            else
                m_out.append("\\nestcell{\\nonesttables\\par}\r\n"); // readers without nested tables see paragraphs
            if (paragraphFormat(paragraph.block).pageAfter)
                word("\\page", false);
        }
        m_out.append("}\r\n");
        return m_out.flush();
    }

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

    // One walk over the document, frame by frame and cell by cell: the runs
    // of each paragraph, and the fonts and colours they use (the tables
    // come before the text).
    void collectTables()
    {
        m_defaultFont = m_document.defaultFont();
        // All text at once: QTextBlock::text() walks the fragments again
        // for every paragraph.
        m_text = m_document.toRawText();
        m_defaultDirection = m_document.defaultTextOption().textDirection();
        m_runFormats.resize(size_t(m_document.allFormats().size()));
        collectFrame(m_document.rootFrame()->begin(), m_document.rootFrame()->end(), 0, PageTextTwips);
        if (m_fonts.isEmpty())
            m_fonts.append(FontEntry{m_defaultFont.family(), 0, 0});
        m_kept = keptRtf(m_document);
        m_keptTables = addTables(m_kept.tables);
    }

    // The paragraphs and tables from `it` to `end`, `depth` tables deep in
    // a cell `width` twips wide. Qt keeps an empty paragraph before a table
    // that starts a cell or the document; a reader makes it again, so it
    // is not written.
    void collectFrame(QTextFrame::iterator it, QTextFrame::iterator end, int depth, int width)
    {
        bool first = true;
        for (; it != end; ++it) {
            if (QTextFrame *frame = it.currentFrame()) {
                // Tables deeper than a reader keeps are written as their text.
                if (auto *table = qobject_cast<QTextTable *>(frame); table && depth < MaxTableDepth)
                    collectTable(*table, depth + 1, width);
                else
                    collectFrame(frame->begin(), frame->end(), depth, width);
            } else if (const QTextBlock block = it.currentBlock(); block.isValid()) {
                QTextFrame::iterator next = it;
                ++next;
                if (!(first && block.length() == 1 && next != end && qobject_cast<QTextTable *>(next.currentFrame())))
                    collectBlock(block, depth);
            }
            first = false;
        }
    }

    void collectTable(const QTextTable &table, int depth, int width)
    {
        const size_t layout = m_layouts.size();
        m_layouts.push_back(layoutOf(table, width));
        // Copied: nested tables add layouts of their own.
        const std::vector<int> rights = m_layouts.back().rights;
        const int gap = m_layouts.back().gap;
        for (int row = 0; row < table.rows(); ++row) {
            if (depth == 1)
                m_steps.push_back(Step{Step::RowStart, layout, row, depth});
            for (int column = 0; column < table.columns(); ++column) {
                const QTextTableCell cell = table.cellAt(row, column);
                const int cellWidth = rights[size_t(column)] - (column ? rights[size_t(column) - 1] : 0);
                const size_t paragraphs = m_paragraphs.size();
                // A cell covered by a merged one is written empty.
                if (cell.row() == row && cell.column() == column)
                    collectFrame(cell.begin(), cell.end(), depth, cellWidth - 2 * gap);
                if (m_paragraphs.size() == paragraphs) {
                    m_steps.push_back(Step{Step::Text, m_paragraphs.size(), row, depth});
                    m_paragraphs.push_back(Paragraph{m_document.findBlock(cell.firstPosition()), m_runs.size(),
                                                     m_runs.size(), depth, false});
                    m_previousList = -1;
                }
                // Qt ends every cell with a paragraph of its own depth.
                m_paragraphs.back().endsCell = true;
            }
            m_steps.push_back(Step{Step::RowEnd, layout, row, depth});
        }
    }

    TableLayout layoutOf(const QTextTable &table, int width) const
    {
        const QTextTableFormat format = table.format();
        const QList<QTextLength> constraints = format.columnWidthConstraints();
        const int columns = table.columns();
        std::vector<long long> widths(size_t(columns), 0);
        long long given = 0;
        int unknown = 0;
        for (int column = 0; column < columns; ++column) {
            const QTextLength length = constraints.value(column);
            if (length.type() == QTextLength::FixedLength)
                widths[size_t(column)] = std::llround(length.rawValue() * TwipsPerPixel);
            else if (length.type() == QTextLength::PercentageLength)
                widths[size_t(column)] = std::llround(length.rawValue() * width / 100);
            widths[size_t(column)] = std::clamp(widths[size_t(column)], 0LL, 31680LL);
            given += widths[size_t(column)];
            unknown += widths[size_t(column)] == 0 ? 1 : 0;
        }
        // The columns without a width share what the others leave.
        const long long share = unknown ? std::max<long long>((width - given) / unknown, 360) : 0;
        TableLayout layout{&table, {}, 108, 0};
        long long right = 0;
        for (long long w : widths) {
            right = std::min(right + (w ? w : share), 0x7fffffffLL);
            layout.rights.push_back(int(right));
        }
        if (format.hasProperty(QTextFormat::TableCellPadding))
            layout.gap = int(std::clamp(std::llround(format.cellPadding() * TwipsPerPixel), 0LL, 31680LL));
        if (format.border() > 0)
            layout.border = int(std::clamp(std::llround(format.border() * TwipsPerPixel), 1LL, 75LL));
        return layout;
    }

    void collectBlock(const QTextBlock &block, int depth)
    {
        const QFont &defaultFont = m_defaultFont;
        Paragraph paragraph{block, m_runs.size(), m_runs.size(), depth, false};
        paragraph.position = block.position();
        auto it = block.begin(); // a search by position: once per block
        if (it.atEnd() && !isResolved(block.charFormatIndex()))
            resolve(block.charFormatIndex(), block.charFormat(), defaultFont);
        // Fragments follow each other: where a run starts is counted on
        // from the block start, as QTextFragment::position() walks the
        // fragment tree.
        int length = 0;
        for (; !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const int index = fragment.charFormatIndex();
            if (!isResolved(index))
                resolve(index, fragment.charFormat(), defaultFont);
            const int fragmentLength = fragment.length(); // a walk over the fragment's pieces
            m_runs.push_back(Run{std::max(index, 0), fragmentLength});
            length += fragmentLength;
        }
        paragraph.runsEnd = m_runs.size();
        paragraph.length = length;
        assignList(paragraph, m_previousList);
        m_steps.push_back(Step{Step::Text, m_paragraphs.size(), 0, depth});
        m_paragraphs.push_back(paragraph);
    }

    // \trowd and the cells' borders, merges and right edges.
    void writeRowDefinition(const Step &step)
    {
        const TableLayout &layout = m_layouts[step.index];
        word("\\trowd");
        word("\\trgaph", layout.gap);
        for (int column = 0; column < int(layout.rights.size()); ++column) {
            const QTextTableCell cell = layout.table->cellAt(step.row, column);
            if (cell.rowSpan() > 1 && cell.row() == step.row)
                word("\\clvmgf");
            else if (cell.row() < step.row)
                word("\\clvmrg");
            if (cell.columnSpan() > 1 && cell.column() == column)
                word("\\clmgf");
            else if (cell.column() < column)
                word("\\clmrg");
            if (layout.border) {
                for (const char *side : {"\\clbrdrt", "\\clbrdrl", "\\clbrdrb", "\\clbrdrr"}) {
                    word(side);
                    word("\\brdrs");
                    word("\\brdrw", layout.border);
                }
            }
            word("\\cellx", layout.rights[size_t(column)]);
        }
        m_out.append("\r\n");
        m_needDelimiter = false;
    }

    // A row at the top ends with \row, its definition written before its
    // cells; a nested row gives its definition at its end, as Word does.
    void writeRowEnd(const Step &step)
    {
        if (step.depth == 1) {
            word("\\row\r\n", false);
            return;
        }
        m_out.append("{\\*\\nesttableprops");
        writeRowDefinition(step);
        m_out.append("\\nestrow}{\\nonesttables\\par}\r\n");
        m_needDelimiter = false;
    }

    static bool sameNumbering(const QTextListFormat &a, const QTextListFormat &b)
    {
        return a.style() == b.style() && a.numberPrefix() == b.numberPrefix() && a.numberSuffix() == b.numberSuffix();
    }

    // Puts each QTextList at a level of a \list. A list that starts right
    // after an item of another joins that one's \list, so nested lists
    // read back as they were: below the item's level when its level is
    // free, or where that level starts anew after an item above it. A list
    // that starts above the item's level would restart the levels below
    // it, so it is a \list of its own.
    void assignList(Paragraph &paragraph, int &previousList)
    {
        const QTextList *list = paragraph.block.textList();
        if (!list) {
            previousList = -1;
            return;
        }
        auto known = m_listOf.constFind(list);
        if (known == m_listOf.constEnd()) {
            const QTextListFormat format = list->format();
            const int level = std::clamp(format.indent() - 1, 0, ListLevels - 1);
            int index = previousList;
            if (index >= 0) {
                const ListOut &out = m_lists[size_t(index)];
                const bool below = !out.used[level] && level > m_paragraphs.back().level;
                const bool anew = out.used[level] && out.restarted[level] && sameNumbering(out.levels[level], format);
                if (!below && !anew)
                    index = -1;
            }
            if (index < 0) {
                index = int(m_lists.size());
                m_lists.emplace_back();
            }
            ListOut &out = m_lists[size_t(index)];
            out.levels[level] = format;
            out.used[level] = true;
            known = m_listOf.insert(list, {index, level});
        }
        paragraph.list = known->first;
        paragraph.level = known->second;
        ListOut &out = m_lists[size_t(paragraph.list)];
        out.restarted[paragraph.level] = false;
        for (int deeper = paragraph.level + 1; deeper < ListLevels; ++deeper)
            out.restarted[deeper] = true;
        previousList = paragraph.list;
    }

    int fontIndex(const FontEntry &font)
    {
        auto it = m_fontIndex.constFind(font);
        if (it == m_fontIndex.constEnd()) {
            it = m_fontIndex.insert(font, int(m_fonts.size()));
            m_fonts.append(font);
        }
        return *it;
    }

    // Puts the fonts and colours kept RTF names in our tables.
    Renumbering addTables(const QStringList &tables)
    {
        Renumbering renumbering;
        for (const QString &entry : tables) {
            const QStringList parts = entry.split(u' ');
            bool ok = false;
            const int number = parts.value(1).toInt(&ok);
            if (!ok)
                continue;
            if (parts.size() >= 4 && parts[0] == u"f") {
                const FontEntry font{parts.mid(4).join(u' '), std::clamp(parts[2].toInt(), 0, 255),
                                     std::clamp(parts[3].toInt(), 0, 2)};
                renumbering.fonts.insert(number, fontIndex(font));
            } else if (parts.size() == 3 && parts[0] == u"c" && QColor::isValidColorName(parts[2])) {
                renumbering.colors.insert(number, colorIndex(QColor::fromString(parts[2]).rgb()));
            } else if (parts.size() == 2 && parts[0] == u"d") {
                renumbering.defaultFont = renumbering.fonts.value(number, 0);
            }
        }
        return renumbering;
    }

    static QByteArray renumbered(const QByteArray &rtf, const Renumbering &renumbering)
    {
        if (renumbering.fonts.isEmpty() && renumbering.colors.isEmpty())
            return rtf;
        return renumberTables(rtf, [&renumbering](TableKind kind, int number) {
            return (kind == TableKind::Font ? renumbering.fonts : renumbering.colors).value(number, number);
        });
    }

    bool isResolved(int formatIndex) const
    {
        return formatIndex >= 0 && size_t(formatIndex) < m_runFormats.size() && m_runFormats[size_t(formatIndex)].font >= 0;
    }

    const RunFormat &resolve(int formatIndex, const QTextCharFormat &format, const QFont &defaultFont)
    {
        if (formatIndex < 0)
            formatIndex = 0;
        if (size_t(formatIndex) >= m_runFormats.size())
            m_runFormats.resize(size_t(formatIndex) + 1);
        if (m_runFormats[size_t(formatIndex)].font >= 0)
            return m_runFormats[size_t(formatIndex)];

        RunFormat run;
        run.font = fontIndex(FontEntry{faceOf(format, defaultFont), std::clamp(format.intProperty(CharsetProperty), 0, 255),
                                       std::clamp(format.intProperty(PitchProperty), 0, 2)});
        // 1638 points is the most \fs carries in Word-compatible files.
        run.halfPoints = int(std::clamp(std::llround(pointSizeOf(format, defaultFont) * 2), 1LL, 3276LL));
        run.bold = format.fontWeight() > QFont::Normal;
        run.italic = format.fontItalic();
        run.underline = format.fontUnderline();
        run.strike = format.fontStrikeOut();
        if (hasBrush(format, QTextFormat::ForegroundBrush))
            run.color = colorIndex(format.foreground().color().rgb());
        if (hasBrush(format, QTextFormat::BackgroundBrush))
            run.highlight = colorIndex(format.background().color().rgb());
        run.image = format.isImageFormat();
        if (format.isAnchor())
            run.href = format.anchorHref();
        if (format.hasProperty(NoteProperty)) {
            run.note = format.property(NoteProperty).toByteArray();
            run.automaticNote = format.boolProperty(NoteAutomaticProperty);
            run.noteTables = addTables(format.property(NoteTablesProperty).toStringList());
        }
        switch (format.verticalAlignment()) {
        case QTextCharFormat::AlignSuperScript: run.vertical = 1; break;
        case QTextCharFormat::AlignSubScript: run.vertical = 2; break;
        default: break;
        }
        return m_runFormats[size_t(formatIndex)] = run;
    }

    int colorIndex(QRgb rgb)
    {
        rgb |= 0xff000000u;
        auto it = m_colorIndex.constFind(rgb);
        if (it == m_colorIndex.constEnd()) {
            m_colors.append(rgb);
            it = m_colorIndex.insert(rgb, int(m_colors.size())); // entry 0 is "auto"
        }
        return *it;
    }

    void writeHeader()
    {
        // Our runs name their fonts; the default is for kept RTF's \plain.
        word("{\\rtf1\\ansi\\ansicpg1252\\deff", m_keptTables.defaultFont);
        m_out.append("{\\fonttbl");
        for (qsizetype i = 0; i < m_fonts.size(); ++i) {
            const FontEntry &font = m_fonts[i];
            m_out.append("{");
            word("\\f", int(i));
            word("\\fnil");
            word("\\fcharset", font.charset);
            word("\\fprq", font.pitch);
            writeFontName(font.face, font.charset);
            m_out.append(";}");
        }
        m_out.append("}\r\n");
        if (!m_colors.isEmpty()) {
            m_out.append("{\\colortbl ;");
            for (QRgb rgb : std::as_const(m_colors)) {
                word("\\red", qRed(rgb));
                word("\\green", qGreen(rgb));
                word("\\blue", qBlue(rgb));
                m_out.append(';');
            }
            m_out.append("}\r\n");
        }
        writeListTables();
        // What the editor does not show, where Word writes it: the
        // document's settings after the tables, the first section's at the
        // start of the text.
        if (!m_kept.document.isEmpty()) {
            const QByteArray kept = renumbered(m_kept.document, m_keptTables);
            m_out.append(kept.constData(), kept.size());
            m_out.append("\r\n");
        }
        word("\\uc1", false);
        if (!m_kept.section.isEmpty()) {
            const QByteArray kept = renumbered(m_kept.section, m_keptTables);
            m_out.append(kept.constData(), kept.size());
            m_out.append("\r\n");
        }
    }

    // One \list for each, with all nine levels; those no QTextList uses
    // number in decimal. \lsN names the Nth.
    void writeListTables()
    {
        if (m_lists.empty())
            return;
        m_out.append("{\\*\\listtable");
        for (size_t i = 0; i < m_lists.size(); ++i) {
            const ListOut &list = m_lists[i];
            m_out.append("\r\n{\\list\\listtemplateid");
            m_out.append(QByteArray::number(qulonglong(i + 1)).constData());
            for (int level = 0; level < ListLevels; ++level)
                writeListLevel(list.used[level] ? list.levels[level] : QTextListFormat(), level);
            word("\\listid", int(i + 1));
            m_out.append('}');
        }
        m_out.append("}\r\n{\\*\\listoverridetable");
        for (size_t i = 0; i < m_lists.size(); ++i) {
            word("{\\listoverride\\listid", int(i + 1));
            word("\\listoverridecount0\\ls", int(i + 1));
            m_out.append('}');
        }
        m_out.append("}\r\n");
        m_needDelimiter = false;
    }

    void writeListLevel(const QTextListFormat &format, int level)
    {
        int numbering = 0;
        switch (format.style()) {
        case QTextListFormat::ListDisc:
        case QTextListFormat::ListCircle:
        case QTextListFormat::ListSquare: numbering = 23; break;
        case QTextListFormat::ListUpperRoman: numbering = 1; break;
        case QTextListFormat::ListLowerRoman: numbering = 2; break;
        case QTextListFormat::ListUpperAlpha: numbering = 3; break;
        case QTextListFormat::ListLowerAlpha: numbering = 4; break;
        case QTextListFormat::ListStyleUndefined: numbering = format.hasProperty(QTextFormat::ListStyle) ? 255 : 0; break;
        default: break;
        }
        m_out.append("{\\listlevel");
        word("\\levelnfc", numbering);
        word("\\levelnfcn", numbering);
        word("\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat1");
        m_out.append("{\\leveltext");
        m_needDelimiter = true;
        if (numbering == 23) {
            const char16_t bullet = format.style() == QTextListFormat::ListCircle ? u'\u25E6'
                : format.style() == QTextListFormat::ListSquare                  ? u'\u25AA'
                                                                                 : u'\u2022';
            hexByte(1);
            unicodeWord(bullet);
            m_out.append("?;}{\\levelnumbers;}");
        } else if (numbering == 255) {
            hexByte(0);
            m_out.append(";}{\\levelnumbers;}");
        } else {
            // The text's own characters below 0x20 would read as numbers.
            const auto printable = [](const QString &text) {
                QString kept;
                for (const QChar c : text) {
                    if (c.unicode() >= 0x20)
                        kept.append(c);
                }
                return kept.left(32);
            };
            const QString prefix = printable(format.hasProperty(QTextFormat::ListNumberPrefix) ? format.numberPrefix() : QString());
            const QString suffix = printable(format.hasProperty(QTextFormat::ListNumberSuffix) ? format.numberSuffix() : QStringLiteral("."));
            hexByte(static_cast<unsigned char>(prefix.size() + 1 + suffix.size()));
            writeLevelText(prefix);
            hexByte(static_cast<unsigned char>(level));
            writeLevelText(suffix);
            m_out.append(";}{\\levelnumbers");
            hexByte(static_cast<unsigned char>(prefix.size() + 1));
            m_out.append(";}");
        }
        m_needDelimiter = false;
        word("\\fi-360\\li", (level + 1) * ListIndentTwips);
        word("\\lin", (level + 1) * ListIndentTwips);
        m_out.append('}');
        m_needDelimiter = false;
    }

    // Text in \leveltext, where ';' would end it for readers that look for it.
    void writeLevelText(const QString &text)
    {
        for (const QChar c : text) {
            const char16_t unit = c.unicode();
            if (unit == u';')
                hexByte(';');
            else
                writeText(&unit, 1);
        }
    }

    void writeFontName(const QString &name, int charset)
    {
        // Names are in the font's own code page; \u carries them exactly to
        // readers that know it.
        const Charset *set = findCharset(charset);
        const char *encoding = set ? set->encoding : nullptr;
        for (qsizetype i = 0; i < name.size(); ++i) {
            const char16_t unit = name[i].unicode();
            if (unit == ';') {
                hexByte(';');
                continue;
            }
            if (unit >= 0x80 && encoding && !QChar::isSurrogate(unit)) {
                QStringEncoder encoder(encoding);
                const QByteArray bytes = encoder.encode(QStringView(name).mid(i, 1));
                if (!encoder.hasError() && !bytes.isEmpty()) {
                    unicodeWord(unit);
                    // \uc1 skips one byte; a double-byte fallback needs \uc2.
                    if (bytes.size() == 1) {
                        hexByte(static_cast<unsigned char>(bytes[0]));
                    } else {
                        m_out.append('?');
                        m_needDelimiter = false;
                    }
                    continue;
                }
            }
            writeText(&unit, 1);
        }
    }

    // QTextBlock::textDirection() from the text read already, as it
    // searches the paragraph's fragments again: the first strong character
    // decides. Surrogates are left to Qt, which pairs them only within a
    // fragment.
    Qt::LayoutDirection directionOf(const Paragraph &paragraph, bool autoDirection) const
    {
        if (!autoDirection || m_defaultDirection != Qt::LayoutDirectionAuto || paragraph.length < 0)
            return paragraph.block.textDirection();
        const char16_t *text = reinterpret_cast<const char16_t *>(m_text.constData()) + paragraph.position;
        for (int i = 0; i < paragraph.length; ++i) {
            if (QChar::isSurrogate(text[i]))
                return paragraph.block.textDirection();
            switch (QChar::direction(char32_t(text[i]))) {
            case QChar::DirL: return Qt::LeftToRight;
            case QChar::DirR:
            case QChar::DirAL: return Qt::RightToLeft;
            default: break;
            }
        }
        return Qt::LeftToRight;
    }

    // What a paragraph's words take from its block format, found once a
    // format: paragraphs share a few formats, and each property is a search
    // through the format's.
    const ParagraphFormat &paragraphFormat(const QTextBlock &block)
    {
        const size_t index = size_t(std::max(block.blockFormatIndex(), 0));
        if (index >= m_paragraphFormats.size())
            m_paragraphFormats.resize(index + 1);
        ParagraphFormat &cached = m_paragraphFormats[index];
        if (cached.resolved)
            return cached;
        const QTextBlockFormat format = block.blockFormat();
        cached.resolved = true;
        cached.pageBefore = format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
        cached.pageAfter = format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter;
        cached.autoDirection = format.layoutDirection() == Qt::LayoutDirectionAuto;
        const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
        if (alignment & Qt::AlignHCenter)
            cached.alignment = "\\qc";
        else if (alignment & Qt::AlignJustify)
            cached.alignment = "\\qj";
        else if (alignment & (Qt::AlignRight | Qt::AlignTrailing))
            cached.alignment = "\\qr";
        cached.leftMargin = format.leftMargin();
        cached.left = twipsOf(format.leftMargin());
        cached.right = twipsOf(format.rightMargin());
        cached.indent = twipsOf(format.textIndent());
        cached.before = twipsOf(format.topMargin());
        cached.after = twipsOf(format.bottomMargin());
        lineHeightOf(format, cached);
        return cached;
    }

    void writeParagraph(const Paragraph &paragraph)
    {
        const ParagraphFormat &format = paragraphFormat(paragraph.block);
        if (format.pageBefore)
            word("\\page");
        word("\\pard");
        if (paragraph.depth > 0)
            word("\\intbl");
        if (paragraph.depth > 1)
            word("\\itap", paragraph.depth);
        // A paragraph typed or opened without a direction is as its text
        // shows it.
        if (directionOf(paragraph, format.autoDirection) == Qt::RightToLeft)
            word("\\rtlpar");
        if (format.alignment)
            word(format.alignment);
        if (paragraph.list >= 0) {
            // The list's indent is part of \li; the hanging first line is
            // where other readers draw the number.
            word("\\ls", paragraph.list + 1);
            word("\\ilvl", paragraph.level);
            twipsWord("\\li", format.leftMargin + (paragraph.level + 1) * ListIndentTwips / TwipsPerPixel);
            word("\\fi-360");
        } else {
            twipsWord("\\li", format.left);
        }
        twipsWord("\\ri", format.right);
        if (paragraph.list < 0)
            twipsWord("\\fi", format.indent);
        twipsWord("\\sb", format.before);
        twipsWord("\\sa", format.after);
        if (format.lineSpacing != 0) {
            word("\\sl", format.lineSpacing);
            word("\\slmult", format.lineMultiple ? 1 : 0);
        }
        if (paragraph.list >= 0)
            writeListText(paragraph.block);

        if (paragraph.runsBegin == paragraph.runsEnd) {
            // An empty paragraph keeps its format (the height of the line).
            writeRunFormat(formatAt(paragraph.block.charFormatIndex()));
            return;
        }
        const char16_t *text = reinterpret_cast<const char16_t *>(m_text.constData()) + paragraph.position;
        // No East Asian text before it: most runs need no search of their own.
        const qsizetype eastAsianFrom = belowEastAsian(text, paragraph.length);
        int position = 0; // of the run in the paragraph's text
        for (size_t i = paragraph.runsBegin; i < paragraph.runsEnd; position += m_runs[i].length, ++i) {
            const Run &run = m_runs[i];
            const RunFormat &runFormat = formatAt(run.formatIndex);
            // Most runs are no link, and most links are one shared string.
            if (runFormat.href.constData() != m_link.constData() && runFormat.href != m_link) {
                closeLink();
                if (!runFormat.href.isEmpty())
                    openLink(runFormat.href);
            }
            if (!runFormat.note.isEmpty()) {
                writeNote(runFormat, text + position, run.length);
                continue;
            }
            if (!runFormat.image && runFormat.font != m_eastAsianFont
                && position + run.length > eastAsianFrom
                && hasEastAsian(text + position, run.length)) {
                // Readers keep the font of East Asian text apart (\dbch\afN);
                // \loch after it leaves \f for the other text.
                word("\\dbch\\af", runFormat.font);
                word("\\loch");
                m_eastAsianFont = runFormat.font;
            }
            writeRunFormat(runFormat);
            if (runFormat.image) {
                if (m_allFormats.isEmpty())
                    m_allFormats = m_document.allFormats();
                const QTextImageFormat image = m_allFormats.value(run.formatIndex).toImageFormat();
                for (int n = 0; n < run.length; ++n)
                    writePicture(image);
            } else {
                writeText(text + position, run.length, m_text.size() - (paragraph.position + position));
            }
        }
        closeLink();
    }

    // The item's number as text, for readers without lists; readers with
    // them number from the list table.
    void writeListText(const QTextBlock &block)
    {
        const QString label = itemLabel(block) + u'\t';
        m_out.append("{\\listtext");
        m_needDelimiter = true;
        writeText(reinterpret_cast<const char16_t *>(label.constData()), label.size());
        m_out.append('}');
        m_needDelimiter = false;
    }

    // A note's mark in a group of its own, \chftn for a number so readers
    // count it themselves, and the note's group as the file had it.
    void writeNote(const RunFormat &run, const char16_t *text, int length)
    {
        const CharacterWords outside = m_current;
        m_out.append('{');
        m_needDelimiter = false;
        writeRunFormat(run);
        if (run.automaticNote)
            word("\\chftn");
        else
            writeText(text, length);
        m_out.append('}');
        m_current = outside;
        const QByteArray note = renumbered(run.note, run.noteTables);
        m_out.append(note.constData(), note.size());
        m_needDelimiter = false;
    }

    // A hyperlink is a field whose result holds the runs of its text; the
    // formats inside end with its group.
    void openLink(const QString &href)
    {
        m_out.append("{\\field{\\*\\fldinst{HYPERLINK ");
        // A place in the document itself is the \l switch's.
        const bool anchor = href.startsWith(u'#');
        m_out.append(anchor ? "\\\\l \"" : "\"");
        for (const QChar c : QStringView(href).mid(anchor ? 1 : 0)) {
            const char16_t unit = c.unicode();
            // The field's own escapes (\\ and \"), then the file's.
            if (unit == '\\')
                m_out.append("\\\\\\\\");
            else if (unit == '"')
                m_out.append("\\\\\"");
            else if (unit == '{' || unit == '}') {
                m_out.append('\\');
                m_out.append(char(unit));
            } else if (unit >= 0x20 && unit < 0x80) {
                m_out.append(char(unit));
            } else {
                word("\\u", int(qint16(unit)));
                m_out.append('?');
            }
        }
        m_out.append("\"}}{\\fldrslt{");
        m_needDelimiter = false;
        m_link = href;
        m_outsideLink = m_current;
        m_outsideLinkEastAsianFont = m_eastAsianFont;
    }

    void closeLink()
    {
        if (m_link.isEmpty())
            return;
        m_out.append("}}}");
        m_needDelimiter = false;
        m_link.clear();
        m_current = m_outsideLink;
        m_eastAsianFont = m_outsideLinkEastAsianFont;
    }

    static bool hasEastAsian(const char16_t *units, qsizetype size)
    {
        for (qsizetype i = belowEastAsian(units, size); i < size; ++i) {
            char32_t c = units[i];
            if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
                c = QChar::surrogateToUcs4(units[i], units[i + 1]);
                ++i;
            }
            if (isEastAsian(c))
                return true;
        }
        return false;
    }

    // A picture as PNG or JPEG data in a \pict group: the file's own bytes
    // where the document keeps them, else the image encoded as PNG.
    void writePicture(const QTextImageFormat &format)
    {
        if (format.intProperty(PictureKindProperty) == int(PictureKind::Placeholder)) {
            writePlaceholder(format);
            return;
        }
        // A JPEG the editor decoded keeps the file's bytes beside the image.
        QVariant resource;
        if (format.intProperty(PictureKindProperty) == int(PictureKind::Jpeg))
            resource = m_document.resource(QTextDocument::ImageResource, QUrl(pictureSourceName(format.name())));
        if (resource.typeId() != QMetaType::QByteArray)
            resource = m_document.resource(QTextDocument::ImageResource, QUrl(format.name()));
        QByteArray data;
        QSize pixels;
        const char *kind = "\\pngblip";
        if (resource.typeId() == QMetaType::QByteArray) {
            data = resource.toByteArray();
            QBuffer buffer(&data);
            QImageReader reader(&buffer);
            pixels = reader.size();
            const QByteArray type = reader.format();
            if (type == "jpeg") {
                kind = "\\jpegblip";
            } else if (type != "png") {
                const QImage image = QImage::fromData(data);
                data = pngOf(image);
                pixels = image.size();
            }
        } else if (resource.typeId() == QMetaType::QImage || resource.typeId() == QMetaType::QPixmap) {
            const QImage image = resource.typeId() == QMetaType::QImage ? resource.value<QImage>()
                                                                        : resource.value<QPixmap>().toImage();
            data = pngOf(image);
            pixels = image.size();
        }
        if (data.isEmpty() || pixels.isEmpty())
            return; // nothing the document can show

        const qreal width = format.width() > 0 ? format.width() : pixels.width();
        const qreal height = format.height() > 0 ? format.height() : pixels.height();
        m_out.append("{\\pict");
        word(kind);
        word("\\picw", pixels.width());
        word("\\pich", pixels.height());
        twipsWord("\\picwgoal", width);
        twipsWord("\\pichgoal", height);
        writeHex(data);
        m_out.append('}');
        m_needDelimiter = false;
    }

    // A picture the reader could not show goes back as it came: its type
    // word, its shown size and its original data when that was kept.
    void writePlaceholder(const QTextImageFormat &format)
    {
        m_out.append("{\\pict");
        const QByteArray type = format.stringProperty(PictureSourceWordProperty).toLatin1();
        const bool plainWord = !type.isEmpty() && type.size() <= 32
            && std::all_of(type.begin(), type.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
        if (plainWord)
            word(("\\" + type).constData());
        twipsWord("\\picwgoal", format.width());
        twipsWord("\\pichgoal", format.height());
        const QVariant source = m_document.resource(QTextDocument::ImageResource, QUrl(pictureSourceName(format.name())));
        if (source.typeId() == QMetaType::QByteArray)
            writeHex(source.toByteArray());
        m_out.append('}');
        m_needDelimiter = false;
    }

    void writeHex(const QByteArray &data)
    {
        static constexpr char Digits[] = "0123456789abcdef";
        static constexpr qsizetype LineBytes = 64;
        for (qsizetype done = 0; done < data.size(); done += LineBytes) {
            const qsizetype count = std::min(LineBytes, data.size() - done);
            char *p = m_out.room(2 + 2 * count);
            *p++ = '\r';
            *p++ = '\n';
            for (qsizetype i = 0; i < count; ++i) {
                const auto byte = static_cast<unsigned char>(data[done + i]);
                *p++ = Digits[byte >> 4];
                *p++ = Digits[byte & 0xf];
            }
            m_out.advance(p);
        }
    }

    static QByteArray pngOf(const QImage &image)
    {
        QByteArray png;
        if (image.isNull())
            return png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            png.clear();
        return png;
    }

    const RunFormat &formatAt(int formatIndex) const
    {
        return m_runFormats[size_t(std::max(formatIndex, 0))];
    }

    // Once a run: the words go straight into room for all of them, the
    // longest ("\highlight" and a number) 21 bytes.
    void writeRunFormat(const CharacterWords &run)
    {
        char *const start = m_out.room(9 * 24);
        char *p = start;
        if (run.font != m_current.font)
            p = appendNumber(put(p, "\\f"), run.font);
        if (run.halfPoints != m_current.halfPoints)
            p = appendNumber(put(p, "\\fs"), run.halfPoints);
        if (run.bold != m_current.bold)
            p = run.bold ? put(p, "\\b") : put(p, "\\b0");
        if (run.italic != m_current.italic)
            p = run.italic ? put(p, "\\i") : put(p, "\\i0");
        if (run.underline != m_current.underline)
            p = run.underline ? put(p, "\\ul") : put(p, "\\ulnone");
        if (run.strike != m_current.strike)
            p = run.strike ? put(p, "\\strike") : put(p, "\\strike0");
        if (run.color != m_current.color)
            p = appendNumber(put(p, "\\cf"), run.color);
        if (run.highlight != m_current.highlight)
            p = appendNumber(put(p, "\\highlight"), run.highlight);
        if (run.vertical != m_current.vertical)
            p = run.vertical == 1 ? put(p, "\\super") : run.vertical == 2 ? put(p, "\\sub") : put(p, "\\nosupersub");
        if (p != start) {
            m_out.advance(p);
            m_needDelimiter = true;
        }
        m_current = run;
    }

    // A literal's bytes at p, its length known when compiling.
    template <size_t Size>
    static char *put(char *p, const char (&text)[Size])
    {
        std::memcpy(p, text, Size - 1);
        return p + Size - 1;
    }

    // The hot loop: writes straight into room reserved for the worst case
    // (ten bytes, "\u8364\'80", per UTF-16 unit). `readable` units from
    // `units` on may be read, at least `size`: a run's text is in the
    // document's, and reading on past its end lets the last units of a run
    // go eight at a time too.
    void writeText(const char16_t *units, qsizetype size, qsizetype readable = 0)
    {
        static constexpr qsizetype ChunkUnits = 4096;
        readable = std::max(readable, size);
        for (qsizetype done = 0; done < size; done += ChunkUnits)
            writeTextChunk(units + done, std::min(ChunkUnits, size - done), readable - done);
    }

    void writeTextChunk(const char16_t *units, qsizetype size, qsizetype readable)
    {
        static constexpr qsizetype MaxBytesPerUnit = 12;
        char *p = m_out.room(size * MaxBytesPerUnit + 1);
        bool needDelimiter = m_needDelimiter;
        const auto put = [&p](const char *text, int length) {
            std::memcpy(p, text, size_t(length));
            p += length;
        };
        const auto putHex = [&p](unsigned char byte) {
            static constexpr char Digits[] = "0123456789abcdef";
            *p++ = '\\';
            *p++ = '\'';
            *p++ = Digits[byte >> 4];
            *p++ = Digits[byte & 0xf];
        };
        // Control characters and DEL go as \uN: in a double-byte code page
        // their bytes may not read back as themselves.
        const auto isPlain = [](char16_t unit) {
            return unit >= 0x20 && unit < 0x7F && unit != '\\' && unit != '{' && unit != '}';
        };
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t unit = units[i];
            if (isPlain(unit)) {
                if (needDelimiter) {
                    *p++ = ' ';
                    needDelimiter = false;
                }
                // Most text is plain ASCII: copy it in one tight loop, eight
                // units at a time where SSE2 is there.
                *p++ = char(unit);
#if defined(__SSE2__)
                while (i + 1 < size && readable - (i + 1) >= 8) {
                    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i + 1));
                    // Units from 0x8000 on compare as negative: not plain.
                    const __m128i printable = _mm_and_si128(_mm_cmpgt_epi16(chunk, _mm_set1_epi16(0x1F)),
                                                            _mm_cmplt_epi16(chunk, _mm_set1_epi16(0x7F)));
                    const __m128i escaped = _mm_or_si128(
                        _mm_cmpeq_epi16(chunk, _mm_set1_epi16('\\')),
                        _mm_or_si128(_mm_cmpeq_epi16(chunk, _mm_set1_epi16('{')), _mm_cmpeq_epi16(chunk, _mm_set1_epi16('}'))));
                    unsigned plain = unsigned(_mm_movemask_epi8(_mm_andnot_si128(escaped, printable)));
                    // Units after the run's are not written.
                    if (const qsizetype left = size - (i + 1); left < 8)
                        plain &= (1u << (2 * left)) - 1;
                    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_packus_epi16(chunk, chunk));
                    if (plain != 0xFFFF) {
                        // The units before the first that is not plain are
                        // copied already; the rest is written over.
                        const int count = int(qCountTrailingZeroBits(~plain)) / 2;
                        p += count;
                        i += count;
                        break;
                    }
                    p += 8;
                    i += 8;
                }
#endif
                while (i + 1 < size && isPlain(units[i + 1]))
                    *p++ = char(units[++i]);
            } else if (unit == '\\' || unit == '{' || unit == '}') {
                *p++ = '\\';
                *p++ = char(unit);
                needDelimiter = false;
            } else if (unit == '\t') {
                put("\\tab", 4);
                needDelimiter = true;
            } else if (unit == QChar::LineSeparator) {
                put("\\line", 5);
                needDelimiter = true;
            } else {
                // \uN takes a signed 16-bit number: from 0x8000 up negative.
                put("\\u", 2);
                p = appendNumber(p, unit >= 0x8000 ? int(unit) - 0x10000 : int(unit));
                const unsigned char fallback = QChar::isSurrogate(unit) ? 0 : windows1252Byte(unit);
                if (fallback)
                    putHex(fallback);
                else
                    *p++ = '?';
                needDelimiter = false;
            }
        }
        m_needDelimiter = needDelimiter;
        m_out.advance(p);
    }

    // The digits are counted first and written from the last back, in
    // place: a copy of a few bytes would cost more than they do.
    static char *appendNumber(char *p, int number)
    {
        unsigned value = number < 0 ? 0u - unsigned(number) : unsigned(number);
        if (number < 0)
            *p++ = '-';
        int digits = 1;
        for (quint64 limit = 10; value >= limit; limit *= 10)
            ++digits;
        char *d = p + digits;
        do {
            *--d = char('0' + value % 10);
            value /= 10;
        } while (value);
        return p + digits;
    }

    // \uN takes a signed 16-bit number: units from 0x8000 up are negative.
    void unicodeWord(char16_t unit)
    {
        word("\\u", unit >= 0x8000 ? int(unit) - 0x10000 : int(unit));
        m_needDelimiter = false; // the fallback follows without a space
    }

    void hexByte(unsigned char byte)
    {
        static constexpr char Digits[] = "0123456789abcdef";
        const char hex[4] = {'\\', '\'', Digits[byte >> 4], Digits[byte & 0xf]};
        m_out.append(hex, 4);
        m_needDelimiter = false;
    }

    void word(const char *controlWord, bool needsDelimiter = true)
    {
        m_out.append(controlWord);
        m_needDelimiter = needsDelimiter;
    }

    void word(const char *controlWord, int parameter)
    {
        const size_t length = std::strlen(controlWord);
        char *p = m_out.room(qsizetype(length) + 12);
        std::memcpy(p, controlWord, length); // NOLINT(bugprone-not-null-terminated-result): bytes of the output, no C string
        m_out.advance(appendNumber(p + length, parameter));
        m_needDelimiter = true;
    }

    // \sl with \slmult1 for a proportion (240 a line), \slmult0 for twips
    // (negative: exactly); nothing for single spacing.
    static void lineHeightOf(const QTextBlockFormat &format, ParagraphFormat &paragraph)
    {
        if (!format.hasProperty(QTextFormat::LineHeight))
            return;
        const qreal height = format.lineHeight();
        long long sl = 0;
        bool multiple = false;
        switch (format.lineHeightType()) {
        case QTextBlockFormat::ProportionalHeight:
            sl = std::llround(height * 240.0 / 100.0);
            multiple = true;
            break;
        case QTextBlockFormat::MinimumHeight: sl = std::llround(height * TwipsPerPixel); break;
        case QTextBlockFormat::FixedHeight: sl = -std::llround(height * TwipsPerPixel); break;
        default: return;
        }
        if (sl == 0 || std::llabs(sl) >= 0x7fffffffLL)
            return;
        paragraph.lineSpacing = int(sl);
        paragraph.lineMultiple = multiple;
    }

    // long is 32 bits on Windows: rounded in 64 bits, the range checked
    // where written.
    static long long twipsOf(qreal pixels) { return std::llround(pixels * TwipsPerPixel); }

    void twipsWord(const char *controlWord, long long twips)
    {
        if (twips != 0 && std::llabs(twips) < 0x7fffffffLL)
            word(controlWord, int(twips));
    }
    void twipsWord(const char *controlWord, qreal pixels) { twipsWord(controlWord, twipsOf(pixels)); }

    const QTextDocument &m_document;
    QFont m_defaultFont;
    QString m_text; // the document's, positions as in QTextFragment::position()
    Qt::LayoutDirection m_defaultDirection = Qt::LayoutDirectionAuto; // the document's text option's
    const bool m_openEnd;
    Output m_out;
    bool m_needDelimiter = false;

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
    int m_eastAsianFont = -1; // the font \dbch\af gave last; -1: none
    int m_outsideLinkEastAsianFont = -1;
};

} // namespace

bool write(const QTextDocument &document, QIODevice &device)
{
    Writer writer(document, &device);
    return writer.write();
}

QByteArray toRtf(const QTextDocument &document)
{
    Writer writer(document, nullptr);
    writer.write();
    return writer.takeOutput();
}

QByteArray selectionToRtf(const QTextDocument &selection)
{
    Writer writer(selection, nullptr, true);
    writer.write();
    return writer.takeOutput();
}

QByteArray toRtf(const QTextDocumentFragment &fragment)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertFragment(fragment);
    return selectionToRtf(document);
}

} // namespace pelmora::rtf
