// Fields around runs: each field a file had (its instruction as the file
// wrote it, fonts and colours numbered anew), and links of the editor's
// own. A field's group opens before the first run of its result and closes
// after the last, so a result spanning paragraphs holds their breaks.

#include "rtf/write/Writer.h"

#include <QTextBlock>

#include <algorithm>

namespace pelmora::rtf::writer {

namespace {

// How far past empty paragraphs a field's result is looked for.
constexpr size_t MaxEmptyParagraphsInField = 64;

} // namespace

// The fields a format's characters are in: their fonts and colours join
// our tables (each field once), and whether one is the link.
void Writer::collectFields(RunFormat &run, const QTextCharFormat &format)
{
    run.fields = fieldChain(format);
    for (const FieldNode *node = run.fields.innermost.get(); node; node = node->outer.get()) {
        run.fieldLink = run.fieldLink || node->link;
        if (!m_fieldTables.contains(node))
            m_fieldTables.insert(node, addTables(node->tables));
    }
    if (run.href.isEmpty())
        run.fieldLink = false;
}

// Most runs are in no field and no link, or in those of the run before.
bool Writer::fieldsMatch(const RunFormat &run) const
{
    if (run.fields.innermost.get() != m_openInnermost)
        return false;
    if (run.fieldLink || run.href.isEmpty())
        return m_openHref.isEmpty();
    return run.href.constData() == m_openHref.constData() || run.href == m_openHref;
}

// The run's kept fields, outermost first, in m_wanted.
void Writer::wantFields(const RunFormat &run)
{
    m_wanted.clear();
    for (const FieldNode *node = run.fields.innermost.get(); node; node = node->outer.get())
        m_wanted.push_back(node);
    std::reverse(m_wanted.begin(), m_wanted.end());
}

// How many of the open fields, from the outermost, the run is in too.
size_t Writer::openFieldsShared(const RunFormat &run)
{
    wantFields(run);
    size_t shared = 0;
    while (shared < m_openFields.size() && shared < m_wanted.size() && m_openFields[shared].node == m_wanted[shared])
        ++shared;
    return shared;
}

void Writer::switchFields(const RunFormat &run)
{
    size_t shared = openFieldsShared(run);
    const bool ownLink = !run.href.isEmpty() && !run.fieldLink;
    if (ownLink && shared == m_wanted.size() && shared + 1 == m_openFields.size()
        && !m_openFields.back().node && m_openFields.back().href == run.href)
        ++shared;
    closeFields(shared, true);
    for (size_t i = m_openFields.size(); i < m_wanted.size(); ++i)
        openField(*m_wanted[i]);
    if (ownLink && (m_openFields.empty() || m_openFields.back().node))
        openLink(run.href);
    settleOpenFields();
}

void Writer::openField(const FieldNode &field)
{
    m_openFields.push_back({&field, {}, m_current, m_eastAsianFont, m_paragraphIndex});
    m_out.append("{\\field");
    static constexpr std::pair<FieldNode::Word, const char *> Words[] = {
        {FieldNode::Dirty, "\\flddirty"}, {FieldNode::Edited, "\\fldedit"},
        {FieldNode::Locked, "\\fldlock"}, {FieldNode::Private, "\\fldpriv"}};
    for (const auto &[bit, word] : Words) {
        if (field.words & bit)
            m_out.append(word);
    }
    const QByteArray instruction = renumbered(field.instruction, m_fieldTables.value(&field));
    m_out.append(instruction.constData(), instruction.size());
    m_out.word("{\\fldrslt");
}

// A link of the editor's own is a field whose result holds the runs of
// its text; the formats inside end with its group.
void Writer::openLink(const QString &href)
{
    m_openFields.push_back({nullptr, href, m_current, m_eastAsianFont, m_paragraphIndex});
    m_out.append("{\\field{\\*\\fldinst{HYPERLINK ");
    // A place in the document itself is the \l switch's.
    const bool anchor = href.startsWith(u'#');
    m_out.append(anchor ? "\\\\l \"" : "\"");
    for (const QChar c : QStringView(href).mid(anchor ? 1 : 0)) {
        const char16_t unit = c.unicode();
        // The field's own escapes (\\ and \"), then the file's.
        if (unit == '\\') {
            m_out.append("\\\\\\\\");
        } else if (unit == '"') {
            m_out.append("\\\\\"");
        } else if (unit == '{' || unit == '}') {
            m_out.append('\\');
            m_out.append(char(unit));
        } else if (unit >= 0x20 && unit < 0x80) {
            m_out.append(char(unit));
        } else {
            m_out.word("\\u", int(qint16(unit)));
            m_out.append('?');
        }
    }
    m_out.append("\"}}{\\fldrslt{");
    m_out.setNeedsDelimiter(false);
}

// Closes the fields open past the first `keep`. The paragraph's words were
// inside a field opened in a paragraph before: a paragraph that goes on
// after it states them again, as the group took them along.
void Writer::closeFields(size_t keep, bool paragraphGoesOn)
{
    bool wordsLost = false;
    while (m_openFields.size() > keep) {
        const OpenField &field = m_openFields.back();
        m_out.append(field.node ? "}}" : "}}}");
        m_out.setNeedsDelimiter(false);
        m_current = field.outside;
        m_eastAsianFont = field.outsideEastAsianFont;
        wordsLost = wordsLost || field.paragraph != m_paragraphIndex;
        m_openFields.pop_back();
    }
    settleOpenFields();
    if (wordsLost && paragraphGoesOn && m_paragraphIndex < m_paragraphs.size()) {
        const Paragraph &paragraph = m_paragraphs[m_paragraphIndex];
        writeParagraphWords(paragraph, paragraphFormat(paragraph.block));
    }
}

void Writer::settleOpenFields()
{
    m_openInnermost = nullptr;
    m_openHref.clear();
    for (auto it = m_openFields.rbegin(); it != m_openFields.rend(); ++it) {
        if (it->node) {
            m_openInnermost = it->node;
            break;
        }
        m_openHref = it->href;
    }
}

// How many of the open fields the next paragraph with text starts in, when
// nothing but paragraphs of the same cell (or outside tables) lies between:
// those stay open over the paragraph's end. Links of the editor's own end
// with their paragraph.
size_t Writer::fieldsGoingOn(size_t step)
{
    const Paragraph &paragraph = m_paragraphs[m_steps[step].index];
    if (m_openFields.empty() || paragraph.endsCell)
        return 0;
    for (size_t i = step + 1; i < m_steps.size() && i <= step + MaxEmptyParagraphsInField; ++i) {
        if (m_steps[i].kind != Step::Text)
            return 0;
        const Paragraph &next = m_paragraphs[m_steps[i].index];
        if (next.depth != paragraph.depth)
            return 0;
        if (next.runsBegin == next.runsEnd) {
            if (next.endsCell)
                return 0;
            continue;
        }
        size_t shared = openFieldsShared(formatAt(m_runs[next.runsBegin].formatIndex));
        while (shared > 0 && !m_openFields[shared - 1].node)
            --shared;
        return shared;
    }
    return 0;
}

// The fields that end with the paragraph close before its break, but for
// those whose result ended with the break in the file (a table of
// contents): they close after it, and the fields around them too.
void Writer::endParagraph(size_t step, const Paragraph &paragraph, bool last)
{
    const size_t keep = last ? 0 : fieldsGoingOn(step);
    size_t afterBreak = keep; // the fields from keep to here close after the break
    if (!last && !paragraph.endsCell) {
        afterBreak = m_openFields.size();
        while (afterBreak > keep
               && !(m_openFields[afterBreak - 1].node && m_openFields[afterBreak - 1].node->endsParagraph))
            --afterBreak;
    }
    closeFields(afterBreak, true);
    // LibreOffice drops the text of a paragraph whose mark is raised or
    // lowered.
    if (m_current.has(CharProps::Superscript) || m_current.has(CharProps::Subscript)) {
        m_out.word("\\nosupersub");
        m_current.set(CharProps::Superscript, false);
        m_current.set(CharProps::Subscript, false);
    }
    if (last)
        return;
    if (!paragraph.endsCell)
        m_out.word("\\par\r\n", false);
    else if (paragraph.depth == 1)
        m_out.word("\\cell\r\n", false);
    else
        m_out.append("\\nestcell{\\nonesttables\\par}\r\n"); // readers without nested tables see paragraphs
    closeFields(keep, false);
    if (paragraphFormat(paragraph.block).pageAfter)
        m_out.word("\\page", false);
}

// A result the file left empty shows a mark of ours: it is written back
// empty.
bool Writer::isPlaceholder(const RunFormat &run, const char16_t *text, int length)
{
    const FieldNode *field = run.fields.innermost.get();
    return field && !field->placeholder.isEmpty() && field->placeholder.size() == length
        && QStringView(text, length) == field->placeholder;
}

} // namespace pelmora::rtf::writer
