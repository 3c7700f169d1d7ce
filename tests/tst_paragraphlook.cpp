// What Qt's layouts do not draw of a paragraph and the editor does: tab
// leaders, bar tabs and borders, on screen over both of its layouts, and
// in print. Each is looked for in the pixels where the layout put the
// tab's room or the paragraph's text.

#include "richedit/DocumentFile.h"
#include "richedit/LongDocumentLayout.h"
#include "richedit/RichEdit.h"
#include "rtf/RtfReader.h"
#include "TestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPrinter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using pelmora::RichEdit;

namespace {

// Block by block: a tab without leader and one with dots; a rule below;
// two paragraphs in one red box; a bar tab; an indent.
const QByteArray Fixture = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 DejaVu Serif;}}{\\colortbl;\\red255\\green0\\blue0;}"
                           "\\f0\\fs24"
                           "\\pard\\tqc\\tx4535\\tqr\\tldot\\tx7937 Left\\tab Center\\tab Right\\par"
                           "\\pard\\brdrb\\brdrs\\brdrw30\\brsp40 Ruled below\\par"
                           "\\pard\\box\\brdrs\\brdrw30\\brdrcf1\\brsp60 Boxed one\\par"
                           "\\pard\\box\\brdrs\\brdrw30\\brdrcf1\\brsp60 Boxed two\\par"
                           "\\pard\\tb3000 Bar\\par"
                           "\\pard\\li1440 Indented\\par"
                           "\\pard After\\par}";
enum Block { Tabs, Ruled, BoxedOne, BoxedTwo, Bar, Indented };

using PixelTest = std::function<bool(QRgb)>;
bool dark(QRgb pixel)
{
    return qGray(pixel) < 128;
}
bool red(QRgb pixel)
{
    return qRed(pixel) > 160 && qGreen(pixel) < 100 && qBlue(pixel) < 100;
}

// How many pixels of `image` inside `area` pass `test`.
int count(const QImage &image, const QRectF &area, const PixelTest &test)
{
    const QRect pixels = area.toAlignedRect() & image.rect();
    int found = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            found += test(image.pixel(x, y)) ? 1 : 0;
    }
    return found;
}

// An editor showing the fixture, alone or followed by enough paragraphs
// for the layout of long documents.
std::unique_ptr<RichEdit> editorShowing(bool longDocument)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(pelmora::editorFont());
    if (!pelmora::rtf::read(Fixture, *document))
        qWarning("the fixture is not read");
    if (longDocument) {
        QTextCursor end(document.get());
        end.movePosition(QTextCursor::End);
        const QString filler = u"Uma linha de texto corrido para encher o documento longo."_s;
        while (document->characterCount() <= pelmora::LongDocumentLayout::LongDocumentCharacters) {
            end.insertBlock(QTextBlockFormat());
            end.insertText(filler);
        }
    }
    auto editor = std::make_unique<RichEdit>();
    editor->resize(900, 400);
    editor->adoptDocument(std::move(document));
    editor->show();
    return editor;
}

// Where a block's lines start, in the editor's own pixels.
QPointF originOf(RichEdit &editor, Block number)
{
    const QTextBlock block = editor.document()->findBlockByNumber(number);
    const QPointF inDocument = editor.document()->documentLayout()->blockBoundingRect(block).topLeft();
    return QPointF(editor.viewport()->mapTo(&editor, QPoint(0, 0))) + inDocument;
}

// The room the `nth` tab of a block takes on its line.
QRectF tabRoom(RichEdit &editor, Block number, int nth)
{
    const QTextBlock block = editor.document()->findBlockByNumber(number);
    qsizetype at = -1;
    for (int i = 0; i <= nth; ++i)
        at = block.text().indexOf(u'\t', at + 1);
    const QTextLine line = block.layout()->lineForTextPosition(int(at));
    const qreal start = line.cursorToX(int(at));
    const qreal end = line.cursorToX(int(at) + 1);
    return QRectF(originOf(editor, number) + QPointF(start, line.y()), QSizeF(end - start, line.height()));
}

// A block's text, in the editor's own pixels.
QRectF textOf(RichEdit &editor, Block number)
{
    const QTextBlock block = editor.document()->findBlockByNumber(number);
    return block.layout()->boundingRect().translated(originOf(editor, number));
}

bool havePoppler()
{
    return !QStandardPaths::findExecutable(u"pdftoppm"_s).isEmpty()
        && !QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty();
}

// The box of the first word `word` on page 1, in points.
QRectF wordBox(const QString &pdf, const QString &word)
{
    const QString boxes = run(u"pdftotext"_s, {u"-bbox"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, pdf, u"-"_s});
    const QRegularExpression found(u"<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">"_s
                                   + QRegularExpression::escape(word) + u"</word>"_s);
    const QRegularExpressionMatch match = found.match(boxes);
    if (!match.hasMatch())
        return {};
    return QRectF(QPointF(match.captured(1).toDouble(), match.captured(2).toDouble()),
                  QPointF(match.captured(3).toDouble(), match.captured(4).toDouble()));
}

} // namespace

class TestParagraphLook : public QObject {
    Q_OBJECT

private slots:
    void drawnOverEitherLayout_data();
    void drawnOverEitherLayout();
    void printed();
};

void TestParagraphLook::drawnOverEitherLayout_data()
{
    QTest::addColumn<bool>("longDocument");
    QTest::newRow("Qt's layout") << false;
    QTest::newRow("the layout of long documents") << true;
}

void TestParagraphLook::drawnOverEitherLayout()
{
    QFETCH(bool, longDocument);
    const auto editor = editorShowing(longDocument);
    QCOMPARE(qobject_cast<pelmora::LongDocumentLayout *>(editor->document()->documentLayout()) != nullptr,
             longDocument);
    const QImage shown = editor->grab().toImage();

    // Dots fill the right tab's room; the centred tab has none.
    const QRectF plainTab = tabRoom(*editor, Tabs, 0);
    const QRectF dottedTab = tabRoom(*editor, Tabs, 1);
    QVERIFY2(dottedTab.width() > 100, "the right tab reaches its stop");
    QCOMPARE(count(shown, plainTab.adjusted(2, 0, -2, 0), dark), 0);
    QVERIFY(count(shown, dottedTab.adjusted(2, 0, -2, 0), dark) > 20);

    // A rule below the text, across the paragraph.
    const QRectF ruled = textOf(*editor, Ruled);
    const QRectF rule(ruled.left() + 200, ruled.bottom(), 200, 6);
    QVERIFY2(count(shown, rule, dark) >= 200, "the rule is drawn");

    // One box around both paragraphs: red above the first, below the
    // second and down the left side between them, no line between them.
    const QRectF one = textOf(*editor, BoxedOne);
    const QRectF two = textOf(*editor, BoxedTwo);
    QVERIFY(count(shown, QRectF(one.left() + 100, one.top() - 8, 100, 8), red) >= 100);
    QVERIFY(count(shown, QRectF(two.left() + 100, two.bottom(), 100, 8), red) >= 100);
    const QRectF gap(one.left() - 8, one.bottom(), 8, two.top() - one.bottom());
    QVERIFY2(gap.height() > 0 && count(shown, gap, red) >= int(gap.height()), "the side goes on between them");
    QCOMPARE(count(shown, QRectF(one.left() + 100, one.bottom(), 100, two.top() - one.bottom()), red), 0);

    // A bar tab is a line down its paragraph, at 3000 twips.
    const QRectF bar = textOf(*editor, Bar);
    const QRectF barLine(originOf(*editor, Bar).x() + 200 - 1, bar.top(), 3, bar.height());
    QVERIFY(count(shown, barLine, dark) >= int(bar.height()) - 1);
}

// Printing draws the same, where the printed layout put the text, and
// keeps the indents the screen shows.
void TestParagraphLook::printed()
{
    if (!havePoppler())
        QSKIP("pdftoppm and pdftotext (poppler-utils) are not installed");
    const auto editor = editorShowing(false);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"look.pdf"_s);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    editor->Print(u"look"_s, printer);

    // The dots are text, as LibreOffice prints them.
    const QString text = run(u"pdftotext"_s, {u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, pdf, u"-"_s});
    QVERIFY2(QRegularExpression(u"Center\\s*\\.{20,}\\s*Right"_s).match(text).hasMatch(), qPrintable(text));

    // At 72 dpi a pixel is a point, as the words' boxes are.
    run(u"pdftoppm"_s, {u"-r"_s, u"72"_s, u"-png"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, pdf, dir.filePath(u"page"_s)});
    const QImage page(dir.filePath(u"page-1.png"_s));
    QVERIFY(!page.isNull());
    const QRectF ruled = wordBox(pdf, u"below"_s);
    QVERIFY(!ruled.isEmpty());
    QVERIFY2(count(page, QRectF(ruled.right() + 20, ruled.bottom(), 150, 6), dark) >= 150, "the rule is printed");
    const QRectF boxed = wordBox(pdf, u"one"_s);
    QVERIFY(count(page, QRectF(boxed.right() + 20, boxed.top() - 8, 150, 8), red) >= 150);

    // One inch in, as on screen.
    QCOMPARE(qRound(wordBox(pdf, u"Indented"_s).left() - wordBox(pdf, u"After"_s).left()), 72);
}

QTEST_MAIN(TestParagraphLook)
#include "tst_paragraphlook.moc"
