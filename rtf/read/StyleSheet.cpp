#include "rtf/read/StyleSheet.h"

#include "rtf/ReaderLimits.h"

namespace pelmora::rtf {

namespace {

constexpr int MaxStyleChain = 32;

} // namespace

void StyleFormat::plain()
{
    m_plain = true;
    m_charRows = 0;
    m_slot = FontSlot::Western;
}

void StyleFormat::paragraphDefault()
{
    m_paragraphDefault = true;
    m_paraFields = 0;
}

void StyleFormat::then(const StyleFormat &later)
{
    if (later.m_plain) {
        m_plain = true;
        m_chars = later.m_chars;
        m_charRows = later.m_charRows;
    } else {
        later.setFieldsOf(m_chars);
        m_charRows |= later.m_charRows;
    }
    if (later.m_paragraphDefault) {
        m_paragraphDefault = true;
        m_para = later.m_para;
        m_paraFields = later.m_paraFields;
    } else {
        later.setFieldsOf(m_para);
        m_paraFields |= later.m_paraFields;
    }
}

void StyleSheet::word(const ControlWord &word, const Token &token, ParagraphSets &sets)
{
    const int value = token.hasParameter ? token.parameter : 0;
    switch (word.keyword) {
    case Keyword::Style:
    case Keyword::CharStyle:
    case Keyword::SectionStyle:
    case Keyword::TableStyle:
        m_key = key(word.keyword, value);
        m_open = true;
        break;
    case Keyword::BasedOn:
        m_entry.basedOn = value;
        m_open = true;
        break;
    default:
        if (applyFormatting(word, token, m_entry.own, sets))
            m_open = true;
        break;
    }
}

void StyleSheet::text(QByteArrayView bytes)
{
    if (bytes.contains(';'))
        finishEntry();
}

void StyleSheet::finishEntry()
{
    if (m_open && (m_styles.size() < MaxTableEntries || m_styles.contains(m_key))) {
        Style &style = m_styles[m_key];
        const bool queued = style.pending;
        style = m_entry;
        style.pending = true;
        if (!queued)
            m_pending.push_back(m_key);
    }
    m_entry = Style{};
    m_open = false;
    m_key = key(Keyword::Style, 0);
}

void StyleSheet::end()
{
    for (const qint64 styleKey : m_pending)
        resolve(styleKey);
    m_pending.clear();
}

void StyleSheet::resolve(qint64 styleKey)
{
    // The chain of \sbasedon from the style up, within the style's own kind;
    // a style based on itself or a cycle ends the chain where it repeats.
    Style *chain[MaxStyleChain];
    int length = 0;
    const quint32 visit = ++m_visits;
    for (qint64 k = styleKey; length < MaxStyleChain;) {
        const auto it = m_styles.find(k);
        if (it == m_styles.end() || it->visit == visit)
            break;
        it->visit = visit;
        chain[length++] = &*it;
        k = (styleKey & ~qint64(0xffffffff)) | quint32(it->basedOn);
    }
    if (length == 0)
        return;
    Style &style = *chain[0];
    StyleFormat resolved;
    while (length > 0)
        resolved.then(chain[--length]->own);
    style.resolved = resolved;
    style.pending = false;
}

} // namespace pelmora::rtf
