#pragma once

#include <QtGlobal>

class QColor;
class QPainter;
class QRectF;
class QTextDocument;

namespace pelmora {

// Device units to a pixel at 96 dpi in `document`'s layout: Qt scales a
// layout's lengths for a printer by its resolution over the screen's.
qreal deviceScale(const QTextDocument &document);

// Draws what Qt's layouts leave out of the paragraphs that `clip` touches:
// tab leaders, bar tabs, borders, and the shading between borders and text
// (rtf/ParagraphLook.h). `painter` and `clip` are in the document's
// coordinates. Called once the layout has drawn the text, by the editor
// for both of its layouts and by printing for each page; lines without
// their own colour take `textColor`.
void drawParagraphLook(QPainter &painter, const QTextDocument &document, const QRectF &clip, const QColor &textColor);

} // namespace pelmora
