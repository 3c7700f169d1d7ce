// Pictures: \pict groups with the file's own PNG or JPEG bytes where the
// document keeps them, else the shown image encoded as PNG; placeholders go
// back as they came.

#include "rtf/write/Writer.h"

#include "rtf/Picture.h"

#include <QBuffer>
#include <QImageReader>
#include <QTextDocument>

#include <algorithm>

namespace pelmora::rtf::writer {

namespace {

QByteArray pngOf(const QImage &image)
{
    QByteArray png;
    if (image.isNull())
        return png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        png.clear();
    return png;
}

} // namespace

// A run of pictures: one object character each, all of the run's format.
void Writer::writePictures(const Run &run)
{
    if (const RunFormat &format = formatAt(run.formatIndex); !format.shape.isEmpty()) {
        writeShapes(format, run.length);
        return;
    }
    if (m_allFormats.isEmpty())
        m_allFormats = m_document.allFormats();
    const QTextImageFormat image = m_allFormats.value(run.formatIndex).toImageFormat();
    for (int n = 0; n < run.length; ++n)
        writePicture(image);
}

// A picture as PNG or JPEG data in a \pict group: the file's own bytes
// where the document keeps them, else the image encoded as PNG.
void Writer::writePicture(const QTextImageFormat &format)
{
    if (format.intProperty(PictureKindProperty) == int(PictureKind::Placeholder)) {
        writePlaceholder(format);
        return;
    }
    // A JPEG the editor decoded, and a picture shown by a preview, keep the
    // file's bytes beside the image.
    ResourcePicture resource = resourcePicture(m_document, pictureSourceName(format.name()));
    if (!resource.isEncoded())
        resource = resourcePicture(m_document, format.name());
    QByteArray data;
    QSize pixels;
    const char *kind = "\\pngblip";
    if (resource.isEncoded()) {
        data = resource.data;
        QBuffer buffer(&data);
        QImageReader reader(&buffer);
        pixels = reader.size();
        const QByteArray type = reader.format();
        if (type == "jpeg") {
            kind = "\\jpegblip";
        } else if (type != "png") {
            const QImage image = QImage::fromData(data);
            data = pngOf(image);
            pixels = image.size();
        }
    } else if (resource.isDecoded()) {
        data = pngOf(resource.image);
        pixels = resource.image.size();
    }
    if (data.isEmpty() || pixels.isEmpty())
        return; // nothing the document can show

    const qreal width = format.width() > 0 ? format.width() : pixels.width();
    const qreal height = format.height() > 0 ? format.height() : pixels.height();
    m_out.append("{\\pict");
    m_out.word(kind);
    m_out.word("\\picw", pixels.width());
    m_out.word("\\pich", pixels.height());
    m_out.twipsWord("\\picwgoal", width);
    m_out.twipsWord("\\pichgoal", height);
    m_out.hexLines(data);
    m_out.append('}');
    m_out.setNeedsDelimiter(false);
}

// A picture the reader could not show goes back as it came: its type word,
// its shown size and its original data when that was kept.
void Writer::writePlaceholder(const QTextImageFormat &format)
{
    m_out.append("{\\pict");
    const QByteArray type = format.stringProperty(PictureSourceWordProperty).toLatin1();
    const bool plainWord = !type.isEmpty() && type.size() <= 32
        && std::all_of(type.begin(), type.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
    if (plainWord)
        m_out.word(("\\" + type).constData());
    m_out.twipsWord("\\picwgoal", format.width());
    m_out.twipsWord("\\pichgoal", format.height());
    const ResourcePicture source = resourcePicture(m_document, pictureSourceName(format.name()));
    if (source.isEncoded())
        m_out.hexLines(source.data);
    m_out.append('}');
    m_out.setNeedsDelimiter(false);
}

} // namespace pelmora::rtf::writer
