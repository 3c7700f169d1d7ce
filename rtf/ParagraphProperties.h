#pragma once

// Every paragraph property in one row: the words that set it, how a style
// copies it, how the reader shows it in a block format, and how the writer
// takes it back from one and writes it. A new property is a member of
// ParaProps and a row here.

#include "rtf/ControlWords.h"
#include "rtf/Properties.h"

#include <array>
#include <span>

class QTextBlockFormat;

namespace pelmora::rtf {

// The words a row writes, each with its number or without one.
struct ParaWords {
    struct Word {
        const char *name = nullptr;
        int value = 0;
        bool hasValue = false;
    };
    std::array<Word, 4> words{};
    int count = 0;

    void add(const char *name) { words[size_t(count++)] = {name, 0, false}; }
    void add(const char *name, int value) { words[size_t(count++)] = {name, value, true}; }
    void addNonZero(const char *name, int value)
    {
        if (value != 0)
            add(name, value);
    }
};

struct ParaProperty {
    // A word and what it sets: its number, or 0 when it has none.
    struct Setter {
        Keyword keyword = Keyword::Unknown;
        void (*set)(ParaProps &para, int value) = nullptr;
    };
    const char *name;
    // The words that set it; null setters end the list. None: the reader
    // sets it where it reads the construct (the list or table it is in),
    // and a style does not carry it.
    std::array<Setter, 4> words;
    // Copies what the words set, for a style naming it.
    void (*copy)(ParaProps &to, const ParaProps &from);
    // Into a block format; null where the document's structure shows it.
    void (*show)(const ParaProps &para, QTextBlockFormat &format);
    // Out of a block format, for the writer; null where the writer takes it
    // from the document's structure or the text.
    void (*take)(const QTextBlockFormat &format, ParaProps &para);
    // Its words after \pard; null where the writer writes it elsewhere.
    void (*write)(const ParaProps &para, ParaWords &words);
};

// The rows, in the order the writer writes their words and the reader sets
// their block-format properties.
std::span<const ParaProperty> paragraphProperties();

// The fields of `fields` (row bits) from `from` into `to`.
void copyParagraphFields(quint32 fields, ParaProps &to, const ParaProps &from);

// The block format of a paragraph's properties.
QTextBlockFormat blockFormatOf(const ParaProps &para);

// What a block format says of the properties the writer takes from it.
ParaProps paragraphPropertiesOf(const QTextBlockFormat &format);

// The words of a paragraph's properties, in the rows' order.
template <typename WriteWord>
void forEachParagraphWord(const ParaProps &para, WriteWord &&writeWord)
{
    for (const ParaProperty &property : paragraphProperties()) {
        if (!property.write)
            continue;
        ParaWords words;
        property.write(para, words);
        for (int i = 0; i < words.count; ++i)
            writeWord(words.words[size_t(i)]);
    }
}

} // namespace pelmora::rtf
