// Fields: the instruction of a HYPERLINK field made the link its result is.

#include "rtf/read/Reader.h"

#include <vector>

namespace pelmora::rtf::reader {

namespace {

// A field instruction's arguments: words apart by white space, or text in
// quotes, inside which \\ and \" stand for \ and ".
struct FieldArgument {
    QString text;
    bool quoted = false;
};

bool isQuoteEscape(const QString &instruction, qsizetype i)
{
    return instruction.at(i) == u'\\' && i + 1 < instruction.size()
        && (instruction.at(i + 1) == u'"' || instruction.at(i + 1) == u'\\');
}

// From the opening quote at `i`; returns where the argument ends, past its
// closing quote.
qsizetype readQuoted(const QString &instruction, qsizetype i, QString &text)
{
    for (++i; i < instruction.size() && instruction.at(i) != u'"'; ++i) {
        if (isQuoteEscape(instruction, i))
            ++i;
        text += instruction.at(i);
    }
    return i + 1;
}

// A word ends at white space or a quote.
qsizetype readBare(const QString &instruction, qsizetype i, QString &text)
{
    for (; i < instruction.size() && !instruction.at(i).isSpace() && instruction.at(i) != u'"'; ++i)
        text += instruction.at(i);
    return i;
}

std::vector<FieldArgument> fieldArguments(const QString &instruction)
{
    std::vector<FieldArgument> arguments;
    for (qsizetype i = 0, n = instruction.size(); i < n;) {
        if (instruction.at(i).isSpace()) {
            ++i;
            continue;
        }
        FieldArgument &argument = arguments.emplace_back();
        argument.quoted = instruction.at(i) == u'"';
        i = argument.quoted ? readQuoted(instruction, i, argument.text) : readBare(instruction, i, argument.text);
    }
    return arguments;
}

// \l, \o and \t take an argument; \m, \n and \h take none.
bool switchTakesArgument(const QString &name)
{
    return name == u"l" || name == u"o" || name == u"t";
}

// The target of a HYPERLINK field instruction: its first argument, with
// "#anchor" from \l; empty for any other field. Quotes are optional.
QString hyperlinkTarget(const QString &instruction)
{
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
    if (href.isEmpty())
        return;
    // One number for each target: equal numbers are equal links.
    int &number = m_linkNumbers[href];
    if (number == 0) {
        m_links.push_back(href);
        number = int(m_links.size());
    }
    state().link = number;
}

} // namespace pelmora::rtf::reader
