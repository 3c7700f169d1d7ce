#pragma once

// Every character property in one row: the words that set it, how a style
// copies it, how the reader shows it in a character format, and how the
// writer takes it back from one and writes it when it changes. A new
// property is a member or flag of CharProps and a row here.

#include "rtf/ControlWords.h"
#include "rtf/Properties.h"

#include <QColor>
#include <QRgb>

#include <span>

class QFont;
class QTextCharFormat;

namespace pelmora::rtf {

// The font and colour tables the reader shows indexes of.
class ShownTables {
public:
    // Sets the face and what else the format keeps of font `index`;
    // nothing for a font the table lacks.
    virtual void showFont(int index, QTextCharFormat &format) const = 0;
    // Invalid for none.
    virtual QColor color(int index) const = 0;

protected:
    ~ShownTables() = default;
};

// The font and colour tables the writer builds as it meets them: a
// written run's font and colours are indexes of them (colour 0: none).
class WrittenTables {
public:
    virtual const QFont &defaultFont() const = 0;
    virtual int fontIndex(const QTextCharFormat &format) = 0;
    virtual int colorIndex(QRgb rgb) = 0;

protected:
    ~WrittenTables() = default;
};

// A word the writer gives for a change: its number follows unless
// hasValue is false.
struct CharWord {
    const char *name = nullptr;
    int value = 0;
    bool hasValue = false;
};

struct CharProperty {
    // A word and what it sets in the slot the class words chose; the rows
    // it set (bits of their indexes: \f sets the East Asian font in its
    // slot), 0 when it is not for that slot.
    struct Setter {
        Keyword keyword = Keyword::Unknown;
        quint32 (*set)(CharProps &chars, FontSlot slot, int value, bool on) = nullptr;
    };
    const char *name;
    std::array<Setter, 3> words; // null setters end the list
    void (*copy)(CharProps &to, const CharProps &from);
    // Into a character format; null where the reader uses it otherwise
    // (hidden text is left out).
    void (*show)(const CharProps &chars, const ShownTables &tables, QTextCharFormat &format);
    // Out of one, for the writer; null where it writes it otherwise.
    void (*take)(const QTextCharFormat &format, WrittenTables &tables, CharProps &chars);
    // The word for a change from `before`, false for none; null where the
    // writer writes it otherwise (the East Asian font, by the text).
    bool (*write)(const CharProps &run, const CharProps &before, CharWord &word);
};

// The rows, in the order the reader sets their format properties and the
// writer writes their words.
std::span<const CharProperty> characterProperties();

// The rows set in `rows` (bits of their indexes) from `from` into `to`.
void copyCharacterFields(quint32 rows, CharProps &to, const CharProps &from);

QTextCharFormat charFormatOf(const CharProps &chars, const ShownTables &tables);

// What the writer writes for a format: fonts and colours as indexes of
// `tables`.
CharProps writtenPropertiesOf(const QTextCharFormat &format, WrittenTables &tables);

// The state before a document's first run: every word is written for it.
inline CharProps unwrittenProperties()
{
    CharProps none;
    none.font = -1;
    none.halfPoints = -1;
    none.foreground = 0;
    none.background = 0;
    return none;
}

} // namespace pelmora::rtf
