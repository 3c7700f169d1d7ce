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
#include "rtf/Picture.h"
#include "rtf/ReaderLimits.h"
#include "rtf/Properties.h"
#include "rtf/StyleSheet.h"
#include "rtf/Tokenizer.h"

#include <QImage>
#include <QStringList>

#include <cmath>
#include <utility>
#include <vector>

namespace pelmora::rtf {

namespace {

constexpr int MaxGroupDepth = 1024;
constexpr int MaxUnicodeSkip = 255;

enum class Destination : unsigned char {
    Body,             // document text, field results, list text
    FontTable,
    ColorTable,
    StyleSheet,
    FieldInstruction, // its text names the field; hyperlinks are read from it
    Picture,          // \pict: its words and data go to PictureData
    Upr,              // the ANSI half of \upr: skipped, its \ud read instead
    Skipped,
};

constexpr bool isSkipped(Destination d)
{
    return d == Destination::Upr || d == Destination::Skipped;
}

struct State {
    Destination destination = Destination::Body;
    Destination uprOuter = Destination::Body;
    unsigned char unicodeSkip = 1;
    bool inShapePicture = false; // inside \shppict
    CharProps chars;
    QString link; // the href of the hyperlink field whose result this is
    ParaProps para;
};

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
        if (m_kind == PictureKind::Placeholder && !m_tooLarge)
            picture.data = m_data;
    }
    const qreal metafileScale = isMetafile() ? 96 / 2540.0 : 1.0;
    picture.shown = QSizeF(shownSide(m_goalWidth, m_width, metafileScale, pixels.width(), m_scaleX),
                           shownSide(m_goalHeight, m_height, metafileScale, pixels.height(), m_scaleY));
    return picture;
}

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

class Reader {
public:
    // Only white space and a byte-order mark stand before the document's
    // group (looksLikeRtf() saw to that): reading starts inside it.
    Reader(QByteArrayView data, ContentSink &sink)
        : m_tokens(data, data.indexOf('{') + 1), m_sink(sink), m_fonts(m_pages), m_charFormats(m_fonts, m_colors),
          m_run(m_pages)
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
    bool openDestination(Keyword keyword);
    bool documentWord(const ControlWord &word, const Token &token);
    void unicode(const Token &token);
    void bodyWord(const ControlWord &word, const Token &token);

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
    void startParagraphIfPending();
    void endParagraph();
    void finishPicture();
    void finishFieldInstruction();
    void pageBreak();
    void finishDocument();
    int codePageFor(const CharProps &chars);
    const QTextBlockFormat &blockFormat() { return m_blockFormats.format(state().para, m_paragraphPageBreak); }

    Tokenizer m_tokens;
    ContentSink &m_sink;
    CodePages m_pages;
    ControlWordCache m_words;
    std::vector<State> m_stack;
    int m_skipCount = 0;          // \uc fallback characters still to drop
    bool m_ignorableNext = false; // after \*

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
    QString m_runLink;
    bool m_breakPending = false;
    bool m_paragraphHasContent = false;
    bool m_pageBreakPending = false;
    bool m_paragraphPageBreak = false;
    int m_pendingCells = 0;

    PictureData m_picture;
    int m_pictures = 0;
    bool m_shapePictureRead = false; // a \shppict held one: its \nonshppict is skipped

    QString m_instruction; // the text of the \fldinst being read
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
    if (!document)
        m_stack.pop_back();
    if (closed == Destination::Picture && (document || state().destination != Destination::Picture))
        finishPicture();
    else if (closed == Destination::FieldInstruction && !document
             && state().destination != Destination::FieldInstruction)
        finishFieldInstruction();
    else if (closed == Destination::FontTable)
        m_fonts.finishEntry();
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
    if (s.destination == Destination::Upr) {
        if (token.data == "ud")
            s.destination = s.uprOuter;
        return;
    }
    if (isSkipped(s.destination))
        return;
    if (s.destination == Destination::FieldInstruction) {
        // Word puts binary data of its own in \*\datafield there.
        if (ignorable)
            s.destination = Destination::Skipped;
        else if (!documentWord(m_words.lookup(token.key, token.data), token))
            instructionWord(token);
        return;
    }

    const ControlWord &word = m_words.lookup(token.key, token.data);
    // \* marks a destination a reader need not know: unless it is one we
    // read, it is skipped with its group.
    if (ignorable && word.kind != WordKind::Destination) {
        s.destination = Destination::Skipped;
        return;
    }
    switch (word.kind) {
    case WordKind::Destination:
        if (openDestination(word.keyword))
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
    default: break;
    }
}

// False for the words that open a style sheet entry (\*\csN) but name a
// character style in the text: they are read as values.
bool Reader::openDestination(Keyword keyword)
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
        return true;
    case Keyword::Picture:
        s.destination = Destination::Picture;
        m_picture = PictureData();
        return true;
    case Keyword::ShapePicture:
        s.inShapePicture = true;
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
    }
    m_skipCount = s.unicodeSkip;
}

void Reader::bodyWord(const ControlWord &word, const Token &token)
{
    State &s = state();
    GroupFormatting formatting{s.chars, s.para, m_plainChars};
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
    default:
        break;
    }
}

void Reader::controlSymbol(char symbol)
{
    if (symbol == '*') {
        m_ignorableNext = true;
        return;
    }
    if (state().destination == Destination::FieldInstruction) {
        // \\, \{ and \} stand for their characters; a field's own
        // backslashes are written \\ in the file.
        appendInstruction(QByteArrayView(&symbol, 1));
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
    default: break;
    }
}

void Reader::escapedByte(char byte)
{
    switch (state().destination) {
    case Destination::Body: appendBytes(QByteArrayView(&byte, 1)); break;
    case Destination::FontTable: m_fonts.escapedByte(byte, m_documentCodePage); break;
    case Destination::FieldInstruction: appendInstruction(QByteArrayView(&byte, 1)); break;
    default: break;
    }
}

// ---- the text

int Reader::codePageFor(const CharProps &chars)
{
    if (!chars.has(CharProps::HasFont))
        return m_documentCodePage;
    const int codePage = m_fonts.codePage(chars.font);
    return codePage ? codePage : m_documentCodePage;
}

// Called before anything visible goes into the run: starts the paragraph a
// \par left pending, ends the run when the format changed, and puts out
// the tabs of table cells ended since.
void Reader::beginAppend()
{
    const State &s = state();
    if (!(s.chars == m_runChars) || s.link != m_runLink) {
        flushRun();
        m_runChars = s.chars;
        m_runLink = s.link;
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
    if (!text.isEmpty()) {
        if (m_runLink.isEmpty()) {
            m_sink.insertText(text, m_charFormats.format(m_runChars));
        } else {
            QTextCharFormat format = m_charFormats.format(m_runChars);
            format.setAnchor(true);
            format.setAnchorHref(m_runLink);
            m_sink.insertText(text, format);
        }
    }
    m_run.clear();
}

void Reader::startParagraphIfPending()
{
    if (!m_breakPending)
        return;
    m_breakPending = false;
    m_paragraphPageBreak = std::exchange(m_pageBreakPending, false);
    m_sink.insertBlock(blockFormat(), m_charFormats.format(state().chars));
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
    m_sink.setBlockFormat(blockFormat());
    m_breakPending = true;
    m_paragraphHasContent = false;
}

// Called with the group that held the \pict closed: pictures in the text
// go to the sink, up to the count a sane file has.
void Reader::finishPicture()
{
    State &s = state();
    if (s.inShapePicture)
        m_shapePictureRead = true;
    if (s.destination != Destination::Body || s.chars.has(CharProps::Hidden) || m_pictures >= MaxPictures)
        return;
    ++m_pictures;
    beginAppend();
    flushRun();
    m_sink.insertPicture(m_picture.finish(), m_charFormats.format(s.chars));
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
    if (!href.isEmpty())
        state().link = href;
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

void Reader::finishDocument()
{
    flushRun();
    if (m_breakPending && m_sink.keepsFinalBreak()) {
        startParagraphIfPending();
        return;
    }
    if (!m_breakPending)
        m_sink.setBlockFormat(blockFormat());
}

} // namespace

ReadResult readRtf(QByteArrayView data, ContentSink &sink)
{
    return Reader(data, sink).run();
}

} // namespace pelmora::rtf
