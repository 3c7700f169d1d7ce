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
// two paragraphs in one red box; a bar tab; an indent; a red bar on the
// outer side of an indented paragraph, left to right and right to left;
// a tab with dots right to left.
const QByteArray Fixture = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 DejaVu Serif;}}{\\colortbl;\\red255\\green0\\blue0;}"
                           "\\f0\\fs24"
                           "\\pard\\tqc\\tx4535\\tqr\\tldot\\tx7937 Left\\tab Center\\tab Right\\par"
                           "\\pard\\brdrb\\brdrs\\brdrw30\\brsp40 Ruled below\\par"
                           "\\pard\\box\\brdrs\\brdrw30\\brdrcf1\\brsp60 Boxed one\\par"
                           "\\pard\\box\\brdrs\\brdrw30\\brdrcf1\\brsp60 Boxed two\\par"
                           "\\pard\\tb3000 Bar\\par"
                           "\\pard\\li1440 Indented\\par"
                           "\\pard\\li1440\\brdrbar\\brdrs\\brdrw30\\brdrcf1\\brsp80 Barred\\par"
                           "\\pard\\rtlpar\\ri1440\\brdrbar\\brdrs\\brdrw30\\brdrcf1\\brsp80 Mirrored\\par"
                           "\\pard\\rtlpar\\tx2000\\tldot\\tx5000 Primeiro\\tab Meio\\tab Segundo\\par"
                           "\\pard After\\par}";
enum Block { Tabs, Ruled, BoxedOne, BoxedTwo, Bar, Indented, BarBorder, RightToLeftBarBorder, RightToLeftTabs };

// The same stops outside a list and in items of two levels: a left stop at
// 4320 twips, a right one with dots at 7200, measured from the text
// column's edge as Word and LibreOffice measure them. The second level's
// marker ends past its indent, so its text goes to the first stop.
const QByteArray ListTabsFixture =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 DejaVu Serif;}}"
    "{\\*\\listtable{\\list\\listtemplateid1"
    "{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}"
    "{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'04\\'00.\\'01.;}{\\levelnumbers\\'01\\'03;}\\fi-360\\li1440}"
    "\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}\\f0\\fs24"
    "\\pard\\tx4320\\tqr\\tldot\\tx7200 Plain\\tab Alpha\\tab Omega\\par"
    "\\pard\\ls1\\ilvl0\\fi-360\\li720\\tx4320\\tqr\\tldot\\tx7200 First\\tab Beta\\tab Psi\\par"
    "\\pard\\ls1\\ilvl1\\fi-360\\li1440\\tx4320\\tqr\\tldot\\tx7200 Second\\tab Gamma\\tab Chi\\par"
    "\\pard After\\par}";
enum ListTabsBlock { OutsideList, FirstLevel, SecondLevel };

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
std::unique_ptr<RichEdit> editorShowing(bool longDocument, const QByteArray &rtf = Fixture)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(pelmora::editorFont());
    if (!pelmora::rtf::read(rtf, *document))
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
QPointF originOf(RichEdit &editor, int number)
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

// The box of the first word on page 1 that `word` matches (a regular
// expression: printed dots join the words on either side), in points.
QRectF wordBox(const QString &pdf, const QString &word)
{
    const QString boxes = run(u"pdftotext"_s, {u"-bbox"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, pdf, u"-"_s});
    const QRegularExpression found(u"<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">"_s
                                   + word + u"</word>"_s);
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
    void listTabStops_data();
    void listTabStops();
    void listTabStopsPrinted();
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
    // Right to left too, where a tab's room lies left of its start.
    const QRectF mirroredPlain = tabRoom(*editor, RightToLeftTabs, 0).normalized();
    const QRectF mirroredDots = tabRoom(*editor, RightToLeftTabs, 1).normalized();
    QVERIFY2(mirroredDots.width() > 100, "the right-to-left tab reaches its stop");
    QCOMPARE(count(shown, mirroredPlain.adjusted(2, 0, -2, 0), dark), 0);
    QVERIFY(count(shown, mirroredDots.adjusted(2, 0, -2, 0), dark) > 20);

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

    // A bar border runs down the side the lines start on, its space away,
    // and nowhere else.
    const QRectF barred = textOf(*editor, BarBorder);
    QVERIFY2(count(shown, QRectF(barred.left() - 12, barred.top(), 12, barred.height()), red) >= int(barred.height()),
             "the bar is drawn left of the text");
    QCOMPARE(count(shown, QRectF(barred.left(), barred.top() - 8, barred.width() + 12, 8), red), 0);
    const QRectF mirrored = textOf(*editor, RightToLeftBarBorder);
    QVERIFY2(count(shown, QRectF(mirrored.right(), mirrored.top(), 12, mirrored.height()), red) >= int(mirrored.height()),
             "the bar is drawn right of right-to-left text");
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
    QVERIFY2(QRegularExpression(u"Segundo\\s*\\.{20,}\\s*Meio"_s).match(text).hasMatch(), qPrintable(text));

    // At 72 dpi a pixel is a point, as the words' boxes are.
    run(u"pdftoppm"_s, {u"-r"_s, u"72"_s, u"-png"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, pdf, dir.filePath(u"page"_s)});
    const QImage page(dir.filePath(u"page-1.png"_s));
    QVERIFY(!page.isNull());
    const QRectF ruled = wordBox(pdf, u"below"_s);
    QVERIFY(!ruled.isEmpty());
    QVERIFY2(count(page, QRectF(ruled.right() + 20, ruled.bottom(), 150, 6), dark) >= 150, "the rule is printed");
    const QRectF boxed = wordBox(pdf, u"one"_s);
    QVERIFY(count(page, QRectF(boxed.right() + 20, boxed.top() - 8, 150, 8), red) >= 150);
    const QRectF barred = wordBox(pdf, u"Barred"_s);
    QVERIFY2(count(page, QRectF(barred.left() - 12, barred.top(), 10, barred.height()), red) >= int(barred.height()) - 2,
             "the bar border is printed");

    // One inch in, as on screen.
    QCOMPARE(qRound(wordBox(pdf, u"Indented"_s).left() - wordBox(pdf, u"After"_s).left()), 72);
}

void TestParagraphLook::listTabStops_data()
{
    QTest::addColumn<bool>("longDocument");
    QTest::addColumn<int>("block");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("atEnd");
    QTest::addColumn<int>("twips");
    for (const bool longDocument : {false, true}) {
        const char *layout = longDocument ? "long layout: " : "Qt's layout: ";
        const auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s%s", layout, name); };
        row("left stop outside a list") << longDocument << int(OutsideList) << u"Alpha"_s << false << 4320;
        row("right stop outside a list") << longDocument << int(OutsideList) << u"Omega"_s << true << 7200;
        row("left stop in an item") << longDocument << int(FirstLevel) << u"Beta"_s << false << 4320;
        row("right stop in an item") << longDocument << int(FirstLevel) << u"Psi"_s << true << 7200;
        row("marker past the indent: text at the first stop")
            << longDocument << int(SecondLevel) << u"Second"_s << false << 4320;
        row("right stop in an item of the second level")
            << longDocument << int(SecondLevel) << u"Gamma"_s << true << 7200;
    }
}

// Tab stops in list items are where they are outside lists: Qt's list
// indent and the marker's room do not move them.
void TestParagraphLook::listTabStops()
{
    QFETCH(bool, longDocument);
    QFETCH(int, block);
    QFETCH(QString, word);
    QFETCH(bool, atEnd);
    QFETCH(int, twips);
    const auto editor = editorShowing(longDocument, ListTabsFixture);
    const QImage shown = editor->grab().toImage();
    const QTextBlock paragraph = editor->document()->findBlockByNumber(block);
    const int at = int(paragraph.text().indexOf(word)) + (atEnd ? int(word.size()) : 0);
    QVERIFY(at >= 0);
    const QTextLine line = paragraph.layout()->lineForTextPosition(at);
    QVERIFY(line.isValid());
    const qreal fromEdge = line.cursorToX(at);
    QVERIFY2(std::abs(fromEdge - twips / 15.0) <= 1, qPrintable(u"at %1 px"_s.arg(fromEdge)));

    // The right stop's dots are drawn in an item too.
    if (atEnd && block == FirstLevel) {
        const int tab = int(paragraph.text().lastIndexOf(u'\t'));
        const qreal start = line.cursorToX(tab);
        const qreal end = line.cursorToX(tab + 1);
        const QRectF room(originOf(*editor, block) + QPointF(start + 2, line.y()), QSizeF(end - start - 4, line.height()));
        QVERIFY(count(shown, room, dark) > 20);
    }
}

// Printed, the items' stops are where the paragraph's outside the list are.
void TestParagraphLook::listTabStopsPrinted()
{
    if (!havePoppler())
        QSKIP("pdftoppm and pdftotext (poppler-utils) are not installed");
    const auto editor = editorShowing(false, ListTabsFixture);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"tabs.pdf"_s);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    editor->Print(u"tabs"_s, printer);

    const qreal left = wordBox(pdf, u"Alpha[.]*"_s).left();
    const qreal right = wordBox(pdf, u"[.]*Omega"_s).right();
    QVERIFY(left > 0 && right > left);
    QCOMPARE(qRound(wordBox(pdf, u"Beta[.]*"_s).left()), qRound(left));
    QCOMPARE(qRound(wordBox(pdf, u"Second"_s).left()), qRound(left));
    QCOMPARE(qRound(wordBox(pdf, u"[.]*Psi"_s).right()), qRound(right));
    QCOMPARE(qRound(wordBox(pdf, u"[.]*Gamma"_s).right()), qRound(right));
}

QTEST_MAIN(TestParagraphLook)
#include "tst_paragraphlook.moc"
