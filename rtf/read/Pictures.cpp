// Pictures: a \\pict group's data made a Picture, and where it goes.

#include "rtf/read/Reader.h"

#include "rtf/ContentSink.h"

#include <QImage>

#include <cmath>

namespace pelmora::rtf::reader {

// The shown size in pixels: the goal in twips, else the declared size
// (0.01 mm for metafiles, pixels for the rest), else the data's own.
qreal PictureData::shownSide(int goal, int declared, qreal metafileScale, int pixels, int scale)
{
    qreal side = goal > 0 ? goal / TwipsPerPixel : declared > 0 ? declared * metafileScale : pixels > 0 ? pixels : 32;
    side *= (scale > 0 ? qMin(scale, 10000) : 100) / 100.0;
    // Whole twips, as the writer writes them back.
    side = std::round(side * TwipsPerPixel) / TwipsPerPixel;
    return qBound(1.0 / TwipsPerPixel, side, MaxShownPixels);
}

Picture PictureData::finish() const
{
    Picture picture;
    picture.kind = PictureKind::Placeholder;
    QSize pixels;
    if (!m_tooLarge && m_kind != PictureKind::Placeholder) {
        pixels = m_kind == PictureKind::Png ? pngSize(m_data) : jpegSize(m_data);
        const bool whole = !pixels.isEmpty() && pixels.width() <= MaxPictureSide && pixels.height() <= MaxPictureSide
            && qint64(pixels.width()) * pixels.height() <= MaxPicturePixels;
        // A PNG is decoded once to know it can be shown; JPEG is decoded
        // where the document is shown, not in the codec. Past the limits,
        // or where Qt decodes no PNG whole, a preview is shown.
        const bool shown = whole && (m_kind == PictureKind::Jpeg || !QImage::fromData(m_data, "PNG").isNull());
        if (!shown)
            picture.preview = previewOf(m_data, m_kind, pixels);
        if (shown || !picture.preview.isNull())
            picture.kind = m_kind;
    }
    if (picture.kind == PictureKind::Placeholder)
        picture.sourceWord = m_typeWord;
    if (!m_tooLarge && !isBrokenMetafile())
        picture.data = m_data;
    const qreal metafileScale = isMetafile() ? 96 / 2540.0 : 1.0;
    picture.shown = QSizeF(shownSide(m_goalWidth, m_width, metafileScale, pixels.width(), m_scaleX),
                           shownSide(m_goalHeight, m_height, metafileScale, pixels.height(), m_scaleY));
    return picture;
}

// Called with the group that held the \pict closed: pictures in the text,
// a shape's among them, go to the sink, up to the count a sane file has.
void Reader::finishPicture()
{
    const State &s = current();
    if (s.inShapePicture)
        m_shapePictureRead = true;
    if (s.destination == Destination::ShapePicture)
        m_shapeHasPicture = true;
    else if (s.destination != Destination::Body)
        return;
    // A picture in list text stands for a number, as the text does.
    if (s.chars.has(CharProps::Hidden) || s.inListText)
        return;
    if (m_pictures >= MaxPictures) {
        qCDebug(lcRtfRead) << "a picture past the first" << MaxPictures << "skipped at byte" << m_tokens.offset();
        return;
    }
    ++m_pictures;
    // A shape kept whole shows its picture once it ends; a stand-in of more
    // pictures than one shows as it is.
    if (m_shapeDepth != 0 && !m_shapePicture) {
        m_shapePicture.emplace(m_picture.finish(), m_charFormats.format(s.chars.western()));
        return;
    }
    beginAppend();
    flushRun();
    if (m_picture.tooLarge())
        qCDebug(lcRtfRead) << "a picture's data over" << MaxPictureBytes << "bytes at byte" << m_tokens.offset()
                           << ": a placeholder";
    // In a field's result (INCLUDEPICTURE) the picture is the field's.
    m_sink.insertPicture(m_picture.finish(), formatOf(s.chars.western(), 0, s.field));
    markFieldShown(s.field);
}

// \pict, and the groups of objects and shapes a picture may stand in.
void Reader::openPictureDestination(Keyword keyword)
{
    State &s = state();
    switch (keyword) {
    case Keyword::Picture:
        s.destination = Destination::Picture;
        m_picture = PictureData();
        break;
    case Keyword::Object:
        s.destination = s.destination == Destination::Body ? Destination::Object : Destination::Skipped;
        break;
    case Keyword::ObjectResult:
        s.destination = s.destination == Destination::Object ? Destination::Body : Destination::Skipped;
        break;
    case Keyword::Shape:
        s.destination = s.destination == Destination::Body ? Destination::Shape : Destination::Skipped;
        m_shapeHasPicture = false;
        break;
    case Keyword::ShapeInstance:
        s.destination = s.destination == Destination::Shape ? Destination::ShapeInstance : Destination::Skipped;
        break;
    case Keyword::ShapeProperty:
        s.destination = s.destination == Destination::ShapeInstance ? Destination::ShapeProperty : Destination::Skipped;
        m_shapePropertyName.clear();
        break;
    case Keyword::ShapePropertyName:
        s.destination = s.destination == Destination::ShapeProperty ? Destination::ShapePropertyName : Destination::Skipped;
        m_shapePropertyName.clear();
        break;
    case Keyword::ShapePropertyValue:
        s.destination = s.destination == Destination::ShapeProperty && m_shapePropertyName.trimmed() == "pib"
            ? Destination::ShapePicture
            : Destination::Skipped;
        break;
    case Keyword::ShapeResult:
        // The stand-in for readers without shapes, often a metafile copy of
        // the picture read already; alone (a shape group's) it is read.
        if (s.destination == Destination::Shape)
            s.destination = m_shapeHasPicture ? Destination::Skipped : Destination::Body;
        else if (s.destination != Destination::Body)
            s.destination = Destination::Skipped;
        break;
    case Keyword::ShapePicture:
        s.inShapePicture = true;
        break;
    case Keyword::NonShapePicture:
        if (std::exchange(m_shapePictureRead, false))
            s.destination = Destination::Skipped;
        break;
    default: break;
    }
}

} // namespace pelmora::rtf::reader
