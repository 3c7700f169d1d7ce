// What the reader kept of a file as it was (the document's and the first
// section's groups, headers, footers, notes): written back byte for byte,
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

} // namespace pelmora::rtf::writer
