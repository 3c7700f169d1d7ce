#pragma once

#include <QColor>
#include <QFlags>
#include <QString>

namespace pelmora {

enum class FontStyle { Bold = 0x1, Italic = 0x2, Underline = 0x4, StrikeOut = 0x8 };
Q_DECLARE_FLAGS(FontStyles, FontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(FontStyles)

enum class FontPitch { Default, Fixed, Variable };

// Windows character-set numbers, as RTF's \fcharset carries them.
inline constexpr int AnsiCharset = 0;
inline constexpr int DefaultCharset = 1;

// A font with its colour, the unit the font dialog and the editor's
// character attributes exchange.
struct Font {
    QColor color = Qt::black;
    QString name = QStringLiteral("Tahoma");
    int charset = DefaultCharset;
    FontStyles style;
    int size = 8; // points
    FontPitch pitch = FontPitch::Default;

    friend bool operator==(const Font &, const Font &) = default;
};

} // namespace pelmora
