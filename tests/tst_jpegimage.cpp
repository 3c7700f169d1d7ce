/*
 * Checks JPEG decoding on small pictures: good data must give the right colours, bad data no
 * picture but a message. The damaged inputs are made in memory from the good fixtures, by
 * rewriting header fields, cutting off the end or replacing single bytes. Most tests hand such
 * bytes straight to decodeJpeg; the last one goes through loadJpeg with paths. Throughout, a
 * result's truth value says whether there is a picture, and the error text must agree with it.
 */
#include "platform/JpegImage.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;
using pelmora::decodeJpeg;
using pelmora::loadJpeg;

namespace {

// 16 x 16 fixtures made with ImageMagick: quadrants red, green / blue, white
// (each an 8 x 8 block, so the colours come back nearly exact), and a
// grayscale picture, black left and mid-grey right.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(PELMORA_TEST_DATA "/jpeg/") + QLatin1String(name));
    // Ends the program, because an empty array would look like a broken JPEG and let the failure
    // tests pass for the wrong reason.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

// The frame header's height and width, rewritten as a hostile file would.
QByteArray withSize(QByteArray jpeg, int width, int height)
{
    // Baseline files start their frame header with FF C0, progressive ones with FF C2.
    qsizetype at = jpeg.indexOf("\xFF\xC0");
    if (at < 0)
        at = jpeg.indexOf("\xFF\xC2");
    Q_ASSERT(at >= 0);
    // After the marker (2 bytes), the segment length (2) and the sample precision (1) come height
    // and width, each with the high byte first. 60000 is 0xEA60, so it is written as EA, then 60.
    jpeg[at + 5] = char(height >> 8);
    jpeg[at + 6] = char(height);
    jpeg[at + 7] = char(width >> 8);
    jpeg[at + 8] = char(width);
    return jpeg;
}

// Without its Adobe marker a CMYK file reads as plain (non-inverted) CMYK.
QByteArray withoutAdobeMarker(QByteArray jpeg)
{
    const qsizetype at = jpeg.indexOf("Adobe");
    Q_ASSERT(at >= 0);
    // Decoders know the marker by this name, so one changed letter is enough. The length stays the
    // same and the rest of the file remains valid.
    jpeg[at] = 'X';
    return jpeg;
}

// Top left, top right, bottom left, bottom right, each well inside its 8 x 8 block. The colour
// lists in decodes_data follow this order.
const QPoint quadrants[] = {{3, 3}, {12, 3}, {3, 12}, {12, 12}};

// JPEG is lossy, so each channel may be off by the tolerance: for an expected 255, 249 passes and
// 248 does not. Alpha is not compared.
bool near(QRgb actual, QRgb expected, int tolerance = 6)
{
    return qAbs(qRed(actual) - qRed(expected)) <= tolerance && qAbs(qGreen(actual) - qGreen(expected)) <= tolerance
        && qAbs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

} // namespace

class TestJpegImage : public QObject {
    Q_OBJECT

private slots:
    void decodes_data();
    void decodes();
    void failsCleanly_data();
    void failsCleanly();
    void everyTruncatedPrefixFails_data();
    void everyTruncatedPrefixFails();
    void corruptBytesNeverEndTheProgram_data();
    void corruptBytesNeverEndTheProgram();
    void loadsFilesAndResources();
};

void TestJpegImage::decodes_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<QRgb>>("colours"); // at the four quadrants
    using Colours = QList<QRgb>;
    const Colours rgb{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};

    QTest::newRow("RGB, baseline") << fixture("quadrants-rgb.jpg") << rgb;
    QTest::newRow("RGB, progressive") << fixture("quadrants-progressive.jpg") << rgb;
    // The points run row by row, so the left and right halves alternate in the list.
    QTest::newRow("grayscale")
        << fixture("halves-gray.jpg")
        << Colours{qRgb(0, 0, 0), qRgb(128, 128, 128), qRgb(0, 0, 0), qRgb(128, 128, 128)};
    QTest::newRow("CMYK with Adobe marker: inverted data") << fixture("quadrants-cmyk.jpg") << rgb;
    // Inverted data stores "no black ink" as 255. Read as plain data that is full black, which
    // covers whatever the other three inks give.
    QTest::newRow("CMYK without Adobe marker: plain data")
        << withoutAdobeMarker(fixture("quadrants-cmyk.jpg"))
        // Inverted data read as plain ink: each colour's opposite, ink over black.
        << Colours{qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(0, 0, 0)};
}

void TestJpegImage::decodes()
{
    QFETCH(QByteArray, data);
    QFETCH(QList<QRgb>, colours);

    const pelmora::JpegResult result = decodeJpeg(data);
    QVERIFY2(result, qPrintable(result.error));
    QVERIFY(result.error.isEmpty());
    QCOMPARE(result.image.size(), QSize(16, 16));
    // Other formats, such as an 8-bit grayscale one, cannot be read as QRgb lines, so the check is
    // for this format alone.
    if (result.image.format() == QImage::Format_RGB32) {
        // pixel() hides the fourth byte; Qt relies on it being 0xff.
        for (int y = 0; y < 16; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(result.image.constScanLine(y));
            for (int x = 0; x < 16; ++x)
                QVERIFY2(qAlpha(line[x]) == 255, qPrintable(u"alpha at %1,%2"_s.arg(x).arg(y)));
        }
    }
    for (int i = 0; i < 4; ++i) {
        // pixel() converts from the image's own format, so the same comparison serves colour and
        // grayscale results.
        const QRgb pixel = result.image.pixel(quadrants[i]);
        QVERIFY2(near(pixel, colours[i]),
                 qPrintable(u"quadrant %1: got #%2, expected #%3"_s.arg(i)
                                .arg(pixel & 0xffffff, 6, 16, QLatin1Char('0'))
                                .arg(colours[i] & 0xffffff, 6, 16, QLatin1Char('0'))));
    }
}

void TestJpegImage::failsCleanly_data()
{
    QTest::addColumn<QByteArray>("data");
    // Only the beginning of the message, since failsCleanly compares with startsWith.
    QTest::addColumn<QString>("error");

    const QByteArray rgb = fixture("quadrants-rgb.jpg");
    // FF DA starts the scan: what comes before it is header, what follows its own short header is
    // compressed data. The cuts below are measured from here.
    const qsizetype scan = rgb.indexOf("\xFF\xDA");
    QVERIFY(scan > 0);

    QTest::newRow("robustness: empty file") << QByteArray() << u"Not a JPEG file"_s;
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    QTest::newRow("robustness: PNG file") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << u"Not a JPEG file"_s;
    QTest::newRow("robustness: text file") << QByteArray("{\\rtf1 hello}") << u"Not a JPEG file"_s;
    QTest::newRow("robustness: start marker only") << QByteArray("\xFF\xD8") << u"JPEG data is truncated"_s;
    QTest::newRow("robustness: truncated in the header") << rgb.left(scan - 10) << u"JPEG data is truncated"_s;
    QTest::newRow("robustness: truncated in the scan") << rgb.left(scan + 30) << u"JPEG data is truncated"_s;
    // The end marker makes the file look complete, so the missing picture data itself has to be
    // noticed.
    QTest::newRow("robustness: scan cut short, end marker present")
        << rgb.left(scan + 30) + QByteArray("\xFF\xD9") << u"JPEG data is truncated"_s;
    QTest::newRow("robustness: truncated progressive file")
        << fixture("quadrants-progressive.jpg").chopped(60) << u"JPEG data is truncated"_s;
    QTest::newRow("robustness: header claims 60000 x 60000")
        << withSize(rgb, 60000, 60000) << u"JPEG image is too large (60000 x 60000 pixels)"_s;
    QTest::newRow("robustness: header claims 16000 x 16000, over the pixel limit")
        << withSize(rgb, 16000, 16000) << u"JPEG image is too large (16000 x 16000 pixels)"_s;
    // Only 20,000 pixels in all, against 256 million in the row above, so a limit on the pixel
    // count alone would let this through.
    QTest::newRow("robustness: header claims a 20000-pixel-wide line")
        << withSize(rgb, 20000, 1) << u"JPEG image is too large (20000 x 1 pixels)"_s;
    QTest::newRow("robustness: progressive header claims 60000 x 60000")
        << withSize(fixture("quadrants-progressive.jpg"), 60000, 60000)
        << u"JPEG image is too large (60000 x 60000 pixels)"_s;
    QTest::newRow("robustness: zero height") << withSize(rgb, 16, 0) << u"Empty JPEG image"_s;
}

void TestJpegImage::failsCleanly()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, error);

    const pelmora::JpegResult result = decodeJpeg(data);
    QVERIFY(!result);
    // A picture decoded halfway must not be handed out along with the error.
    QVERIFY(result.image.isNull());
    QVERIFY2(result.error.startsWith(error), qPrintable(result.error));
}

void TestJpegImage::everyTruncatedPrefixFails_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("baseline") << fixture("quadrants-rgb.jpg");
    QTest::newRow("progressive") << fixture("quadrants-progressive.jpg");
    QTest::newRow("CMYK") << fixture("quadrants-cmyk.jpg");
}

void TestJpegImage::everyTruncatedPrefixFails()
{
    QFETCH(QByteArray, data);
    // Runs from the empty prefix to the one that lacks just the last byte. The whole file is
    // decoded after the loop, which shows that the cutting caused the failures.
    for (qsizetype length = 0; length < data.size(); ++length) {
        const pelmora::JpegResult result = decodeJpeg(QByteArrayView(data).first(length));
        QVERIFY2(!result, qPrintable(u"prefix of %1 bytes decoded"_s.arg(length)));
        QVERIFY2(!result.error.isEmpty(), qPrintable(u"prefix of %1 bytes: no message"_s.arg(length)));
    }
    QVERIFY(decodeJpeg(data));
}

void TestJpegImage::corruptBytesNeverEndTheProgram_data()
{
    // Adds the column as well as the three rows, so the column must not be added again here.
    everyTruncatedPrefixFails_data();
    QTest::newRow("grayscale") << fixture("halves-gray.jpg");
}

void TestJpegImage::corruptBytesNeverEndTheProgram()
{
    QFETCH(QByteArray, data);
    // Each byte in turn replaced: libjpeg's fatal errors must come back as
    // results, and a result is either a picture or a message.
    for (qsizetype at = 0; at < data.size(); ++at) {
        // 0xFF is the byte that introduces JPEG markers. The first two values may equal the byte
        // already there; the inverted one always differs, for example 0xD8 becomes 0x27.
        for (const char replacement : {'\x00', '\xFF', char(~data[at])}) {
            QByteArray corrupt = data;
            corrupt[at] = replacement;
            const pelmora::JpegResult result = decodeJpeg(corrupt);
            // Some changes still leave a readable picture, so success or failure is not
            // prescribed, only that the error is empty exactly when there is a picture.
            QVERIFY2(bool(result) == result.error.isEmpty(), qPrintable(u"byte %1"_s.arg(at)));
        }
    }
}

void TestJpegImage::loadsFilesAndResources()
{
    const auto file = loadJpeg(QStringLiteral(PELMORA_TEST_DATA "/jpeg/quadrants-rgb.jpg"));
    QVERIFY2(file, qPrintable(file.error));
    QVERIFY(near(file.image.pixel(quadrants[0]), qRgb(255, 0, 0)));

    // The ":/" prefix makes Qt read from the resources built into the program, so no file on disk
    // is needed.
    const auto resource = loadJpeg(u":/jpeg/halves-gray.jpg"_s);
    QVERIFY2(resource, qPrintable(resource.error));
    QCOMPARE(resource.image.size(), QSize(16, 16));

    const QString missingPath = QStringLiteral(PELMORA_TEST_DATA "/jpeg/missing.jpg");
    const auto missing = loadJpeg(missingPath);
    QVERIFY(!missing);
    // The message has to name the path, so that a reader can tell which file was meant.
    QVERIFY2(missing.error.contains(missingPath), qPrintable(missing.error));

    // A directory exists but has no bytes to read as a file, so it has to end in a message too.
    const auto directory = loadJpeg(QStringLiteral(PELMORA_TEST_DATA "/jpeg"));
    QVERIFY(!directory);
    QVERIFY(!directory.error.isEmpty());
}

QTEST_MAIN(TestJpegImage)
#include "tst_jpegimage.moc"
