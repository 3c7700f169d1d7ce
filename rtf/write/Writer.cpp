#include "rtf/write/Writer.h"

#include "rtf/Charsets.h"
#include "rtf/ParagraphProperties.h"
#include "rtf/Properties.h"
#include "rtf/ReaderLimits.h"

#include <QStringEncoder>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace pelmora::rtf::writer {

namespace {

bool hasEastAsian(const char16_t *units, qsizetype size)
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

} // namespace

Writer::Writer(const QTextDocument &document, QIODevice *device, bool openEnd)
    : m_document(document), m_openEnd(openEnd),
      // Mostly text with a few control words.
      m_out(device, document.characterCount() + document.characterCount() / 4 + 4096)
{
}

bool Writer::write()
{
    while (!writeSome(std::numeric_limits<qsizetype>::max())) {
    }
    return m_ok;
}

bool Writer::writeSome(qsizetype units)
{
    if (m_phase == Phase::Start) {
        startCollecting();
        m_phase = Phase::Collect;
    }
    for (; units > 0 && m_phase != Phase::Done; --units) {
        if (m_phase == Phase::Write) {
            if (m_nextStep >= m_steps.size() || !writeStep(m_nextStep++))
                finishWriting();
        } else if (!m_walks.empty()) {
            collectUnit();
        } else {
            finishCollecting();
            writeHeader();
            m_phase = Phase::Write;
        }
    }
    return m_phase == Phase::Done;
}

double Writer::progress() const
{
    // Collecting takes about three fifths of the time.
    switch (m_phase) {
    case Phase::Start: return 0;
    case Phase::Collect: return 0.6 * double(m_text.size()) / double(std::max(1, m_document.characterCount()));
    case Phase::Write: return 0.6 + 0.4 * double(m_nextStep) / double(std::max<size_t>(1, m_steps.size()));
    case Phase::Done: break;
    }
    return 1;
}

// Every paragraph ends with \par, the last one too, as other writers do:
// readers take an empty paragraph after the last \par as the end of the
// document, and some apply a paragraph's format only at its \par. False
// once nothing more is to be written.
bool Writer::writeStep(size_t i)
{
    const Step &step = m_steps[i];
    if (step.kind == Step::RowStart) {
        writeSectionsOfRow(i);
        writeRowDefinition(step);
        return true;
    }
    if (step.kind == Step::RowEnd) {
        writeRowEnd(step);
        return true;
    }
    const Paragraph &paragraph = m_paragraphs[step.index];
    // A selection's last paragraph outside tables ends without \par; an
    // empty one after a paragraph break is left out: the break says all.
    const bool last = m_openEnd && step.index + 1 == m_paragraphs.size() && paragraph.depth == 0;
    if (last && paragraph.runsBegin == paragraph.runsEnd && m_paragraphs.size() > 1)
        return false;
    if (paragraph.depth == 0)
        writeSection(paragraphFormat(paragraph.block));
    writeTextStep(i, last);
    return !last;
}

void Writer::finishWriting()
{
    closeFields(0, false);
    m_out.append("}\r\n");
    m_ok = m_out.flush();
    m_phase = Phase::Done;
}

// One walk over the document, frame by frame and cell by cell: the runs of
// each paragraph, and the fonts and colours they use (the tables come
// before the text).
void Writer::startCollecting()
{
    m_defaultFont = m_document.defaultFont();
    // The paragraphs' text, one after another, as it is collected.
    m_text.reserve(m_document.characterCount());
    m_defaultDirection = m_document.defaultTextOption().textDirection();
    m_runFormats.resize(size_t(m_document.allFormats().size()));
    m_walks.push_back(Walk{m_document.rootFrame()->begin(), m_document.rootFrame()->end(), 0, PageTextTwips});
}

void Writer::finishCollecting()
{
    if (m_fonts.isEmpty())
        m_fonts.append(FontEntry{m_defaultFont.family(), 0, 0});
    m_kept = keptRtf(m_document);
    m_keptTables = addTables(m_kept.tables);
}

// The paragraphs and tables from `it` to `end`, `depth` tables deep in a
// cell `width` twips wide, all at once.
void Writer::collectFrame(QTextFrame::iterator it, QTextFrame::iterator end, int depth, int width)
{
    const size_t base = m_walks.size();
    m_walks.push_back(Walk{it, end, depth, width});
    while (m_walks.size() > base)
        collectUnit();
}

// The next item of the innermost walk: a paragraph, a row of a table, or
// the start of a frame's walk. Qt keeps an empty paragraph before a table
// that starts a cell or the document; a reader makes it again, so it is
// not written.
void Writer::collectUnit()
{
    Walk &walk = m_walks.back();
    if (walk.table) {
        if (walk.row >= walk.table->rows()) {
            m_walks.pop_back();
            return;
        }
        const size_t layout = walk.layout;
        const int row = walk.row++;
        const int depth = walk.depth;
        // The row's cells push walks of their own: `walk` does not hold.
        collectTableRow(layout, row, depth);
        return;
    }
    if (walk.it == walk.end) {
        m_walks.pop_back();
        return;
    }
    const QTextFrame::iterator it = walk.it++;
    const QTextFrame::iterator end = walk.end;
    const bool first = std::exchange(walk.first, false);
    const int depth = walk.depth;
    const int width = walk.width;
    if (QTextFrame *frame = it.currentFrame()) {
        // Tables deeper than a reader keeps are written as their text.
        if (auto *table = qobject_cast<QTextTable *>(frame); table && depth < MaxTableDepth)
            beginTable(*table, depth + 1, width);
        else
            m_walks.push_back(Walk{frame->begin(), frame->end(), depth, width});
    } else if (const QTextBlock block = it.currentBlock(); block.isValid()) {
        QTextFrame::iterator next = it;
        ++next;
        if (!(first && block.length() == 1 && next != end && qobject_cast<QTextTable *>(next.currentFrame())))
            collectBlock(block, depth);
    }
}

void Writer::collectBlock(const QTextBlock &block, int depth)
{
    Paragraph paragraph{block, m_runs.size(), m_runs.size(), depth, false};
    paragraph.position = int(m_text.size());
    auto it = block.begin(); // a search by position: once per block
    if (it.atEnd() && !isResolved(block.charFormatIndex()))
        resolve(block.charFormatIndex(), block.charFormat());
    // Fragments follow each other: where a run starts is counted on from
    // the block start, as QTextFragment::position() walks the fragment
    // tree.
    int length = 0;
    for (; !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const int index = fragment.charFormatIndex();
        if (!isResolved(index))
            resolve(index, fragment.charFormat());
        const QString text = fragment.text(); // a walk over the fragment's pieces
        const int fragmentLength = int(text.size());
        m_text += text;
        m_runs.push_back(Run{std::max(index, 0), fragmentLength});
        length += fragmentLength;
    }
    paragraph.runsEnd = m_runs.size();
    paragraph.length = length;
    // The colours its borders and shading name, and the fonts a section it
    // starts names, go in the tables.
    paragraphFormat(block);
    assignList(paragraph, m_previousList);
    m_steps.push_back(Step{Step::Text, m_paragraphs.size(), 0, depth});
    m_paragraphs.push_back(paragraph);
}

const RunFormat &Writer::resolve(int formatIndex, const QTextCharFormat &format)
{
    if (formatIndex < 0)
        formatIndex = 0;
    if (size_t(formatIndex) >= m_runFormats.size())
        m_runFormats.resize(size_t(formatIndex) + 1);
    if (m_runFormats[size_t(formatIndex)].font >= 0)
        return m_runFormats[size_t(formatIndex)];

    RunFormat run;
    static_cast<CharProps &>(run) = writtenPropertiesOf(format, *this);
    run.image = format.isImageFormat();
    run.symbolFont = run.font >= 0 && run.font < m_fonts.size() && m_fonts[run.font].charset == SymbolCharset;
    if (format.isAnchor())
        run.href = format.anchorHref();
    collectFields(run, format);
    if (format.hasProperty(NoteProperty)) {
        run.note = format.property(NoteProperty).toByteArray();
        run.automaticNote = format.boolProperty(NoteAutomaticProperty);
        run.noteTables = addTables(format.property(NoteTablesProperty).value<KeptTables>());
    }
    if (format.hasProperty(HiddenTextProperty))
        run.hidden = format.stringProperty(HiddenTextProperty);
    if (format.hasProperty(BookmarkProperty)) {
        run.bookmark = format.stringProperty(BookmarkProperty);
        run.bookmarkEnd = format.boolProperty(BookmarkEndProperty);
    }
    if (run.image && format.hasProperty(ShapeProperty)) {
        run.shape = format.property(ShapeProperty).toByteArray();
        run.shapeTables = addTables(format.property(ShapeTablesProperty).value<KeptTables>());
    }
    return m_runFormats[size_t(formatIndex)] = run;
}

int Writer::fontIndex(const FontEntry &font)
{
    auto it = m_fontIndex.constFind(font);
    if (it == m_fontIndex.constEnd()) {
        it = m_fontIndex.insert(font, int(m_fonts.size()));
        m_fonts.append(font);
    }
    return *it;
}

int Writer::fontIndex(const QTextCharFormat &format)
{
    return fontIndex(FontEntry{faceOf(format, m_defaultFont), std::clamp(format.intProperty(CharsetProperty), 0, 255),
                               std::clamp(format.intProperty(PitchProperty), 0, 2)});
}

int Writer::colorIndex(QRgb rgb)
{
    rgb |= 0xff000000u;
    auto it = m_colorIndex.constFind(rgb);
    if (it == m_colorIndex.constEnd()) {
        m_colors.append(rgb);
        it = m_colorIndex.insert(rgb, int(m_colors.size())); // entry 0 is "auto"
    }
    return *it;
}

void Writer::writeHeader()
{
    // Our runs name their fonts; the default is for kept RTF's \plain.
    m_out.word("{\\rtf1\\ansi\\ansicpg1252\\deff", m_keptTables.defaultFont);
    writeFontTable();
    writeColorTable();
    writeListTables();
    // What the editor does not show, where Word writes it: the document's
    // settings after the tables, the first section's at the start of the
    // text.
    writeKept(m_kept.document);
    m_out.word("\\uc1", false);
    writeKept(m_kept.section);
}

void Writer::writeFontTable()
{
    m_out.append("{\\fonttbl");
    for (qsizetype i = 0; i < m_fonts.size(); ++i) {
        const FontEntry &font = m_fonts[i];
        m_out.append("{");
        m_out.word("\\f", int(i));
        m_out.word("\\fnil");
        m_out.word("\\fcharset", font.charset);
        m_out.word("\\fprq", font.pitch);
        writeFontName(font.face, font.charset);
        m_out.append(";}");
    }
    m_out.append("}\r\n");
}

void Writer::writeColorTable()
{
    if (m_colors.isEmpty())
        return;
    m_out.append("{\\colortbl ;");
    for (QRgb rgb : std::as_const(m_colors)) {
        m_out.word("\\red", qRed(rgb));
        m_out.word("\\green", qGreen(rgb));
        m_out.word("\\blue", qBlue(rgb));
        m_out.append(';');
    }
    m_out.append("}\r\n");
}

void Writer::writeFontName(const QString &name, int charset)
{
    // Names are in the font's own code page; \u carries them exactly to
    // readers that know it.
    const Charset *set = findCharset(charset);
    const char *encoding = set ? set->encoding : nullptr;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        if (unit == ';') {
            m_out.hexByte(';');
            continue;
        }
        if (unit >= 0x80 && encoding && !QChar::isSurrogate(unit)) {
            QStringEncoder encoder(encoding);
            const QByteArray bytes = encoder.encode(QStringView(name).mid(i, 1));
            if (!encoder.hasError() && !bytes.isEmpty()) {
                m_out.unicodeWord(unit);
                // \uc1 skips one byte; a double-byte fallback needs \uc2.
                if (bytes.size() == 1) {
                    m_out.hexByte(static_cast<unsigned char>(bytes[0]));
                } else {
                    m_out.append('?');
                    m_out.setNeedsDelimiter(false);
                }
                continue;
            }
        }
        m_out.text(&unit, 1);
    }
}

// A paragraph and what ends it.
void Writer::writeTextStep(size_t step, bool last)
{
    m_paragraphIndex = m_steps[step].index;
    const Paragraph &paragraph = m_paragraphs[m_paragraphIndex];
    writeParagraph(paragraph);
    endParagraph(step, paragraph, last);
}

// QTextBlock::textDirection() from the text read already, as it searches
// the paragraph's fragments again: the first strong character decides.
// Surrogates are left to Qt, which pairs them only within a fragment.
Qt::LayoutDirection Writer::directionOf(const Paragraph &paragraph, bool autoDirection) const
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
const ParagraphFormat &Writer::paragraphFormat(const QTextBlock &block)
{
    const size_t index = size_t(std::max(block.blockFormatIndex(), 0));
    if (index >= m_paragraphFormats.size())
        m_paragraphFormats.resize(index + 1);
    ParagraphFormat &cached = m_paragraphFormats[index];
    if (cached.resolved)
        return cached;
    const QTextBlockFormat format = block.blockFormat();
    cached.resolved = true;
    cached.pageAfter = format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter;
    cached.autoDirection = format.layoutDirection() == Qt::LayoutDirectionAuto;
    WrittenParagraphTables tables{m_paragraphSets, *this};
    cached.para = paragraphPropertiesOf(format, tables);
    resolveKept(format, cached);
    return cached;
}

void Writer::writeParagraph(const Paragraph &paragraph)
{
    const ParagraphFormat &format = paragraphFormat(paragraph.block);
    writeParagraphWords(paragraph, format);
    if (paragraph.list >= 0) {
        // The marker is in the paragraph's first run's format, not the one
        // before the paragraph (a heading's).
        const bool empty = paragraph.runsBegin == paragraph.runsEnd;
        writeRunFormat(formatAt(empty ? paragraph.block.charFormatIndex() : m_runs[paragraph.runsBegin].formatIndex));
        writeListText(paragraph.block);
    }
    if (paragraph.runsBegin == paragraph.runsEnd) {
        // An empty paragraph keeps its format (the height of the line).
        writeRunFormat(formatAt(paragraph.markFormat >= 0 ? paragraph.markFormat : paragraph.block.charFormatIndex()));
        return;
    }
    writeRuns(paragraph);
}

// \pard and what the block format and the paragraph's place (table, list)
// say.
void Writer::writeParagraphWords(const Paragraph &paragraph, const ParagraphFormat &format)
{
    ParaProps para = format.para;
    if (para.pageBreakBefore)
        m_out.word("\\page");
    m_out.word("\\pard");
    para.depth = (unsigned char)std::min(paragraph.depth, 255);
    para.inTable = paragraph.depth > 0;
    // A paragraph typed or opened without a direction is as its text shows
    // it.
    para.rightToLeft = directionOf(paragraph, format.autoDirection) == Qt::RightToLeft;
    if (paragraph.list >= 0) {
        // The list's indent is part of \li; the hanging first line is where
        // other readers draw the number.
        para.list = paragraph.list + 1;
        para.listLevel = paragraph.level;
        para.left += (paragraph.level + 1) * ListIndentTwips;
        para.firstLine = listFirstLine(paragraph.block.blockFormat());
    }
    forEachParagraphWord(para, m_paragraphSets, [this](const ParaWords::Word &word) {
        if (word.hasValue)
            m_out.word(word.name, word.value);
        else
            m_out.word(word.name);
    });
    writeFrame(format);
}

// Each run: the link it is in, its words, and its text, pictures or note.
void Writer::writeRuns(const Paragraph &paragraph)
{
    const char16_t *text = reinterpret_cast<const char16_t *>(m_text.constData()) + paragraph.position;
    // No East Asian text before it: most runs need no search of their own.
    const qsizetype eastAsianFrom = belowEastAsian(text, paragraph.length);
    int position = 0; // of the run in the paragraph's text
    for (size_t i = paragraph.runsBegin; i < paragraph.runsEnd; position += m_runs[i].length, ++i) {
        const Run &run = m_runs[i];
        const RunFormat &runFormat = formatAt(run.formatIndex);
        if (!fieldsMatch(runFormat))
            switchFields(runFormat);
        if (isPlaceholder(runFormat, text + position, run.length))
            continue;
        if (!runFormat.note.isEmpty()) {
            writeNote(runFormat, text + position, run.length);
            continue;
        }
        if (!runFormat.hidden.isEmpty()) {
            writeHiddenText(runFormat, run.length);
            continue;
        }
        if (!runFormat.bookmark.isEmpty()) {
            writeBookmarks(runFormat, text + position, run.length);
            continue;
        }
        if (!runFormat.image && runFormat.font != m_eastAsianFont && position + run.length > eastAsianFrom)
            switchEastAsianFont(runFormat, text + position, run.length);
        writeRunFormat(runFormat);
        if (runFormat.image)
            writePictures(run);
        else if (runFormat.symbolFont)
            m_out.symbolText(text + position, run.length);
        else
            m_out.text(text + position, run.length, m_text.size() - (paragraph.position + position));
    }
}

// Readers keep the font of East Asian text apart (\dbch\afN); \loch after
// it leaves \f for the other text.
void Writer::switchEastAsianFont(const RunFormat &run, const char16_t *text, int length)
{
    if (!hasEastAsian(text, length))
        return;
    m_out.word("\\dbch\\af", run.font);
    m_out.word("\\loch");
    m_eastAsianFont = run.font;
}

// Once a run: the words go straight into room for all of them, the longest
// ("\highlight" and a number) 21 bytes.
void Writer::writeRunFormat(const CharProps &run)
{
    char *const start = m_out.room(CharacterWordsRoom);
    if (char *const end = putChangedCharacterWords(run, m_current, start); end != start) {
        m_out.advance(end);
        m_out.setNeedsDelimiter(true);
    }
    m_current = run;
}

} // namespace pelmora::rtf::writer
