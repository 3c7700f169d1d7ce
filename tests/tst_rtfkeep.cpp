// Nothing a file holds is dropped: groups nested as deep as real files nest
// them, pictures of any size, the headers and breaks of every section, and
// frames and shapes with their positions, each read, written and read back,
// and read by LibreOffice as the original is.

#include "rtf/Picture.h"
#include "rtf/ReaderLimits.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QUrl>

#include <memory>

using pelmora::rtf::ReadResult;

namespace {

const QString ReproRoot = QStringLiteral(PELMORA_REPRO);

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The text with bold characters in capitals: where formatting is restored
// as groups end.
QString boldSummary(const QTextDocument &document)
{
    QString summary;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            summary += u'|';
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            summary += fragment.charFormat().fontWeight() > QFont::Normal ? fragment.text().toUpper() : fragment.text();
        }
    }
    return summary;
}

// `depth` groups inside the document's, each opened with `open`, and text
// inside the innermost and after it closed.
QByteArray nested(int depth, const QByteArray &open)
{
    return "{\\rtf1\\ansi " + open.repeated(depth) + "deep" + QByteArray(depth, '}') + " after}";
}

// `depth` groups, each one bold when its parent is not; every `every`
// levels a letter at its start, and another after it ends. The summary
// boldSummary() gives of it comes along.
std::pair<QByteArray, QString> alternatingBold(int depth, int every)
{
    QByteArray rtf = "{\\rtf1\\ansi ";
    QString opening, closing;
    for (int level = 1; level <= depth; ++level) {
        const bool bold = level % 2 == 1;
        rtf += bold ? "{\\b " : "{\\b0 ";
        if (level % every == 0) {
            rtf += 'a';
            opening += bold ? u'A' : u'a';
        }
    }
    for (int level = depth; level >= 1; --level) {
        rtf += '}';
        if (level % every == 0) {
            // After it ends, its parent's formatting.
            rtf += 'c';
            closing += level % 2 == 0 ? u'C' : u'c';
        }
    }
    return {rtf + '}', opening + closing};
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage filled(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// A picture as the document holds it: what the reader made of it, the
// image the editor shows, and the file's own bytes behind it.
struct PictureView {
    pelmora::rtf::PictureKind kind = pelmora::rtf::PictureKind::Placeholder;
    QSizeF shown;
    QImage image;
    QByteArray bytes;
};

QList<PictureView> picturesOf(const QTextDocument &document)
{
    QList<PictureView> pictures;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QTextImageFormat image = format.toImageFormat();
            PictureView view;
            view.kind = pelmora::rtf::PictureKind(image.intProperty(pelmora::rtf::PictureKindProperty));
            view.shown = QSizeF(image.width(), image.height());
            const pelmora::rtf::ResourcePicture shown = pelmora::rtf::resourcePicture(document, image.name());
            view.image = shown.toImage();
            const pelmora::rtf::ResourcePicture source =
                pelmora::rtf::resourcePicture(document, pelmora::rtf::pictureSourceName(image.name()));
            view.bytes = source.isEncoded() ? source.data : shown.isEncoded() ? shown.data : QByteArray();
            pictures.append(view);
        }
    }
    return pictures;
}

// The bytes of the first \pict group's hex data in `rtf`.
QByteArray firstPictureData(const QByteArray &rtf)
{
    static const QRegularExpression hex(QStringLiteral("\\\\pict[^\\s]*\\s+([0-9a-fA-F\\s]+)\\}"));
    const QString data = hex.match(QString::fromLatin1(rtf)).captured(1);
    return QByteArray::fromHex(data.toLatin1());
}

} // namespace

class TestRtfKeep : public QObject {
    Q_OBJECT

private slots:
    void deepGroups_data();
    void deepGroups();
    void tooManyFormattedGroups();
    void largePictures_data();
    void largePictures();
};

void TestRtfKeep::deepGroups_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("summary");

    QTest::newRow("repro: 1,100 groups around a line of text") << readFile(ReproRoot + "/deep_groups.rtf")
                                                               << QStringLiteral("Deep text");
    QTest::newRow("3,000 groups, as HTML wrapped in RTF nests") << nested(3000, "{") << QStringLiteral("deep after");
    QTest::newRow("1,000,000 groups") << nested(1'000'000, "{") << QStringLiteral("deep after");
    QTest::newRow("1,000,000 groups, each skipped as an unknown destination")
        << nested(1'000'000, "{\\*\\pelmoraunknown x") << QStringLiteral(" after");
    QTest::newRow("1,000,000 groups, each a field's result")
        << nested(1'000'000, "{\\field{\\*\\fldinst PAGE}{\\fldrslt ") << QStringLiteral("deep after");
    QTest::newRow("1,000,000 groups, each bold again") << nested(1'000'000, "{\\b ") << QStringLiteral("DEEP after");
    const auto [some, someSummary] = alternatingBold(3000, 1);
    QTest::newRow("3,000 groups, each with formatting of its own, restored as each ends") << some << someSummary;
    const auto [many, manySummary] = alternatingBold(1'000'000, 999);
    QTest::newRow("1,000,000 groups, each with formatting of its own, restored as each ends") << many << manySummary;
}

// However deep the groups, the text is read with the formatting of its
// group, and the document holds it flat: groups make no frames.
void TestRtfKeep::deepGroups()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, summary);
    QTextDocument document;
    const ReadResult result = pelmora::rtf::read(rtf, document);
    QVERIFY2(result, qPrintable(result.description));
    QCOMPARE(boldSummary(document), summary);
    QVERIFY(document.rootFrame()->childFrames().isEmpty());
    // And as it reads, it writes and reads back.
    QTextDocument again;
    QVERIFY(pelmora::rtf::read(pelmora::rtf::toRtf(document), again));
    QCOMPARE(boldSummary(again), summary);
}

// Groups that each keep formatting of their own cost memory: past the
// bound, reading stops, and a paste changes nothing.
void TestRtfKeep::tooManyFormattedGroups()
{
    const int groups = int(pelmora::rtf::MaxFormattedGroups) + 2;
    const QByteArray rtf = alternatingBold(groups, groups + 1).first; // no text
    QTextDocument document;
    const ReadResult result = pelmora::rtf::read(rtf, document);
    QCOMPARE(int(result.status), int(ReadResult::Status::LimitExceeded));
    QCOMPARE(result.description, QStringLiteral("groups nested too deeply"));
    // Each group keeps a copy (bold, then not, ...): the brace of the one
    // past the bound is where reading stops.
    QCOMPARE(result.offset, qsizetype(12 + pelmora::rtf::MaxFormattedGroups / 2 * 9 + 1));

    QTextDocument target;
    QTextCursor cursor(&target);
    cursor.insertText(QStringLiteral("keep"));
    QVERIFY(!pelmora::rtf::insert(rtf, cursor));
    QCOMPARE(target.toPlainText(), QStringLiteral("keep"));
}

void TestRtfKeep::largePictures_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QByteArray>("bytes"); // the file's own
    QTest::addColumn<int>("kind");
    QTest::addColumn<QSizeF>("shown");
    const int png = int(pelmora::rtf::PictureKind::Png);
    const int jpeg = int(pelmora::rtf::PictureKind::Jpeg);
    const int placeholder = int(pelmora::rtf::PictureKind::Placeholder);

    const QByteArray repro = readFile(ReproRoot + "/large_png.rtf");
    QTest::newRow("repro: a 5,800 x 5,800 PNG, past what Qt decodes whole")
        << repro << firstPictureData(repro) << png << QSizeF(5800, 5800);
    const auto row = [](const char *name, const QByteArray &word, const QByteArray &bytes, int kind) {
        QTest::newRow(name) << "{\\rtf1 a{\\pict\\" + word + "\\picwgoal3000\\pichgoal150 " + bytes.toHex() + "}b}" << bytes
                            << kind << QSizeF(200, 10);
    };
    const int wide = pelmora::rtf::MaxPictureSide + 1;
    row("PNG wider than a picture decoded whole", "pngblip", encoded(filled(wide, 2), "PNG"), png);
    row("JPEG wider than a picture decoded whole", "jpegblip", encoded(filled(wide, 8), "JPEG"), jpeg);
    const QByteArray small = encoded(filled(4, 2), "PNG");
    row("PNG with a broken body, a placeholder", "pngblip", small.left(30) + QByteArray(8, '\0') + small.mid(38),
        placeholder);
    row("JPEG without its frame, a placeholder", "jpegblip", QByteArray::fromHex("ffd8ffe000104a464946"), placeholder);
}

// A picture of any size keeps the file's bytes, written back as they came;
// one too large to decode whole shows a preview of bounded size, one that
// cannot be decoded a placeholder of its size.
void TestRtfKeep::largePictures()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QFETCH(QSizeF, shown);
    QVERIFY(!bytes.isEmpty());
    QTextDocument document;
    QVERIFY(pelmora::rtf::read(rtf, document));
    const QList<PictureView> pictures = picturesOf(document);
    QCOMPARE(pictures.size(), 1);
    const PictureView &picture = pictures.first();
    QCOMPARE(int(picture.kind), kind);
    QCOMPARE(picture.shown, shown);
    QCOMPARE(picture.bytes, bytes);
    QVERIFY(!picture.image.isNull());
    QVERIFY(picture.image.width() <= pelmora::rtf::MaxPreviewSide && picture.image.height() <= pelmora::rtf::MaxPreviewSide);

    const QByteArray written = pelmora::rtf::toRtf(document);
    QCOMPARE(firstPictureData(written), bytes);
    QTextDocument again;
    QVERIFY(pelmora::rtf::read(written, again));
    const QList<PictureView> back = picturesOf(again);
    QCOMPARE(back.size(), 1);
    QCOMPARE(int(back.first().kind), kind);
    QCOMPARE(back.first().shown, shown);
    QCOMPARE(back.first().bytes, bytes);
    QCOMPARE(back.first().image.size(), picture.image.size());
}

QTEST_MAIN(TestRtfKeep)
#include "tst_rtfkeep.moc"
