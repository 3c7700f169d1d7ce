#pragma once

// Every paragraph property in one row: the words that set it, how a style
// copies it, how the reader shows it in a block format, and how the writer
// takes it back from one and writes it. A new property is a member of
// ParaProps and a row here.

#include "rtf/CharacterProperties.h"
#include "rtf/ControlWords.h"
#include "rtf/ParagraphSets.h"
#include "rtf/Properties.h"

#include <array>
#include <span>

class QTextBlockFormat;

namespace pelmora::rtf {

// What the numbers of a paragraph's properties name as the reader shows
// them: its sets, and the file's colours.
struct ShownParagraphTables {
    const ParagraphSets &sets;
    const ShownTables &tables;
};

// ... and as the writer takes them from block formats: its own sets, and
// the colour table it writes.
struct WrittenParagraphTables {
    ParagraphSets &sets;
    WrittenTables &tables;
};

// Where a row's write() puts its words, each with its number or without
// one: straight to the writer.
class ParaWords {
public:
    struct Word {
        const char *name = nullptr;
        int value = 0;
        bool hasValue = false;
    };
    template <typename WriteWord>
    explicit ParaWords(WriteWord &writeWord)
        : m_target(&writeWord),
          m_write([](void *target, const Word &word) { (*static_cast<WriteWord *>(target))(word); })
    {
    }

    void add(const char *name) { m_write(m_target, {name, 0, false}); }
    void add(const char *name, int value) { m_write(m_target, {name, value, true}); }
    void addNonZero(const char *name, int value)
    {
        if (value != 0)
            add(name, value);
    }

private:
    void *m_target;
    void (*m_write)(void *target, const Word &word);
};

struct ParaProperty {
    // A word and what it sets: its number, or 0 when it has none (a flag's
    // variant).
    struct Setter {
        Keyword keyword = Keyword::Unknown;
        void (*set)(ParaProps &para, int value, ParagraphSets &sets) = nullptr;
    };
    const char *name;
    // The words that set it; null setters end the list. None: the reader
    // sets it where it reads the construct (the list or table it is in),
    // and a style does not carry it.
    std::array<Setter, 6> words;
    // Copies what the words set, for a style naming it; null for words
    // that only say what later words are for.
    void (*copy)(ParaProps &to, const ParaProps &from);
    // Into a block format; null where the document's structure shows it.
    void (*show)(const ParaProps &para, const ShownParagraphTables &tables, QTextBlockFormat &format);
    // Out of a block format, for the writer; null where the writer takes it
    // from the document's structure or the text.
    void (*take)(const QTextBlockFormat &format, WrittenParagraphTables &tables, ParaProps &para);
    // Its words after \pard; null where the writer writes it elsewhere.
    void (*write)(const ParaProps &para, const ParagraphSets &sets, ParaWords &words);
};

// The rows, in the order the writer writes their words and the reader sets
// their block-format properties.
std::span<const ParaProperty> paragraphProperties();

// The fields of `fields` (row bits) from `from` into `to`.
void copyParagraphFields(quint32 fields, ParaProps &to, const ParaProps &from);

// The block format of a paragraph's properties.
QTextBlockFormat blockFormatOf(const ParaProps &para, const ShownParagraphTables &tables);

// What a block format says of the properties the writer takes from it.
ParaProps paragraphPropertiesOf(const QTextBlockFormat &format, WrittenParagraphTables &tables);

// The words of a paragraph's properties, in the rows' order.
template <typename WriteWord>
void forEachParagraphWord(const ParaProps &para, const ParagraphSets &sets, WriteWord &&writeWord)
{
    ParaWords words(writeWord);
    for (const ParaProperty &property : paragraphProperties()) {
        if (property.write)
            property.write(para, sets, words);
    }
}

} // namespace pelmora::rtf
