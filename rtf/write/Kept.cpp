// What the reader kept of a file as it was (the document's and the
// sections' groups, headers, footers, notes): written back byte for byte,
// with the numbers of fonts and colours changed to those of our tables.

#include "rtf/write/Writer.h"

#include "rtf/KeptTables.h"

#include <algorithm>

namespace pelmora::rtf::writer {

// Puts the fonts and colours kept RTF names in our tables.
Renumbering Writer::addTables(const KeptTables &tables)
{
    Renumbering renumbering;
    for (const KeptFont &font : tables.fonts)
        renumbering.fonts.insert(font.number, fontIndex(FontEntry{font.name, std::clamp(font.charset, 0, 255),
                                                                  std::clamp(font.pitch, 0, 2)}));
    for (const KeptColor &color : tables.colors)
        renumbering.colors.insert(color.number, colorIndex(color.rgb));
    if (tables.defaultFont)
        renumbering.defaultFont = renumbering.fonts.value(*tables.defaultFont, 0);
    return renumbering;
}

QByteArray Writer::renumbered(const QByteArray &rtf, const Renumbering &renumbering)
{
    if (renumbering.fonts.isEmpty() && renumbering.colors.isEmpty())
        return rtf;
    return renumberTables(rtf, [&renumbering](TableKind kind, int number) {
        return (kind == TableKind::Font ? renumbering.fonts : renumbering.colors).value(number, number);
    });
}

// A kept group of the document's head, on a line of its own.
void Writer::writeKept(const QByteArray &rtf)
{
    if (rtf.isEmpty())
        return;
    const QByteArray kept = renumbered(rtf, m_keptTables);
    m_out.append(kept.constData(), kept.size());
    m_out.append("\r\n");
}

// A note's mark in a group of its own, \chftn for a number so readers count
// it themselves, and the note's group as the file had it.
void Writer::writeNote(const RunFormat &run, const char16_t *text, int length)
{
    const CharProps outside = m_current;
    m_out.append('{');
    m_out.setNeedsDelimiter(false);
    writeRunFormat(run);
    if (run.automaticNote)
        m_out.word("\\chftn");
    else
        m_out.text(text, length);
    m_out.append('}');
    m_current = outside;
    const QByteArray note = renumbered(run.note, run.noteTables);
    m_out.append(note.constData(), note.size());
    m_out.setNeedsDelimiter(false);
}

// Hidden text in place of its marks, in a group of its own in the marks'
// formatting.
void Writer::writeHiddenText(const RunFormat &run, int marks)
{
    const CharProps outside = m_current;
    for (int i = 0; i < marks; ++i) {
        m_out.append('{');
        m_out.setNeedsDelimiter(false);
        writeRunFormat(run);
        m_out.word("\\v");
        m_out.text(reinterpret_cast<const char16_t *>(run.hidden.constData()), run.hidden.size());
        m_out.append('}');
        m_current = outside;
    }
    m_out.setNeedsDelimiter(false);
}

// Each mark of a bookmark is its start or end, written in the mark's
// place; anything else in the run is text. The run's words come first, so
// that the mark is read back in its format.
void Writer::writeBookmarks(const RunFormat &run, const char16_t *text, int length)
{
    const auto *name = reinterpret_cast<const char16_t *>(run.bookmark.constData());
    writeRunFormat(run);
    int start = 0;
    for (int i = 0; i <= length; ++i) {
        if (i < length && text[i] != InvisibleMark)
            continue;
        if (i > start)
            m_out.text(text + start, i - start);
        if (i < length) {
            m_out.word(run.bookmarkEnd ? "{\\*\\bkmkend" : "{\\*\\bkmkstart");
            m_out.text(name, run.bookmark.size());
            m_out.append('}');
            m_out.setNeedsDelimiter(false);
        }
        start = i + 1;
    }
}

namespace {

// Kept words alone (\posx1440\phpg): nothing a file could have put there
// to break what follows.
bool isWords(const QByteArray &words)
{
    if (!words.startsWith('\\'))
        return false;
    return std::all_of(words.begin(), words.end(), [](char c) {
        return c == '\\' || c == '-' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

} // namespace

// The frame a paragraph is in and the section it starts, from its block
// format; the fonts and colours the section names join our tables.
void Writer::resolveKept(const QTextBlockFormat &block, ParagraphFormat &format)
{
    if (block.hasProperty(FrameProperty)) {
        const QByteArray frame = block.property(FrameProperty).toByteArray();
        if (isWords(frame))
            format.frame = frame;
    }
    if (!block.hasProperty(SectionProperty))
        return;
    format.section = block.property(SectionProperty).toByteArray();
    format.sectionSerial = block.intProperty(SectionSerialProperty);
    format.sectionTables = addTables(block.property(SectionTablesProperty).value<KeptTables>());
}

// A section break and what the file said of the section, before the
// paragraph it starts, which is every paragraph in turn; the second half
// of a paragraph split in two, right after the first, starts none.
void Writer::writeSection(const ParagraphFormat &format)
{
    const int previous = std::exchange(m_previousSection, format.sectionSerial);
    if (format.section.isEmpty() || (format.sectionSerial != 0 && format.sectionSerial == previous))
        return;
    const QByteArray rtf = renumbered(format.section, format.sectionTables);
    m_out.append(rtf.constData(), rtf.size());
    m_out.append("\r\n");
    m_out.setNeedsDelimiter(false);
}

// A section that starts in a table's row breaks before the row.
void Writer::writeSectionsOfRow(size_t rowStart)
{
    if (m_steps[rowStart].depth != 1)
        return;
    for (size_t i = rowStart + 1; i < m_steps.size(); ++i) {
        const Step &step = m_steps[i];
        if (step.kind == Step::RowEnd && step.depth == 1)
            return;
        if (step.kind == Step::Text)
            writeSection(paragraphFormat(m_paragraphs[step.index].block));
    }
}

// The frame's words, among the paragraph's.
void Writer::writeFrame(const ParagraphFormat &format)
{
    if (format.frame.isEmpty())
        return;
    m_out.append(format.frame.constData(), format.frame.size());
    m_out.setNeedsDelimiter(true);
}

// Pictures that stand for a shape: the shape's group as the file had it,
// once for each.
void Writer::writeShapes(const RunFormat &run, int count)
{
    const QByteArray shape = renumbered(run.shape, run.shapeTables);
    for (int n = 0; n < count; ++n)
        m_out.append(shape.constData(), shape.size());
    m_out.setNeedsDelimiter(false);
}

} // namespace pelmora::rtf::writer
