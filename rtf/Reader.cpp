// The RTF reader proper: walks the tokens with a state copied on '{' and
// restored on '}', gives the tables at the head of the file to their own
// classes and runs of text and paragraph ends to a ContentSink.

#include "rtf/Reader.h"

#include "rtf/CodePages.h"
#include "rtf/ColorTable.h"
#include "rtf/ContentSink.h"
#include "rtf/ControlWords.h"
#include "rtf/FontTable.h"
#include "rtf/FormatCache.h"
#include "rtf/FormatProperties.h"
#include "rtf/ListTable.h"
#include "rtf/KeptTables.h"
#include "rtf/Picture.h"
#include "rtf/ReaderLimits.h"
#include "rtf/Properties.h"
#include "rtf/StyleSheet.h"
#include "rtf/Tokenizer.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QStringList>
#include <QTextListFormat>
#include <QTextTableFormat>

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

namespace pelmora::rtf {

namespace {

constexpr int MaxGroupDepth = 1024;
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
    Numbering,        // a paragraph's \pn group, with the text around its number
    NumberingTextBefore,
    NumberingTextAfter,
    Note,             // \footnote: kept whole on its mark, its text read for the mark's tool tip
    Kept,             // a header, footer or \info: kept whole for the writer, not read
    Skipped,
};

constexpr bool isSkipped(Destination d)
{
    return d == Destination::Upr || d == Destination::Kept || d == Destination::Skipped;
}

// An endnote's number as Word and LibreOffice show it unless told
// otherwise: i, ii, iii...
QString lowerRoman(int number)
{
    static constexpr std::pair<int, const char *> Digits[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},   {4, "iv"},  {1, "i"}};
    QString roman;
    for (const auto &[value, digits] : Digits) {
        for (; number >= value; number -= value)
            roman += QLatin1String(digits);
    }
    return roman;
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
    // plain bytes on every '{'.
    int link = 0;
    CharProps chars;
    ParaProps para;
};
static_assert(std::is_trivially_copyable_v<State>);

// A \pict group as it is read: its type, sizes and data.
class PictureData {
public:
    void word(const ControlWord &word, const Token &token)
    {
        const int value = token.hasParameter ? token.parameter : 0;
        switch (word.keyword) {
        case Keyword::PictPng:
        case Keyword::PictJpeg:
        case Keyword::PictOther:
            m_kind = word.keyword == Keyword::PictPng ? PictureKind::Png
                : word.keyword == Keyword::PictJpeg   ? PictureKind::Jpeg
                                                      : PictureKind::Placeholder;
            m_typeWord = token.data.toByteArray();
            if (token.hasParameter)
                m_typeWord += QByteArray::number(token.parameter);
            break;
        case Keyword::PicWidth: m_width = value; break;
        case Keyword::PicHeight: m_height = value; break;
        case Keyword::PicGoalWidth: m_goalWidth = value; break;
        case Keyword::PicGoalHeight: m_goalHeight = value; break;
        case Keyword::PicScaleX: m_scaleX = value; break;
        case Keyword::PicScaleY: m_scaleY = value; break;
        default: break;
        }
    }

    void hex(QByteArrayView text)
    {
        for (char c : text) {
            const int digit = tokenizer_detail::hexValue(c);
            if (digit < 0)
                continue; // white space between the digits
            if (m_highNibble < 0) {
                m_highNibble = digit;
                continue;
            }
            appendByte(char(m_highNibble << 4 | digit));
            m_highNibble = -1;
        }
    }

    void binary(QByteArrayView bytes)
    {
        if (m_data.size() + bytes.size() > MaxPictureBytes) {
            m_tooLarge = true;
            return;
        }
        m_data.append(bytes);
    }

    Picture finish() const;

private:
    void appendByte(char byte)
    {
        if (m_data.size() >= MaxPictureBytes)
            m_tooLarge = true;
        else
            m_data.append(byte);
    }
    bool isMetafile() const
    {
        return m_typeWord.startsWith("wmetafile") || m_typeWord.startsWith("emfblip")
            || m_typeWord.startsWith("pmmetafile");
    }
    // Data that does not start as a metafile of its kind does is not one:
    // written back, it would stop other readers from opening the file.
    bool isBrokenMetafile() const
    {
        if (m_data.isEmpty())
            return false;
        if (m_typeWord.startsWith("wmetafile")) // METAHEADER: type 1 or 2, 9 words long
            return !(m_data.startsWith(QByteArrayView("\x01\x00\x09\x00", 4))
                     || m_data.startsWith(QByteArrayView("\x02\x00\x09\x00", 4)));
        if (m_typeWord.startsWith("emfblip")) // EMR_HEADER
            return !m_data.startsWith(QByteArrayView("\x01\x00\x00\x00", 4));
        return false;
    }
    static qreal shownSide(int goal, int declared, qreal metafileScale, int pixels, int scale);

    PictureKind m_kind = PictureKind::Placeholder;
    QByteArray m_typeWord;
    int m_width = 0, m_height = 0;         // \picw, \pich
    int m_goalWidth = 0, m_goalHeight = 0; // twips
    int m_scaleX = 100, m_scaleY = 100;    // percent
    QByteArray m_data;
    int m_highNibble = -1;
    bool m_tooLarge = false;
};

// The shown size in pixels: the goal in twips, else the declared size
// (0.01 mm for metafiles, pixels for the rest), else the data's own.
qreal PictureData::shownSide(int goal, int declared, qreal metafileScale, int pixels, int scale)
{
    qreal side = goal > 0 ? goal / TwipsPerPixel : declared > 0 ? declared * metafileScale : pixels > 0 ? pixels : 32;
    side *= (scale > 0 ? qMin(scale, 10000) : 100) / 100.0;
    // Whole twips, as the writer writes them back.
    side = std::round(side * TwipsPerPixel) / TwipsPerPixel;
    return qBound(1.0 / TwipsPerPixel, side, MaxShownPixels);
}

Picture PictureData::finish() const
{
    Picture picture;
    picture.kind = PictureKind::Placeholder;
    QSize pixels;
    if (!m_tooLarge && m_kind != PictureKind::Placeholder) {
        pixels = m_kind == PictureKind::Png ? pngSize(m_data) : jpegSize(m_data);
        const bool withinLimits = !pixels.isEmpty() && pixels.width() <= MaxPictureSide
            && pixels.height() <= MaxPictureSide && qint64(pixels.width()) * pixels.height() <= MaxPicturePixels;
        // A PNG is decoded once to know it can be shown; JPEG is decoded
        // where the document is shown, not in the codec.
        if (withinLimits && (m_kind == PictureKind::Jpeg || !QImage::fromData(m_data, "PNG").isNull())) {
            picture.kind = m_kind;
            picture.data = m_data;
        }
    }
    if (picture.kind == PictureKind::Placeholder) {
        picture.sourceWord = m_typeWord;
        if (m_kind == PictureKind::Placeholder && !m_tooLarge && !isBrokenMetafile())
            picture.data = m_data;
    }
    const qreal metafileScale = isMetafile() ? 96 / 2540.0 : 1.0;
    picture.shown = QSizeF(shownSide(m_goalWidth, m_width, metafileScale, pixels.width(), m_scaleX),
                           shownSide(m_goalHeight, m_height, metafileScale, pixels.height(), m_scaleY));
    return picture;
}

// A row's definition (\trowd up to its last \cellx), which a file gives
// before the row's cells, at its end, or both; the row takes the one in
// force at its \row.
struct RowDefinition {
    std::vector<int> rights; // \cellxN: each cell's right edge, twips from the margin
    int left = 0;            // \trleft: the first cell's left edge
    int gap = -1;            // \trgaph: half the space between cells; -1 when not given
    bool bordered = false;   // a cell or row border is drawn
    // Each cell's merge with its neighbours, and the next cell's so far.
    enum Merge : unsigned char { First = 0x1, Next = 0x2, FirstDown = 0x4, NextDown = 0x8 };
    std::vector<unsigned char> merges;
    unsigned char merge = 0;
};

// A table being read, as deep in the sink's tables as its place here.
struct OpenTable {
    int row = 0;
    int column = 0;      // the cell the text goes into
    int columns = 1;     // the sink's
    bool inCell = false; // the sink is in that cell
    QTextTableFormat format;
    std::vector<int> mergedDownFrom; // by column: the row a merge downwards starts in, or -1
    int merges = 0;
};

// The target of a HYPERLINK field instruction: its first argument, with
// "#anchor" from \l; empty for any other field. Quotes are optional; inside
// them \\ and \" stand for \ and ".
QString hyperlinkTarget(const QString &instruction)
{
    QStringList arguments;
    QList<bool> quoted;
    for (qsizetype i = 0, n = instruction.size(); i < n;) {
        const QChar c = instruction.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        QString argument;
        if (c == u'"') {
            for (++i; i < n && instruction.at(i) != u'"'; ++i) {
                if (instruction.at(i) == u'\\' && i + 1 < n
                    && (instruction.at(i + 1) == u'"' || instruction.at(i + 1) == u'\\'))
                    ++i;
                argument += instruction.at(i);
            }
            ++i; // the closing quote
            quoted.append(true);
        } else {
            for (; i < n && !instruction.at(i).isSpace() && instruction.at(i) != u'"'; ++i)
                argument += instruction.at(i);
            quoted.append(false);
        }
        arguments.append(argument);
    }
    if (arguments.isEmpty() || quoted.first() || arguments.first().compare(u"HYPERLINK", Qt::CaseInsensitive) != 0)
        return {};
    QString url, anchor;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (!quoted.at(i) && argument.startsWith(u'\\')) {
            // \l, \o and \t take an argument; \m, \n and \h take none.
            const QString name = argument.mid(1).toLower();
            if ((name == u"l" || name == u"o" || name == u"t") && i + 1 < arguments.size()) {
                ++i;
                if (name == u"l")
                    anchor = arguments.at(i);
            }
        } else if (url.isEmpty()) {
            url = argument;
        }
    }
    if (!anchor.isEmpty())
        url += u'#' + anchor;
    return url;
}

// A paragraph's \pn group as it is read: a bullet, a number at a level,
// or none (\pnlvlcont), with the text before and after the number.
struct NumberingGroup {
    enum Kind { None, Bullet, Number };
    Kind kind = None;
    int level = 0;
    QTextListFormat::Style numberStyle = QTextListFormat::ListDecimal;
    QString before, after;

    static constexpr qsizetype MaxText = 32;
    void append(QString &text, char32_t codePoint)
    {
        if (text.size() < MaxText)
            text.append(QChar::fromUcs4(codePoint));
    }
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
        : m_data(data), m_tokens(data, data.indexOf('{') + 1), m_sink(sink), m_fonts(m_pages),
          m_charFormats(m_fonts, m_colors), m_run(m_pages), m_noteText(m_pages)
    {
        m_stack.reserve(64);
        m_stack.emplace_back();
        m_sink.startReading(m_tokens);
    }

    ReadResult run();

private:
    State &state() { return m_stack.back(); }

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
    void addTables(QByteArrayView group, QStringList &tables, QSet<qint64> &seen);
    qsizetype keptSize() const { return m_kept.document.size() + m_kept.section.size(); }

    // the text
    void appendBytes(QByteArrayView bytes);
    void appendInstruction(QByteArrayView bytes)
    {
        if (m_instruction.size() + bytes.size() <= MaxFieldInstructionBytes)
            m_instruction.append(QString::fromLatin1(bytes));
    }
    void instructionWord(const Token &token);
    void appendUnit(char16_t unit);
    void appendCodePoint(char32_t codePoint);
    void beginAppend();
    void flushRun();
    QTextCharFormat formatOf(const CharProps &chars, int link);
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
    void applyRowDefinition(OpenTable &table, const RowDefinition &definition, int cells);
    void mergeRow(OpenTable &table, const RowDefinition &definition);
    void mergeDown(OpenTable &table, size_t column, int lastRow);
    void mergeCells(OpenTable &table, int row, int column, int rows, int columns);
    RowDefinition &rowDefinition()
    {
        const State &s = state();
        const int depth = s.nestedRowProps ? qBound(1, s.para.tableDepth(), MaxTableDepth) : 1;
        return m_rowDefinitions[size_t(depth - 1)];
    }
    void tableWord(const ControlWord &word, const Token &token);
    const QTextBlockFormat &blockFormat();

    // lists
    bool listOf(const ParaProps &para, ListLevelFormat &format, int &level, int &slot) const;
    void numberingWord(Keyword keyword, int value);
    void numberingText(char32_t codePoint);
    void finishNumbering();
    void holdListText(QStringView text, const QTextCharFormat &format);
    void settleListText();
    void setParagraphList();

    QByteArrayView m_data;
    Tokenizer m_tokens;
    ContentSink &m_sink;
    CodePages m_pages;
    ControlWordCache m_words;
    std::vector<State> m_stack;
    int m_skipCount = 0;          // \uc fallback characters still to drop
    bool m_ignorableNext = false; // after \*
    qsizetype m_starOffset = 0;   // where the latest \* starts

    int m_documentCodePage = DefaultCodePage;
    bool m_codePageGiven = false; // by \ansicpg
    CharProps m_plainChars;       // what \plain resets to: the default font (\deff)

    FontTable m_fonts;
    ColorTable m_colors;
    StyleSheet m_styles;
    CharFormatCache m_charFormats;
    BlockFormatCache m_blockFormats;

    RunText m_run;
    CharProps m_runChars;
    int m_runLink = 0;            // State::link
    std::vector<QString> m_links; // the hrefs State::link counts from 1, each once
    QHash<QString, int> m_linkNumbers; // into m_links, from 1
    bool m_breakPending = false;
    bool m_paragraphHasContent = false;
    bool m_pageBreakPending = false;
    bool m_paragraphPageBreak = false;

    std::vector<OpenTable> m_tables; // the sink's open tables, outermost first
    std::array<RowDefinition, MaxTableDepth> m_rowDefinitions; // by depth
    bool m_tableBorder = false; // the border words say a cell's or row's border

    PictureData m_picture;
    int m_pictures = 0;
    bool m_shapePictureRead = false; // a \shppict held one: its \nonshppict is skipped
    bool m_shapeHasPicture = false;  // the \shp being read had one: its \shprslt is skipped
    QByteArray m_shapePropertyName;  // of the \sp being read

    QString m_instruction; // the text of the \fldinst being read

    ListTable m_lists;
    NumberingGroup m_numbering; // the \pn group being read
    std::vector<std::pair<ListLevelFormat, int>> m_numberings; // the distinct \pn numberings and their levels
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
    bool m_firstSectionEnded = false; // by \sect: later sections' headers are not kept

    bool m_markPending = false; // a \chftn waits for its note
    CharProps m_markChars;
    bool m_endnote = false; // \ftnalt in the note being read
    RunText m_noteText;
    qsizetype m_noteTextUnits = 0;
    int m_notes = 0;
    int m_footnoteNumber = 0;
    int m_endnoteNumber = 0;
    bool m_arabicEndnotes = false; // \aftnnar
};

ReadResult Reader::run()
{
    for (;;) {
        const Token token = m_tokens.next();
        const bool ignorable = std::exchange(m_ignorableNext, false);
        switch (token.kind) {
        case Token::Kind::End:
            // A file cut short keeps what it had.
            finishDocument();
            return {};
        case Token::Kind::GroupStart:
            m_skipCount = 0;
            if (m_stack.size() >= size_t(MaxGroupDepth))
                return fail(ReadResult::Status::LimitExceeded, "groups nested too deeply");
            m_stack.push_back(state());
            break;
        case Token::Kind::GroupEnd:
            if (groupEnd()) {
                // Whatever follows the document's group is not read.
                finishDocument();
                return {};
            }
            break;
        case Token::Kind::ControlWord:
            if (!skipFallback())
                controlWord(token, ignorable);
            break;
        case Token::Kind::ControlSymbol:
            if (!skipFallback())
                controlSymbol(token.symbol);
            break;
        case Token::Kind::Text:
            text(token.data);
            break;
        case Token::Kind::HexByte:
            if (!skipFallback())
                escapedByte(char(token.byte));
            break;
        case Token::Kind::Binary:
            // Raw bytes belong to pictures and objects; objects are skipped.
            if (!skipFallback() && state().destination == Destination::Picture)
                m_picture.binary(token.data);
            break;
        }
    }
}

// Ends a group and the destination it held; true when it was the
// document's own.
bool Reader::groupEnd()
{
    m_skipCount = 0;
    const Destination closed = state().destination;
    const bool document = m_stack.size() == 1;
    const bool keptGroupEnds = m_keptDepth != 0 && m_stack.size() == m_keptDepth;
    // Most groups hold formatted text and end with nothing to finish.
    if (closed == Destination::Body && !document && !keptGroupEnds) {
        m_stack.pop_back();
        return false;
    }
    if (!document)
        m_stack.pop_back();
    if (keptGroupEnds)
        finishKeptGroup(closed);
    else if (closed == Destination::Picture && (document || state().destination != Destination::Picture))
        finishPicture();
    else if (closed == Destination::FieldInstruction && !document
             && state().destination != Destination::FieldInstruction)
        finishFieldInstruction();
    else if (closed == Destination::FontTable)
        m_fonts.finishEntry();
    else if (closed != state().destination && closed >= Destination::ListTable && closed <= Destination::Numbering) {
        switch (closed) {
        case Destination::List: m_lists.finishList(); break;
        case Destination::ListLevel: m_lists.finishLevel(); break;
        case Destination::LevelText: m_lists.finishLevelText(); break;
        case Destination::ListOverride: m_lists.finishOverride(); break;
        case Destination::Numbering: finishNumbering(); break;
        default: break;
        }
    }
    else if (closed == Destination::StyleSheet) {
        m_styles.finishEntry();
        if (document || state().destination != Destination::StyleSheet)
            m_styles.end();
    }
    return document;
}

void Reader::controlWord(const Token &token, bool ignorable)
{
    State &s = state();
    if (s.destination == Destination::Body && !ignorable) {
        // Most words of a file: formatting and breaks in the text, and
        // words no table knows. The document words all come before Font.
        const ControlWord word = m_words.lookup(token.key, token.data);
        if (word.keyword == Keyword::Unknown)
            return;
        if (word.keyword >= Keyword::Font && word.kind <= WordKind::Value) {
            bodyWord(word, token);
            return;
        }
    }
    if (s.destination == Destination::Upr) {
        if (token.data == "ud")
            s.destination = s.uprOuter;
        return;
    }
    if (isSkipped(s.destination))
        return;
    if (s.destination == Destination::Note) {
        noteWord(token, ignorable);
        return;
    }
    if (s.destination == Destination::FieldInstruction) {
        // Word puts binary data of its own in \*\datafield there.
        if (ignorable)
            s.destination = Destination::Skipped;
        else if (!documentWord(m_words.lookup(token.key, token.data), token))
            instructionWord(token);
        return;
    }

    const ControlWord word = m_words.lookup(token.key, token.data);
    // \* marks a destination a reader need not know: unless it is one we
    // read, it is skipped with its group.
    if (ignorable && word.kind != WordKind::Destination) {
        s.destination = Destination::Skipped;
        return;
    }
    switch (word.kind) {
    case WordKind::Destination:
        if (openDestination(word.keyword, token, ignorable))
            return;
        break;
    case WordKind::Symbol:
        if (s.destination == Destination::Body)
            appendUnit(word.character);
        return;
    default:
        if (word.keyword == Keyword::Unknown || documentWord(word, token))
            return;
        break;
    }

    const int value = token.hasParameter ? token.parameter : 0;
    switch (s.destination) {
    case Destination::Body: bodyWord(word, token); break;
    case Destination::FontTable: m_fonts.word(word.keyword, value); break;
    case Destination::ColorTable: m_colors.word(word.keyword, value); break;
    case Destination::StyleSheet: m_styles.word(word, token); break;
    case Destination::Picture: m_picture.word(word, token); break;
    case Destination::ListTable:
    case Destination::List:
    case Destination::ListLevel:
    case Destination::ListOverrideTable:
    case Destination::ListOverride: m_lists.word(word.keyword, value); break;
    case Destination::Numbering: numberingWord(word.keyword, value); break;
    default: break;
    }
}

// False for the words that open a style sheet entry (\*\csN) but name a
// character style in the text: they are read as values.
bool Reader::openDestination(Keyword keyword, const Token &token, bool ignorable)
{
    State &s = state();
    switch (keyword) {
    case Keyword::FontTable: s.destination = Destination::FontTable; return true;
    case Keyword::ColorTable:
        s.destination = Destination::ColorTable;
        m_colors.begin();
        return true;
    case Keyword::StyleSheet: s.destination = Destination::StyleSheet; return true;
    case Keyword::FieldInstruction:
        if (s.destination == Destination::Body) {
            s.destination = Destination::FieldInstruction;
            m_instruction.clear();
        } else {
            s.destination = Destination::Skipped;
        }
        return true;
    case Keyword::FieldResult:
    case Keyword::ListText:
        // Text kept where it stands in the text, and only there.
        if (s.destination != Destination::Body)
            s.destination = Destination::Skipped;
        else if (keyword == Keyword::ListText)
            s.inListText = true;
        return true;
    case Keyword::ListTable: s.destination = Destination::ListTable; return true;
    case Keyword::ListOverrideTable: s.destination = Destination::ListOverrideTable; return true;
    case Keyword::List:
    case Keyword::ListLevel:
    case Keyword::LevelText:
    case Keyword::ListOverride:
    case Keyword::Numbering:
    case Keyword::NumberingTextBefore:
    case Keyword::NumberingTextAfter: {
        // Each holds the next, in this order only.
        static constexpr std::pair<Keyword, std::pair<Destination, Destination>> Nesting[] = {
            {Keyword::List, {Destination::ListTable, Destination::List}},
            {Keyword::ListLevel, {Destination::List, Destination::ListLevel}},
            {Keyword::LevelText, {Destination::ListLevel, Destination::LevelText}},
            {Keyword::ListOverride, {Destination::ListOverrideTable, Destination::ListOverride}},
            {Keyword::Numbering, {Destination::Body, Destination::Numbering}},
            {Keyword::NumberingTextBefore, {Destination::Numbering, Destination::NumberingTextBefore}},
            {Keyword::NumberingTextAfter, {Destination::Numbering, Destination::NumberingTextAfter}},
        };
        const auto *nesting = std::find_if(std::begin(Nesting), std::end(Nesting),
                                           [keyword](const auto &entry) { return entry.first == keyword; });
        if (s.destination != nesting->second.first) {
            s.destination = Destination::Skipped;
            return true;
        }
        s.destination = nesting->second.second;
        switch (keyword) {
        case Keyword::List: m_lists.beginList(); break;
        case Keyword::ListLevel: m_lists.beginLevel(); break;
        case Keyword::LevelText: m_lists.beginLevelText(); break;
        case Keyword::ListOverride: m_lists.beginOverride(); break;
        case Keyword::Numbering: m_numbering = NumberingGroup{}; break;
        case Keyword::NumberingTextBefore: m_numbering.before.clear(); break;
        case Keyword::NumberingTextAfter: m_numbering.after.clear(); break;
        default: break;
        }
        return true;
    }
    case Keyword::Picture:
        s.destination = Destination::Picture;
        m_picture = PictureData();
        return true;
    case Keyword::Object:
        s.destination = s.destination == Destination::Body ? Destination::Object : Destination::Skipped;
        return true;
    case Keyword::ObjectResult:
        s.destination = s.destination == Destination::Object ? Destination::Body : Destination::Skipped;
        return true;
    case Keyword::Shape:
        s.destination = s.destination == Destination::Body ? Destination::Shape : Destination::Skipped;
        m_shapeHasPicture = false;
        return true;
    case Keyword::ShapeInstance:
        s.destination = s.destination == Destination::Shape ? Destination::ShapeInstance : Destination::Skipped;
        return true;
    case Keyword::ShapeProperty:
        s.destination = s.destination == Destination::ShapeInstance ? Destination::ShapeProperty : Destination::Skipped;
        m_shapePropertyName.clear();
        return true;
    case Keyword::ShapePropertyName:
        s.destination = s.destination == Destination::ShapeProperty ? Destination::ShapePropertyName : Destination::Skipped;
        m_shapePropertyName.clear();
        return true;
    case Keyword::ShapePropertyValue:
        s.destination = s.destination == Destination::ShapeProperty && m_shapePropertyName.trimmed() == "pib"
            ? Destination::ShapePicture
            : Destination::Skipped;
        return true;
    case Keyword::ShapeResult:
        // The stand-in for readers without shapes, often a metafile copy of
        // the picture read already; alone (a shape group's) it is read.
        if (s.destination == Destination::Shape)
            s.destination = m_shapeHasPicture ? Destination::Skipped : Destination::Body;
        else if (s.destination != Destination::Body)
            s.destination = Destination::Skipped;
        return true;
    case Keyword::ShapePicture:
        s.inShapePicture = true;
        return true;
    case Keyword::NestTableProps:
        s.nestedRowProps = true; // its group holds row words, read as in the text
        return true;
    case Keyword::NonShapePicture:
        if (std::exchange(m_shapePictureRead, false))
            s.destination = Destination::Skipped;
        return true;
    case Keyword::Upr:
        s.uprOuter = s.destination;
        s.destination = Destination::Upr;
        return true;
    case Keyword::Field:
    case Keyword::Ud: // outside \upr
        return true;   // their groups hold what the enclosing one does
    case Keyword::CharStyle:
    case Keyword::SectionStyle:
    case Keyword::TableStyle:
        return false;
    case Keyword::Note:
    case Keyword::KeptDocumentGroup:
    case Keyword::KeptSectionGroup:
        beginKeptGroup(keyword, token, ignorable);
        return true;
    default:
        s.destination = Destination::Skipped;
        return true;
    }
}

// Words about the whole document, read in any destination.
bool Reader::documentWord(const ControlWord &word, const Token &token)
{
    State &s = state();
    switch (word.keyword) {
    // The character set words give a default that \ansicpg refines,
    // whichever comes first.
    case Keyword::Ansi:
    case Keyword::Mac:
    case Keyword::Pc:
    case Keyword::Pca:
        if (!m_codePageGiven)
            m_documentCodePage = word.keyword == Keyword::Mac ? MacCodePage
                : word.keyword == Keyword::Pc                 ? PcCodePage
                : word.keyword == Keyword::Pca                ? PcaCodePage
                                                              : DefaultCodePage;
        return true;
    case Keyword::AnsiCodePage:
        m_documentCodePage = (token.hasParameter && token.parameter > 0) ? token.parameter : DefaultCodePage;
        m_codePageGiven = true;
        return true;
    case Keyword::DefaultFont:
        m_plainChars.font = token.hasParameter ? token.parameter : 0;
        m_plainChars.set(CharProps::HasFont, true);
        s.chars.font = m_plainChars.font;
        s.chars.set(CharProps::HasFont, true);
        return true;
    case Keyword::UnicodeSkip:
        s.unicodeSkip = (unsigned char)qBound(0, token.hasParameter ? token.parameter : 1, MaxUnicodeSkip);
        return true;
    case Keyword::Unicode:
        unicode(token);
        return true;
    default:
        return false;
    }
}

void Reader::unicode(const Token &token)
{
    if (!token.hasParameter)
        return;
    State &s = state();
    long long value = token.parameter;
    if (value < 0)
        value += 0x10000;
    const char32_t codePoint = value < 0 ? 0xFFFD : char32_t(value);
    if (s.destination == Destination::Body) {
        if (!s.chars.has(CharProps::Hidden))
            appendCodePoint(codePoint);
    } else if (s.destination == Destination::FontTable) {
        m_fonts.codePoint(codePoint);
    } else if (s.destination == Destination::FieldInstruction) {
        if (m_instruction.size() < MaxFieldInstructionBytes)
            m_instruction.append(QChar::fromUcs4(codePoint));
    } else if (s.destination == Destination::LevelText) {
        m_lists.levelTextUnit(codePoint > 0xFFFF ? u'\uFFFD' : char16_t(codePoint));
    } else if (s.destination == Destination::NumberingTextBefore || s.destination == Destination::NumberingTextAfter) {
        numberingText(codePoint);
    } else if (s.destination == Destination::Note) {
        appendNoteCodePoint(codePoint);
    }
    m_skipCount = s.unicodeSkip;
}

void Reader::bodyWord(const ControlWord &word, const Token &token)
{
    State &s = state();
    GroupFormatting formatting{s.chars, s.para, s.fontSlot, m_plainChars};
    if (applyFormatting(word, token, formatting))
        return;
    switch (word.keyword) {
    case Keyword::Style:
    case Keyword::CharStyle:
        if (const StyleFormat *style = m_styles.find(word.keyword, token.hasParameter ? token.parameter : 0))
            style->applyTo(s.chars, s.para, m_plainChars);
        break;
    case Keyword::Par: endParagraph(); break;
    case Keyword::Page: pageBreak(); break;
    case Keyword::Section:
        m_firstSectionEnded = true;
        if (m_paragraphHasContent)
            endParagraph();
        break;
    case Keyword::NoteMark:
        // Its number shows once its note follows.
        m_markPending = true;
        m_markChars = s.chars;
        break;
    case Keyword::DocumentSetting:
        keepWord(m_kept.document, token);
        if (token.data.startsWith("aftnn"))
            m_arabicEndnotes = token.data == "aftnnar";
        else if (token.data == "ftnstart")
            m_footnoteNumber = qBound(1, token.parameter, MaxNotes) - 1;
        else if (token.data == "aftnstart")
            m_endnoteNumber = qBound(1, token.parameter, MaxNotes) - 1;
        break;
    case Keyword::SectionSetting:
        if (!m_firstSectionEnded)
            keepWord(m_kept.section, token);
        break;
    case Keyword::Cell: endCell(); break;
    case Keyword::Row: endRow(1); break;
    case Keyword::NestRow:
        // Only a nested paragraph ends a nested row.
        if (s.para.tableDepth() >= 2)
            endRow(size_t(s.para.tableDepth()));
        break;
    case Keyword::ListNumber: s.para.list = token.hasParameter ? token.parameter : 0; break;
    case Keyword::ListLevelNumber:
        s.para.listLevel = qBound(0, token.hasParameter ? token.parameter : 0, ListLevels - 1);
        break;
    default:
        tableWord(word, token);
        break;
    }
}

// The words of a row's definition and of the paragraph's depth.
void Reader::tableWord(const ControlWord &word, const Token &token)
{
    const int value = token.hasParameter ? token.parameter : 0;
    switch (word.keyword) {
    case Keyword::RowDefaults:
        rowDefinition() = RowDefinition{};
        m_tableBorder = false;
        break;
    case Keyword::CellRight:
        if (RowDefinition &definition = rowDefinition(); definition.rights.size() < size_t(MaxTableColumns)) {
            definition.rights.push_back(qBound(-MaxIndentTwips, value, MaxIndentTwips));
            definition.merges.push_back(std::exchange(definition.merge, 0));
        }
        m_tableBorder = false;
        break;
    case Keyword::MergeFirst: rowDefinition().merge |= RowDefinition::First; break;
    case Keyword::MergeNext: rowDefinition().merge |= RowDefinition::Next; break;
    case Keyword::MergeFirstDown: rowDefinition().merge |= RowDefinition::FirstDown; break;
    case Keyword::MergeNextDown: rowDefinition().merge |= RowDefinition::NextDown; break;
    case Keyword::RowGap: rowDefinition().gap = qBound(0, value, MaxIndentTwips); break;
    case Keyword::RowLeft: rowDefinition().left = qBound(-MaxIndentTwips, value, MaxIndentTwips); break;
    case Keyword::TableDepth: state().para.depth = (unsigned char)qBound(0, value, MaxTableDepth); break;
    case Keyword::CellBorder: m_tableBorder = true; break;
    case Keyword::OtherBorder: m_tableBorder = false; break;
    case Keyword::BorderStyle:
        if (m_tableBorder)
            rowDefinition().bordered = true;
        break;
    default: break;
    }
}

void Reader::controlSymbol(char symbol)
{
    if (symbol == '*') {
        m_ignorableNext = true;
        m_starOffset = m_tokens.offset() - 2;
        return;
    }
    if (state().destination == Destination::FieldInstruction) {
        // \\, \{ and \} stand for their characters; a field's own
        // backslashes are written \\ in the file.
        appendInstruction(QByteArrayView(&symbol, 1));
        return;
    }
    if (state().destination == Destination::Note) {
        const ControlWord &word = lookupControlWord(QByteArrayView(&symbol, 1));
        if (word.kind == WordKind::Symbol)
            appendNoteUnit(word.character);
        else if (word.keyword == Keyword::Par)
            appendNoteUnit(u' ');
        return;
    }
    if (state().destination != Destination::Body)
        return;
    const ControlWord &word = lookupControlWord(QByteArrayView(&symbol, 1));
    if (word.kind == WordKind::Symbol)
        appendUnit(word.character);
    else
        bodyWord(word, Token{});
}

void Reader::text(QByteArrayView bytes)
{
    if (m_skipCount > 0) {
        const qsizetype dropped = qMin<qsizetype>(m_skipCount, bytes.size());
        m_skipCount -= int(dropped);
        bytes = bytes.sliced(dropped);
        if (bytes.isEmpty())
            return;
    }
    switch (state().destination) {
    case Destination::Body: appendBytes(bytes); break;
    case Destination::FontTable: m_fonts.text(bytes, m_documentCodePage); break;
    case Destination::ColorTable: m_colors.text(bytes); break;
    case Destination::StyleSheet: m_styles.text(bytes); break;
    case Destination::Picture: m_picture.hex(bytes); break;
    case Destination::FieldInstruction: appendInstruction(bytes); break;
    case Destination::ShapePropertyName:
        if (m_shapePropertyName.size() + bytes.size() <= MaxShapePropertyName)
            m_shapePropertyName.append(bytes);
        break;
    case Destination::LevelText:
    case Destination::NumberingTextBefore:
    case Destination::NumberingTextAfter:
        for (char byte : bytes)
            escapedByte(byte);
        break;
    case Destination::Note: appendNoteBytes(bytes); break;
    default: break;
    }
}

void Reader::escapedByte(char byte)
{
    switch (state().destination) {
    case Destination::Body: appendBytes(QByteArrayView(&byte, 1)); break;
    case Destination::Note: appendNoteBytes(QByteArrayView(&byte, 1)); break;
    case Destination::FontTable: m_fonts.escapedByte(byte, m_documentCodePage); break;
    case Destination::FieldInstruction: appendInstruction(QByteArrayView(&byte, 1)); break;
    // A level's text holds the numbers of levels as bytes below 0x20; its
    // characters only tell a bullet's shape, which Latin-1 is enough for.
    case Destination::LevelText: m_lists.levelTextUnit(static_cast<unsigned char>(byte)); break;
    case Destination::NumberingTextBefore:
    case Destination::NumberingTextAfter: numberingText(static_cast<unsigned char>(byte)); break;
    default: break;
    }
}

// ---- the text

// After \dbch the bytes are in the East Asian font's code page.
int Reader::codePageFor(const CharProps &chars, FontSlot slot)
{
    const bool eastAsian = slot == FontSlot::EastAsian && chars.has(CharProps::HasEastAsianFont);
    if (!eastAsian && !chars.has(CharProps::HasFont))
        return m_documentCodePage;
    const int codePage = m_fonts.codePage(eastAsian ? chars.eastAsianFont : chars.font);
    return codePage ? codePage : m_documentCodePage;
}

// Called before anything visible goes into the run: starts the paragraph a
// \par left pending (in its table cell), and ends the run when the format
// changed.
void Reader::beginAppend()
{
    const State &s = state();
    if (!(s.chars == m_runChars) || s.link != m_runLink || s.inListText != m_runInListText) {
        flushRun();
        m_runChars = s.chars;
        m_runLink = s.link;
        m_runInListText = s.inListText;
    }
    if (!s.inListText && !m_listText.empty())
        settleListText();
    startParagraphIfPending();
    m_paragraphHasContent = true;
}

void Reader::appendBytes(QByteArrayView bytes)
{
    const State &s = state();
    if (s.chars.has(CharProps::Hidden))
        return;
    beginAppend();
    m_run.appendBytes(bytes, codePageFor(s.chars, s.fontSlot));
}

void Reader::appendUnit(char16_t unit)
{
    if (state().chars.has(CharProps::Hidden))
        return;
    beginAppend();
    m_run.appendUnit(unit);
}

void Reader::appendCodePoint(char32_t codePoint)
{
    beginAppend();
    m_run.appendCodePoint(codePoint);
}

void Reader::flushRun()
{
    if (m_run.isEmpty())
        return;
    const QStringView text = m_run.finish();
    // An East Asian font the table does not name leaves the text in the
    // other, as does text with no East Asian character.
    const FontTable::Font *eastAsianFont = m_runChars.splitsEastAsian() && !m_run.belowEastAsian()
        ? m_fonts.findEastAsian(m_runChars.eastAsianFont)
        : nullptr;
    if (!eastAsianFont || eastAsianFont->name.isEmpty()) {
        insertRunText(text, m_runChars.western());
    } else {
        // East Asian characters take their own font: each stretch of them,
        // and of the others, goes in as a run of its own. None lies below
        // U+1100, so most runs are one stretch found by a quick scan.
        qsizetype start = 0;
        bool eastAsian = false;
        qsizetype i = belowEastAsian(text.utf16(), text.size());
        while (i < text.size()) {
            char32_t c = text[i].unicode();
            qsizetype units = 1;
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text[i], text[i + 1]);
                units = 2;
            }
            const bool isEastAsianChar = isEastAsian(c);
            if (isEastAsianChar != eastAsian && i > start) {
                insertRunText(text.sliced(start, i - start), eastAsian ? m_runChars.eastAsian() : m_runChars.western());
                start = i;
            }
            eastAsian = isEastAsianChar;
            i += units;
        }
        insertRunText(text.sliced(start), eastAsian ? m_runChars.eastAsian() : m_runChars.western());
    }
    m_run.clear();
}

void Reader::insertRunText(QStringView text, const CharProps &chars)
{
    if (text.isEmpty())
        return;
    if (m_runLink == 0 && !m_runInListText) {
        m_sink.insertText(text, m_charFormats.format(chars));
        return;
    }
    const QTextCharFormat format = formatOf(chars, m_runLink);
    if (m_runInListText)
        holdListText(text, format);
    else
        m_sink.insertText(text, format);
}

QTextCharFormat Reader::formatOf(const CharProps &chars, int link)
{
    QTextCharFormat format = m_charFormats.format(chars);
    if (link != 0) {
        format.setAnchor(true);
        format.setAnchorHref(m_links[size_t(link - 1)]);
    }
    return format;
}

void Reader::startParagraphIfPending()
{
    if (size_t(state().para.tableDepth()) != m_tables.size() || (!m_tables.empty() && !m_tables.back().inCell))
        placeParagraph();
    if (!m_breakPending)
        return;
    m_breakPending = false;
    m_paragraphPageBreak = std::exchange(m_pageBreakPending, false);
    m_sink.insertBlock(blockFormat(), m_charFormats.format(state().chars.western()));
}

// A \par ends the paragraph; the next one starts only when something
// follows, so the \par that ends the last paragraph adds no empty one.
void Reader::endParagraph()
{
    flushRun();
    settleListText();
    startParagraphIfPending();
    m_sink.setBlockFormat(blockFormat());
    setParagraphList();
    m_breakPending = true;
    m_paragraphHasContent = false;
    m_markPending = false;
}

// Called with the group that held the \pict closed: pictures in the text,
// a shape's among them, go to the sink, up to the count a sane file has.
void Reader::finishPicture()
{
    State &s = state();
    if (s.inShapePicture)
        m_shapePictureRead = true;
    if (s.destination == Destination::ShapePicture)
        m_shapeHasPicture = true;
    else if (s.destination != Destination::Body)
        return;
    // A picture in list text stands for a number, as the text does.
    if (s.chars.has(CharProps::Hidden) || s.inListText || m_pictures >= MaxPictures)
        return;
    ++m_pictures;
    beginAppend();
    flushRun();
    m_sink.insertPicture(m_picture.finish(), m_charFormats.format(s.chars.western()));
}

// A control word inside the instruction: a switch written without its
// doubled backslash (\l "anchor") is kept as one; the rest say nothing
// about a link.
void Reader::instructionWord(const Token &token)
{
    if (token.data.size() == 1 && !token.hasParameter) {
        appendInstruction("\\");
        appendInstruction(token.data);
        appendInstruction(" ");
    }
}

// The \fldinst group has closed: in a HYPERLINK field the group of the
// field, and so its \fldrslt, is a link from here on.
void Reader::finishFieldInstruction()
{
    const QString href = hyperlinkTarget(m_instruction);
    m_instruction.clear();
    if (href.isEmpty())
        return;
    // One number for each target: equal numbers are equal links.
    int &number = m_linkNumbers[href];
    if (number == 0) {
        m_links.push_back(href);
        number = int(m_links.size());
    }
    state().link = number;
}

void Reader::pageBreak()
{
    flushRun();
    if (m_paragraphHasContent)
        endParagraph();
    if (m_breakPending)
        m_pageBreakPending = true;
    else
        m_paragraphPageBreak = true;
}

// ---- lists

const QTextBlockFormat &Reader::blockFormat()
{
    const ParaProps &para = state().para;
    ListLevelFormat list;
    int level = 0, slot = 0;
    if ((para.list != 0 || para.numbering != 0) && listOf(para, list, level, slot)
        && list.style != QTextListFormat::ListStyleUndefined) {
        // The list indents its items and draws the number in the room the
        // hanging first line keeps for it in the file.
        ParaProps shown = para;
        shown.left = qMax(0, para.left - (level + 1) * ListIndentTwips);
        shown.firstLine = 0;
        return m_blockFormats.format(shown, m_paragraphPageBreak);
    }
    return m_blockFormats.format(para, m_paragraphPageBreak);
}

// The list level a paragraph is an item of, and the slot that names the
// list: false when its \ls (or, without one, its \pn) names none the file
// defines, or the list is full.
bool Reader::listOf(const ParaProps &para, ListLevelFormat &format, int &level, int &slot) const
{
    if (m_listItems >= MaxListItems)
        return false;
    const auto full = [this](int of) {
        const auto object = m_listKeys.constFind(of);
        return object != m_listKeys.constEnd() && object->items >= MaxItemsInList;
    };
    int index = 0;
    if (para.list != 0) {
        if (const ListLevelFormat *found = m_lists.find(para.list, para.listLevel, index)) {
            format = *found;
            level = para.listLevel;
            slot = index * ListLevels + level;
            return !full(slot);
        }
    }
    if (para.numbering > 0 && size_t(para.numbering) <= m_numberings.size()) {
        format = m_numberings[size_t(para.numbering - 1)].first;
        level = m_numberings[size_t(para.numbering - 1)].second;
        slot = -para.numbering;
        return !full(slot);
    }
    return false;
}

void Reader::numberingWord(Keyword keyword, int value)
{
    NumberingGroup &n = m_numbering;
    switch (keyword) {
    case Keyword::NumberingBullet:
        n.kind = NumberingGroup::Bullet;
        n.level = 0;
        break;
    case Keyword::NumberingBody:
        n.kind = NumberingGroup::Number;
        n.level = 0;
        break;
    case Keyword::NumberingContinue: n.kind = NumberingGroup::None; break;
    case Keyword::NumberingLevel:
        n.kind = NumberingGroup::Number;
        n.level = qBound(0, value - 1, ListLevels - 1);
        break;
    case Keyword::NumberingDecimal: n.numberStyle = QTextListFormat::ListDecimal; break;
    case Keyword::NumberingUpperRoman: n.numberStyle = QTextListFormat::ListUpperRoman; break;
    case Keyword::NumberingLowerRoman: n.numberStyle = QTextListFormat::ListLowerRoman; break;
    case Keyword::NumberingUpperLetter: n.numberStyle = QTextListFormat::ListUpperAlpha; break;
    case Keyword::NumberingLowerLetter: n.numberStyle = QTextListFormat::ListLowerAlpha; break;
    default: break;
    }
}

void Reader::numberingText(char32_t codePoint)
{
    m_numbering.append(state().destination == Destination::NumberingTextBefore ? m_numbering.before
                                                                              : m_numbering.after,
                       codePoint);
}

// The \pn group has closed: the paragraph it stands in is an item of its
// numbering. Equal numberings are one list.
void Reader::finishNumbering()
{
    ParaProps &para = state().para;
    para.numbering = 0;
    const NumberingGroup &n = m_numbering;
    if (n.kind == NumberingGroup::None)
        return;
    ListLevelFormat format;
    if (n.kind == NumberingGroup::Bullet) {
        // The text before a bullet's "number" is the bullet.
        format.style = bulletStyle(n.before.isEmpty() ? u'\0' : n.before.at(0).unicode());
        format.suffix.clear();
    } else {
        format.style = n.numberStyle;
        format.prefix = n.before;
        format.suffix = n.after;
    }
    const QString key = QString::number(int(format.style)) + u'/' + QString::number(n.level) + u'/'
        + format.prefix + u'/' + QString::number(format.prefix.size()) + u'/' + format.suffix;
    auto it = m_numberingIndex.constFind(key);
    if (it == m_numberingIndex.constEnd()) {
        if (m_numberings.size() >= size_t(MaxLists))
            return;
        m_numberings.emplace_back(format, n.level);
        it = m_numberingIndex.insert(key, int(m_numberings.size()));
    }
    para.numbering = *it;
}

// List text waits until the paragraph's text begins (or it ends); past the
// bound it is kept as text at once.
void Reader::holdListText(QStringView text, const QTextCharFormat &format)
{
    if (m_listTextUnits + text.size() > MaxListTextUnits) {
        for (const HeldRun &run : std::as_const(m_listText))
            m_sink.insertText(run.text, run.format);
        m_listText.clear();
        m_listTextUnits = 0;
        m_sink.insertText(text, format);
        return;
    }
    m_listTextUnits += text.size();
    m_listText.push_back(HeldRun{text.toString(), format});
}

// The held list text goes into the paragraph only when no list of the file
// numbers it, else the number would show twice.
void Reader::settleListText()
{
    if (m_listText.empty())
        return;
    const ParaProps &para = state().para;
    ListLevelFormat format;
    int level = 0, slot = 0;
    if (!((para.list != 0 || para.numbering != 0) && listOf(para, format, level, slot))) {
        for (const HeldRun &run : std::as_const(m_listText))
            m_sink.insertText(run.text, run.format);
    }
    m_listText.clear();
    m_listTextUnits = 0;
}

// Tells the sink which list the paragraph just ended is an item of. Items
// of one \ls list at one level are one list wherever they stand, but an
// item restarts the levels below its own; an old \pn numbering restarts
// after any paragraph outside it.
void Reader::setParagraphList()
{
    const ParaProps &para = state().para;
    ListLevelFormat list;
    int level = 0, slot = 0;
    if (!(para.list != 0 || para.numbering != 0) || !listOf(para, list, level, slot)
        || list.style == QTextListFormat::ListStyleUndefined) {
        if (m_numberingOpen) {
            for (auto it = m_listKeys.begin(); it != m_listKeys.end();)
                it = it.key() < 0 ? m_listKeys.erase(it) : std::next(it);
            m_numberingOpen = false;
        }
        return;
    }
    auto found = m_listKeys.find(slot);
    if (found == m_listKeys.end())
        found = m_listKeys.insert(slot, ListObject{m_nextListKey++, 0});
    ++found->items;
    ++m_listItems;
    const int key = found->key;
    if (slot < 0) {
        m_numberingOpen = true;
    } else {
        for (int deeper = level + 1; deeper < ListLevels; ++deeper)
            m_listKeys.remove(slot - level + deeper);
    }
    QTextListFormat format;
    format.setStyle(list.style);
    format.setIndent(level + 1);
    if (list.style != QTextListFormat::ListDisc && list.style != QTextListFormat::ListCircle
        && list.style != QTextListFormat::ListSquare) {
        format.setNumberPrefix(list.prefix);
        format.setNumberSuffix(list.suffix);
    }
    m_sink.setList(key, format);
}

void Reader::finishDocument()
{
    // A note or header the file ends in is dropped: its group was never
    // closed.
    flushRun();
    settleListText();
    if (m_breakPending && m_sink.keepsFinalBreak() && m_tables.empty()) {
        // Pasted, a final \par is the break the copy took along.
        startParagraphIfPending();
    } else if (!m_breakPending && (m_tables.empty() || m_paragraphHasContent)) {
        // The paragraph after a table that nothing went into is not the file's.
        m_sink.setBlockFormat(blockFormat());
        setParagraphList();
    }
    while (!m_tables.empty())
        closeTable();
    // Kept RTF that says \plain means the file's default font.
    if ((!m_kept.isEmpty() || m_notes > 0) && m_plainChars.has(CharProps::HasFont)) {
        if (const FontTable::Font *font = m_fonts.find(m_plainChars.font)) {
            if (!m_keptTablesSeen.contains(m_plainChars.font))
                m_kept.tables << QStringLiteral("f %1 %2 %3 %4").arg(m_plainChars.font).arg(qMax(font->charset, 0)).arg(font->pitch).arg(font->name);
            m_kept.tables << QStringLiteral("d %1").arg(m_plainChars.font);
        }
    }
    if (!m_kept.isEmpty() || !m_kept.tables.isEmpty())
        m_sink.keep(m_kept);
}

// ---- tables

// Puts the paragraph about to get text where its depth says: tables
// deeper than it end, the cell after a \cell or \row is entered, and
// tables it is nested in and that are not open yet start.
void Reader::placeParagraph()
{
    const size_t depth = size_t(state().para.tableDepth());
    flushRun();
    while (m_tables.size() > depth)
        closeTable();
    if (!m_tables.empty() && !m_tables.back().inCell) {
        if (qint64(m_tables.back().row + 1) * m_tables.back().columns > MaxTableCells) {
            closeTable();
            openTable();
        } else {
            enterCell();
        }
    }
    while (m_tables.size() < depth)
        openTable();
}

// A paragraph the sink made (the first of a cell, the one after a table)
// is the current one, with nothing in it yet.
void Reader::freshParagraph()
{
    m_breakPending = false;
    m_paragraphHasContent = false;
    m_paragraphPageBreak = std::exchange(m_pageBreakPending, false);
}

void Reader::openTable()
{
    // Rows give the widths and borders as they end.
    QTextTableFormat format;
    format.setBorder(0);
    format.setCellSpacing(0);
    m_sink.beginTable(format);
    OpenTable &table = m_tables.emplace_back();
    table.format = format;
    table.inCell = true;
    freshParagraph();
}

void Reader::enterCell()
{
    OpenTable &table = m_tables.back();
    m_sink.enterCell(table.row, table.column);
    table.inCell = true;
    freshParagraph();
}

void Reader::closeTable()
{
    OpenTable &table = m_tables.back();
    for (size_t column = 0; column < table.mergedDownFrom.size(); ++column)
        mergeDown(table, column, table.row - 1);
    m_sink.endTable();
    m_tables.pop_back();
    freshParagraph();
}

// \cell and \nestcell end the paragraph and the cell of the table the
// paragraph is in; the text after them goes into the next cell. Outside
// any table one only ends the paragraph.
void Reader::endCell()
{
    if (state().para.tableDepth() == 0) {
        if (m_paragraphHasContent)
            endParagraph();
        return;
    }
    endParagraph(); // an empty one too: it is the cell's last paragraph
    OpenTable &table = m_tables.back();
    // Past the last column the cells join the last one, paragraph after
    // paragraph.
    if (table.column + 1 >= MaxTableColumns)
        return;
    ++table.column;
    table.inCell = false;
    m_breakPending = false;
}

// \row (depth 1) and \nestrow end the row of the table at that depth and
// any table still open inside it; a cell left without its \cell counts.
void Reader::endRow(size_t depth)
{
    if (m_tables.size() < depth) {
        // No such table: outside tables a \row only ends the paragraph.
        if (m_tables.empty() && m_paragraphHasContent)
            endParagraph();
        return;
    }
    flushRun();
    while (m_tables.size() > depth)
        closeTable();
    OpenTable &table = m_tables.back();
    if (table.inCell && m_paragraphHasContent)
        m_sink.setBlockFormat(blockFormat());
    const int cells = table.column + (table.inCell ? 1 : 0);
    if (cells == 0)
        return; // a row without cells adds nothing
    applyRowDefinition(table, m_rowDefinitions[depth - 1], cells);
    ++table.row;
    table.column = 0;
    table.inCell = false;
    m_breakPending = false;
    m_paragraphHasContent = false;
}

// A column takes its width from the first row that gives one; a table with
// a border drawn in any row has a border.
void Reader::applyRowDefinition(OpenTable &table, const RowDefinition &definition, int cells)
{
    QTextTableFormat &format = table.format;
    QList<QTextLength> widths = format.columnWidthConstraints();
    bool changed = false;
    const qsizetype columns = qMax(qsizetype(cells), qsizetype(definition.rights.size()));
    table.columns = int(qMax(qsizetype(table.columns), columns));
    if (widths.size() < columns) {
        widths.resize(columns);
        changed = true;
    }
    int left = definition.left;
    for (size_t i = 0; i < definition.rights.size(); ++i) {
        const int right = definition.rights[i];
        QTextLength &width = widths[qsizetype(i)];
        if (width.type() == QTextLength::VariableLength && right > left) {
            width = QTextLength(QTextLength::FixedLength, (right - left) / TwipsPerPixel);
            changed = true;
        }
        left = right;
    }
    if (changed)
        format.setColumnWidthConstraints(widths);
    if (definition.bordered && format.border() == 0) {
        format.setBorder(1);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setBorderBrush(Qt::black);
        changed = true;
    }
    if (definition.gap >= 0 && !format.hasProperty(QTextFormat::TableCellPadding)) {
        format.setCellPadding(definition.gap / TwipsPerPixel);
        changed = true;
    }
    if (changed)
        m_sink.setTableFormat(format);
    mergeRow(table, definition);
}

// \clmgf and the \clmrg after it merge cells across, at once; \clvmgf and
// the \clvmrg below it merge them down once the last of them is read.
void Reader::mergeRow(OpenTable &table, const RowDefinition &definition)
{
    const std::vector<unsigned char> &merges = definition.merges;
    for (size_t first = 0; first < merges.size(); ++first) {
        if (!(merges[first] & RowDefinition::First))
            continue;
        size_t end = first + 1;
        while (end < merges.size() && (merges[end] & RowDefinition::Next))
            ++end;
        mergeCells(table, table.row, int(first), 1, int(end - first));
    }
    if (table.mergedDownFrom.size() < merges.size())
        table.mergedDownFrom.resize(merges.size(), -1);
    for (size_t column = 0; column < table.mergedDownFrom.size(); ++column) {
        const unsigned char merge = column < merges.size() ? merges[column] : 0;
        if ((merge & RowDefinition::NextDown) && table.mergedDownFrom[column] >= 0)
            continue;
        mergeDown(table, column, table.row - 1);
        table.mergedDownFrom[column] = (merge & RowDefinition::FirstDown) ? table.row : -1;
    }
}

void Reader::mergeDown(OpenTable &table, size_t column, int lastRow)
{
    const int first = std::exchange(table.mergedDownFrom[column], -1);
    if (first >= 0 && lastRow > first)
        mergeCells(table, first, int(column), lastRow - first + 1, 1);
}

void Reader::mergeCells(OpenTable &table, int row, int column, int rows, int columns)
{
    if (table.merges >= MaxTableMerges)
        return;
    ++table.merges;
    m_sink.mergeCells(row, column, rows, columns);
}

// ---- notes and the groups kept whole

void Reader::beginKeptGroup(Keyword keyword, const Token &token, bool ignorable)
{
    State &s = state();
    const bool wanted = keyword == Keyword::Note ? m_notes < MaxNotes
        : keyword == Keyword::KeptSectionGroup   ? !m_firstSectionEnded
                                                 : true;
    // In the document's own group it would reach to the end of the file.
    if (!wanted || s.destination != Destination::Body || m_stack.size() < 2 || token.data.isEmpty()) {
        s.destination = Destination::Skipped;
        return;
    }
    s.destination = keyword == Keyword::Note ? Destination::Note : Destination::Kept;
    // From the backslash of the word, or of the \* before it.
    m_keptStart = ignorable ? m_starOffset : token.data.data() - m_data.data() - 1;
    m_keptDepth = m_stack.size();
    m_keptKind = keyword;
    if (keyword == Keyword::Note) {
        m_endnote = false;
        m_noteText.clear();
        m_noteTextUnits = 0;
    }
}

// The kept group's closing brace was the last token; the state is the
// enclosing group's again.
void Reader::finishKeptGroup(Destination closed)
{
    m_keptDepth = 0;
    const QByteArrayView group = m_data.sliced(m_keptStart, m_tokens.offset() - m_keptStart);
    if (closed == Destination::Note) {
        finishNote(group);
        return;
    }
    if (keptSize() + group.size() + 1 > MaxKeptBytes)
        return;
    QByteArray &kept = m_keptKind == Keyword::KeptSectionGroup ? m_kept.section : m_kept.document;
    kept += '{';
    kept += group;
    addTables(group, m_kept.tables, m_keptTablesSeen);
}

// The fonts and colours of the file's tables that `group` names, for the
// writer to number again.
void Reader::addTables(QByteArrayView group, QStringList &tables, QSet<qint64> &seen)
{
    renumberTables(group, [&](TableKind kind, int number) {
        const qint64 key = kind == TableKind::Font ? qint64(number) : qint64(number) + (qint64(1) << 32);
        if (seen.contains(key))
            return number;
        seen.insert(key);
        if (kind == TableKind::Font) {
            if (const FontTable::Font *font = m_fonts.find(number))
                tables << QStringLiteral("f %1 %2 %3 %4").arg(number).arg(qMax(font->charset, 0)).arg(font->pitch).arg(font->name);
        } else if (const QColor color = m_colors.color(number); color.isValid()) {
            tables << QStringLiteral("c %1 %2").arg(number).arg(color.name());
        }
        return number;
    });
}

// A note read: its mark goes into the text, the note's group on the mark.
// The mark is the note's number where \chftn stood, else the raised
// characters just before the note (a mark of the file's own: "*"), else
// the number, as LibreOffice shows a note without a mark.
void Reader::finishNote(QByteArrayView group)
{
    const bool markPending = std::exchange(m_markPending, false);
    QString text = m_noteText.finish().toString().simplified();
    m_noteText.clear();
    const State &s = state();
    if (group.size() + 1 > MaxNoteBytes || s.destination != Destination::Body || s.chars.has(CharProps::Hidden))
        return;
    ++m_notes;
    CharProps chars = markPending ? m_markChars : s.chars;
    QString mark = markPending ? QString() : customMark();
    const bool automatic = mark.isEmpty();
    if (automatic) {
        const int number = m_endnote ? ++m_endnoteNumber : ++m_footnoteNumber;
        mark = m_endnote && !m_arabicEndnotes ? lowerRoman(number) : QString::number(number);
        chars.set(CharProps::Subscript, false);
        chars.set(CharProps::Superscript, true);
    } else {
        chars = m_runChars;
    }
    beginAppend(); // the paragraph, and tabs of cells ended before
    flushRun();
    QTextCharFormat format = formatOf(chars, s.link);
    QByteArray note;
    note.reserve(group.size() + 1);
    note += '{';
    note += group;
    format.setProperty(NoteProperty, note);
    format.setProperty(NoteHashProperty, int(qHash(note)));
    format.setProperty(NoteSerialProperty, m_notes);
    format.setProperty(NoteKindProperty, int(m_endnote ? NoteKind::Endnote : NoteKind::Footnote));
    format.setProperty(NoteAutomaticProperty, automatic);
    QStringList tables;
    QSet<qint64> seen;
    addTables(group, tables, seen);
    if (!tables.isEmpty())
        format.setProperty(NoteTablesProperty, tables);
    if (!text.isEmpty())
        format.setToolTip(text);
    m_sink.insertText(mark, format);
}

// The file's own mark: the last characters of the run before the note when
// that run is raised, up to white space and a few characters long. The text
// before it goes to the sink; the mark is taken from the run.
QString Reader::customMark()
{
    static constexpr qsizetype MaxMarkUnits = 8;
    if (m_run.isEmpty() || !m_runChars.has(CharProps::Superscript))
        return {};
    const QStringView text = m_run.finish();
    qsizetype start = text.size();
    while (start > 0 && text.size() - start < MaxMarkUnits && !text.at(start - 1).isSpace())
        --start;
    if (start == text.size() || (start > 0 && !text.at(start - 1).isSpace()))
        return {};
    QString mark = text.sliced(start).toString();
    if (start > 0)
        m_sink.insertText(text.first(start), formatOf(m_runChars, m_runLink));
    m_run.clear();
    return mark;
}

// Words inside a note: only what its text needs (and \ftnalt); the groups
// it holds are not its text, but for a field's result.
void Reader::noteWord(const Token &token, bool ignorable)
{
    State &s = state();
    const ControlWord word = m_words.lookup(token.key, token.data);
    if (ignorable || word.kind == WordKind::Destination) {
        if (ignorable || (word.keyword != Keyword::Field && word.keyword != Keyword::FieldResult))
            s.destination = Destination::Skipped;
        return;
    }
    if (word.kind == WordKind::Symbol) {
        appendNoteUnit(word.character);
        return;
    }
    if (documentWord(word, token))
        return;
    switch (word.keyword) {
    case Keyword::Endnote: m_endnote = true; break;
    case Keyword::Par:
    case Keyword::Page:
    case Keyword::Section:
    case Keyword::Cell:
    case Keyword::Row: appendNoteUnit(u' '); break;
    default: {
        // The font decides the code page of the note's bytes.
        GroupFormatting formatting{s.chars, s.para, s.fontSlot, m_plainChars};
        applyFormatting(word, token, formatting);
        break;
    }
    }
}

void Reader::appendNoteUnit(char16_t unit)
{
    if (state().chars.has(CharProps::Hidden) || m_noteTextUnits >= MaxNoteTextUnits)
        return;
    ++m_noteTextUnits;
    m_noteText.appendUnit(unit);
}

void Reader::appendNoteBytes(QByteArrayView bytes)
{
    if (state().chars.has(CharProps::Hidden) || m_noteTextUnits >= MaxNoteTextUnits)
        return;
    bytes = bytes.first(qMin(bytes.size(), MaxNoteTextUnits - m_noteTextUnits));
    m_noteTextUnits += bytes.size();
    m_noteText.appendBytes(bytes, codePageFor(state().chars, state().fontSlot));
}

void Reader::appendNoteCodePoint(char32_t codePoint)
{
    if (state().chars.has(CharProps::Hidden) || m_noteTextUnits >= MaxNoteTextUnits)
        return;
    ++m_noteTextUnits;
    m_noteText.appendCodePoint(codePoint);
}

// A setting word as the file wrote it, for the writer to write back.
void Reader::keepWord(QByteArray &kept, const Token &token)
{
    if (token.data.isEmpty() || keptSize() + token.data.size() + 12 > MaxKeptBytes)
        return;
    kept += '\\';
    kept += token.data;
    if (token.hasParameter)
        kept += QByteArray::number(token.parameter);
}

} // namespace

ReadResult readRtf(QByteArrayView data, ContentSink &sink)
{
    return Reader(data, sink).run();
}

} // namespace pelmora::rtf
