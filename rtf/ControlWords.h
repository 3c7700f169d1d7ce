#pragma once

#include <QByteArrayView>

namespace pelmora::rtf {

// The control words the reader acts on. Anything else is ignored (or, after
// \*, skipped with its group).
enum class Keyword : unsigned char {
    Unknown,
    // document
    Rtf, Ansi, Mac, Pc, Pca, AnsiCodePage, DefaultFont, UnicodeSkip, Unicode, Upr, Ud,
    // tables at the head of the file
    FontTable, ColorTable, StyleSheet, Font, FontCharset, FontPitch, FontCodePage, Red, Green, Blue,
    Style, CharStyle, SectionStyle, TableStyle, BasedOn,
    // character formatting
    Plain, Bold, Italic, Underline, UnderlineNone, Strike, FontSize, Foreground, Background,
    Highlight, Hidden, Superscript, Subscript, NoSuperSub,
    // paragraph formatting
    ParagraphDefault, AlignLeft, AlignRight, AlignCenter, AlignJustify, LeftIndent, RightIndent,
    FirstLineIndent, SpaceBefore, SpaceAfter, InTable,
    // breaks and special characters
    Par, Line, Tab, Page, Section, Cell, Row, EmDash, EnDash, Bullet, LeftQuote, RightQuote,
    LeftDoubleQuote, RightDoubleQuote, EmSpace, EnSpace, QuarterEmSpace, ZeroWidthJoiner,
    ZeroWidthNonJoiner, LeftToRightMark, RightToLeftMark,
    // destinations whose text we keep or handle
    Field, FieldInstruction, FieldResult, ListText, Picture, Object,
    // destinations skipped with everything inside
    SkippedDestination,
};

// Binary search in a table sorted once at start-up.
Keyword lookupKeyword(QByteArrayView name);

} // namespace pelmora::rtf
