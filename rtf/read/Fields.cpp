// Fields: the instruction of a HYPERLINK field made the link its result is.

#include "rtf/read/Reader.h"


namespace pelmora::rtf::reader {

namespace {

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
