#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTextFormat>

class QTextDocument;
class QTextImageFormat;

namespace pelmora::rtf {

// What the reader makes of a \pict group. PNG and JPEG keep the file's own
// bytes (decoding JPEG is the editor's business, not the codec's), shown
// through a preview when too large to decode whole; anything else, or data
// that does not decode, is a placeholder of the picture's size, which keeps
// the file's bytes too.
enum class PictureKind : unsigned char { Png = 1, Jpeg = 2, Placeholder = 3 };

struct Picture {
    PictureKind kind = PictureKind::Placeholder;
    QByteArray data;       // the file's own bytes, if kept (a broken metafile is not)
    QByteArray sourceWord; // a placeholder's picture type as written: "wmetafile8", "emfblip"
    QSizeF shown;          // pixels at 96 dpi
    QImage preview;        // shown in place of a PNG or JPEG too large to decode whole
};

// Image format properties the reader sets and the writer and dump read.
enum PictureProperty : int {
    PictureKindProperty = QTextFormat::UserProperty + 10,       // int, PictureKind
    PictureSourceWordProperty = QTextFormat::UserProperty + 11, // QString, placeholders only
};

// The pixel size a PNG or JPEG header gives, or an empty size when the
// bytes are not one (the data is not decoded).
QSize pngSize(QByteArrayView data);
QSize jpegSize(QByteArrayView data);

// The light grey box that stands for a picture we cannot show.
QImage placeholderImage(QSizeF shown);

// Adds the picture to the document as a resource and returns the image
// format that shows it; the resource name is derived from the content, so
// pasting the same picture twice shares one resource. What is shown goes
// by that name; the file's bytes, where something else is shown (a
// placeholder, a preview), by pictureSourceName().
QTextImageFormat addPicture(QTextDocument &document, const Picture &picture);

// How the names of the pictures addPicture() adds begin.
inline constexpr QLatin1StringView PictureNamePrefix{"pelmora-picture:"};

// Where a picture shown by something other than its data keeps the data.
QString pictureSourceName(const QString &imageName);

// A PNG or JPEG of `pixels` decoded to fit within MaxPreviewSide a side,
// or a null image when the data does not decode.
QImage previewOf(const QByteArray &data, PictureKind kind, QSize pixels);

// An image resource of a document as the editor's layout, the writer and
// the dump take it: the encoded bytes the document keeps (the reader's PNG
// and JPEG data, a placeholder's original data), or an image decoded
// already (a QPixmap converted to a QImage).
struct ResourcePicture {
    enum class Held : unsigned char { Nothing, Encoded, Image, Pixmap };
    Held held = Held::Nothing;
    QByteArray data; // when Encoded
    QImage image;    // when Image or Pixmap

    bool isEncoded() const { return held == Held::Encoded; }
    bool isDecoded() const { return held == Held::Image || held == Held::Pixmap; }
    // What it shows: the decoded image, or the bytes decoded now.
    QImage toImage() const { return isEncoded() ? QImage::fromData(data) : image; }
};
ResourcePicture resourcePicture(const QTextDocument &document, const QString &name);

} // namespace pelmora::rtf
