#include "platform/JpegImage.h"

#include <QFile>

#include <csetjmp>
#include <memory>
#include <cstdio> // jpeglib.h needs FILE and size_t first

#include <jerror.h>
#include <jpeglib.h>

namespace pelmora {

namespace {

// A hostile header must not make us allocate gigabytes.
constexpr JDIMENSION MaxSide = 16384;
constexpr quint64 MaxPixels = 100'000'000;
// libjpeg's own working memory (whole-image buffers of progressive files).
constexpr long MaxDecoderMemory = 512L * 1024 * 1024;
constexpr qint64 MaxFileSize = 256LL * 1024 * 1024;

struct ErrorManager {
    jpeg_error_mgr base; // first, so libjpeg's pointer is ours too
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int code;
};

// Everything that must outlive a longjmp back into decode() lives here,
// outside that function's own locals.
struct Decoder {
    jpeg_decompress_struct info;
    ErrorManager error;
    QImage image;
    QString failure;
};

// libjpeg's default ends the process; we unwind to decode() instead.
[[noreturn]] void errorExit(j_common_ptr info)
{
    auto *error = reinterpret_cast<ErrorManager *>(info->err);
    error->code = info->err->msg_code;
    info->err->format_message(info, error->message);
    std::longjmp(error->jump, 1);
}

// Warnings go nowhere, except missing data: at the end of the file (even
// if only the end marker is missing) or in a scan cut short by a marker.
// libjpeg would pad the picture with grey and call that a success.
void emitMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return; // trace messages
    if (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER) {
        info->err->msg_code = JWRN_JPEG_EOF;
        errorExit(info);
    }
    ++info->err->num_warnings;
}

void outputMessage(j_common_ptr) {}

QString describe(const ErrorManager &error)
{
    switch (error.code) {
    case JERR_NO_SOI:
    case JERR_INPUT_EMPTY:
        return QStringLiteral("Not a JPEG file");
    case JWRN_JPEG_EOF:
        return QStringLiteral("JPEG data is truncated");
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
        return QStringLiteral("JPEG image is too large to decode");
    default:
        return QString::fromLocal8Bit(error.message);
    }
}

inline uchar scale(unsigned a, unsigned b)
{
    return uchar((a * b + 127) / 255);
}

// The colour space libjpeg decodes into, and the image format that holds
// it; CMYK files are converted by hand.
QImage::Format chooseOutput(jpeg_decompress_struct &info, bool &cmyk)
{
    QImage::Format format = QImage::Format_RGB32;
    cmyk = false;
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        info.out_color_space = JCS_GRAYSCALE;
        format = QImage::Format_Grayscale8;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        info.out_color_space = JCS_CMYK;
        cmyk = true;
        break;
    default:
        // Straight into QImage's 0xffRRGGBB words; the alpha forms fill the
        // fourth byte with 0xff, the X forms leave it undefined.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        info.out_color_space = JCS_EXT_BGRA;
#else
        info.out_color_space = JCS_EXT_ARGB;
#endif
        break;
    }
    return format;
}

// May longjmp back into decode(), as any libjpeg call.
void readScanLines(Decoder &d, bool cmyk, bool inverted)
{
    jpeg_decompress_struct &info = d.info;
    JSAMPARRAY cmykRow = nullptr;
    if (cmyk)
        cmykRow = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                            info.output_width * 4, 1);

    while (info.output_scanline < info.output_height) {
        uchar *line = d.image.scanLine(int(info.output_scanline));
        if (!cmyk) {
            JSAMPROW row = line;
            jpeg_read_scanlines(&info, &row, 1);
            continue;
        }
        jpeg_read_scanlines(&info, cmykRow, 1);
        const JSAMPLE *in = cmykRow[0];
        auto *out = reinterpret_cast<QRgb *>(line);
        for (JDIMENSION x = 0; x < info.output_width; ++x, in += 4) {
            unsigned c = in[0], m = in[1], y = in[2], k = in[3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            out[x] = qRgb(scale(c, k), scale(m, k), scale(y, k));
        }
    }

}

// Between setjmp and a longjmp only trivially destructible locals live here.
bool decode(Decoder &d, const unsigned char *data, unsigned long size)
{
    jpeg_decompress_struct &info = d.info;
    d.info.err = jpeg_std_error(&d.error.base);
    d.error.base.error_exit = errorExit;
    d.error.base.emit_message = emitMessage;
    d.error.base.output_message = outputMessage;
    d.error.code = 0;
    d.error.message[0] = '\0';

    if (setjmp(d.error.jump)) {
        jpeg_destroy_decompress(&info);
        d.image = QImage();
        d.failure = describe(d.error);
        return false;
    }

    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = MaxDecoderMemory;
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);

    if (info.image_width > MaxSide || info.image_height > MaxSide
        || quint64(info.image_width) * info.image_height > MaxPixels) {
        d.failure = QStringLiteral("JPEG image is too large (%1 x %2 pixels)")
                        .arg(info.image_width)
                        .arg(info.image_height);
        jpeg_destroy_decompress(&info);
        return false;
    }

    bool cmyk = false;
    const QImage::Format format = chooseOutput(info, cmyk);
    // Adobe's writers store CMYK inverted (0 is full ink).
    const bool inverted = cmyk && info.saw_Adobe_marker;

    jpeg_start_decompress(&info);

    d.image = QImage(int(info.output_width), int(info.output_height), format);
    if (d.image.isNull()) {
        d.failure = QStringLiteral("JPEG image is too large to decode");
        jpeg_destroy_decompress(&info);
        return false;
    }

    readScanLines(d, cmyk, inverted);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

JpegResult decodeJpeg(QByteArrayView data)
{
    JpegResult result;
    // Checked here: libjpeg reads a short buffer as padding, not as a foreign file.
    if (data.size() < 2 || uchar(data[0]) != 0xFF || uchar(data[1]) != 0xD8) {
        result.error = QStringLiteral("Not a JPEG file");
        return result;
    }
    if (quint64(data.size()) > quint64(MaxFileSize)) {
        result.error = QStringLiteral("JPEG data is too large");
        return result;
    }

    auto decoder = std::make_unique<Decoder>();
    if (decode(*decoder, reinterpret_cast<const unsigned char *>(data.data()), static_cast<unsigned long>(data.size())))
        result.image = std::move(decoder->image);
    else
        result.error = decoder->failure;
    return result;
}

JpegResult loadJpeg(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QImage(), QStringLiteral("Cannot open %1: %2").arg(path, file.errorString())};
    if (file.size() > MaxFileSize)
        return {QImage(), QStringLiteral("JPEG data is too large")};
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {QImage(), QStringLiteral("Cannot read %1: %2").arg(path, file.errorString())};
    return decodeJpeg(data);
}

} // namespace pelmora
