// What the reader kept of a file as it was (the document's and the first
// section's groups, headers, footers, notes): written back byte for byte,
// with the numbers of fonts and colours changed to those of our tables.

#include "rtf/write/Writer.h"

#include "rtf/KeptTables.h"

#include <QColor>

#include <algorithm>

namespace pelmora::rtf::writer {

// Puts the fonts and colours kept RTF names in our tables.
Renumbering Writer::addTables(const QStringList &tables)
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
    const CharacterWords outside = m_current;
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
