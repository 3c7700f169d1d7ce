#include "rtf/CharacterProperties.h"

#include "rtf/FormatProperties.h"

#include <QFont>
#include <QTextCharFormat>

#include <algorithm>
#include <cmath>

namespace pelmora::rtf {

using character_rows::Rows;

std::span<const CharProperty> characterProperties()
{
    return Rows;
}

QTextCharFormat charFormatOf(const CharProps &chars, const ShownTables &tables)
{
    // Only what differs from a plain format: a document hashes and compares
    // every property of each format it is given, and the getters answer
    // the same for a property left out (normal weight, no italic).
    QTextCharFormat format;
    for (const CharProperty &property : Rows) {
        if (property.show)
            property.show(chars, tables, format);
    }
    return format;
}

CharProps writtenPropertiesOf(const QTextCharFormat &format, WrittenTables &tables)
{
    CharProps chars = unwrittenProperties();
    for (const CharProperty &property : Rows) {
        if (property.take)
            property.take(format, tables, chars);
    }
    return chars;
}

} // namespace pelmora::rtf
