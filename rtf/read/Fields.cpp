// Fields: each kept whole, its instruction as RTF on the characters of its
// result; the instruction of a HYPERLINK field made the link its result is.

#include "rtf/read/Reader.h"

#include "rtf/read/FieldValues.h"

#include <QLocale>

namespace pelmora::rtf::reader {

namespace {

// \l, \o and \t take an argument; \m, \n and \h take none.
bool switchTakesArgument(const QString &name)
{
    return name == u"l" || name == u"o" || name == u"t";
}

// The target of a HYPERLINK field instruction: its first argument, with
// "#anchor" from \l; empty for any other field. Quotes are optional.
QString hyperlinkTarget(const QString &instruction)
{
    // Most fields are no link: their arguments are not looked at.
    if (firstWord(instruction).compare(u"HYPERLINK", Qt::CaseInsensitive) != 0)
        return {};
    const std::vector<FieldArgument> arguments = fieldArguments(instruction);
    if (arguments.empty() || arguments.front().quoted
        || arguments.front().text.compare(u"HYPERLINK", Qt::CaseInsensitive) != 0)
        return {};
    QString url, anchor;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const FieldArgument &argument = arguments[i];
        if (argument.quoted || !argument.text.startsWith(u'\\')) {
            if (url.isEmpty())
                url = argument.text;
            continue;
        }
        const QString name = argument.text.mid(1).toLower();
        if (!switchTakesArgument(name) || i + 1 >= arguments.size())
            continue;
        ++i;
        if (name == u"l")
            anchor = arguments[i].text;
    }
    if (!anchor.isEmpty())
        url += u'#' + anchor;
    return url;
}

} // namespace

// \field in the text: the group holds one field, kept unless it lies
// deeper than the bound or past the count.
void Reader::beginField()
{
    const State &s = current();
    // A second \field in the group says nothing more.
    if (m_groups.depth() < 2 || m_fieldGroupDepth == m_groups.depth())
        return;
    OpenField &field = m_openFields.emplace_back();
    field.outer = s.field;
    field.groupDepth = std::exchange(m_fieldGroupDepth, m_groups.depth());
    const int depth = s.field != 0 ? openField(s.field).node->depth : 0;
    field.kept = depth < MaxFieldDepth && m_keptFields < MaxFields;
}

// \fldlock, \flddirty, \fldedit and \fldpriv, written back on \field.
void Reader::fieldWord(const Token &token)
{
    const int group = fieldGroup();
    if (group == 0)
        return;
    const QByteArrayView name = token.data;
    openField(group).words |= name == "fldlock" ? FieldNode::Locked
        : name == "flddirty"                    ? FieldNode::Dirty
        : name == "fldedit"                     ? FieldNode::Edited
                                                : FieldNode::Private;
}

// The instruction of the field whose group this is starts: from the
// backslash of its word, or of the \* before it.
void Reader::beginFieldInstruction(const Token &token, bool ignorable)
{
    const int group = fieldGroup();
    if (group == 0 || openField(group).node)
        return;
    m_instructionStart = ignorable ? m_starOffset : token.data.data() - m_data.data() - 1;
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

// The \fldinst group has closed: the field is kept with it, and in a
// HYPERLINK field the group of the field, and so its \fldrslt, is a link
// from here on.
void Reader::finishFieldInstruction()
{
    const QString instruction = std::exchange(m_instruction, QString());
    const qsizetype start = std::exchange(m_instructionStart, -1);
    const QString href = hyperlinkTarget(instruction);
    State &s = state();
    if (fieldGroup() != 0 && start >= 0)
        keepField(openField(fieldGroup()), instruction, m_data.sliced(start, m_tokens.offset() - start), !href.isEmpty());
    if (href.isEmpty())
        return;
    // One number for each target: equal numbers are equal links.
    int &number = m_linkNumbers[href];
    if (number == 0) {
        m_links.push_back(href);
        number = int(m_links.size());
    }
    s.link = number;
}

void Reader::keepField(OpenField &field, const QString &instruction, QByteArrayView group, bool link)
{
    if (field.node || !field.kept)
        return;
    if (group.size() + 1 > MaxFieldGroupBytes) {
        qCDebug(lcRtfRead) << "a field instruction of" << group.size() << "bytes at byte" << m_tokens.offset()
                           << ": the field is not kept, its result stays as text";
        field.kept = false;
        return;
    }
    auto node = std::make_shared<FieldNode>();
    node->words = field.words;
    node->instruction.reserve(group.size() + 1);
    node->instruction += '{';
    node->instruction += group;
    QSet<qint64> seen;
    addTables(group, node->tables, seen);
    node->link = link;
    node->serial = ++m_keptFields;
    if (field.outer != 0) {
        node->outer = openField(field.outer).node;
        node->depth = node->outer->depth + 1;
    }
    if (showsValueWhenEmpty(instruction))
        field.instruction = instruction;
    field.node = std::move(node);
}

// \fldrslt: what follows is the result of the field whose group this is.
void Reader::beginFieldResult()
{
    const int group = fieldGroup();
    if (group == 0)
        return;
    OpenField &field = openField(group);
    if (field.node)
        state().field = group;
    else
        field.kept = false; // an instruction after it is no longer its
}

// The field's group is closing (its state is still the current one). A
// result the file left empty shows the field's value, or a mark that
// holds the field in the text.
void Reader::finishField()
{
    State &s = state();
    const int index = fieldGroup();
    OpenField &field = openField(index);
    if (field.node) {
        flushRun();
        if (!field.shown) {
            const EmptyResult value = field.instruction.isEmpty()
                ? EmptyResult()
                : emptyResultOf(field.instruction, field.node->instruction, m_info, QDateTime::currentDateTime(), QLocale());
            const QString text = value.text.isEmpty() ? QString(QChar(InvisibleMark)) : value.text;
            if (!value.writtenBack || value.text.isEmpty())
                field.node->placeholder = text;
            s.field = index;
            for (const QChar c : text)
                appendUnit(c.unicode());
            flushRun();
        }
        // Nothing came after a \par in it.
        field.node->endsParagraph = m_breakPending;
    }
    m_fieldGroupDepth = field.groupDepth;
    m_openFields.pop_back();
}

// What went into the text in a field's result is in the results of the
// fields around it too.
void Reader::markFieldShown(int index)
{
    while (index != 0 && !openField(index).shown) {
        openField(index).shown = true;
        index = openField(index).outer;
    }
}

} // namespace pelmora::rtf::reader
