/*
 * Works out the text a field shows when it has no result of its own. emptyResultOf() splits the
 * instruction into arguments, takes the first as the field's name and picks the value: the given
 * time for dates, the document's properties, or the state of a check box read from the field's own
 * group. The properties come from documentInfo(), which must have run over the \info group first.
 * Nothing is kept between calls: time, locale and properties are all passed in, and lengths taken
 * from the file are capped at MaxFieldValueUnits.
 */
#include "rtf/read/FieldValues.h"

#include "rtf/CodePages.h"
#include "rtf/ReaderLimits.h"
#include "rtf/Tokenizer.h"

#include <QLocale>

namespace pelmora::rtf::reader {

namespace {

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
    // Without a closing quote this is size() + 1, so callers may only compare it with the size,
    // not index with it.
    return i + 1;
}

// A word ends at white space or a quote.
qsizetype readBare(const QString &instruction, qsizetype i, QString &text)
{
    // The quote is left for the next argument, so \@"d" gives the bare \@ and then the quoted d.
    // The caller starts on a character that is neither space nor quote, so at least one is taken
    // and its loop moves on.
    for (; i < instruction.size() && !instruction.at(i).isSpace() && instruction.at(i) != u'"'; ++i)
        text += instruction.at(i);
    return i;
}

// The text of one \info entry ({\title ...}) as it is read: bytes in the
// document's code page, \u with its fallback skipped.
class InfoText {
public:
    InfoText(CodePages &pages, int codePage) : m_text(pages), m_codePage(codePage) {}

    void bytes(QByteArrayView bytes)
    {
        const qsizetype skipped = qMin<qsizetype>(m_skip, bytes.size());
        m_skip -= int(skipped);
        bytes = bytes.sliced(skipped);
        bytes = bytes.first(qMin(bytes.size(), MaxFieldValueUnits - m_units));
        m_units += bytes.size();
        m_text.appendBytes(bytes, m_codePage);
    }
    void word(const Token &token)
    {
        if (m_skip > 0) {
            --m_skip;
        } else if (token.data == "uc") {
            m_unicodeSkip = qBound(0, token.hasParameter ? token.parameter : 1, 255);
        } else if (token.data == "u" && token.hasParameter && m_units < MaxFieldValueUnits) {
            const int value = token.parameter < 0 ? token.parameter + 0x10000 : token.parameter;
            m_text.appendCodePoint(value < 0 || value > 0x10FFFF ? 0xFFFD : char32_t(value));
            ++m_units;
            m_skip = m_unicodeSkip;
        }
    }
    QString finish()
    {
        QString text = m_text.finish().toString();
        m_text.clear();
        m_units = 0;
        m_skip = 0;
        return text;
    }
    // A fallback doesn't reach past the end of the group it is in, so text after the brace is
    // kept.
    void endGroup() { m_skip = 0; }

private:
    RunText m_text;
    int m_codePage;
    int m_unicodeSkip = 1;
    int m_skip = 0;
    qsizetype m_units = 0;
};

// \ffres is the box's state (25: as \ffdefres says); checked is 1.
bool checkBoxChecked(QByteArrayView group)
{
    // Groups are not tracked, so the words count at any depth and the last of each wins.
    // \ffres25\ffdefres1 is checked; with neither word, 25 falls back to 0, unchecked.
    int result = 25, defaultResult = 0;
    Tokenizer tokens(group);
    for (Token token = tokens.next(); token.kind != Token::Kind::End; token = tokens.next()) {
        if (token.kind != Token::Kind::ControlWord || !token.hasParameter)
            continue;
        if (token.data == "ffres")
            result = token.parameter;
        else if (token.data == "ffdefres")
            defaultResult = token.parameter;
    }
    return (result == 25 ? defaultResult : result) == 1;
}

// The \* switch's change of case.
QString withCase(const QString &text, const QString &change, const QLocale &locale)
{
    if (change == u"UPPER")
        return locale.toUpper(text);
    if (change == u"LOWER")
        return locale.toLower(text);
    // CAPS makes "annual report" into "Annual Report", FIRSTCAP into "Annual report"; other
    // letters keep their case. An empty change returns the text as it is.
    QString changed = text;
    for (qsizetype i = 0; i < changed.size(); ++i) {
        const bool wordStart = i == 0 || changed.at(i - 1).isSpace();
        if (wordStart && (change == u"CAPS" || (change == u"FIRSTCAP" && i == 0)))
            changed[i] = changed.at(i).toUpper();
    }
    return changed;
}

void appendLiteral(QString &format, QStringView text)
{
    // An empty pair of quotes would itself be read as a quote character. Inside quotes a quote is
    // doubled: o'clock becomes 'o''clock'.
    if (text.isEmpty())
        return;
    format += u'\'';
    for (const QChar c : text)
        format += c == u'\'' ? QStringView(u"''") : QStringView(&c, 1);
    format += u'\'';
}

// A run of one of Word's picture letters as Qt's format letters.
QString qtLetters(char16_t letter, qsizetype count)
{
    // Runs are cut to the longest Qt knows, as it would read the surplus as a further field. Qt
    // has no single y for the year, so y becomes yy, and three or more become yyyy.
    switch (letter) {
    case u'd': return QString(qMin<qsizetype>(count, 4), u'd');
    case u'M': return QString(qMin<qsizetype>(count, 4), u'M');
    case u'y': return count <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
    default: return QString(qMin<qsizetype>(count, 2), QChar(letter)); // h, H, m, s
    }
}

} // namespace

// DATE \@ "d MMMM" gives DATE, \@ and the quoted d MMMM. The quoted flag lets callers tell a
// switch from text that merely looks like one.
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

DocumentInfo documentInfo(QByteArrayView info, CodePages &pages, int codePage)
{
    DocumentInfo result;
    InfoText text(pages, codePage);
    QString *entry = nullptr; // the one being read
    int depth = 0, entryDepth = 0;
    Tokenizer tokens(info);
    for (Token token = tokens.next(); token.kind != Token::Kind::End; token = tokens.next()) {
        switch (token.kind) {
        case Token::Kind::GroupStart: ++depth; break;
        case Token::Kind::GroupEnd:
            // An entry is stored only when the group that opened it closes, so groups nested in a
            // title add to it. Tested before depth goes down, since entryDepth was taken inside
            // the group.
            if (entry && depth == entryDepth) {
                *entry = text.finish();
                entry = nullptr;
            }
            text.endGroup();
            --depth;
            break;
        case Token::Kind::ControlWord:
            if (entry) {
                text.word(token);
            } else if (depth > 0) {
                // In {\info{\title X}}, \info matches nothing and leaves entry null; \title then
                // opens one at depth 2. Text of other entries is dropped because entry stays null.
                entry = token.data == "title" ? &result.title
                    : token.data == "subject" ? &result.subject
                    : token.data == "author"  ? &result.author
                                              : nullptr;
                entryDepth = depth;
            }
            break;
        case Token::Kind::Text:
            if (entry)
                text.bytes(token.data);
            break;
        case Token::Kind::HexByte:
            if (entry) {
                const char byte = char(token.byte);
                text.bytes(QByteArrayView(&byte, 1));
            }
            break;
        default: break;
        }
    }
    return result;
}

// These names must match the ones emptyResultOf() gives a value for.
bool showsValueWhenEmpty(const QString &instruction)
{
    const QStringView name = firstWord(instruction);
    for (const char16_t *known : {u"DATE", u"TIME", u"TITLE", u"SUBJECT", u"AUTHOR", u"FORMCHECKBOX"}) {
        if (name.compare(QStringView(known), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Stops where readBare() does. The result is a view into the caller's text, and is empty for a
// blank instruction or one that starts with a quote.
QStringView firstWord(QStringView instruction)
{
    qsizetype start = 0;
    while (start < instruction.size() && instruction.at(start).isSpace())
        ++start;
    qsizetype end = start;
    while (end < instruction.size() && !instruction.at(end).isSpace() && instruction.at(end) != u'"')
        ++end;
    return instruction.sliced(start, end - start);
}

EmptyResult emptyResultOf(const QString &instruction, QByteArrayView group, const DocumentInfo &info,
                          const QDateTime &now, const QLocale &locale)
{
    const std::vector<FieldArgument> arguments = fieldArguments(instruction);
    if (arguments.empty() || arguments.front().quoted)
        return {};
    const QString name = arguments.front().text.toUpper();
    if (name == u"FORMCHECKBOX")
        return {checkBoxChecked(group) ? QStringLiteral("\u2612") : QStringLiteral("\u2610"), false};
    QString picture, change;
    bool pictureGiven = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const FieldArgument &argument = arguments[i];
        if (argument.quoted)
            continue;
        if (argument.text.startsWith(u"\\@")) {
            pictureGiven = true;
            // The picture may be joined to the switch, as in \@d.M, or be the next argument, which
            // is then stepped over so that it isn't read as a switch.
            picture = argument.text.size() > 2 || i + 1 >= arguments.size() ? argument.text.mid(2) : arguments[++i].text;
        } else if (argument.text == u"\\*" && i + 1 < arguments.size()) {
            // Other words, such as MERGEFORMAT, are stepped over without replacing a change found
            // earlier.
            const QString word = arguments[++i].text.toUpper();
            if (word == u"UPPER" || word == u"LOWER" || word == u"CAPS" || word == u"FIRSTCAP")
                change = word;
        }
    }
    EmptyResult result;
    result.writtenBack = true;
    if (name == u"DATE")
        result.text = pictureGiven ? formatDateTime(now, picture, locale) : locale.toString(now.date(), QLocale::ShortFormat);
    else if (name == u"TIME")
        result.text = pictureGiven ? formatDateTime(now, picture, locale) : locale.toString(now.time(), QLocale::ShortFormat);
    else if (name == u"TITLE")
        result.text = info.title;
    else if (name == u"SUBJECT")
        result.text = info.subject;
    else if (name == u"AUTHOR")
        result = {info.author, false};
    result.text = withCase(result.text.left(MaxFieldValueUnits), change, locale);
    return result;
}

// Turns a picture in Word's letters into a Qt format: dd.MM 'at' h:mm becomes dd'.'MM' at 'h':'mm.
QString formatDateTime(const QDateTime &when, const QString &picture, const QLocale &locale)
{
    // Literal text is quoted once for all of it: two quoted pieces side by
    // side would read as a quote.
    QString format, literal;
    const auto letters = [&](QStringView qt) {
        // Pending literal text goes out first, so it keeps its place before these letters.
        appendLiteral(format, literal);
        literal.clear();
        format += qt;
    };
    for (qsizetype i = 0, n = picture.size(); i < n;) {
        const QChar c = picture.at(i);
        if (c == u'\'') {
            const qsizetype close = picture.indexOf(u'\'', i + 1);
            // An unclosed quote makes the rest of the picture literal.
            const qsizetype end = close < 0 ? n : close;
            literal += QStringView(picture).sliced(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        const QStringView rest = QStringView(picture).sliced(i);
        // Tested before single letters, or the m in am/pm would be read as minutes.
        if (rest.startsWith(u"am/pm", Qt::CaseInsensitive)) {
            letters(c.isUpper() ? u"AP" : u"ap");
            i += 5;
            continue;
        }
        if (rest.startsWith(u"a/p", Qt::CaseInsensitive)) {
            letters(c.isUpper() ? u"A" : u"a");
            i += 3;
            continue;
        }
        // Word reads d, y and s in either case; M is the month, m the minute.
        const char16_t letter = c == u'D' ? u'd' : c == u'Y' ? u'y' : c == u'S' ? u's' : c.unicode();
        if (QStringView(u"dMyhHms").contains(QChar(letter))) {
            qsizetype count = 1;
            while (i + count < n && picture.at(i + count) == c)
                ++count;
            letters(qtLetters(letter, count));
            i += count;
            continue;
        }
        // Quoting everything else keeps letters that only Qt gives a meaning, such as z or t, as
        // plain text.
        literal += c;
        ++i;
    }
    appendLiteral(format, literal);
    return locale.toString(when, format);
}

} // namespace pelmora::rtf::reader
