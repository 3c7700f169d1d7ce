// Nothing a file holds is dropped: groups nested as deep as real files nest
// them, pictures of any size, the headers and breaks of every section, and
// frames and shapes with their positions, each read, written and read back,
// and read by LibreOffice as the original is.

#include "richedit/DocumentFile.h"
#include "rtf/FormatProperties.h"
#include "rtf/KeptTables.h"
#include "rtf/Picture.h"
#include "rtf/ReaderLimits.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"

#include "TestText.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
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

// The paragraphs' texts joined by "|", each run as `shown` gives it.
template <typename Shown>
QString runSummary(const QTextDocument &document, Shown shown)
{
    QString summary;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            summary += u'|';
        for (auto it = block.begin(); !it.atEnd(); ++it)
            summary += shown(it.fragment());
    }
    return summary;
}

// The text with bold characters in capitals: where formatting is restored
// as groups end.
QString boldSummary(const QTextDocument &document)
{
    return runSummary(document, [](const QTextFragment &fragment) {
        return fragment.charFormat().fontWeight() > QFont::Normal ? fragment.text().toUpper() : fragment.text();
    });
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

// Kept RTF with the fonts and colours it names numbered by their place in
// `tables` (the order the RTF names them first), and their names and
// values after it: what stays the same when our tables number them anew.
QString canonicalKept(const QByteArray &rtf, const pelmora::rtf::KeptTables &tables)
{
    using pelmora::rtf::TableKind;
    QString canonical = QString::fromLatin1(pelmora::rtf::renumberTables(rtf, [&tables](TableKind kind, int number) {
        if (kind == TableKind::Font) {
            for (qsizetype i = 0; i < tables.fonts.size(); ++i) {
                if (tables.fonts[i].number == number)
                    return int(100 + i);
            }
        } else {
            for (qsizetype i = 0; i < tables.colors.size(); ++i) {
                if (tables.colors[i].number == number)
                    return int(200 + i);
            }
        }
        return -1;
    }));
    for (const pelmora::rtf::KeptFont &font : tables.fonts)
        canonical += QStringLiteral(" font ") + font.name;
    for (const pelmora::rtf::KeptColor &color : tables.colors)
        canonical += QStringLiteral(" colour ") + QString::number(color.rgb, 16);
    return canonical;
}

// Each paragraph's text, after what `kept` finds in its block format in
// brackets (nothing: no brackets).
template <typename Kept>
QString blockSummary(const QTextDocument &document, Kept kept)
{
    QString summary;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            summary += u'|';
        if (const QString found = kept(block.blockFormat()); !found.isNull())
            summary += u'[' + found + u']';
        summary += block.text();
    }
    return summary;
}

// What the file says of the section each paragraph starts.
QString sectionSummary(const QTextDocument &document)
{
    return blockSummary(document, [](const QTextBlockFormat &format) {
        if (!format.hasProperty(pelmora::rtf::SectionProperty))
            return QString();
        return canonicalKept(format.property(pelmora::rtf::SectionProperty).toByteArray(),
                             format.property(pelmora::rtf::SectionTablesProperty).value<pelmora::rtf::KeptTables>());
    });
}

// The words of the frame each paragraph is in.
QString frameSummary(const QTextDocument &document)
{
    return blockSummary(document, [](const QTextBlockFormat &format) {
        if (!format.hasProperty(pelmora::rtf::FrameProperty))
            return QString();
        return QString::fromLatin1(format.property(pelmora::rtf::FrameProperty).toByteArray());
    });
}

// The text with each picture as [kind WxH], or [shape kind WxH] where it
// stands for a shape the document keeps whole.
QString shapeSummary(const QTextDocument &document)
{
    return runSummary(document, [](const QTextFragment &fragment) {
        if (!fragment.charFormat().isImageFormat())
            return fragment.text();
        const QTextImageFormat image = fragment.charFormat().toImageFormat();
        const auto kind = pelmora::rtf::PictureKind(image.intProperty(pelmora::rtf::PictureKindProperty));
        const QString name = kind == pelmora::rtf::PictureKind::Png ? QStringLiteral("png")
            : kind == pelmora::rtf::PictureKind::Jpeg               ? QStringLiteral("jpeg")
                                                                    : QStringLiteral("placeholder");
        const bool shape = image.hasProperty(pelmora::rtf::ShapeProperty);
        return QStringLiteral("[%1%2 %3x%4]")
            .arg(shape ? QStringLiteral("shape ") : QString(), name)
            .arg(qRound(image.width()))
            .arg(qRound(image.height()))
            .repeated(fragment.length());
    });
}

// The shapes the document keeps, each as the file wrote it, and as
// canonicalKept() gives it.
QList<std::pair<QByteArray, QString>> keptShapes(const QTextDocument &document)
{
    QList<std::pair<QByteArray, QString>> shapes;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.hasProperty(pelmora::rtf::ShapeProperty))
                continue;
            const QByteArray shape = format.property(pelmora::rtf::ShapeProperty).toByteArray();
            shapes.append({shape, canonicalKept(shape, format.property(pelmora::rtf::ShapeTablesProperty)
                                                          .value<pelmora::rtf::KeptTables>())});
        }
    }
    return shapes;
}

const QByteArray TinyPngHex = "89504e470d0a1a0a0000000d49484452000000020000000108020000007b40e8dd0000000d49444154789c63f8cf00"
                              "04ff01070001ffe2239e590000000049454e44ae426082";

// What LibreOffice shows of a file, from its flat ODF export (which, unlike
// its HTML, holds every section's page style) and its HTML export.
struct Reading {
    QString text;           // the body's, without markup or white space
    QStringList pageStyles; // each page style used: its page size, headers and footers
    QStringList frames;     // each frame and picture: its anchor, place, size and what it holds
    int pictures = 0;       // <img> in the HTML
    QString headers;        // the HTML's header and footer divisions, their text

    friend bool operator==(const Reading &, const Reading &) = default;
};

// Readers differ in where they put spaces and which: white space of any
// kind does not count.
QString withoutMarkup(QString xml)
{
    static const QRegularExpression markup(QStringLiteral("<[^>]*>"));
    return withoutWhiteSpace(xml.remove(markup));
}

// LibreOffice's page styles are named for the order they were made in; a
// paragraph that starts one names it.
QStringList pageStylesOf(const QString &fodt)
{
    static const QRegularExpression layout(QStringLiteral("<style:page-layout style:name=\"([^\"]+)\"[^>]*>\\s*"
                                                          "<style:page-layout-properties ([^>]*)>"));
    static const QRegularExpression size(QStringLiteral("fo:page-(?:width|height)=\"[^\"]+\""));
    QHash<QString, QString> sizes;
    for (const QRegularExpressionMatch &match : layout.globalMatch(fodt)) {
        QStringList found;
        for (const QRegularExpressionMatch &side : size.globalMatch(match.captured(2)))
            found << side.captured();
        sizes.insert(match.captured(1), found.join(u' '));
    }
    static const QRegularExpression master(QStringLiteral("<style:master-page style:name=\"([^\"]+)\" "
                                                          "style:page-layout-name=\"([^\"]+)\"[^>]*?(?:/>|>(.*?)"
                                                          "</style:master-page>)"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression used(QStringLiteral("style:master-page-name=\"([^\"]+)\""));
    QStringList usedNames{QStringLiteral("Standard")};
    for (const QRegularExpressionMatch &match : used.globalMatch(fodt))
        usedNames << match.captured(1);
    QStringList styles;
    for (const QRegularExpressionMatch &match : master.globalMatch(fodt)) {
        if (!usedNames.contains(match.captured(1)))
            continue;
        QString parts = match.captured(3);
        static const QRegularExpression part(QStringLiteral("<style:(header|footer|header-first|footer-first|"
                                                            "header-left|footer-left)\\b[^>]*>"));
        parts.replace(part, QStringLiteral("[\\1]"));
        styles << sizes.value(match.captured(2)) + u' ' + withoutMarkup(parts);
    }
    return styles;
}

QStringList framesOf(const QString &fodt)
{
    static const QRegularExpression frame(QStringLiteral("<draw:frame ([^>]*)>\\s*<draw:(image|text-box)"));
    static const QRegularExpression place(QStringLiteral("(?:text:anchor-type|svg:x|svg:y|svg:width|svg:height)"
                                                         "=\"[^\"]*\""));
    QStringList frames;
    for (const QRegularExpressionMatch &match : frame.globalMatch(fodt)) {
        QStringList attributes;
        for (const QRegularExpressionMatch &attribute : place.globalMatch(match.captured(1)))
            attributes << attribute.captured();
        frames << match.captured(2) + u' ' + attributes.join(u' ');
    }
    return frames;
}

Reading readingOf(const QString &fodtPath, const QString &htmlPath)
{
    Reading reading;
    const QString fodt = QString::fromUtf8(readFile(fodtPath));
    const qsizetype body = fodt.indexOf(u"<office:body>");
    // Pictures are data in the file: their bytes are no text.
    static const QRegularExpression binary(QStringLiteral("<office:binary-data>[^<]*</office:binary-data>"));
    reading.text = withoutMarkup(fodt.mid(body).remove(binary));
    reading.pageStyles = pageStylesOf(fodt);
    reading.frames = framesOf(fodt.mid(body));
    const QString html = QString::fromUtf8(readFile(htmlPath));
    reading.pictures = int(html.count(QRegularExpression(QStringLiteral("<img\\b"))));
    static const QRegularExpression header(QStringLiteral("<div title=\"(header|footer)\">(.*?)</div>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    for (const QRegularExpressionMatch &match : header.globalMatch(html))
        reading.headers += withoutMarkup(match.captured(2)) + u'|';
    return reading;
}

QString describe(const Reading &reading)
{
    return QStringLiteral("text %1 | page styles %2 | frames %3 | pictures %4 | headers %5")
        .arg(reading.text.left(60), reading.pageStyles.join(u"; "), reading.frames.join(u"; "))
        .arg(reading.pictures)
        .arg(reading.headers);
}

// Where LibreOffice reads objects we show as pictures (Word's equations it
// reads as formulas), their frames and pictures are not compared.
const QString WithEquations = QStringLiteral("corpus_word_second_section_header");

// The files LibreOffice reads both as they are and as we save them.
QList<std::pair<QString, QByteArray>> libreOfficeInputs()
{
    const QByteArray png = TinyPngHex;
    return {
        {QStringLiteral("repro_sections_headers"), readFile(ReproRoot + "/sections_headers.rtf")},
        {QStringLiteral("repro_large_png"), readFile(ReproRoot + "/large_png.rtf")},
        {QStringLiteral("repro_deep_groups"), readFile(ReproRoot + "/deep_groups.rtf")},
        {QStringLiteral("corpus_japanese_floating_picture"),
         readFile(QStringLiteral(PELMORA_CORPUS "/rtf/rtfjs/japanese-cp932.rtf"))},
        {WithEquations, readFile(QStringLiteral(PELMORA_CORPUS "/rtf/rtfjs/wmf.rtf"))},
        {QStringLiteral("corpus_page_background"),
         readFile(QStringLiteral(PELMORA_CORPUS "/rtf/striprtf/TX_RTF32_18.0.541.501.rtf"))},
        {QStringLiteral("sections_page_sizes_first_page_headers"),
         "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}{\\colortbl;\\red255\\green0\\blue0;}"
         "{\\header\\pard one\\par}{\\footer\\pard foot one\\par}\\pard First\\par"
         "\\sect\\sectd\\sbkpage\\lndscpsxn\\pgwsxn15840\\pghsxn12240{\\header\\pard\\f1\\cf1 two\\par}"
         "{\\footer\\pard foot two\\par}\\pard Second\\par\\sect\\sectd\\titlepg{\\headerf\\pard first page\\par}"
         "{\\header\\pard three\\par}\\pard Third\\par}"},
        {QStringLiteral("frame_placed_on_the_page"),
         "{\\rtf1\\ansi\\pard\\posx2880\\posy1440\\absw3000\\phpg\\pvpg\\dxfrtext180 Framed text\\par"
         "\\pard After the frame\\par}"},
        {QStringLiteral("shape_floating_picture"),
         "{\\rtf1\\ansi\\pard Before {\\shp{\\*\\shpinst\\shpleft1440\\shptop720\\shpright4440\\shpbottom2220"
         "\\shpfhdr0\\shpbxcolumn\\shpbypara\\shpwr2\\shpwrk0\\shpz0{\\sp{\\sn shapeType}{\\sv 75}}"
         "{\\sp{\\sn pib}{\\sv {\\pict\\pngblip\\picwgoal3000\\pichgoal1500 "
             + png + "}}}}{\\shprslt{\\*\\do\\dobxcolumn\\dobypara}}} after\\par}"},
        {QStringLiteral("shape_text_box"),
         "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Before {\\shp{\\*\\shpinst\\shpleft100\\shptop0\\shpright2980"
         "\\shpbottom1440{\\sp{\\sn shapeType}{\\sv 202}}{\\shptxt \\pard\\f0 box text\\par}}"
         "{\\shprslt{\\*\\do\\dobxcolumn}}} after\\par}"},
    };
}

bool convert(const QString &profile, const QString &format, const QStringList &files, const QString &outDir)
{
    QProcess process;
    process.start(QStandardPaths::findExecutable(QStringLiteral("soffice")),
                  QStringList{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                              QStringLiteral("--headless"), QStringLiteral("--convert-to"), format,
                              QStringLiteral("--outdir"), outDir}
                      + files);
    return process.waitForFinished(600'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The hidden text the document holds, in order, each as "text" or, in bold,
// "B:text", with the shown text around it: "shown[hidden]shown|next".
QString hiddenSummary(const QTextDocument &document)
{
    return runSummary(document, [](const QTextFragment &fragment) {
        const QTextCharFormat format = fragment.charFormat();
        if (!format.hasProperty(pelmora::rtf::HiddenTextProperty))
            return fragment.text();
        const QString bold = format.fontWeight() > QFont::Normal ? QStringLiteral("B:") : QString();
        return (u'[' + bold + format.stringProperty(pelmora::rtf::HiddenTextProperty) + u']').repeated(fragment.length());
    });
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
    void sections_data();
    void sections();
    void sectionOfASplitParagraphWrittenOnce();
    void frames_data();
    void frames();
    void shapes_data();
    void shapes();
    void hiddenText_data();
    void hiddenText();
    void libreOfficeReadsOursAsTheOriginal_data();
    void libreOfficeReadsOursAsTheOriginal();

private:
    QTemporaryDir m_libreOffice; // both sides of every input and their conversions
    bool m_converted = false;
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

void TestRtfKeep::sections_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QByteArray>("firstSection"); // what the document keeps of the first section

    const QByteArray head = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}{\\colortbl;\\red255\\green0\\blue0;}";
    QTest::newRow("repro: three sections, each with its own header")
        << readFile(ReproRoot + "/sections_headers.rtf")
        << QStringLiteral("Secao um|[\\sect\\sectd{\\header\\pard Cabecalho DOIS\\par}]Secao dois"
                          "|[\\sect\\sectd{\\header\\pard Cabecalho TRES\\par}]Secao tres")
        << QByteArray("{\\header\\pard Cabecalho UM\\par}");
    QTest::newRow("words: a landscape page in two columns")
        << head + "a\\par\\sect\\sectd\\lndscpsxn\\cols2 b\\par}" << QStringLiteral("a|[\\sect\\sectd\\lndscpsxn\\cols2]b")
        << QByteArray();
    QTest::newRow("groups: a footer of the second section only, its font and colour named")
        << head + "a\\sect\\sectd{\\footer\\pard\\f1\\cf1 rodape\\par}b}"
        << QStringLiteral("a|[\\sect\\sectd{\\footer\\pard\\f100\\cf200 rodape\\par} font Courier New colour ffff0000]b")
        << QByteArray();
    QTest::newRow("groups: first-page and left headers, nested 3,000 deep")
        << head + "a\\sect\\sectd\\titlepg{\\headerf " + QByteArray(3000, '{') + "f" + QByteArray(3000, '}')
               + "}{\\headerl l}b}"
        << u"a|[\\sect\\sectd\\titlepg{\\headerf "_qs + QString(3000, u'{') + u'f' + QString(3000, u'}')
               + u"}{\\headerl l}]b"_qs
        << QByteArray();
    QTest::newRow("breaks: three in a row, each section its own words")
        << head + "a\\sect\\sbknone\\sect\\sbkcol\\sect b}" << QStringLiteral("a|[\\sect\\sbknone\\sect\\sbkcol\\sect]b")
        << QByteArray();
    QTest::newRow("breaks: one ending the text starts an empty paragraph")
        << head + "a\\sect}" << QStringLiteral("a|[\\sect]") << QByteArray();
    QTest::newRow("breaks: one before any text") << head + "\\sect\\sectd\\sbknone a}"
                                                 << QStringLiteral("[\\sect\\sectd\\sbknone]a") << QByteArray();
    QTest::newRow("words: a section's words after its first paragraph go before the next")
        << head + "a\\sect b\\par\\cols3 c}" << QStringLiteral("a|[\\sect]b|[\\cols3]c") << QByteArray();
    QTest::newRow("first section: its words and header stay the document's")
        << head + "\\sectd\\cols2{\\header h1}a\\sect{\\header h2}b}" << QStringLiteral("a|[\\sect{\\header h2}]b")
        << QByteArray("\\sectd\\cols2{\\header h1}");
    QTest::newRow("tables: a section that starts with a table")
        << head + "a\\par\\sect\\sectd\\sbknone\\trowd\\cellx1000\\pard\\intbl x\\cell\\row\\pard b\\par}"
        << QStringLiteral("a|[\\sect\\sectd\\sbknone]x|b") << QByteArray();
}

// Every section's break, words, headers and footers are kept on the
// paragraph it starts with, the first section's by the document, and all
// come back from a save as they were.
void TestRtfKeep::sections()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, summary);
    QFETCH(QByteArray, firstSection);
    QTextDocument document;
    QVERIFY(pelmora::rtf::read(rtf, document));
    QCOMPARE(sectionSummary(document), summary);
    QCOMPARE(pelmora::rtf::keptRtf(document).section, firstSection);

    const QByteArray written = pelmora::rtf::toRtf(document);
    static const QRegularExpression sectionBreak(QStringLiteral("\\\\sect(?![a-z])"));
    QCOMPARE(QString::fromLatin1(written).count(sectionBreak), summary.count(sectionBreak));
    QTextDocument again;
    QVERIFY(pelmora::rtf::read(written, again));
    QCOMPARE(sectionSummary(again), summary);
    QCOMPARE(pelmora::rtf::keptRtf(again).section, firstSection);
    // A section that starts with a table breaks before the table's row.
    if (rtf.contains("\\trowd"))
        QVERIFY(written.indexOf("\\sbknone") < written.indexOf("\\trowd"));
}

// Return in a paragraph that starts a section makes two paragraphs of its
// format: the break is written once, before the first.
void TestRtfKeep::sectionOfASplitParagraphWrittenOnce()
{
    QTextDocument document;
    QVERIFY(pelmora::rtf::read("{\\rtf1 a\\sect\\sectd{\\header h}bc}", document));
    QTextCursor cursor(document.lastBlock());
    cursor.movePosition(QTextCursor::NextCharacter);
    cursor.insertBlock();
    QCOMPARE(sectionSummary(document), QStringLiteral("a|[\\sect\\sectd{\\header h}]b|[\\sect\\sectd{\\header h}]c"));
    const QByteArray written = pelmora::rtf::toRtf(document);
    QCOMPARE(written.count("\\sect\\sectd"), 1);
    QTextDocument again;
    QVERIFY(pelmora::rtf::read(written, again));
    QCOMPARE(sectionSummary(again), QStringLiteral("a|[\\sect\\sectd{\\header h}]b|c"));

    // Apart, they are two breaks (a copy pasted further on).
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock(QTextBlockFormat());
    cursor.insertText(QStringLiteral("e"));
    cursor.insertBlock(document.findBlockByNumber(1).blockFormat());
    cursor.insertText(QStringLiteral("d"));
    QCOMPARE(sectionSummary(document), QStringLiteral("a|[\\sect\\sectd{\\header h}]b|[\\sect\\sectd{\\header h}]c|e"
                                                      "|[\\sect\\sectd{\\header h}]d"));
    QCOMPARE(pelmora::rtf::toRtf(document).count("\\sect\\sectd"), 2);
}

void TestRtfKeep::frames_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("summary");
    QTest::newRow("a frame: its place, width, anchors and the room around it")
        << QByteArray("{\\rtf1\\pard\\posx1440\\posy720\\absw3000\\absh-600\\phpg\\pvpg\\dxfrtext180\\nowrap framed"
                      "\\par\\pard after\\par}")
        << QStringLiteral("[\\posx1440\\posy720\\absw3000\\absh-600\\phpg\\pvpg\\dxfrtext180\\nowrap]framed|after");
    QTest::newRow("a frame centred, in a group that ends with its paragraph")
        << QByteArray("{\\rtf1{\\pard\\posxc\\posyb\\phmrg\\pvmrg\\absw2000 centred\\par}plain\\par}")
        << QStringLiteral("[\\posxc\\posyb\\phmrg\\pvmrg\\absw2000]centred|plain");
    QTest::newRow("a word given twice counts once, as the second says")
        << QByteArray("{\\rtf1\\posx100\\phcol\\posx-200 moved\\par}") << QStringLiteral("[\\phcol\\posx-200]moved");
    QTest::newRow("a drop cap in a frame of its own, then the text")
        << QByteArray("{\\rtf1\\pard\\dropcapli3\\dropcapt1\\wraparound\\phpg D\\par\\pard rop\\par}")
        << QStringLiteral("[\\dropcapli3\\dropcapt1\\wraparound\\phpg]D|rop");
}

// A paragraph in a frame is shown in the text, and its frame's words are
// written back with it.
void TestRtfKeep::frames()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, summary);
    QTextDocument document;
    QVERIFY(pelmora::rtf::read(rtf, document));
    QCOMPARE(frameSummary(document), summary);
    QTextDocument again;
    QVERIFY(pelmora::rtf::read(pelmora::rtf::toRtf(document), again));
    QCOMPARE(frameSummary(again), summary);
}

void TestRtfKeep::shapes_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QByteArray>("shape"); // kept and written back as it is; empty for none

    const QByteArray floating = "{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright3000\\shpbottom1500\\shpfhdr0\\shpbxcolumn"
                                "\\shpbypara\\shpwr2\\shpwrk0\\shpz0{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv "
                                "{\\pict\\pngblip\\picwgoal3000\\pichgoal1500 "
        + TinyPngHex + "}}}}{\\shprslt{\\*\\do\\dobxcolumn\\dobypara}{\\pict\\wmetafile8 0100090000}}}";
    QTest::newRow("a floating picture: shown in the text, the shape kept")
        << "{\\rtf1 a" + floating + "b}" << QStringLiteral("a[shape png 200x100]b") << floating;
    const QByteArray textBox = "{\\shp{\\*\\shpinst\\shpleft100\\shptop0\\shpright2980\\shpbottom1440"
                               "{\\sp{\\sn shapeType}{\\sv 202}}{\\shptxt \\f0 box}}{\\shprslt{\\*\\do\\dobxcolumn}}}";
    QTest::newRow("a text box: a placeholder of its box, the shape kept")
        << "{\\rtf1{\\fonttbl{\\f0 Arial;}}a" + textBox + "b}" << QStringLiteral("a[shape placeholder 192x96]b")
        << textBox;
    const QByteArray drawnStandIn = "{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright1500\\shpbottom1500"
                                    "{\\sp{\\sn shapeType}{\\sv 3}}}{\\shprslt{\\pict\\wmetafile8\\picwgoal1500"
                                    "\\pichgoal1500 0100090000}}}";
    QTest::newRow("a drawing: its stand-in's picture shown, the shape kept")
        << "{\\rtf1 a" + drawnStandIn + "b}" << QStringLiteral("a[shape placeholder 100x100]b") << drawnStandIn;
    QTest::newRow("a shape whose stand-in is text: the text, as other readers show it")
        << QByteArray("{\\rtf1 a{\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 202}}}{\\shprslt stand-in}}b}")
        << QStringLiteral("astand-inb") << QByteArray();
    const QByteArray corpus = readFile(QStringLiteral(PELMORA_CORPUS "/rtf/rtfjs/japanese-cp932.rtf"));
    const qsizetype start = corpus.indexOf("{\\shp{");
    qsizetype end = start;
    for (int depth = 0; end < corpus.size(); ++end) {
        depth += corpus[end] == '{' ? 1 : corpus[end] == '}' ? -1 : 0;
        if (depth == 0)
            break;
    }
    QTest::newRow("corpus: a picture floating beside Japanese text")
        << corpus << QString() << corpus.mid(start, end + 1 - start);
}

// A shape (\shp) is shown as its picture, or its stand-in's, or a
// placeholder of its box, and written back whole: its place, wrapping and
// properties come back as the file had them.
void TestRtfKeep::shapes()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, summary);
    QFETCH(QByteArray, shape);
    QTextDocument document;
    QVERIFY(pelmora::rtf::read(rtf, document));
    if (!summary.isNull())
        QCOMPARE(shapeSummary(document), summary);
    const auto shapes = keptShapes(document);
    QCOMPARE(shapes.size(), shape.isEmpty() ? 0 : 1);
    if (!shape.isEmpty())
        QCOMPARE(shapes.first().first, shape);

    // Written back once, in its place, with our numbers for its fonts.
    const QByteArray written = pelmora::rtf::toRtf(document);
    QCOMPARE(written.count("{\\shp{"), shapes.size());
    QTextDocument again;
    QVERIFY(pelmora::rtf::read(written, again));
    QCOMPARE(shapeSummary(again), shapeSummary(document));
    const auto back = keptShapes(again);
    QCOMPARE(back.size(), shapes.size());
    for (qsizetype i = 0; i < back.size(); ++i)
        QCOMPARE(back[i].second, shapes[i].second);
}

void TestRtfKeep::hiddenText_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("summary");

    QTest::newRow("a hidden word in a sentence")
        << QByteArray("{\\rtf1\\ansi This is hidden: {\\v secret}.\\par}") << QStringLiteral("This is hidden: [secret].");
    QTest::newRow("hidden text keeps its formatting")
        << QByteArray("{\\rtf1\\ansi a{\\b\\v bold}{\\v plain}b}") << QStringLiteral("a[B:bold][plain]b");
    QTest::newRow("hidden text over a paragraph's end: each paragraph keeps its part")
        << QByteArray("{\\rtf1\\ansi a{\\v b\\par c}d}") << QStringLiteral("a[b]|[c]d");
    QTest::newRow("a paragraph of hidden text alone")
        << QByteArray("{\\rtf1\\ansi one\\par {\\v two}\\par three}") << QStringLiteral("one|[two]|three");
    QTest::newRow("braces and backslashes, and text from the code page and \\u")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1252 x{\\v \\{a\\\\b\\} \\'e9\\u8364?}y}") << QStringLiteral("x[{a\\b} \u00e9\u20ac]y");
    QTest::newRow("\\v0 ends it") << QByteArray("{\\rtf1\\ansi a\\v b\\v0 c}") << QStringLiteral("a[b]c");
}

// Hidden text is not shown, but it is the file's: it stays in the text as an
// invisible mark and is written back hidden, in its place and formatting.
void TestRtfKeep::hiddenText()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, summary);
    QTextDocument document;
    QVERIFY(pelmora::rtf::read(rtf, document));
    QCOMPARE(hiddenSummary(document), summary);
    // Nothing of it shows.
    QString shown = summary;
    shown.remove(QRegularExpression(QStringLiteral("\\[[^\\]]*\\]"))).replace(u'|', u'\n');
    QCOMPARE(document.toPlainText().remove(QChar(0x2060)), shown);

    const QByteArray written = pelmora::rtf::toRtf(document);
    QVERIFY2(QString::fromLatin1(written).contains(QRegularExpression(QStringLiteral("\\{[^{}]*\\\\v(?![a-z])"))), written.constData());
    QTextDocument again;
    QVERIFY(pelmora::rtf::read(written, again));
    QCOMPARE(hiddenSummary(again), summary);
}

void TestRtfKeep::libreOfficeReadsOursAsTheOriginal_data()
{
    QTest::addColumn<QString>("name");
    for (const auto &[name, rtf] : libreOfficeInputs())
        QTest::newRow(qPrintable(name)) << name;
}

// LibreOffice reads our saved copy as it reads the original: the same
// text, every section's page size, headers and footers, every frame and
// floating picture in its place, the same pictures.
void TestRtfKeep::libreOfficeReadsOursAsTheOriginal()
{
    QFETCH(QString, name);
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    QVERIFY(m_libreOffice.isValid());
    const QDir dir(m_libreOffice.path());
    if (!m_converted) {
        // All files at once: LibreOffice takes seconds to start.
        m_converted = true;
        if (qEnvironmentVariableIsSet("PELMORA_KEEP_LIBREOFFICE")) {
            m_libreOffice.setAutoRemove(false);
            qInfo("the conversions stay in %s", qPrintable(dir.path()));
        }
        QVERIFY(dir.mkpath(QStringLiteral("originals")) && dir.mkpath(QStringLiteral("ours")));
        QStringList originals, ours;
        for (const auto &[input, rtf] : libreOfficeInputs()) {
            QVERIFY2(!rtf.isEmpty(), qPrintable(input));
            QFile original(dir.filePath(QStringLiteral("originals/") + input + QStringLiteral(".rtf")));
            QVERIFY(original.open(QIODevice::WriteOnly) && original.write(rtf) == rtf.size());
            original.close();
            originals << original.fileName();
            // Opened and saved as the editor does.
            ours << dir.filePath(QStringLiteral("ours/") + input + QStringLiteral(".rtf"));
            pelmora::saveDocumentFile(*pelmora::loadDocumentFile(original.fileName(), pelmora::editorFont()),
                                      ours.last());
        }
        const QString profile = dir.filePath(QStringLiteral("profile"));
        for (const QString &side : {QStringLiteral("originals"), QStringLiteral("ours")}) {
            const QStringList &files = side == u"ours" ? ours : originals;
            QVERIFY(convert(profile, QStringLiteral("fodt"), files, dir.filePath(side)));
            QVERIFY(convert(profile, QStringLiteral("html:HTML (StarWriter):EmbedImages"), files, dir.filePath(side)));
        }
    }
    const auto reading = [&dir, &name](const QString &side) {
        Reading read = readingOf(dir.filePath(side + u'/' + name + QStringLiteral(".fodt")),
                                 dir.filePath(side + u'/' + name + QStringLiteral(".html")));
        // A header may show the file's path (a field): the folders differ.
        const QString folder = dir.filePath(side);
        read.headers.replace(folder, QStringLiteral("FOLDER"));
        read.pageStyles.replaceInStrings(folder, QStringLiteral("FOLDER"));
        if (name == WithEquations) {
            read.frames.clear();
            read.pictures = 0;
        }
        return read;
    };
    const Reading theirs = reading(QStringLiteral("originals"));
    const Reading ours = reading(QStringLiteral("ours"));
    QVERIFY2(!theirs.text.isEmpty() || !theirs.frames.isEmpty(), qPrintable(describe(theirs)));
    QVERIFY2(ours == theirs, qPrintable(QStringLiteral("ours: ") + describe(ours) + QStringLiteral("\ntheirs: ") + describe(theirs)));
}

QTEST_MAIN(TestRtfKeep)
#include "tst_rtfkeep.moc"
