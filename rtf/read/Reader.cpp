// The RTF reader proper: walks the tokens with a state copied on '{' and
// restored on '}', gives the tables at the head of the file to their own
// classes and runs of text and paragraph ends to a ContentSink.

#include "rtf/read/Reader.h"

#include "rtf/ContentSink.h"
#include "rtf/FormatProperties.h"

#include <algorithm>
#include <climits>

namespace pelmora::rtf {

Q_LOGGING_CATEGORY(lcRtfRead, "pelmora.rtf.read", QtWarningMsg)

namespace reader {

namespace {

// The words documentWord() reads all come before Font, and only flags,
// toggles and values come before Destination: a word past the one and
// before the other is read by bodyWord() alone.
constexpr bool isPlainBodyWord(const ControlWord &word)
{
    return word.keyword >= Keyword::Font && word.kind <= WordKind::Value;
}
static_assert(Keyword::Ansi < Keyword::Font && Keyword::Mac < Keyword::Font && Keyword::Pc < Keyword::Font
              && Keyword::Pca < Keyword::Font && Keyword::AnsiCodePage < Keyword::Font
              && Keyword::DefaultFont < Keyword::Font && Keyword::UnicodeSkip < Keyword::Font
              && Keyword::Unicode < Keyword::Font);
static_assert(WordKind::Flag < WordKind::Value && WordKind::Toggle < WordKind::Value
              && WordKind::Value < WordKind::Destination && WordKind::Value < WordKind::Symbol);

// The destinations of the list table and of a \pn group, which end with
// something to finish: one range, in this order, and nothing else in it.
constexpr bool isListDestination(Destination d)
{
    return d >= Destination::ListTable && d <= Destination::Numbering;
}
constexpr bool follows(Destination first, Destination next)
{
    return int(next) == int(first) + 1;
}
static_assert(follows(Destination::ListTable, Destination::List) && follows(Destination::List, Destination::ListLevel)
              && follows(Destination::ListLevel, Destination::LevelText)
              && follows(Destination::LevelText, Destination::ListOverrideTable)
              && follows(Destination::ListOverrideTable, Destination::ListOverride)
              && follows(Destination::ListOverride, Destination::ListOverrideLevel)
              && follows(Destination::ListOverrideLevel, Destination::Numbering));

} // namespace

// The tokenizer holds a parameter to int; one at either end is a number
// the file may have written larger.
void Reader::logBoundedNumber(const Token &token) const
{
    qCDebug(lcRtfRead).nospace() << "number out of range after \\" << token.data.toByteArray() << " at byte "
                                 << m_tokens.offset() << ": read as " << token.parameter;
}

ReadResult Reader::run()
{
    for (;;) {
        const Token token = m_tokens.next();
        const bool ignorable = std::exchange(m_ignorableNext, false);
        switch (token.kind) {
        case Token::Kind::End:
            // A file cut short keeps what it had.
            if (m_groups.depth() > 1)
                qCDebug(lcRtfRead) << "the data ends inside" << m_groups.depth() << "open groups: they are closed";
            finishDocument();
            return {};
        case Token::Kind::GroupStart:
            m_skipCount = 0;
            if (m_groups.savedStates() >= size_t(MaxFormattedGroups)) [[unlikely]] {
                qCDebug(lcRtfRead) << m_groups.depth() << "groups open," << MaxFormattedGroups
                                   << "of them with formatting of their own, at byte" << m_tokens.offset()
                                   << ": reading stops";
                return fail(ReadResult::Status::LimitExceeded, "groups nested too deeply");
            }
            m_groups.open();
            break;
        case Token::Kind::GroupEnd:
            if (groupEnd()) {
                // Whatever follows the document's group is not read.
                if (lcRtfRead().isDebugEnabled() && !m_data.sliced(m_tokens.offset()).trimmed().isEmpty())
                    qCDebug(lcRtfRead) << "the document's group ends at byte" << m_tokens.offset()
                                       << ": what follows is not read";
                finishDocument();
                return {};
            }
            break;
        case Token::Kind::ControlWord:
            if (token.parameter == INT_MAX || token.parameter == INT_MIN) [[unlikely]]
                logBoundedNumber(token);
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
            if (token.data.data() + token.data.size() == m_data.data() + m_data.size()) [[unlikely]]
                qCDebug(lcRtfRead) << "\\bin reaches the end of the data: cut to" << token.data.size() << "bytes";
            // Raw bytes belong to pictures and objects; objects are skipped.
            if (!skipFallback() && current().destination == Destination::Picture)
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
    const Destination closed = current().destination;
    const bool document = m_groups.depth() == 1;
    const bool keptGroupEnds = m_keptDepth != 0 && m_groups.depth() == m_keptDepth;
    const bool fieldEnds = m_groups.depth() == m_fieldGroupDepth;
    const bool shapeEnds = m_shapeDepth != 0 && m_groups.depth() == m_shapeDepth;
    // Most groups hold formatted text and end with nothing to finish.
    if (closed == Destination::Body && !document && !keptGroupEnds && !fieldEnds) {
        m_groups.close();
        return false;
    }
    if (fieldEnds)
        finishField();
    if (!document)
        m_groups.close();
    if (keptGroupEnds)
        finishKeptGroup(closed);
    else if (shapeEnds)
        finishShape();
    else if (closed == Destination::Picture && (document || current().destination != Destination::Picture))
        finishPicture();
    else if (closed == Destination::FieldInstruction && !document
             && current().destination != Destination::FieldInstruction)
        finishFieldInstruction();
    else if (closed == Destination::FontTable)
        m_fonts.finishEntry();
    else if (closed == Destination::Bookmark && !document && current().destination != Destination::Bookmark)
        finishBookmark();
    else if (closed != current().destination && isListDestination(closed)) {
        switch (closed) {
        case Destination::List: m_lists.finishList(); break;
        case Destination::ListLevel: m_lists.finishLevel(m_fonts, m_pages, m_documentCodePage); break;
        case Destination::LevelText: m_lists.finishLevelText(); break;
        case Destination::ListOverride: m_lists.finishOverride(); break;
        case Destination::Numbering: finishNumbering(); break;
        default: break;
        }
    }
    else if (closed == Destination::StyleSheet) {
        m_styles.finishEntry();
        if (document || current().destination != Destination::StyleSheet)
            m_styles.end();
    }
    return document;
}

void Reader::controlWord(const Token &token, bool ignorable)
{
    const State &s = current();
    if (s.destination == Destination::Body && !ignorable) {
        // Most words of a file: formatting and breaks in the text, and
        // words no table knows.
        const ControlWord word = m_words.lookup(token.key, token.data);
        if (word.keyword == Keyword::Unknown)
            return;
        if (isPlainBodyWord(word)) {
            bodyWord(word, token);
            return;
        }
    }
    if (s.destination == Destination::Upr) {
        if (token.data == "ud")
            state().destination = s.uprOuter;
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
            state().destination = Destination::Skipped;
        else if (!documentWord(m_words.lookup(token.key, token.data), token))
            instructionWord(token);
        return;
    }

    const ControlWord word = m_words.lookup(token.key, token.data);
    // \* marks a destination a reader need not know: unless it is one we
    // read, it is skipped with its group.
    if (ignorable && word.kind != WordKind::Destination) {
        qCDebug(lcRtfRead).nospace() << "skipping unknown destination \\*\\" << token.data.toByteArray()
                                     << " at byte " << m_tokens.offset();
        state().destination = Destination::Skipped;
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
    case Destination::StyleSheet: m_styles.word(word, token, m_paragraphSets); break;
    case Destination::Picture: m_picture.word(word, token); break;
    case Destination::ListTable:
    case Destination::List:
    case Destination::ListLevel:
    case Destination::ListOverrideTable:
    case Destination::ListOverride:
    case Destination::ListOverrideLevel:
        // A toggle alone is on.
        m_lists.word(word.keyword, word.kind == WordKind::Toggle && !token.hasParameter ? 1 : value);
        break;
    case Destination::Numbering: numberingWord(word.keyword, value); break;
    default: break;
    }
}

// False for the words that open a style sheet entry (\*\csN) but name a
// character style in the text: they are read as values.
bool Reader::openDestination(Keyword keyword, const Token &token, bool ignorable)
{
    const State &s = current();
    switch (keyword) {
    case Keyword::FontTable: state().destination = Destination::FontTable; return true;
    case Keyword::ColorTable:
        state().destination = Destination::ColorTable;
        m_colors.begin();
        return true;
    case Keyword::StyleSheet: state().destination = Destination::StyleSheet; return true;
    case Keyword::FieldInstruction:
        if (s.destination == Destination::Body) {
            state().destination = Destination::FieldInstruction;
            m_instruction.clear();
            beginFieldInstruction(token, ignorable);
        } else {
            state().destination = Destination::Skipped;
        }
        return true;
    case Keyword::FieldResult:
    case Keyword::ListText:
        // Text kept where it stands in the text, and only there.
        if (s.destination != Destination::Body)
            state().destination = Destination::Skipped;
        else if (keyword == Keyword::ListText)
            state().inListText = true;
        else
            beginFieldResult();
        return true;
    case Keyword::ListTable: state().destination = Destination::ListTable; return true;
    case Keyword::ListOverrideTable: state().destination = Destination::ListOverrideTable; return true;
    case Keyword::List:
    case Keyword::ListLevel:
    case Keyword::LevelText:
    case Keyword::ListOverride:
    case Keyword::ListOverrideLevel:
    case Keyword::Numbering:
    case Keyword::NumberingTextBefore:
    case Keyword::NumberingTextAfter: openListDestination(keyword); return true;
    case Keyword::Picture:
    case Keyword::Object:
    case Keyword::ObjectResult:
    case Keyword::ShapeInstance:
    case Keyword::ShapeProperty:
    case Keyword::ShapePropertyName:
    case Keyword::ShapePropertyValue:
    case Keyword::ShapeResult:
    case Keyword::ShapePicture:
    case Keyword::NonShapePicture: openPictureDestination(keyword); return true;
    case Keyword::Shape: beginShape(token); return true;
    case Keyword::NestTableProps:
        state().nestedRowProps = true; // its group holds row words, read as in the text
        return true;
    case Keyword::Upr:
        state().uprOuter = s.destination;
        state().destination = Destination::Upr;
        return true;
    case Keyword::Field:
        if (s.destination == Destination::Body)
            beginField();
        return true; // its group holds what the enclosing one does
    case Keyword::Ud: // outside \upr
        return true;  // its group holds what the enclosing one does
    case Keyword::CharStyle:
    case Keyword::SectionStyle:
    case Keyword::TableStyle:
        return false;
    case Keyword::BookmarkStart:
    case Keyword::BookmarkEnd:
        if (s.destination == Destination::Body)
            beginBookmark(keyword == Keyword::BookmarkEnd);
        else
            state().destination = Destination::Skipped;
        return true;
    case Keyword::Note:
    case Keyword::KeptDocumentGroup:
    case Keyword::KeptSectionGroup:
        beginKeptGroup(keyword, token, ignorable);
        return true;
    default:
        qCDebug(lcRtfRead).nospace() << "skipping destination \\" << token.data.toByteArray() << " at byte "
                                     << m_tokens.offset();
        state().destination = Destination::Skipped;
        return true;
    }
}

// Words about the whole document, read in any destination.
bool Reader::documentWord(const ControlWord &word, const Token &token)
{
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
        state().chars.font = m_plainChars.font;
        state().chars.set(CharProps::HasFont, true);
        return true;
    case Keyword::UnicodeSkip:
        if (token.parameter < 0 || token.parameter > MaxUnicodeSkip)
            qCDebug(lcRtfRead) << "\\uc" << token.parameter << "bounded to" << MaxUnicodeSkip << "at byte"
                               << m_tokens.offset();
        state().unicodeSkip = (unsigned char)qBound(0, token.hasParameter ? token.parameter : 1, MaxUnicodeSkip);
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
    const State &s = current();
    long long value = token.parameter;
    if (value < 0)
        value += 0x10000;
    const char32_t codePoint = value < 0 ? 0xFFFD : char32_t(value);
    if (s.destination == Destination::Body) {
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
    } else if (s.destination == Destination::Bookmark) {
        appendBookmarkCodePoint(codePoint);
    }
    m_skipCount = s.unicodeSkip;
}

namespace {

// The words that say whose border the style, width and colour words after
// them are, and those words.
constexpr bool isBorderWord(Keyword keyword)
{
    switch (keyword) {
    case Keyword::CellBorder:
    case Keyword::OtherBorder:
    case Keyword::BorderStyle:
    case Keyword::NoBorderStyle:
    case Keyword::CompoundBorderStyle:
    case Keyword::BorderWidth:
    case Keyword::BorderColor: return true;
    default: return false;
    }
}

} // namespace

void Reader::bodyWord(const ControlWord &word, const Token &token)
{
    // Tables read the border words as their cells' and rows', paragraphs
    // as the paragraph's.
    const bool border = isBorderWord(word.keyword);
    if (border)
        tableWord(word, token);
    // Only a word that formats copies the group's state.
    if (isFormattingWord(word.keyword)) {
        State &s = state();
        GroupFormatting formatting{s.chars, s.para, s.fontSlot, m_plainChars};
        if (applyFormatting(word, token, formatting, m_paragraphSets)) {
            if (word.keyword == Keyword::ParagraphDefault)
                s.frame = 0; // a frame is the paragraph's
            return;
        }
    }
    switch (word.keyword) {
    case Keyword::Style:
    case Keyword::CharStyle:
        if (const StyleFormat *style = m_styles.find(word.keyword, token.hasParameter ? token.parameter : 0)) {
            State &s = state();
            style->applyTo(s.chars, s.para, m_plainChars);
        }
        break;
    case Keyword::Par: endParagraph(); break;
    case Keyword::Page: pageBreak(); break;
    case Keyword::Section:
        sectionBreak();
        endSection();
        break;
    case Keyword::FieldWord: fieldWord(token); break;
    case Keyword::NoteMark:
        // Its number shows once its note follows.
        m_markPending = true;
        m_markChars = current().chars;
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
    case Keyword::SectionSetting: keepWord(sectionKept(), token); break;
    case Keyword::FrameSetting: frameWord(token); break;
    case Keyword::Cell: endCell(); break;
    case Keyword::Row: endRow(1); break;
    case Keyword::NestRow:
        // Only a nested paragraph ends a nested row.
        if (current().para.tableDepth() >= 2)
            endRow(size_t(current().para.tableDepth()));
        break;
    case Keyword::ListNumber: state().para.list = token.hasParameter ? token.parameter : 0; break;
    case Keyword::ListLevelNumber:
        state().para.listLevel = qBound(0, token.hasParameter ? token.parameter : 0, ListLevels - 1);
        break;
    default:
        if (!border)
            tableWord(word, token);
        break;
    }
}

void Reader::controlSymbol(char symbol)
{
    if (symbol == '*') {
        m_ignorableNext = true;
        m_starOffset = m_tokens.offset() - 2;
        return;
    }
    if (current().destination == Destination::FieldInstruction) {
        // \\, \{ and \} stand for their characters; a field's own
        // backslashes are written \\ in the file.
        appendInstruction(QByteArrayView(&symbol, 1));
        return;
    }
    if (current().destination == Destination::Note) {
        const ControlWord &word = lookupControlWord(QByteArrayView(&symbol, 1));
        if (word.kind == WordKind::Symbol)
            appendNoteUnit(word.character);
        else if (word.keyword == Keyword::Par)
            appendNoteUnit(u' ');
        return;
    }
    if (current().destination != Destination::Body)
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
    switch (current().destination) {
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
    case Destination::Bookmark: appendBookmarkBytes(bytes); break;
    default: break;
    }
}

void Reader::escapedByte(char byte)
{
    switch (current().destination) {
    case Destination::Body: appendBytes(QByteArrayView(&byte, 1)); break;
    case Destination::Note: appendNoteBytes(QByteArrayView(&byte, 1)); break;
    case Destination::Bookmark: appendBookmarkBytes(QByteArrayView(&byte, 1)); break;
    case Destination::FontTable: m_fonts.escapedByte(byte, m_documentCodePage); break;
    case Destination::FieldInstruction: appendInstruction(QByteArrayView(&byte, 1)); break;
    // A level's text holds the numbers of levels as bytes below 0x20; the
    // others wait for the level's font to say their code page.
    case Destination::LevelText: m_lists.levelTextByte(static_cast<unsigned char>(byte)); break;
    case Destination::NumberingTextBefore:
    case Destination::NumberingTextAfter: numberingByte(static_cast<unsigned char>(byte)); break;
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
    if (m_shapeDepth != 0) [[unlikely]]
        showShapeStandIn();
    const State &s = current();
    if (!(s.chars == m_runChars) || s.link != m_runLink || s.field != m_runField
        || s.inListText != m_runInListText) {
        flushRun();
        m_runChars = s.chars;
        m_runLink = s.link;
        m_runField = s.field;
        m_runInListText = s.inListText;
    }
    if (!s.inListText && !m_listText.empty())
        settleListText();
    startParagraphIfPending();
    m_paragraphHasContent = true;
}

void Reader::appendBytes(QByteArrayView bytes)
{
    const State &s = current();
    beginAppend();
    m_run.appendBytes(bytes, codePageFor(s.chars, s.fontSlot));
}

void Reader::appendUnit(char16_t unit)
{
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
    if (m_runChars.has(CharProps::Hidden)) [[unlikely]] {
        insertHiddenText(text);
        m_run.clear();
        return;
    }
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
    if (m_runLink == 0 && m_runField == 0 && !m_runInListText) {
        m_sink.insertText(text, m_charFormats.format(chars));
        return;
    }
    const QTextCharFormat format = formatOf(chars, m_runLink, m_runField);
    if (m_runInListText) {
        holdListText(text, format);
    } else {
        m_sink.insertText(text, format);
        markFieldShown(m_runField);
    }
}

// A stretch of hidden text goes in as one invisible mark in the text's
// formatting, which carries it; none goes into a list's number.
void Reader::insertHiddenText(QStringView text)
{
    if (text.isEmpty() || m_runInListText || m_hiddenTexts >= MaxHiddenTexts)
        return;
    CharProps chars = m_runChars;
    chars.set(CharProps::Hidden, false);
    QTextCharFormat format = formatOf(chars.western(), m_runLink, m_runField);
    const QString hidden = text.toString();
    format.setProperty(HiddenTextProperty, hidden);
    format.setProperty(HiddenTextSerialProperty, ++m_hiddenTexts);
    format.setToolTip(hidden.left(MaxNoteTextUnits));
    m_sink.insertText(QStringView(&InvisibleMark, 1), format);
    markFieldShown(m_runField);
}

QTextCharFormat Reader::formatOf(const CharProps &chars, int link, int field)
{
    QTextCharFormat format = m_charFormats.format(chars);
    if (link != 0) {
        format.setAnchor(true);
        format.setAnchorHref(m_links[size_t(link - 1)]);
    }
    if (field != 0)
        setFieldChain(format, FieldChain{openField(field).node});
    return format;
}

void Reader::startParagraphIfPending()
{
    if (size_t(current().para.tableDepth()) != m_tables.size() || (!m_tables.empty() && !m_tables.back().inCell))
        placeParagraph();
    if (!m_breakPending)
        return;
    m_breakPending = false;
    m_paragraphPageBreak = std::exchange(m_pageBreakPending, false);
    m_sink.insertBlock(withKept(blockFormat()), m_charFormats.format(current().chars.western()));
}

// A \par ends the paragraph; the next one starts only when something
// follows, so the \par that ends the last paragraph adds no empty one.
void Reader::endParagraph()
{
    if (m_shapeDepth != 0) [[unlikely]]
        showShapeStandIn();
    flushRun();
    settleListText();
    startParagraphIfPending();
    m_sink.setBlockFormat(withKept(blockFormat()));
    sectionGiven();
    setParagraphList();
    m_breakPending = true;
    m_paragraphHasContent = false;
    m_markPending = false;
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
    // A note or header the file ends in is dropped: its group was never
    // closed. A shape's picture is shown, the shape not kept.
    if (m_shapeDepth != 0)
        showShapeStandIn();
    flushRun();
    settleListText();
    if (m_breakPending && m_sink.keepsFinalBreak() && m_tables.empty()) {
        // Pasted, a final \par is the break the copy took along.
        startParagraphIfPending();
    } else {
        // A section break after the last paragraph starts one that holds it.
        if (m_breakPending && !m_section.isEmpty() && m_tables.empty())
            startParagraphIfPending();
        if (!m_breakPending && (m_tables.empty() || m_paragraphHasContent)) {
            // The paragraph after a table that nothing went into is not the file's.
            m_sink.setBlockFormat(withKept(blockFormat()));
            sectionGiven();
            setParagraphList();
        }
    }
    if (!m_tables.empty())
        qCDebug(lcRtfRead) << "the text ends in" << m_tables.size() << "open tables: they are closed";
    while (!m_tables.empty())
        closeTable();
    // Kept RTF that says \plain means the file's default font.
    if ((!m_kept.isEmpty() || m_notes > 0 || m_keptFields > 0 || m_sections > 0) && m_plainChars.has(CharProps::HasFont)) {
        if (const FontTable::Font *font = m_fonts.find(m_plainChars.font)) {
            if (!m_keptTablesSeen.contains(m_plainChars.font))
                m_kept.tables.fonts.append({m_plainChars.font, qMax(font->charset, 0), font->pitch, font->name});
            m_kept.tables.defaultFont = m_plainChars.font;
        }
    }
    if (!m_kept.isEmpty() || !m_kept.tables.isEmpty())
        m_sink.keep(m_kept);
}

} // namespace reader

ReadResult readRtf(QByteArrayView data, ContentSink &sink)
{
    return reader::Reader(data, sink).run();
}

} // namespace pelmora::rtf
