#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

namespace pelmora {

// A JPEG decoded with libjpeg; on failure `image` is null and `error` says
// why (a truncated or foreign file is an error, never an exit).
struct JpegResult {
    QImage image;
    QString error;
    explicit operator bool() const { return !image.isNull(); }
};

JpegResult decodeJpeg(QByteArrayView data);
JpegResult loadJpeg(const QString &path); // file or Qt resource path

} // namespace pelmora
