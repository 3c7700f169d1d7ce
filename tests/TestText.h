#pragma once

// Text helpers the codec and corpus suites share.

#include <QString>

// The text without white space, byte-order marks and object replacement
// characters: what two readings of a file are compared by, since readers
// differ in where they put spaces and line ends.
inline QString withoutWhiteSpace(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        if (!ch.isSpace() && ch != QChar(0xFEFF) && ch != QChar::ObjectReplacementCharacter)
            out.append(ch);
    }
    return out;
}
