#include "rtf/StyleSheet.h"

#include "rtf/ReaderLimits.h"

namespace pelmora::rtf {

namespace {

constexpr int MaxStyleChain = 32;
constexpr size_t MaxStyleOps = 256;

// Takes formatting words and keeps nothing: tells them from other words.
struct NoFormatting {
    void plain() {}
    void paragraphDefault() {}
    void setFlag(CharProps::Flag, bool) {}
    void setChar(CharField, int CharProps::*, int) {}
    template <typename T>
    void setPara(ParaField, T ParaProps::*, T) {}
};

} // namespace

void StyleSheet::word(const ControlWord &word, const Token &token)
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
    default: {
        NoFormatting probe;
        if (applyFormatting(word, token, probe)) {
            if (m_entry.ops.size() < MaxStyleOps)
                m_entry.ops.push_back({word, token});
            m_open = true;
        }
        break;
    }
    }
}

void StyleSheet::text(QByteArrayView bytes)
{
    if (bytes.contains(';'))
        finishEntry();
}

void StyleSheet::finishEntry()
{
    if (m_open)
        if (m_styles.size() < MaxTableEntries || m_styles.contains(m_key))
            m_styles.insert(m_key, std::move(m_entry));
    m_entry = Style{};
    m_open = false;
    m_key = key(Keyword::Style, 0);
}

void StyleSheet::apply(Keyword kind, int number, GroupFormatting &target) const
{
    // Collect the chain of \sbasedon from the style up; a style based on
    // itself or a cycle ends the chain where it repeats.
    const Style *chain[MaxStyleChain];
    int length = 0;
    for (int n = number; length < MaxStyleChain;) {
        const auto it = m_styles.constFind(key(kind, n));
        if (it == m_styles.constEnd())
            break;
        bool seen = false;
        for (int i = 0; i < length; ++i)
            seen = seen || chain[i] == &*it;
        if (seen)
            break;
        chain[length++] = &*it;
        n = it->basedOn;
    }
    // A file may name a style on every paragraph: the work per naming
    // stays bounded however long the chain.
    size_t budget = MaxStyleOps;
    while (length > 0 && budget > 0) {
        for (const Op &op : chain[--length]->ops) {
            if (budget-- == 0)
                break;
            applyFormatting(op.word, op.token, target);
        }
    }
}

} // namespace pelmora::rtf
