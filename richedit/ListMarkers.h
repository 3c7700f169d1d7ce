#pragma once

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;
class QPaintDevice;
class QPalette;
class QTextBlock;
class QTextDocument;

namespace pelmora {

namespace rtf {
class ListNumbers;
struct ListMarker;
}

// The markers of the lists a file made, drawn by us: Qt 6.4 draws a list's
// number alone, from 1, right beside the text and in the font of the
// paragraph's mark, where Word's lists number from their start, show the
// numbers of the levels above and stand where the first line starts, a
// tab's gap before the text. Items read from a file keep Qt's marker off
// (rtf::drawsOwnMarker()); other lists are left to Qt.

// Where and how an item's marker is drawn: its text in `font`, starting
// at `start` on the first line's baseline, in the coordinates of the
// paragraph's lines (its QTextLayout's).
struct MarkerPlace {
    QString text;
    QFont font;
    QPointF start;
    qreal width = 0;
    bool isValid() const { return !text.isEmpty(); }
};

// The marker of `block` once it is laid out; invalid for a paragraph whose
// marker is not ours. In the font of its first character (its mark's when
// it is empty), in the level's own face where it names one; `device` gives
// the metrics (null: the screen's).
MarkerPlace markerPlace(const QTextBlock &block, rtf::ListNumbers &numbers, QPaintDevice *device = nullptr);
// The same with the marker's text given: an item copied out of its
// document numbers as it did there.
MarkerPlace markerPlace(const QTextBlock &block, const rtf::ListMarker &marker, QPaintDevice *device = nullptr);

// The marker an item shows; the default numbers it in its own document.
using MarkerSource = std::function<rtf::ListMarker(const QTextBlock &)>;

// Draws the markers of the items that touch `clip` (document coordinates),
// after the document's layout has drawn them, in their text's colour or
// the palette's.
void drawListMarkers(QPainter &painter, const QTextDocument &document, const QRectF &clip, const QPalette &palette,
                     QPaintDevice *device = nullptr, const MarkerSource &markerOf = {});

// Lays out the first line of each item of the lists a file made as
// LibreOffice does: its marker where \fi puts it (\li + \fi), then, as the
// level says, a tab (to \li when the marker ends before it, else to the
// next tab stop), a space or nothing, and the text. The block format's
// text indent says where the text starts; the file's \fi stays beside it.
// The file's tab stops are given to Qt's layout from there, so that they
// stand where Word puts them, from the text column's edge.
// For the paragraphs from `from` to `to` (positions; -1: to the end).
void placeListText(QTextDocument &document, int from = 0, int to = -1);

} // namespace pelmora
