// Notes and the groups kept whole (headers, footers, \\info): kept as the
// file wrote them for the writer, a note's text read for its mark.

#include "rtf/read/Reader.h"

#include "rtf/ContentSink.h"

namespace pelmora::rtf::reader {

namespace {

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

} // namespace

// ---- notes and the groups kept whole

void Reader::beginKeptGroup(Keyword keyword, const Token &token, bool ignorable)
{
    const State &s = current();
    const bool wanted = keyword != Keyword::Note || m_notes < MaxNotes;
    // In the document's own group it would reach to the end of the file.
    if (!wanted || s.destination != Destination::Body || m_groups.depth() < 2 || token.data.isEmpty()) {
        state().destination = Destination::Skipped;
        return;
    }
    state().destination = keyword == Keyword::Note ? Destination::Note : Destination::Kept;
    // From the backslash of the word, or of the \* before it.
    m_keptStart = ignorable ? m_starOffset : token.data.data() - m_data.data() - 1;
    m_keptDepth = m_groups.depth();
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
    if (group.startsWith("\\info") || group.startsWith("\\*\\info"))
        m_info = documentInfo(group, m_pages, m_documentCodePage);
    const bool laterSection = m_keptKind == Keyword::KeptSectionGroup && m_firstSectionEnded;
    QByteArray &kept = m_keptKind == Keyword::KeptSectionGroup ? sectionKept() : m_kept.document;
    kept += '{';
    kept += group;
    if (laterSection)
        addTables(group, m_sectionTables, m_sectionTablesSeen);
    else
        addTables(group, m_kept.tables, m_keptTablesSeen);
}

// ---- sections

// \sect ends the paragraph before it; the paragraph after it starts the
// next section and carries its break.
void Reader::sectionBreak()
{
    m_firstSectionEnded = true;
    if (m_paragraphHasContent)
        endParagraph();
    if (keptSize() + 5 <= MaxKeptBytes)
        m_section += "\\sect";
}

// The format a paragraph is given, with the words of its frame and what
// the file said of the section it starts, if any.
QTextBlockFormat Reader::withKept(const QTextBlockFormat &format) const
{
    const int frame = current().frame;
    if (m_section.isEmpty() && frame == 0)
        return format;
    QTextBlockFormat kept = format;
    if (frame != 0) {
        kept.setProperty(FrameProperty, m_frames[size_t(frame - 1)]);
        kept.setProperty(FrameHashProperty, frame);
    }
    if (!m_section.isEmpty()) {
        kept.setProperty(SectionProperty, m_section);
        if (!m_sectionTables.isEmpty())
            kept.setProperty(SectionTablesProperty, QVariant::fromValue(m_sectionTables));
        kept.setProperty(SectionSerialProperty, m_sections + 1);
    }
    return kept;
}

// The paragraph's format is final: what comes after it goes with the next.
void Reader::sectionGiven()
{
    if (m_section.isEmpty())
        return;
    ++m_sections;
    m_sectionsKept += m_section.size();
    m_section.clear();
    m_sectionTables = KeptTables();
    m_sectionTablesSeen.clear();
}

// The fonts and colours of the file's tables that `group` names, for the
// writer to number again.
void Reader::addTables(QByteArrayView group, KeptTables &tables, QSet<qint64> &seen)
{
    forEachTableNumber(group, [&](TableKind kind, int number) {
        const qint64 key = kind == TableKind::Font ? qint64(number) : qint64(number) + (qint64(1) << 32);
        if (seen.contains(key))
            return;
        seen.insert(key);
        if (kind == TableKind::Font) {
            if (const FontTable::Font *font = m_fonts.find(number))
                tables.fonts.append({number, qMax(font->charset, 0), font->pitch, font->name});
        } else if (const QColor color = m_colors.color(number); color.isValid()) {
            tables.colors.append({number, color.rgb()});
        }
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
    const State &s = current();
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
    QTextCharFormat format = formatOf(chars, s.link, s.field);
    QByteArray note;
    note.reserve(group.size() + 1);
    note += '{';
    note += group;
    format.setProperty(NoteProperty, note);
    format.setProperty(NoteHashProperty, int(qHash(note)));
    format.setProperty(NoteSerialProperty, m_notes);
    format.setProperty(NoteKindProperty, int(m_endnote ? NoteKind::Endnote : NoteKind::Footnote));
    format.setProperty(NoteAutomaticProperty, automatic);
    KeptTables tables;
    QSet<qint64> seen;
    addTables(group, tables, seen);
    if (!tables.isEmpty())
        format.setProperty(NoteTablesProperty, QVariant::fromValue(tables));
    if (!text.isEmpty())
        format.setToolTip(text);
    m_sink.insertText(mark, format);
    markFieldShown(s.field);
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
        m_sink.insertText(text.first(start), formatOf(m_runChars, m_runLink, m_runField));
    m_run.clear();
    return mark;
}

// Words inside a note: only what its text needs (and \ftnalt); the groups
// it holds are not its text, but for a field's result.
void Reader::noteWord(const Token &token, bool ignorable)
{
    const ControlWord word = m_words.lookup(token.key, token.data);
    if (ignorable || word.kind == WordKind::Destination) {
        if (ignorable || (word.keyword != Keyword::Field && word.keyword != Keyword::FieldResult))
            state().destination = Destination::Skipped;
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
        State &s = state();
        GroupFormatting formatting{s.chars, s.para, s.fontSlot, m_plainChars};
        applyFormatting(word, token, formatting, m_paragraphSets);
        break;
    }
    }
}

void Reader::appendNoteUnit(char16_t unit)
{
    if (current().chars.has(CharProps::Hidden) || m_noteTextUnits >= MaxNoteTextUnits)
        return;
    ++m_noteTextUnits;
    m_noteText.appendUnit(unit);
}

void Reader::appendNoteBytes(QByteArrayView bytes)
{
    if (current().chars.has(CharProps::Hidden) || m_noteTextUnits >= MaxNoteTextUnits)
        return;
    bytes = bytes.first(qMin(bytes.size(), MaxNoteTextUnits - m_noteTextUnits));
    m_noteTextUnits += bytes.size();
    m_noteText.appendBytes(bytes, codePageFor(current().chars, current().fontSlot));
}

void Reader::appendNoteCodePoint(char32_t codePoint)
{
    if (current().chars.has(CharProps::Hidden) || m_noteTextUnits >= MaxNoteTextUnits)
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

} // namespace pelmora::rtf::reader
