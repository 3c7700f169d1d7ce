#include "rtf/Picture.h"

#include "rtf/ReaderLimits.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QPixmap>
#include <QTextDocument>
#include <QUrl>

#include <cmath>

namespace pelmora::rtf {

namespace {

quint32 bigEndian32(const uchar *p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }
int bigEndian16(const uchar *p) { return p[0] << 8 | p[1]; }

} // namespace

QSize pngSize(QByteArrayView data)
{
    // The signature, then IHDR first with width and height.
    static constexpr char Signature[] = "\x89PNG\r\n\x1a\n";
    if (data.size() < 24 || !data.startsWith(QByteArrayView(Signature, 8)) || data.sliced(12, 4) != "IHDR")
        return {};
    const auto *p = reinterpret_cast<const uchar *>(data.data());
    const quint32 width = bigEndian32(p + 16);
    const quint32 height = bigEndian32(p + 20);
    if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu)
        return {};
    return QSize(int(width), int(height));
}

QSize jpegSize(QByteArrayView data)
{
    // Markers from SOI to the first start-of-frame, which holds the size.
    const auto *p = reinterpret_cast<const uchar *>(data.data());
    const qsizetype size = data.size();
    if (size < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return {};
    qsizetype i = 2;
    while (i + 4 <= size) {
        if (p[i] != 0xFF)
            return {};
        const uchar marker = p[i + 1];
        if (marker == 0xFF) {
            ++i; // fill byte
            continue;
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += 2;
            continue;
        }
        const int length = bigEndian16(p + i + 2);
        if (length < 2)
            return {};
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (i + 9 > size)
                return {};
            const int height = bigEndian16(p + i + 5);
            const int width = bigEndian16(p + i + 7);
            if (width == 0 || height == 0)
                return {};
            return QSize(width, height);
        }
        i += 2 + length;
    }
    return {};
}

QImage placeholderImage(QSizeF shown)
{
    // The format's size scales it to the box; a few pixels are enough.
    const int width = qBound(1, int(std::lround(shown.width())), MaxPlaceholderPixels);
    const int height = qBound(1, int(std::lround(shown.height())), MaxPlaceholderPixels);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0xe0, 0xe0, 0xe0));
    return image;
}

QString pictureSourceName(const QString &imageName) { return imageName + QStringLiteral("#source"); }

QImage previewOf(const QByteArray &data, PictureKind kind, QSize pixels)
{
    if (pixels.isEmpty() || (kind != PictureKind::Png && kind != PictureKind::Jpeg))
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, kind == PictureKind::Png ? "png" : "jpeg");
    // Both decoders scale as they read, line by line (JPEG in its DCT): the
    // whole picture is never in memory.
    reader.setScaledSize(pixels.scaled(MaxPreviewSide, MaxPreviewSide, Qt::KeepAspectRatio)
                             .expandedTo(QSize(1, 1))
                             .boundedTo(pixels));
    return reader.read();
}

ResourcePicture resourcePicture(const QTextDocument &document, const QString &name)
{
    const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(name));
    ResourcePicture picture;
    switch (resource.typeId()) {
    case QMetaType::QByteArray:
        picture.held = ResourcePicture::Held::Encoded;
        picture.data = resource.toByteArray();
        break;
    case QMetaType::QImage:
        picture.held = ResourcePicture::Held::Image;
        picture.image = resource.value<QImage>();
        break;
    case QMetaType::QPixmap:
        picture.held = ResourcePicture::Held::Pixmap;
        picture.image = resource.value<QPixmap>().toImage();
        break;
    default: break;
    }
    return picture;
}

QTextImageFormat addPicture(QTextDocument &document, const Picture &picture)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(QByteArray::number(int(picture.kind)));
    hash.addData(picture.sourceWord);
    hash.addData(QByteArray::number(picture.shown.width()) + 'x' + QByteArray::number(picture.shown.height()));
    hash.addData(picture.data);
    const QString name = PictureNamePrefix + QString::fromLatin1(hash.result().toHex());

    if (picture.kind == PictureKind::Placeholder || !picture.preview.isNull()) {
        const QImage shown = picture.kind == PictureKind::Placeholder ? placeholderImage(picture.shown) : picture.preview;
        document.addResource(QTextDocument::ImageResource, QUrl(name), shown);
        if (!picture.data.isEmpty())
            document.addResource(QTextDocument::ImageResource, QUrl(pictureSourceName(name)), picture.data);
    } else {
        document.addResource(QTextDocument::ImageResource, QUrl(name), picture.data);
    }

    QTextImageFormat format;
    format.setName(name);
    format.setWidth(picture.shown.width());
    format.setHeight(picture.shown.height());
    format.setProperty(PictureKindProperty, int(picture.kind));
    if (picture.kind == PictureKind::Placeholder)
        format.setProperty(PictureSourceWordProperty, QString::fromLatin1(picture.sourceWord));
    return format;
}

} // namespace pelmora::rtf
