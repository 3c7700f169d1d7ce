// The RTF reader proper: walks the tokens with a state copied on '{' and
// restored on '}', reads the tables at the head of the file and hands runs
// of text and paragraph ends to a ContentSink.

#include "rtf/Charsets.h"
#include "rtf/CodePages.h"
#include "rtf/ContentSink.h"
#include "rtf/ControlWords.h"
#include "rtf/FormatProperties.h"
#include "rtf/RtfReader.h"
#include "rtf/Tokenizer.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <array>
#include <cstring>
#include <type_traits>
#include <vector>

namespace pelmora::rtf {

namespace {

constexpr int MaxGroupDepth = 1024;
constexpr int MaxUnicodeSkip = 255;
constexpr int MaxStyleChain = 32;
constexpr int MaxCachedFormats = 4096;
constexpr int DefaultHalfPoints = 24;    // RTF's 12 pt when no \fs is given
constexpr int MaxHalfPoints = 3276;      // 1638 pt, the most \fs carries in Word files
constexpr int MaxIndentTwips = 31680;    // 22 inches, Word's own limit
// The tables at the head hold far fewer entries in real files; the caps
// keep a hostile table's memory near the size of the file.
constexpr qsizetype MaxTableEntries = 1 << 16;
constexpr size_t MaxStyleOps = 256;

enum class Destination : unsigned char {
    Body,             // document text, field results, list text
    FontTable,
    ColorTable,
    StyleSheet,
    FieldInstruction, // skipped; links will read it
    Picture,          // skipped; pictures will read it
    Upr,              // the ANSI half of \upr: skipped, its \ud read instead
    Skipped,
};

constexpr bool isSkipped(Destination d)
{
    return d == Destination::FieldInstruction || d == Destination::Picture || d == Destination::Upr
        || d == Destination::Skipped;
}

enum class Alignment : unsigned char { Left, Right, Center, Justify };

// Compared for every run of text, so kept small and free of padding.
struct CharProps {
    enum Flag : quint32 {
        HasFont = 0x1, Bold = 0x2, Italic = 0x4, Underline = 0x8, Strike = 0x10, Hidden = 0x20,
        Superscript = 0x40, Subscript = 0x80,
    };
    int font = 0;
    int halfPoints = DefaultHalfPoints;
    int foreground = -1; // colour table index
    int background = -1;
    quint32 flags = 0;

    bool has(Flag flag) const { return flags & flag; }
    void set(Flag flag, bool on) { flags = on ? (flags | flag) : (flags & ~quint32(flag)); }
    unsigned quickHash() const
    {
        return unsigned(font) * 31u + unsigned(halfPoints) * 7u + unsigned(foreground) * 5u
            + unsigned(background) * 3u + flags;
    }
    friend bool operator==(const CharProps &a, const CharProps &b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};
static_assert(std::has_unique_object_representations_v<CharProps>);

size_t qHash(const CharProps &p, size_t seed = 0)
{
    return qHashBits(&p, sizeof p, seed);
}

struct ParaProps {
    Alignment alignment = Alignment::Left;
    bool inTable = false;
    int left = 0; // twips
    int right = 0;
    int firstLine = 0;
    int before = 0;
    int after = 0;

    friend bool operator==(const ParaProps &, const ParaProps &) = default;
};

struct State {
    Destination destination = Destination::Body;
    Destination uprOuter = Destination::Body;
    unsigned char unicodeSkip = 1;
    CharProps chars;
    ParaProps para;
};

struct FontEntry {
    QString name;
    int charset = -1; // -1: not given
    int pitch = 0;
    int codePage = 0; // 0: the document's
};

struct StyleOp {
    Keyword keyword;
    bool hasParameter;
    int parameter;
};

struct Style {
    int basedOn = -1;
    std::vector<StyleOp> ops;
};

// Paragraph, character, section and table styles number separately.
constexpr qint64 styleKey(Keyword kind, int number)
{
    return (qint64(kind) << 32) | quint32(number);
}

bool isDestination(Keyword k)
{
    switch (k) {
    case Keyword::FontTable: case Keyword::ColorTable: case Keyword::StyleSheet:
    case Keyword::Field: case Keyword::FieldInstruction: case Keyword::FieldResult:
    case Keyword::ListText: case Keyword::Picture: case Keyword::Object:
    case Keyword::SkippedDestination: case Keyword::Upr: case Keyword::Ud:
    // \*\cs, \*\ds and \*\ts open style sheet entries
    case Keyword::CharStyle: case Keyword::SectionStyle: case Keyword::TableStyle:
        return true;
    default:
        return false;
    }
}

class Reader {
public:
    Reader(QByteArrayView data, ContentSink &sink) : m_tokens(data), m_sink(sink), m_run(m_pages)
    {
        m_stack.reserve(64);
    }

    ReadResult run();

private:
    State &state() { return m_stack.back(); }

    ReadResult fail(ReadResult::Status status, const char *why) const
    {
        return {status, m_tokens.offset(), QString::fromLatin1(why)};
    }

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

    void controlWord(const Token &token);
    void bodyWord(Keyword k, const Token &token);
    void controlSymbol(char symbol);
    void text(QByteArrayView bytes);
    void groupEnd(Destination closed);

    bool applyFormatting(Keyword k, bool hasParameter, int parameter, State &s) const;
    void applyStyle(Keyword kind, int number);
    CharProps plainChars() const;

    // body output
    void appendBytes(QByteArrayView bytes);
    void appendUnit(char16_t unit);
    void appendCodePoint(char32_t codePoint);
    void beginAppend();
    void flushRun();
    void startParagraphIfPending();
    void endParagraph();
    void pageBreak();
    int codePageFor(const CharProps &chars);
    const QTextCharFormat &charFormat(const CharProps &chars);
    void clearFormats();
    const QTextBlockFormat &blockFormat(const ParaProps &p);

    // tables at the head
    void fontWord(Keyword k, const Token &token);
    void fontText(QByteArrayView bytes);
    void fontNameBytes(QByteArrayView bytes);
    void finishFont();
    void colorText(QByteArrayView bytes);
    void styleWord(Keyword k, const Token &token);
    void finishStyle();

    Tokenizer m_tokens;
    ContentSink &m_sink;
    CodePages m_pages;
    KeywordCache m_keywords;
    std::vector<State> m_stack;
    int m_skipCount = 0;       // \uc fallback characters still to drop
    bool m_ignorableNext = false; // after \*

    int m_documentCodePage = DefaultCodePage;
    bool m_codePageGiven = false; // by \ansicpg
    int m_defaultFont = 0;
    bool m_hasDefaultFont = false;

    QHash<int, FontEntry> m_fonts;
    bool m_fontOpen = false;
    int m_fontNumber = 0;
    FontEntry m_font;
    RunText m_fontName{m_pages};
    int m_cachedFontNumber = 0;
    int m_cachedFontCodePage = -1;

    std::vector<QColor> m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorGiven = false;

    QHash<qint64, Style> m_styles;
    bool m_styleOpen = false;
    qint64 m_styleKey = styleKey(Keyword::Style, 0);
    Style m_style;

    RunText m_run;
    CharProps m_runChars;
    QHash<CharProps, QTextCharFormat> m_formats;
    struct RecentFormat {
        CharProps props;
        const QTextCharFormat *format = nullptr; // into m_formats
    };
    std::array<RecentFormat, 16> m_recentFormats{};
    QTextBlockFormat m_blockFormat;
    ParaProps m_blockFormatProps;
    bool m_blockFormatPageBreak = false;
    bool m_blockFormatValid = false;
    bool m_breakPending = false;
    bool m_paragraphHasContent = false;
    bool m_pageBreakPending = false;
    bool m_paragraphPageBreak = false;
    int m_pendingCells = 0;
};

ReadResult Reader::run()
{
    // The outermost group is pushed by the first '{'; before it there is
    // only the white space looksLikeRtf() allowed.
    for (;;) {
        const Token token = m_tokens.next();
        const bool ignorable = std::exchange(m_ignorableNext, false);
        switch (token.kind) {
        case Token::Kind::End:
            // A file cut short keeps what it had.
            flushRun();
            if (!m_breakPending && !m_stack.empty())
                m_sink.setBlockFormat(blockFormat(state().para));
            return {};
        case Token::Kind::GroupStart:
            m_skipCount = 0;
            if (m_stack.size() >= size_t(MaxGroupDepth))
                return fail(ReadResult::Status::LimitExceeded, "groups nested too deeply");
            if (m_stack.empty())
                m_stack.emplace_back();
            else
                m_stack.push_back(m_stack.back());
            break;
        case Token::Kind::GroupEnd: {
            m_skipCount = 0;
            if (m_stack.empty())
                break;
            if (m_stack.size() == 1) {
                // The end of the document: whatever follows is not read.
                groupEnd(m_stack.back().destination);
                flushRun();
                if (!m_breakPending)
                    m_sink.setBlockFormat(blockFormat(m_stack.back().para));
                m_stack.pop_back();
                return {};
            }
            const Destination closed = m_stack.back().destination;
            m_stack.pop_back();
            groupEnd(closed);
            break;
        }
        case Token::Kind::ControlWord:
            if (m_stack.empty() || skipFallback())
                break;
            if (ignorable && !isSkipped(state().destination)) {
                const Keyword k = m_keywords.lookup(token.key, token.data);
                if (!isDestination(k)) {
                    state().destination = Destination::Skipped;
                    break;
                }
            }
            controlWord(token);
            break;
        case Token::Kind::ControlSymbol:
            if (!m_stack.empty() && !skipFallback())
                controlSymbol(token.symbol);
            break;
        case Token::Kind::Text:
            if (!m_stack.empty())
                text(token.data);
            break;
        case Token::Kind::HexByte:
            if (m_stack.empty() || skipFallback())
                break;
            {
                const char byte = char(token.byte);
                switch (state().destination) {
                case Destination::Body: appendBytes(QByteArrayView(&byte, 1)); break;
                case Destination::FontTable: fontNameBytes(QByteArrayView(&byte, 1)); break;
                default: break;
                }
            }
            break;
        case Token::Kind::Binary:
            // Raw bytes belong to pictures and objects, which are skipped.
            skipFallback();
            break;
        }
    }
}

void Reader::groupEnd(Destination closed)
{
    if (closed == Destination::FontTable)
        finishFont();
    else if (closed == Destination::StyleSheet)
        finishStyle();
}

void Reader::controlWord(const Token &token)
{
    State &s = state();
    if (s.destination == Destination::Upr) {
        if (token.data == "ud")
            s.destination = s.uprOuter;
        return;
    }
    if (isSkipped(s.destination))
        return;

    const Keyword k = m_keywords.lookup(token.key, token.data);
    switch (k) {
    case Keyword::Unknown:
        return;
    // The character set words give a default that \ansicpg refines,
    // whichever comes first.
    case Keyword::Ansi:
    case Keyword::Mac:
    case Keyword::Pc:
    case Keyword::Pca:
        if (!m_codePageGiven)
            m_documentCodePage = k == Keyword::Mac ? MacCodePage
                : k == Keyword::Pc                 ? PcCodePage
                : k == Keyword::Pca                ? PcaCodePage
                                                   : DefaultCodePage;
        return;
    case Keyword::AnsiCodePage:
        m_documentCodePage = (token.hasParameter && token.parameter > 0) ? token.parameter : DefaultCodePage;
        m_codePageGiven = true;
        return;
    case Keyword::DefaultFont:
        m_defaultFont = token.hasParameter ? token.parameter : 0;
        m_hasDefaultFont = true;
        s.chars.font = m_defaultFont;
        s.chars.set(CharProps::HasFont, true);
        return;
    case Keyword::UnicodeSkip:
        s.unicodeSkip = (unsigned char)qBound(0, token.hasParameter ? token.parameter : 1, MaxUnicodeSkip);
        return;
    case Keyword::Unicode: {
        if (!token.hasParameter)
            return;
        long long value = token.parameter;
        if (value < 0)
            value += 0x10000;
        const char32_t codePoint = value < 0 ? 0xFFFD : char32_t(value);
        if (s.destination == Destination::Body) {
            if (!s.chars.has(CharProps::Hidden))
                appendCodePoint(codePoint);
        } else if (s.destination == Destination::FontTable && m_fontOpen) {
            m_fontName.appendCodePoint(codePoint);
        }
        m_skipCount = s.unicodeSkip;
        return;
    }
    case Keyword::Upr:
        s.uprOuter = s.destination;
        s.destination = Destination::Upr;
        return;
    case Keyword::FontTable: s.destination = Destination::FontTable; return;
    case Keyword::ColorTable:
        s.destination = Destination::ColorTable;
        m_colorGiven = false;
        m_red = m_green = m_blue = 0;
        return;
    case Keyword::StyleSheet: s.destination = Destination::StyleSheet; return;
    case Keyword::FieldInstruction: s.destination = Destination::FieldInstruction; return;
    case Keyword::FieldResult:
    case Keyword::ListText:
        if (s.destination != Destination::Body)
            s.destination = Destination::Skipped;
        return;
    case Keyword::Picture: s.destination = Destination::Picture; return;
    case Keyword::Object:
    case Keyword::SkippedDestination:
        s.destination = Destination::Skipped;
        return;
    default:
        break;
    }

    switch (s.destination) {
    case Destination::Body: bodyWord(k, token); break;
    case Destination::FontTable: fontWord(k, token); break;
    case Destination::ColorTable: {
        const int value = qBound(0, token.parameter, 255);
        if (k == Keyword::Red) m_red = value;
        else if (k == Keyword::Green) m_green = value;
        else if (k == Keyword::Blue) m_blue = value;
        else break;
        m_colorGiven = true;
        break;
    }
    case Destination::StyleSheet: styleWord(k, token); break;
    default: break;
    }
}

bool Reader::applyFormatting(Keyword k, bool hasParameter, int parameter, State &s) const
{
    const bool on = !hasParameter || parameter != 0;
    const auto twips = [&] { return qBound(-MaxIndentTwips, hasParameter ? parameter : 0, MaxIndentTwips); };
    CharProps &c = s.chars;
    ParaProps &p = s.para;
    switch (k) {
    case Keyword::Plain: c = plainChars(); break;
    case Keyword::Bold: c.set(CharProps::Bold, on); break;
    case Keyword::Italic: c.set(CharProps::Italic, on); break;
    case Keyword::Underline: c.set(CharProps::Underline, on); break;
    case Keyword::UnderlineNone: c.set(CharProps::Underline, false); break;
    case Keyword::Strike: c.set(CharProps::Strike, on); break;
    case Keyword::Hidden: c.set(CharProps::Hidden, on); break;
    case Keyword::FontSize:
        c.halfPoints = (hasParameter && parameter > 0) ? qMin(parameter, MaxHalfPoints) : DefaultHalfPoints;
        break;
    case Keyword::Font:
        c.font = hasParameter ? parameter : 0;
        c.set(CharProps::HasFont, true);
        break;
    case Keyword::Foreground: c.foreground = hasParameter ? parameter : 0; break;
    case Keyword::Background:
    case Keyword::Highlight: c.background = hasParameter ? parameter : 0; break;
    case Keyword::Superscript:
        c.set(CharProps::Subscript, false);
        c.set(CharProps::Superscript, true);
        break;
    case Keyword::Subscript:
        c.set(CharProps::Superscript, false);
        c.set(CharProps::Subscript, true);
        break;
    case Keyword::NoSuperSub:
        c.set(CharProps::Superscript, false);
        c.set(CharProps::Subscript, false);
        break;
    case Keyword::ParagraphDefault: p = ParaProps{}; break;
    case Keyword::AlignLeft: p.alignment = Alignment::Left; break;
    case Keyword::AlignRight: p.alignment = Alignment::Right; break;
    case Keyword::AlignCenter: p.alignment = Alignment::Center; break;
    case Keyword::AlignJustify: p.alignment = Alignment::Justify; break;
    case Keyword::LeftIndent: p.left = twips(); break;
    case Keyword::RightIndent: p.right = twips(); break;
    case Keyword::FirstLineIndent: p.firstLine = twips(); break;
    case Keyword::SpaceBefore: p.before = qMax(0, twips()); break;
    case Keyword::SpaceAfter: p.after = qMax(0, twips()); break;
    case Keyword::InTable: p.inTable = true; break;
    default: return false;
    }
    return true;
}

CharProps Reader::plainChars() const
{
    CharProps c;
    c.font = m_defaultFont;
    c.set(CharProps::HasFont, m_hasDefaultFont);
    return c;
}

void Reader::applyStyle(Keyword kind, int number)
{
    // Collect the chain of \sbasedon from the style up; a style based on
    // itself or a cycle ends the chain where it repeats.
    const Style *chain[MaxStyleChain];
    int length = 0;
    for (int n = number; length < MaxStyleChain;) {
        const auto it = m_styles.constFind(styleKey(kind, n));
        if (it == m_styles.constEnd())
            break;
        bool seen = false;
        for (int i = 0; i < length; ++i)
            seen = seen || chain[i] == &*it;
        if (seen)
            break;
        chain[length++] = &*it;
        n = it->basedOn;
    }
    // A file may name a style on every paragraph: the work per naming
    // stays bounded however long the chain.
    State &s = state();
    size_t budget = MaxStyleOps;
    while (length > 0 && budget > 0) {
        for (const StyleOp &op : chain[--length]->ops) {
            if (budget-- == 0)
                break;
            applyFormatting(op.keyword, op.hasParameter, op.parameter, s);
        }
    }
}

void Reader::bodyWord(Keyword k, const Token &token)
{
    State &s = state();
    if (applyFormatting(k, token.hasParameter, token.parameter, s))
        return;
    switch (k) {
    case Keyword::Style:
    case Keyword::CharStyle:
        applyStyle(k, token.hasParameter ? token.parameter : 0);
        break;
    case Keyword::Par: endParagraph(); break;
    case Keyword::Page: pageBreak(); break;
    case Keyword::Section:
        if (m_paragraphHasContent)
            endParagraph();
        break;
    case Keyword::Row:
        m_pendingCells = qMax(0, m_pendingCells - 1);
        if (m_paragraphHasContent)
            endParagraph();
        m_pendingCells = 0;
        break;
    case Keyword::Cell:
        ++m_pendingCells;
        m_paragraphHasContent = true;
        break;
    case Keyword::Line: appendUnit(QChar::LineSeparator); break;
    case Keyword::Tab: appendUnit(u'\t'); break;
    case Keyword::EmDash: appendUnit(u'\u2014'); break;
    case Keyword::EnDash: appendUnit(u'\u2013'); break;
    case Keyword::Bullet: appendUnit(u'\u2022'); break;
    case Keyword::LeftQuote: appendUnit(u'\u2018'); break;
    case Keyword::RightQuote: appendUnit(u'\u2019'); break;
    case Keyword::LeftDoubleQuote: appendUnit(u'\u201C'); break;
    case Keyword::RightDoubleQuote: appendUnit(u'\u201D'); break;
    case Keyword::EmSpace: appendUnit(u'\u2003'); break;
    case Keyword::EnSpace: appendUnit(u'\u2002'); break;
    case Keyword::QuarterEmSpace: appendUnit(u'\u2005'); break;
    case Keyword::ZeroWidthJoiner: appendUnit(u'\u200D'); break;
    case Keyword::ZeroWidthNonJoiner: appendUnit(u'\u200C'); break;
    case Keyword::LeftToRightMark: appendUnit(u'\u200E'); break;
    case Keyword::RightToLeftMark: appendUnit(u'\u200F'); break;
    default: break;
    }
}

void Reader::controlSymbol(char symbol)
{
    if (symbol == '*') {
        m_ignorableNext = true;
        return;
    }
    if (state().destination != Destination::Body)
        return;
    switch (symbol) {
    case '~': appendUnit(u'\u00A0'); break;
    case '-': appendUnit(u'\u00AD'); break;
    case '_': appendUnit(u'\u2011'); break;
    case '\n': endParagraph(); break;
    default: break;
    }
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
    case Destination::FontTable: fontText(bytes); break;
    case Destination::ColorTable: colorText(bytes); break;
    case Destination::StyleSheet:
        if (bytes.contains(';'))
            finishStyle();
        break;
    default: break;
    }
}

// ---- body output

int Reader::codePageFor(const CharProps &chars)
{
    if (!chars.has(CharProps::HasFont))
        return m_documentCodePage;
    if (m_cachedFontCodePage < 0 || m_cachedFontNumber != chars.font) {
        const auto it = m_fonts.constFind(chars.font);
        m_cachedFontNumber = chars.font;
        m_cachedFontCodePage = it == m_fonts.constEnd() ? 0 : it->codePage;
    }
    return m_cachedFontCodePage ? m_cachedFontCodePage : m_documentCodePage;
}

// Called before anything visible goes into the run: starts the paragraph a
// \par left pending, ends the run when the format changed, and puts out
// the tabs of table cells ended since.
void Reader::beginAppend()
{
    const CharProps &chars = state().chars;
    if (!(chars == m_runChars)) {
        flushRun();
        m_runChars = chars;
    }
    startParagraphIfPending();
    m_paragraphHasContent = true;
    for (; m_pendingCells > 0; --m_pendingCells)
        m_run.appendUnit(u'\t');
}

void Reader::appendBytes(QByteArrayView bytes)
{
    const CharProps &chars = state().chars;
    if (chars.has(CharProps::Hidden))
        return;
    beginAppend();
    m_run.appendBytes(bytes, codePageFor(chars));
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
    if (!text.isEmpty())
        m_sink.insertText(text, charFormat(m_runChars));
    m_run.clear();
}

void Reader::startParagraphIfPending()
{
    if (!m_breakPending)
        return;
    m_breakPending = false;
    m_paragraphPageBreak = std::exchange(m_pageBreakPending, false);
    m_sink.insertBlock(blockFormat(state().para), charFormat(state().chars));
}

// A \par ends the paragraph; the next one starts only when something
// follows, so the \par that ends the last paragraph adds no empty one.
void Reader::endParagraph()
{
    flushRun();
    if (m_pendingCells > 0) {
        beginAppend();
        flushRun();
    }
    startParagraphIfPending();
    m_sink.setBlockFormat(blockFormat(state().para));
    m_breakPending = true;
    m_paragraphHasContent = false;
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

const QTextCharFormat &Reader::charFormat(const CharProps &chars)
{
    // Documents use a few formats over and over: a small direct-mapped
    // table of recent ones saves most of the hashing.
    RecentFormat &recent = m_recentFormats[chars.quickHash() % m_recentFormats.size()];
    if (recent.format && recent.props == chars)
        return *recent.format;
    const auto remember = [&recent, &chars](const QTextCharFormat &format) -> const QTextCharFormat & {
        recent = {chars, &format};
        return format;
    };
    if (const auto it = m_formats.constFind(chars); it != m_formats.constEnd())
        return remember(*it);
    if (m_formats.size() >= MaxCachedFormats)
        clearFormats();

    QTextCharFormat format;
    if (chars.has(CharProps::HasFont)) {
        const auto font = m_fonts.constFind(chars.font);
        if (font != m_fonts.constEnd() && !font->name.isEmpty()) {
            format.setFontFamilies(QStringList{font->name});
            // Both the list and the single family, for code that reads either.
            QT_WARNING_PUSH
            QT_WARNING_DISABLE_DEPRECATED
            format.setFontFamily(font->name);
            QT_WARNING_POP
            if (font->charset >= 0)
                format.setProperty(CharsetProperty, font->charset);
            format.setProperty(PitchProperty, font->pitch);
        }
    }
    format.setFontPointSize(chars.halfPoints / 2.0);
    format.setFontWeight(chars.has(CharProps::Bold) ? QFont::Bold : QFont::Normal);
    format.setFontItalic(chars.has(CharProps::Italic));
    format.setFontUnderline(chars.has(CharProps::Underline));
    format.setFontStrikeOut(chars.has(CharProps::Strike));
    const auto color = [this](int index) {
        return (index >= 0 && size_t(index) < m_colors.size()) ? m_colors[size_t(index)] : QColor();
    };
    if (const QColor fg = color(chars.foreground); fg.isValid())
        format.setForeground(fg);
    if (const QColor bg = color(chars.background); bg.isValid())
        format.setBackground(bg);
    if (chars.has(CharProps::Superscript))
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (chars.has(CharProps::Subscript))
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    // Inserting may move the other entries: forget the recent ones.
    const auto inserted = m_formats.insert(chars, format);
    m_recentFormats = {};
    return remember(*inserted);
}

void Reader::clearFormats()
{
    m_formats.clear();
    m_recentFormats = {};
}

const QTextBlockFormat &Reader::blockFormat(const ParaProps &p)
{
    // Paragraphs mostly repeat the one before.
    if (m_blockFormatValid && p == m_blockFormatProps && m_paragraphPageBreak == m_blockFormatPageBreak)
        return m_blockFormat;
    m_blockFormatValid = true;
    m_blockFormatProps = p;
    m_blockFormatPageBreak = m_paragraphPageBreak;
    QTextBlockFormat &format = m_blockFormat;
    format = QTextBlockFormat();
    switch (p.alignment) {
    case Alignment::Left: format.setAlignment(Qt::AlignLeft); break;
    case Alignment::Right: format.setAlignment(Qt::AlignRight); break;
    case Alignment::Center: format.setAlignment(Qt::AlignHCenter); break;
    case Alignment::Justify: format.setAlignment(Qt::AlignJustify); break;
    }
    if (p.left)
        format.setLeftMargin(p.left / TwipsPerPixel);
    if (p.right)
        format.setRightMargin(p.right / TwipsPerPixel);
    if (p.firstLine)
        format.setTextIndent(p.firstLine / TwipsPerPixel);
    if (p.before)
        format.setTopMargin(p.before / TwipsPerPixel);
    if (p.after)
        format.setBottomMargin(p.after / TwipsPerPixel);
    if (m_paragraphPageBreak)
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    return format;
}

// ---- font table: {\fN\fcharsetC\fprqP name;} or \fN ... name; in a row

void Reader::fontWord(Keyword k, const Token &token)
{
    const int value = token.hasParameter ? token.parameter : 0;
    switch (k) {
    case Keyword::Font:
        finishFont();
        m_fontOpen = true;
        m_fontNumber = value;
        m_font = FontEntry{};
        break;
    case Keyword::FontCharset:
        m_font.charset = value;
        if (!m_font.codePage)
            m_font.codePage = codePageForCharset(value);
        break;
    case Keyword::FontCodePage:
        if (value > 0)
            m_font.codePage = value;
        break;
    case Keyword::FontPitch:
        m_font.pitch = qBound(0, value, 2);
        break;
    default:
        break;
    }
}

// Only a literal ';' ends an entry: an escaped one (\'3b) is part of the name.
void Reader::fontText(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const qsizetype end = bytes.indexOf(';');
        fontNameBytes(end < 0 ? bytes : bytes.first(end));
        if (end < 0)
            break;
        finishFont();
        bytes = bytes.sliced(end + 1);
    }
}

void Reader::fontNameBytes(QByteArrayView bytes)
{
    if (m_fontOpen && !bytes.isEmpty())
        m_fontName.appendBytes(bytes, m_font.codePage ? m_font.codePage : m_documentCodePage);
}

void Reader::finishFont()
{
    if (!m_fontOpen)
        return;
    m_fontOpen = false;
    m_font.name = m_fontName.finish().trimmed().toString();
    m_fontName.clear();
    if (m_fonts.size() < MaxTableEntries || m_fonts.contains(m_fontNumber))
        m_fonts.insert(m_fontNumber, m_font);
    m_cachedFontCodePage = -1;
    clearFormats();
}

// ---- colour table: \redR\greenG\blueB; per entry, an empty entry is "auto"

void Reader::colorText(QByteArrayView bytes)
{
    for (char c : bytes) {
        if (c != ';')
            continue;
        if (qsizetype(m_colors.size()) < MaxTableEntries)
            m_colors.push_back(m_colorGiven ? QColor(m_red, m_green, m_blue) : QColor());
        m_colorGiven = false;
        m_red = m_green = m_blue = 0;
    }
    clearFormats();
}

// ---- style sheet: each style's formatting words are kept and replayed
// where a paragraph or a run names the style

void Reader::styleWord(Keyword k, const Token &token)
{
    const int value = token.hasParameter ? token.parameter : 0;
    switch (k) {
    case Keyword::Style:
    case Keyword::CharStyle:
    case Keyword::SectionStyle:
    case Keyword::TableStyle:
        m_styleKey = styleKey(k, value);
        m_styleOpen = true;
        break;
    case Keyword::BasedOn:
        m_style.basedOn = value;
        m_styleOpen = true;
        break;
    default: {
        State scratch;
        if (applyFormatting(k, token.hasParameter, token.parameter, scratch)) {
            if (m_style.ops.size() < MaxStyleOps)
                m_style.ops.push_back({k, token.hasParameter, token.parameter});
            m_styleOpen = true;
        }
        break;
    }
    }
}

void Reader::finishStyle()
{
    if (m_styleOpen)
        if (m_styles.size() < MaxTableEntries || m_styles.contains(m_styleKey))
            m_styles.insert(m_styleKey, std::move(m_style));
    m_style = Style{};
    m_styleOpen = false;
    m_styleKey = styleKey(Keyword::Style, 0);
}

} // namespace

ReadResult read(QByteArrayView data, ContentSink &sink)
{
    if (!looksLikeRtf(data))
        return {ReadResult::Status::NotRtf, 0, QStringLiteral("not RTF: no {\\rtf at the start")};
    return Reader(data, sink).run();
}

} // namespace pelmora::rtf
