// The layout of long documents: it places lines where Qt's layout places
// them, shapes only what is shown or asked for, keeps heights right through
// edits, and hands a document that gains a table back to Qt's layout.
#include "richedit/DocumentFile.h"
#include "richedit/HeightTree.h"
#include "richedit/LongDocumentLayout.h"
#include "richedit/RichEdit.h"
#include "richedit/TableGeometry.h"
#include "rtf/RtfReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QDirIterator>

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QStyleHints>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTextTable>

#include <array>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using pelmora::HeightTree;
using pelmora::LongDocumentLayout;

namespace {

// Page width in pixels for the paragraph tests, narrow enough that the sentences of paragraphs()
// wrap. Other tests derive theirs from it: the corpus is laid out at twice this, 640, and one edit
// halves it to 160.
constexpr qreal Width = 320;

// Two copies of one document: one under Qt's layout, one under ours.
struct Pair {
    std::unique_ptr<QTextDocument> qt;
    // Each document owns its layout and its own text blocks, and the lines are stored in those
    // blocks. One document cannot hold both layouts at once, so a side-by-side comparison needs
    // two documents with the same content.
    std::unique_ptr<QTextDocument> ours;
};

// Gives a document the font and the picture that the tests rely on. Call it on each document to be
// compared and before the content is set: a different default font on one side would change the
// line breaks, and the comparison would then fail for reasons that have nothing to do with the
// layouts.
void prepare(QTextDocument &document)
{
    document.setDefaultFont(QFont(u"DejaVu Sans"_s, 10));
    // The HTML of the tests names this resource as "picture". Registering it here keeps the
    // picture's size known, 40 by 30, without any file being read.
    document.addResource(QTextDocument::ImageResource, QUrl(u"picture"_s), [] {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    }());
}

// Builds both sides from the same HTML and leaves them ready to compare, each laid out at Width.
// Callers may ask for rectangles at once.
Pair pairFromHtml(const QString &html)
{
    Pair pair{std::make_unique<QTextDocument>(), std::make_unique<QTextDocument>()};
    for (QTextDocument *document : {pair.qt.get(), pair.ours.get()}) {
        prepare(*document);
        document->setHtml(html);
    }
    // The layout goes in after the content, so it meets a whole document at once, as it does when
    // a file has been loaded. The document takes ownership of it and deletes it when it is
    // replaced or when the document goes.
    pair.ours->setDocumentLayout(new LongDocumentLayout(pair.ours.get()));
    pair.qt->setTextWidth(Width);
    pair.ours->setTextWidth(Width);
    return pair;
}

// Where a layout puts every paragraph and line, and the document's size.
struct Placement {
    // Rectangles in the document's coordinates, one for each block in document order. The two
    // lists below use the same index, so entry i of all three describes the same paragraph.
    QList<QRectF> paragraphs;
    // Positions are relative to the paragraph, since they come from its own QTextLayout. A
    // paragraph that is moved as a whole changes its entry above but not these.
    QList<QList<QRectF>> lines; // position, width and height of each
    // Character offsets within the paragraph. Two layouts could give lines of equal size that
    // break at different words, which the rectangles alone would not show.
    QList<QList<int>> breaks;   // where each line starts
    QSizeF size;
};

// Walks the document and asks for everything in it, so under a layout that shapes on demand the
// whole document is shaped once this returns. Do not call it in a test that counts shaped
// paragraphs.
Placement placement(QTextDocument &document)
{
    Placement result;
    QAbstractTextDocumentLayout *const layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Asked before the lines are read: a layout that shapes on demand makes the lines of a
        // paragraph when its rectangle is wanted, and until then lineCount() could be zero.
        result.paragraphs.append(layout->blockBoundingRect(block));
        QList<QRectF> lines;
        QList<int> breaks;
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            const QTextLine line = block.layout()->lineAt(i);
            lines.append(QRectF(line.position(), QSizeF(line.width(), line.height())));
            breaks.append(line.textStart());
        }
        result.lines.append(lines);
        result.breaks.append(breaks);
    }
    // Taken last on purpose. While some paragraphs are only estimated, so is the size of the
    // document; after the loop each has been asked for and the size must be the real one.
    result.size = layout->documentSize();
    return result;
}

// A QCOMPARE that fails leaves only this function, not the test that called it. A caller that goes
// on afterwards and needs to know must ask QTest::currentTestFailed(), as the corpus test does.
void comparePlacement(const Placement &actual, const Placement &expected)
{
    // Has to come first: the loop indexes the lists of both sides by the count of the expected
    // one.
    QCOMPARE(actual.paragraphs.size(), expected.paragraphs.size());
    for (int i = 0; i < expected.paragraphs.size(); ++i) {
        // QCOMPARE reports two rectangles but not which paragraph they belong to, so the index is
        // printed here before the check that fails.
        if (actual.paragraphs[i] != expected.paragraphs[i] || actual.lines[i] != expected.lines[i])
            qWarning() << "paragraph" << i << expected.paragraphs[i] << actual.paragraphs[i];
        QCOMPARE(actual.paragraphs[i], expected.paragraphs[i]);
        QCOMPARE(actual.lines[i], expected.lines[i]);
        QCOMPARE(actual.breaks[i], expected.breaks[i]);
    }
    QCOMPARE(actual.size, expected.size);
}

// Every paragraph's rectangle and lines, and the document's size, alike.
void compareGeometry(QTextDocument &qt, QTextDocument &ours)
{
    // Both sides are checked for the layout they should have. LongDocumentLayout can hand a
    // document back to Qt's layout, and comparing Qt's layout with itself would pass without
    // testing anything.
    QVERIFY(qobject_cast<LongDocumentLayout *>(ours.documentLayout()));
    QVERIFY(!qobject_cast<LongDocumentLayout *>(qt.documentLayout()));
    comparePlacement(placement(ours), placement(qt));
}

// Draws the whole document with a caret and one selection into an image of the document's size.
// Two images can match only if the sizes match too, so compare the geometry first to learn the
// simpler cause of a difference.
QImage render(QTextDocument &document, int cursorPosition, const QTextCursor &selection)
{
    const QSizeF size = document.documentLayout()->documentSize();
    QImage image(size.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QAbstractTextDocumentLayout::PaintContext context;
    // The caret is a position in the document, and the layout itself draws it. It is painted even
    // though no widget or focus is involved.
    context.cursorPosition = cursorPosition;
    // The clip covers the whole document, so no paragraph may be left out as lying outside the
    // view; renderBand() tests the opposite case.
    context.clip = QRectF(QPointF(0, 0), size);
    QAbstractTextDocumentLayout::Selection selected;
    selected.cursor = selection;
    selected.format.setBackground(Qt::blue);
    selected.format.setForeground(Qt::white);
    context.selections.append(selected);
    document.documentLayout()->draw(&painter, context);
    return image;
}

// Each paragraph carries its number, so one drawn or placed in another's stead is noticed. The
// bold and italic parts put several fonts in a line, and `style` goes into every paragraph alike.
QString paragraphs(int count, const QString &style = QString())
{
    QString html;
    for (int i = 0; i < count; ++i)
        html += u"<p style=\"%1\">Parágrafo %2 com texto bastante para quebrar em mais de uma linha na largura "
                u"dada, e <b>negrito</b> e <i>itálico</i>.</p>"_s.arg(style).arg(i);
    return html;
}

// An editor showing `count` paragraphs, under our layout or Qt's.
bool show(pelmora::RichEdit &editor, int count, bool ourLayout = true)
{
    // The layout is chosen by the caller here and is in place before the editor gets the document.
    // adoptDocument(), which the tests of long documents use, makes that choice itself from what
    // the document holds.
    auto document = std::make_unique<QTextDocument>();
    prepare(*document);
    document->setHtml(paragraphs(count));
    if (ourLayout)
        document->setDocumentLayout(new LongDocumentLayout(document.get()));
    editor.setDocument(document.release());
    editor.resize(500, 400);
    editor.show();
    // False when the window does not appear in time. Callers put the call in QVERIFY, as painting
    // and key presses mean little in a window that is not shown.
    return QTest::qWaitForWindowExposed(&editor);
}

// A long document of plain paragraphs "P000001 ..." of uneven lengths, so
// that the estimates of paragraphs not shaped yet miss their real heights.
std::unique_ptr<QTextDocument> numberedParagraphs(int count)
{
    QString text;
    // A fixed seed makes the same text in every run, so a failure at some scroll position can be
    // repeated.
    quint32 seed = 7;
    for (int i = 1; i <= count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Between 2 and 91 words. For the first paragraph the seed becomes 7 * 1664525 +
        // 1013904223 = 1025555898; shifted right by 8 that is 4006077, whose remainder by 90 is
        // 87, so it gets 89 words. The shift drops the low bits, which repeat after short periods
        // in a generator of this kind.
        const int words = 2 + int((seed >> 8) % 90u);
        // Padded to six digits, P000001, so that the numbers take the same number of characters
        // and the uneven lengths come from the words alone.
        text += u"P%1"_s.arg(i, 6, 10, QLatin1Char('0'));
        for (int w = 0; w < words; ++w)
            text += (w % 5 == 4) ? u" alongada"_s : u" texto"_s;
        // No line break after the last paragraph: setPlainText() would make an empty paragraph of
        // it, and the document would have one more than `count`.
        if (i < count)
            text += u'\n';
    }
    auto document = std::make_unique<QTextDocument>();
    document->setPlainText(text);
    return document;
}

// The same read from a file another program wrote: Arial 10 points, each
// paragraph one to nine sentences long, the last screenfuls' longer than
// the estimates of the others assume.
std::unique_ptr<QTextDocument> numberedRtf(int count)
{
    // \fs counts half points, so 20 gives the 10 points. The space at the end closes the control
    // word and is not part of the text.
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    const QByteArray sentence = " Texto do par\\'e1grafo com palavras comuns que enchem a linha da janela.";
    // The product is taken before the remainder, and 37 leaves 1 when divided by 9, so a paragraph
    // has 1 + number % 9 sentences: two for the first, nine for the eighth, one for the ninth. The
    // last 40 have twelve each, more than any before them, so an average taken from the earlier
    // ones comes out too low at the end.
    for (int number = 1; number <= count; ++number)
        rtf += "P" + QByteArray::number(number).rightJustified(6, '0') + sentence.repeated(number > count - 40 ? 12 : 1 + number * 37 % 9)
               + "\\par\n";
    rtf += "}";
    QTemporaryDir folder;
    const QString path = folder.filePath(u"numerados.rtf"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(rtf) != rtf.size())
        return nullptr;
    // Closing writes out what is still buffered. Without it the reader could meet a file that is
    // cut short.
    file.close();
    // The folder and the file are deleted when this function returns, after the document has been
    // made, so the document is all that remains of them.
    return pelmora::loadDocumentFile(pelmora::FilePath(path), pelmora::RichEdit::designedFont());
}

// An editor showing such a document under our layout.
bool showLong(pelmora::RichEdit &editor, std::unique_ptr<QTextDocument> document, QSize size = QSize(500, 400))
{
    // A caret that does not blink: every paint shows it alike.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    // adoptDocument() picks the layout from the document's length, so the result below also tells
    // whether it picked ours. A document too short for that makes the function return false
    // instead of letting a test run under Qt's layout unnoticed.
    editor.adoptDocument(std::move(document));
    editor.resize(size);
    editor.show();
    return QTest::qWaitForWindowExposed(&editor)
           && qobject_cast<LongDocumentLayout *>(editor.document()->documentLayout());
}

// Lets every paint and report that is due happen.
void settle()
{
    // Handling one event can post others, as a resize brings paints, so a single round would not
    // be enough. The short wait in each round also lets timers that are due fire.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(5);
    }
}

// What the window shows now, pixels kept from earlier paints included,
// against what painting it all afresh shows: the viewport of each.
bool showsWhatAFreshPaintShows(pelmora::RichEdit &editor, const char *when)
{
    // Compares pixels read back from the screen with pixels painted for the purpose. Scrolling
    // moves what is already painted and paints only the strip that appears, so a paragraph that
    // changed place without a repaint leaves old pixels behind; only the first image can show
    // them.
    settle();
    // Only the viewport is cut out, in the editor's coordinates. The scroll bar and the frame are
    // left aside, as they may be drawn differently in a window and in a grab.
    const QRect area(editor.viewport()->mapTo(&editor, QPoint(0, 0)), editor.viewport()->size());
    // The window is read before grab() makes the editor paint. Both images are brought to one
    // pixel format, because images of different formats are never equal, even with the same
    // colours.
    const QImage shown = editor.screen()->grabWindow(editor.winId()).toImage().copy(area).convertToFormat(
        QImage::Format_RGB32);
    const QImage fresh = editor.grab().toImage().copy(area).convertToFormat(QImage::Format_RGB32);
    if (shown == fresh)
        return true;
    // Written to fixed names, so a later failure overwrites them. The caller is expected to stop
    // comparing at the first difference if that is the pair worth looking at.
    shown.save(u"/tmp/longlayout-shown.png"_s);
    fresh.save(u"/tmp/longlayout-fresh.png"_s);
    qWarning("%s: the window differs from a fresh paint (see /tmp/longlayout-shown.png, -fresh.png)", when);
    return false;
}

// The first paragraph shown at the viewport's top, and the character there.
int topPosition(const pelmora::RichEdit &editor)
{
    // The point lies one pixel inside the corner, so it falls in the line that crosses the top
    // edge, even when only the lower part of that line is shown.
    return editor.cursorForPosition(QPoint(1, 1)).position();
}

bool caretShown(const pelmora::RichEdit &editor)
{
    // The whole caret must be inside, not merely part of it: a line cut off by the edge of the
    // viewport counts as not shown.
    return editor.viewport()->rect().contains(editor.cursorRect());
}

using Heights = std::vector<double>;
using Changes = QList<QPair<int, double>>; // index, new height

// Takes a plain list, so that each test can keep the same list beside the tree as the model to
// compare it with.
HeightTree treeOf(const Heights &heights)
{
    HeightTree tree;
    tree.rebuild(heights.size(), [&](size_t i) { return heights[i]; });
    return tree;
}

// Compares every sum and the search at each item's top, middle and bottom
// with a plain walk over `heights`.
void compareWithWalk(const HeightTree &tree, const Heights &heights)
{
    const int count = int(heights.size());
    QCOMPARE(tree.size(), count);
    // Running sums with one entry more than there are items: {10, 20, 30} gives 0, 10, 30, 60.
    // Entry i is the top of item i and entry i + 1 its bottom, so the last entry is the total,
    // also for an empty list, where it is 0.
    std::vector<double> above(heights.size() + 1, 0.0);
    for (size_t i = 0; i < heights.size(); ++i)
        above[i + 1] = above[i] + heights[i];
    QCOMPARE(tree.total(), above.back());
    // Indexes out of range are held to the ends: before the first item there is nothing, and past
    // the last one there is everything.
    QCOMPARE(tree.sumBefore(-1), 0.0);
    QCOMPARE(tree.sumBefore(count + 1), above.back());
    for (int i = 0; i <= count; ++i)
        QCOMPARE(tree.sumBefore(i), above[size_t(i)]);

    // The rule that indexAt() has to follow, done the slow way: count the items that end at or
    // above y. In {0, 0, 14, 0, 0, 14, 0} five items end by y = 14, so the answer is item 5, the
    // second visible one; hidden items are passed over, and a shared edge belongs to the item
    // below it. An empty list gives -1.
    const auto walk = [&](double y) {
        if (count == 0)
            return -1;
        // Stays 0 when y lies above the first item, so a negative y finds the first item.
        int whollyAbove = 0;
        for (int k = 1; k <= count; ++k)
            if (above[size_t(k)] <= y)
                whollyAbove = k;
        // At the total or beyond, all items lie above y; the result is then the last item and not
        // one past it.
        return std::min(whollyAbove, count - 1);
    };
    // Outside the list on both sides and exactly on its two edges, where the clamping decides the
    // result.
    std::vector<double> probes{-1, 0, above.back(), above.back() + 100};
    for (int i = 0; i < count; ++i) {
        const double top = above[size_t(i)], height = heights[size_t(i)];
        // For an item of no height the three probes collapse: two fall on its top and the third a
        // quarter above it, in an earlier item. The heights used are multiples of a half, so the
        // sums are exact in a double and the edges can be compared without tolerance.
        probes.insert(probes.end(), {top, top + height / 2, top + height - 0.25});
    }
    for (double y : probes)
        QVERIFY2(tree.indexAt(y) == walk(y), qPrintable(u"at %1: %2, not %3"_s.arg(y).arg(tree.indexAt(y)).arg(walk(y))));
}

} // namespace

// Qt Test runs the slots in the order given here and feeds each one from the slot of the same name
// that ends in _data, so rename the two together. The paragraph tests come first, then scrolling
// and resizing, the height tree by itself, the table geometry by itself, and last the layout with
// tables, which needs the others to hold.
class tst_LongLayout : public QObject {
    Q_OBJECT

private slots:
    void placesLinesAsQtDoes_data();
    void placesLinesAsQtDoes();
    void filesFromOtherProgramsPlaceAsUnderQtLayout();
    void editsKeepEveryHeight_data();
    void editsKeepEveryHeight();
    void shapesOnlyWhatIsShown();
    void keysMoveAsUnderQtLayout();
    void documentGainingATableGoesBackToQtLayout();
    void longLoadedDocumentsUseIt();
    void scrollingShowsWhatAFreshPaintShows_data();
    void scrollingShowsWhatAFreshPaintShows();
    void thumbAtTheBottomShowsTheLastLine();
    void widthChangesKeepTheTopParagraphAndTheCaret_data();
    void widthChangesKeepTheTopParagraphAndTheCaret();
    void heightTreeSumsAndFinds_data();
    void heightTreeSumsAndFinds();
    void heightTreeFollowsChanges_data();
    void heightTreeFollowsChanges();
    void heightTreeRebuildForgetsWhatWas();
    void tableGeometryPlacesCellsAsQtDoes_data();
    void tableGeometryPlacesCellsAsQtDoes();
    void tableGeometryKnowsWhatItCannotPlace_data();
    void tableGeometryKnowsWhatItCannotPlace();
    void tablesLookAsUnderQtLayout_data();
    void tablesLookAsUnderQtLayout();
    void editsInTablesKeepEveryHeight_data();
    void editsInTablesKeepEveryHeight();
    void keysMoveThroughTablesAsUnderQtLayout();
    void largeTablesUseIt();
    void tablesShapeOnlyWhatIsShown();
    void anEditInACellRepaintsItsRow();
};

void tst_LongLayout::placesLinesAsQtDoes_data()
{
    QTest::addColumn<QString>("html");
    // False where the two layouts may draw differently although everything stands in the same
    // place; geometry and hit tests are compared all the same.
    QTest::addColumn<bool>("samePixels");

    QTest::newRow("paragraphs that wrap") << paragraphs(6) << true;
    // Where two paragraphs meet, the larger margin counts, not the sum: 4 below the first and 2
    // above the second leave a gap of 4 pixels. A layout that added them would put all that
    // follows 2 pixels too low.
    QTest::newRow("margins collapse between paragraphs, first-line indents")
        << u"<p style=\"margin-top:12px;margin-bottom:4px\">Um parágrafo com margens.</p>"
           u"<p style=\"margin-top:2px;margin-bottom:20px;text-indent:30px\">Outro com recuo de primeira linha "
           u"que quebra em várias linhas, para ver o recuo só na primeira.</p>"
           u"<p style=\"margin-left:40px;margin-right:25px\">Recuado dos dois lados, com texto que chega a "
           u"quebrar.</p><p style=\"-qt-block-indent:2\">Dois níveis de recuo.</p>"_s
        << true;
    QTest::newRow("alignments")
        << u"<p align=center>Centralizado com texto bastante para quebrar a linha na largura.</p>"
           u"<p align=right>À direita com texto bastante para quebrar a linha na largura.</p>"
           u"<p align=justify>Justificado com texto bastante para quebrar a linha na largura dada aqui.</p>"_s
        << true;
    // One paragraph for each way of setting a line's height: a proportion, a fixed height, a least
    // height and an extra distance. Each of them changes the height of a line by a different rule.
    QTest::newRow("line heights")
        << u"<p style=\"line-height:150%\">Uma vez e meia, com texto bastante para quebrar a linha.</p>"
           u"<p style=\"line-height:30px;-qt-line-height-type:fixed\">Altura fixa com texto bastante para "
           u"quebrar a linha.</p><p style=\"line-height:25px;-qt-line-height-type:minimum\">Altura mínima com "
           u"texto bastante para quebrar a linha.</p><p style=\"line-height:6px;-qt-line-height-type:"
           u"line-distance\">Distância entre linhas, com texto bastante para quebrar.</p>"_s
        << true;
    // The direction changes from one paragraph to the next, so the side on which a line starts has
    // to be decided for each paragraph and not once for the document.
    QTest::newRow("right to left")
        << u"<p dir=rtl>שלום עולם, זוהי פסקה בעברית שצריכה לשבור שורה ברוחב הנתון כאן.</p>"
           u"<p>Depois, da esquerda para a direita.</p>"_s
        << true;
    // No space in the long word lets it fit into 320 pixels. The layouts must agree on what
    // becomes of it and also on the width of the document that follows from it.
    QTest::newRow("a word wider than the line")
        << u"<p>Antes Pneumoultramicroscopicossilicovulcanoconiótico_pneumoultramicroscopicossilico depois.</p>"_s
        << true;
    // The line's height and baseline come from the tallest parts in it. The picture appears once
    // at its own 40 by 30 and once with a width of 80 asked for, beside text of 24 and 6 points.
    QTest::newRow("pictures and sizes in a line")
        << u"<p>Texto <img src=\"picture\"> e <img src=\"picture\" width=80> e <span style=\"font-size:24pt\">"
           u"grande</span> e <span style=\"font-size:6pt\">pequeno</span>.</p>"_s
        << true;
    QTest::newRow("list items")
        << u"<ul><li>Primeiro item</li><li>Segundo item, com texto bastante para quebrar a linha.</li></ul>"
           u"<ol><li>Um</li><li>Dois</li></ol>"_s
        << false; // markers are drawn by each layout in its own way
    QTest::newRow("tabs and a shaded paragraph")
        << u"<p>Nome\tValor\tOutro</p><p style=\"background-color:#ffe080\">Sombreado, com texto bastante "
           u"para quebrar a linha na largura.</p><p style=\"white-space:pre\">a\tb\tc</p>"_s
        << true;
    QTest::newRow("empty paragraphs and line breaks")
        << u"<p></p><p>Linha<br>quebrada<br></p><p></p>"_s << true;
}

// Three comparisons, each building on the one before: the rectangles, then the position found at
// points all over the page, then the pixels.
void tst_LongLayout::placesLinesAsQtDoes()
{
    QFETCH(QString, html);
    QFETCH(bool, samePixels);
    Pair pair = pairFromHtml(html);
    compareGeometry(*pair.qt, *pair.ours);

    // Points over the whole page, inside and outside the text, land on the
    // same positions.
    const QSizeF size = pair.qt->documentLayout()->documentSize();
    // Steps of 7 down and 13 across keep the number of points small, while 7 is still less than a
    // line of ten-point text, so no such line is skipped. Starting at -5 and ending past the size
    // takes in points outside the page on every side.
    for (qreal y = -5; y < size.height() + 10; y += 7) {
        for (qreal x = -5; x < size.width() + 10; x += 13) {
            // The fuzzy search answers with the nearest position, while the exact one gives -1
            // where there is no text, so the second also shows whether the layouts agree on where
            // the text ends.
            for (const Qt::HitTestAccuracy accuracy : {Qt::FuzzyHit, Qt::ExactHit}) {
                const int expected = pair.qt->documentLayout()->hitTest(QPointF(x, y), accuracy);
                const int actual = pair.ours->documentLayout()->hitTest(QPointF(x, y), accuracy);
                QVERIFY2(actual == expected, qPrintable(u"at %1,%2 (%3): %4, not %5"_s.arg(x).arg(y).arg(
                                                 int(accuracy)).arg(actual).arg(expected)));
            }
        }
    }

    if (samePixels) {
        const int count = pair.qt->characterCount();
        QTextCursor qtSelection(pair.qt.get());
        // The selection takes the middle third and the caret stands at a quarter, outside it, so
        // both are visible in the picture. With 90 characters that is 30 to 60, and the caret at
        // 22.
        qtSelection.setPosition(count / 3);
        qtSelection.setPosition(2 * count / 3, QTextCursor::KeepAnchor);
        // A cursor belongs to one document, so the same selection has to be made again for the
        // other.
        QTextCursor ourSelection(pair.ours.get());
        ourSelection.setPosition(count / 3);
        ourSelection.setPosition(2 * count / 3, QTextCursor::KeepAnchor);
        const QImage expected = render(*pair.qt, count / 4, qtSelection);
        const QImage actual = render(*pair.ours, count / 4, ourSelection);
        if (expected != actual) {
            expected.save(u"/tmp/longlayout-qt.png"_s);
            actual.save(u"/tmp/longlayout-ours.png"_s);
        }
        QVERIFY2(expected == actual, "rendering differs (see /tmp/longlayout-*.png)");
    }
}

void tst_LongLayout::filesFromOtherProgramsPlaceAsUnderQtLayout()
{
    // Real files, as the reader makes them: every one of paragraphs and
    // tables this layout places is laid out the same under both layouts.
    const QDir corpus(QStringLiteral(PELMORA_CORPUS "/rtf"));
    QStringList names;
    for (QDirIterator it(corpus.path(), {u"*.rtf"_s}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        names.append(corpus.relativeFilePath(it.next()));
    // The directory is walked in no fixed order; sorting makes runs go through the files alike and
    // stop at the same one.
    names.sort();
    QVERIFY2(!names.isEmpty(), "the corpus of real RTF files is missing at " PELMORA_CORPUS);
    // Files are skipped below for several reasons. The two counts make sure at the end that enough
    // were compared, since a loop that skipped every file would otherwise pass.
    int compared = 0;
    int tables = 0;
    for (const QString &name : names) {
        // Read twice: a clone loses the first paragraph's format.
        std::unique_ptr<QTextDocument> ours, qt;
        try {
            ours = pelmora::loadDocumentFile(corpus.filePath(name), pelmora::RichEdit::designedFont());
            qt = pelmora::loadDocumentFile(corpus.filePath(name), pelmora::RichEdit::designedFont());
        } catch (const std::exception &) {
            // Skipped without being counted, so a reader that began to refuse most files would
            // show in the count checked at the end.
            continue; // files the reader refuses are another suite's business
        }
        // Asked before the layout is installed, as the choice has to be made from the content
        // alone.
        if (!LongDocumentLayout::canPlace(*ours))
            continue;
        ours->setDocumentLayout(new LongDocumentLayout(ours.get()));
        ours->setTextWidth(2 * Width);
        qt->setTextWidth(2 * Width);
        QCoreApplication::processEvents(); // a table wider than the page goes back to Qt's layout
        if (!qobject_cast<LongDocumentLayout *>(ours->documentLayout()))
            continue;
        compareGeometry(*qt, *ours);
        for (QTextFrame *frame : ours->rootFrame()->childFrames())
            if (qobject_cast<QTextTable *>(frame))
                ++tables;
        // comparePlacement() returns to here after a failure, so the failure has to be looked for.
        // QFAIL then adds the file's name, which the comparison does not know.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(name));
        ++compared;
    }
    QVERIFY2(compared > 20, qPrintable(QString::number(compared)));
    QVERIFY2(tables > 0, "no file's tables were compared");
}

void tst_LongLayout::editsKeepEveryHeight_data()
{
    using Edit = std::function<void(QTextDocument &)>;
    // The column holds a function, so each row can bring its own edit. QFETCH asks for the column
    // by its type, so the alias in the test has to stay the same type as this one.
    QTest::addColumn<Edit>("edit");

    // Blocks are counted from 0. A cursor is made anew for each call, so positions are looked up
    // in the document as it stands at that moment, also after an earlier edit in the same row.
    const auto at = [](QTextDocument &document, int block, int offset) {
        QTextCursor cursor(&document);
        cursor.setPosition(document.findBlockByNumber(block).position() + offset);
        return cursor;
    };
    QTest::newRow("typing inside a paragraph") << Edit([at](QTextDocument &d) {
        at(d, 3, 10).insertText(u" palavras a mais que fazem a linha quebrar de novo"_s);
    });
    QTest::newRow("a paragraph split") << Edit([at](QTextDocument &d) { at(d, 2, 12).insertBlock(); });
    // The cursor stands at the start of block 4, so the character before it is the paragraph end
    // of block 3: the two become one block, and the layout has one height fewer to keep.
    QTest::newRow("paragraphs joined") << Edit([at](QTextDocument &d) { at(d, 4, 0).deletePreviousChar(); });
    // From character 5 of block 1 to character 7 of block 4. Three paragraph ends lie between
    // them, so eight blocks become five, and what is left of blocks 1 and 4 joins into one that
    // must be wrapped again.
    QTest::newRow("a selection over three paragraphs deleted") << Edit([at](QTextDocument &d) {
        QTextCursor cursor = at(d, 1, 5);
        cursor.setPosition(d.findBlockByNumber(4).position() + 7, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    });
    // Blocks are added, taken away by the undo and then added again at the very start, where every
    // paragraph that follows changes its index.
    QTest::newRow("several paragraphs pasted, then undone") << Edit([at](QTextDocument &d) {
        at(d, 5, 3).insertFragment(QTextDocumentFragment::fromHtml(paragraphs(3, u"margin-top:9px"_s)));
        d.undo();
        at(d, 0, 0).insertFragment(QTextDocumentFragment::fromHtml(paragraphs(2)));
    });
    // The test gives each paragraph 3 pixels above and 6 below, so the gap under block 2 is 6 and
    // becomes 30. Block 3 has not changed itself, yet it has to move; the left margin also makes
    // block 2 wrap anew.
    QTest::newRow("one paragraph's margins change the gap below it") << Edit([at](QTextDocument &d) {
        QTextBlockFormat format;
        format.setBottomMargin(30);
        format.setLeftMargin(50);
        at(d, 2, 0).mergeBlockFormat(format);
    });
    QTest::newRow("everything made bold and larger") << Edit([](QTextDocument &d) {
        QTextCursor cursor(&d);
        cursor.select(QTextCursor::Document);
        QTextCharFormat format;
        format.setFontWeight(QFont::Bold);
        format.setFontPointSize(14);
        cursor.mergeCharFormat(format);
    });
    // A document is never without a block: one empty paragraph remains, and the layout must still
    // give it a height.
    QTest::newRow("everything deleted") << Edit([](QTextDocument &d) {
        QTextCursor cursor(&d);
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
    });
    // The selection runs back from the end of the document to the end of the block before the
    // last. It therefore holds the paragraph end between them, and the last block goes altogether
    // instead of staying behind empty.
    QTest::newRow("the last paragraph removed") << Edit([](QTextDocument &d) {
        QTextCursor cursor(&d);
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::PreviousBlock, QTextCursor::KeepAnchor);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    });
    QTest::newRow("two hundred random edits, undos and redos") << Edit([](QTextDocument &d) {
        // Fixed, so a sequence that fails can be run again step by step. Changing it, or the order
        // of the calls to next(), gives a different sequence.
        quint32 seed = 2026;
        const auto next = [&seed](qsizetype below) {
            seed = seed * 1664525u + 1013904223u;
            return int((seed >> 8) % quint32(below));
        };
        // Two of the pieces contain line breaks, which insertText() turns into new paragraphs, so
        // the insertions change the number of blocks as well as their text.
        const QStringList pieces = {u"x"_s, u"duas palavras"_s, u"\n"_s, u"linha\noutra linha\n"_s,
                                    u"um texto bem mais longo que quebra a linha na largura dada aqui"_s};
        for (int step = 0; step < 200; ++step) {
            QTextCursor cursor(&d);
            // characterCount() includes the final paragraph end, so the largest value drawn, one
            // less than the count, is the last valid position.
            cursor.setPosition(next(d.characterCount()));
            // Of six values two insert, one deletes, one changes margins, one undoes and the last
            // redoes. Insertions are twice as likely as deletions, which keeps the document from
            // running empty early.
            switch (next(6)) {
            case 0:
            case 1:
                cursor.insertText(pieces[next(pieces.size())]);
                break;
            case 2:
                // The end is held to the last valid position, because a cursor refuses to move
                // past it and the selection would then stay empty.
                cursor.setPosition(std::min(d.characterCount() - 1, cursor.position() + next(300)),
                                   QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
                break;
            case 3: {
                QTextBlockFormat format;
                format.setTopMargin(next(20));
                format.setBottomMargin(next(20));
                format.setLeftMargin(next(40));
                cursor.mergeBlockFormat(format);
                break;
            }
            case 4:
                d.undo();
                break;
            default:
                d.redo();
                break;
            }
        }
    });
    // Not an edit of the text at all: every line has to be broken anew at 160 pixels, and no
    // height from before may be kept.
    QTest::newRow("the page made narrower") << Edit([](QTextDocument &d) { d.setTextWidth(Width / 2); });
}

// Uses one document for both sides: it is edited under our layout and measured, then measured
// again under Qt's. In that way the edit itself runs only once, and both layouts see exactly the
// same result, also after the random edits.
void tst_LongLayout::editsKeepEveryHeight()
{
    using Edit = std::function<void(QTextDocument &)>;
    QFETCH(Edit, edit);
    QTextDocument document;
    prepare(document);
    document.setHtml(paragraphs(8, u"margin-top:3px;margin-bottom:6px"_s));
    document.setDocumentLayout(new LongDocumentLayout(&document));
    document.setTextWidth(Width);
    // Everything shaped first, so that a height left stale by the edit shows.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        document.documentLayout()->blockBoundingRect(block);

    // Each height is known by now, so the edit works on real heights and not on estimates;
    // whatever it fails to renew shows as a difference below.
    edit(document);

    // Against Qt's layout of the same document afterwards.
    QVERIFY(qobject_cast<LongDocumentLayout *>(document.documentLayout()));
    const Placement ours = placement(document);
    // With no layout set, the document makes Qt's own the next time it is asked for one. The text
    // width belongs to the document and not to the layout, so it stays, also for the row that made
    // the page narrower.
    document.setDocumentLayout(nullptr);
    QVERIFY(!qobject_cast<LongDocumentLayout *>(document.documentLayout()));
    comparePlacement(ours, placement(document));
}

// Measures work and not appearance: shapedBlocks() has to stay near what the viewport needs while
// the document is shown, typed in and jumped through. The limits leave room for some paragraphs
// around the view but not for any walk over the 3000.
void tst_LongLayout::shapesOnlyWhatIsShown()
{
    pelmora::RichEdit editor;
    QVERIFY(show(editor, 3000));
    auto *const layout = qobject_cast<LongDocumentLayout *>(editor.document()->documentLayout());
    QVERIFY(layout);
    // repaint() paints at once, whereas update() would wait for the event loop, so the count below
    // includes the first picture.
    editor.viewport()->repaint();
    QVERIFY2(layout->shapedBlocks() < 60, qPrintable(QString::number(layout->shapedBlocks())));
    // The scroll range has to cover paragraphs that were never shaped, so their heights must be
    // estimated. A range that counted only the shaped ones would be about one screen.
    QVERIFY(editor.verticalScrollBar()->maximum() > 100 * editor.viewport()->height());

    // Typing at the top shapes nothing below what is shown.
    editor.setFocus();
    QTest::keyClicks(&editor, u"abc"_s);
    editor.viewport()->repaint();
    QCOMPARE(editor.document()->begin().text().left(3), u"abc"_s);
    QVERIFY(layout->shapedBlocks() < 60);

    // The end of the document is shown without shaping what lies between.
    QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
    // Showing the caret at the end shapes the last screenful, so the limit doubles here. Nearly
    // all of the 3000 paragraphs between the two ends must stay untouched.
    editor.viewport()->repaint();
    QVERIFY(layout->shapedBlocks() < 120);
    QVERIFY(editor.viewport()->rect().intersects(editor.cursorRect()));
    QTest::keyClicks(&editor, u"fim"_s);
    QVERIFY(editor.document()->lastBlock().text().endsWith(u"fim"_s));

    // A click lands where the text under it is.
    const QRect caret = editor.cursorRect();
    // The caret's rectangle was taken before this key moves the caret to the start of the line.
    // Without the key the caret would be at the end already, and the check below would pass even
    // if the click did nothing.
    QTest::keyClick(&editor, Qt::Key_Home);
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, caret.center() + QPoint(1, 0));
    // The last position is one less than the count, which includes the final paragraph end.
    QCOMPARE(editor.textCursor().position(), editor.document()->characterCount() - 1);
}

void tst_LongLayout::keysMoveAsUnderQtLayout()
{
    // The same long document in two editors, one under each layout: the
    // keys that move by lines and pages put the caret at the same places.
    pelmora::RichEdit qtEditor;
    pelmora::RichEdit ourEditor;
    for (pelmora::RichEdit *editor : {&qtEditor, &ourEditor}) {
        // Only the second editor gets our layout; text, size and fonts are the same, so any
        // difference in where the caret goes comes from the layout.
        QVERIFY(show(*editor, 400, editor == &ourEditor));
        editor->setFocus();
    }
    QVERIFY(qobject_cast<LongDocumentLayout *>(ourEditor.document()->documentLayout()));
    // The jump to the end comes first, so the pages upwards go over paragraphs that have not been
    // shaped yet. Their estimated heights turn into real ones while the caret moves, and it must
    // still land where it does with all heights known.
    const QList<QPair<int, Qt::KeyboardModifiers>> keys = {
        {Qt::Key_End, Qt::ControlModifier}, {Qt::Key_PageUp, {}}, {Qt::Key_PageUp, {}}, {Qt::Key_PageUp, {}},
        {Qt::Key_Up, {}}, {Qt::Key_Up, {}}, {Qt::Key_Down, {}}, {Qt::Key_PageDown, {}},
        {Qt::Key_Home, Qt::ControlModifier}, {Qt::Key_PageDown, {}}, {Qt::Key_PageDown, {}}, {Qt::Key_Down, {}},
        {Qt::Key_PageUp, {}},
    };
    for (int i = 0; i < keys.size(); ++i) {
        // Both editors get the same key and finish painting before anything is compared. Painting
        // belongs to the step, since it can shape paragraphs and so change what the next key
        // starts from.
        for (pelmora::RichEdit *editor : {&qtEditor, &ourEditor}) {
            QTest::keyClick(editor, Qt::Key(keys[i].first), keys[i].second);
            QCoreApplication::processEvents();
            editor->viewport()->repaint();
        }
        QVERIFY2(ourEditor.textCursor().position() == qtEditor.textCursor().position(),
                 qPrintable(u"after key %1: %2, not %3"_s.arg(i).arg(ourEditor.textCursor().position()).arg(
                     qtEditor.textCursor().position())));
        // The rectangle is relative to the viewport, so it also compares how far each editor has
        // scrolled, which the caret's position in the text does not tell.
        QCOMPARE(ourEditor.cursorRect(), qtEditor.cursorRect());
    }
}

void tst_LongLayout::documentGainingATableGoesBackToQtLayout()
{
    pelmora::RichEdit editor;
    QVERIFY(show(editor, 20));

    QTextCursor cursor(editor.document());
    // The table goes in at the start of the second paragraph, between text on both sides, through
    // a cursor of its own. The editor's caret stays at the start of the document, which is why the
    // typed letters are looked for there.
    cursor.movePosition(QTextCursor::NextBlock);
    QTextTable *const table = cursor.insertTable(2, 2);
    table->cellAt(0, 0).firstCursorPosition().insertText(u"célula"_s);
    // Waits for the change of layout instead of expecting it at once: the layout cannot be deleted
    // in the middle of the edit that it is being told about, so the switch comes from the event
    // loop.
    QTRY_VERIFY(!qobject_cast<LongDocumentLayout *>(editor.document()->documentLayout()));
    // The new layout has to have laid the document out, not merely be installed; a table that it
    // had not yet seen would have no height.
    QVERIFY(editor.document()->documentLayout()->frameBoundingRect(table).height() > 0);
    editor.viewport()->repaint();
    QTest::keyClicks(&editor, u"ok"_s);
    QVERIFY(editor.document()->toPlainText().startsWith(u"ok"_s));
}

void tst_LongLayout::longLoadedDocumentsUseIt()
{
    const QString line = u"Uma linha de texto comum com palavras.\n"_s;
    // The division rounds down and one line is added, so the text is just longer than the limit. A
    // line has 39 characters with its break, and the result follows the constant if that is
    // changed.
    const QString longText = line.repeated(LongDocumentLayout::LongDocumentCharacters / int(line.size()) + 1);

    pelmora::RichEdit editor;
    auto longDocument = std::make_unique<QTextDocument>();
    longDocument->setPlainText(longText);
    editor.adoptDocument(std::move(longDocument));
    QVERIFY(qobject_cast<LongDocumentLayout *>(editor.document()->documentLayout()));

    // The same editor takes one document after another, so this also shows that the choice is made
    // for each document and that the layout of the one before does not linger.
    auto shortDocument = std::make_unique<QTextDocument>();
    shortDocument->setPlainText(line.repeated(100));
    editor.adoptDocument(std::move(shortDocument));
    QVERIFY(!qobject_cast<LongDocumentLayout *>(editor.document()->documentLayout()));

    auto withTable = std::make_unique<QTextDocument>();
    withTable->setPlainText(longText);
    // The table is put in before the editor gets the document. The text is as long as in the first
    // case, so the table alone makes the difference.
    QTextCursor(withTable.get()).insertTable(1, 2);
    editor.adoptDocument(std::move(withTable));
    QVERIFY(!qobject_cast<LongDocumentLayout *>(editor.document()->documentLayout()));
}

void tst_LongLayout::scrollingShowsWhatAFreshPaintShows_data()
{
    // Each step moves the scroll bar: `value` from its range, then the
    // events it brings.
    using Steps = std::function<void(QScrollBar &, const std::function<void()> &)>;
    // A step function gets the scroll bar and a callback that it has to call after each movement;
    // the comparison with a fresh paint happens in that callback. A row that moved the bar twice
    // without calling it would leave the state between unchecked.
    QTest::addColumn<Steps>("steps");
    QTest::newRow("thumb dragged from the top to the bottom") << Steps([](QScrollBar &bar, const auto &after) {
        for (int i = 1; i <= 40; ++i) {
            // The maximum is read again for each step, because shaping what comes into view
            // replaces estimates and changes the range. The product is taken in 64 bits: a long
            // document's range times 40 could pass the limit of an int.
            bar.setValue(int(qint64(bar.maximum()) * i / 40));
            after();
        }
        for (int i = 0; i < 3; ++i) { // held at the bottom while the mouse moves on
            bar.setValue(bar.maximum());
            after();
        }
    });
    // Starts among paragraphs that were never shaped and moves up. Those that come into view at
    // the top get their real heights there, and a change of height above the view is the one that
    // can shift what is already painted.
    QTest::newRow("thumb dropped in the middle, then the wheel upwards") << Steps([](QScrollBar &bar, const auto &after) {
        bar.setValue(bar.maximum() / 2);
        after();
        for (int i = 0; i < 30; ++i) {
            bar.setValue(bar.value() - 3 * bar.singleStep());
            after();
        }
    });
    QTest::newRow("thumb dropped near the end, then pages upwards") << Steps([](QScrollBar &bar, const auto &after) {
        // Three pages above the end, so that the pages upwards begin close to the last paragraphs
        // but not at the limit of the range.
        bar.setValue(bar.maximum() - 3 * bar.pageStep());
        after();
        for (int i = 0; i < 6; ++i) {
            bar.triggerAction(QAbstractSlider::SliderPageStepSub);
            after();
        }
    });
}

void tst_LongLayout::scrollingShowsWhatAFreshPaintShows()
{
    using Steps = std::function<void(QScrollBar &, const std::function<void()> &)>;
    QFETCH(Steps, steps);
    pelmora::RichEdit editor;
    QVERIFY(showLong(editor, numberedParagraphs(4000)));
    // Checked before anything moves, so a difference that has nothing to do with scrolling is
    // reported as such.
    QVERIFY(showsWhatAFreshPaintShows(editor, "at the start"));
    int step = 0;
    // A QVERIFY inside the callback would leave only the callback and not the steps, so the result
    // is kept here and checked once at the end.
    bool same = true;
    steps(*editor.verticalScrollBar(), [&] {
        ++step;
        // After the first difference nothing more is compared, so the saved pictures and the step
        // in the message are those of the first failure and not of the last.
        if (same)
            same = showsWhatAFreshPaintShows(editor, qPrintable(u"after step %1"_s.arg(step)));
    });
    QVERIFY(same);
}

void tst_LongLayout::thumbAtTheBottomShowsTheLastLine()
{
    // Opened in a small window, then maximized: everything wraps anew.
    pelmora::RichEdit editor;
    // Opened at 500 by 400 and then enlarged, so heights found at the first width are of no use at
    // the second. The paragraphs at the end are the longest, and the estimated range falls short
    // just where the thumb is heading.
    QVERIFY(showLong(editor, numberedRtf(8000)));
    editor.resize(1000, 800);
    settle();
    // The thumb dragged down and let go below the bottom.
    QScrollBar *const bar = editor.verticalScrollBar();
    // Filled in by hand, because the scroll bar's own way of filling it is not open to callers.
    // The style needs range, value and page step to tell where the thumb is drawn.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    const QPoint thumb =
        bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar).center();
    // Pressed on the thumb itself; a press on the groove beside it would page or jump instead of
    // starting a drag.
    QTest::mousePress(bar, Qt::LeftButton, {}, thumb);
    // 40 pixels under the lower end of the bar, as when a hand overshoots. The drag must keep to
    // the maximum although the range changes on the way.
    const QPoint below(thumb.x(), bar->height() + 40);
    // Thirty positions on the straight line between the two points, the fifteenth of them half
    // way. Settling after each one lets the view paint and the range be corrected while the thumb
    // is still held.
    for (int i = 1; i <= 30; ++i) {
        QTest::mouseMove(bar, thumb + (below - thumb) * i / 30);
        settle();
    }
    QTest::mouseRelease(bar, Qt::LeftButton, {}, below);
    settle();
    // The scroll range covers the document as shaped, its bottom margin too.
    QAbstractTextDocumentLayout *const layout = editor.document()->documentLayout();
    const QRectF last = layout->blockBoundingRect(editor.document()->lastBlock());
    const qreal margin = editor.document()->rootFrame()->frameFormat().bottomMargin();
    // The height reported has to equal the real bottom of the last paragraph plus the page's
    // margin. If estimates remained in the sum, the bar could reach its maximum with lines still
    // below the view, or leave empty space there.
    QCOMPARE(layout->documentSize().height(), last.bottom() + margin);
    QCOMPARE(bar->value(), bar->maximum());
    // A cursor of the test's own, not the editor's: moving the caret would make the editor scroll
    // to it and hide the very fault looked for.
    QTextCursor end(editor.document());
    end.movePosition(QTextCursor::End);
    const QRect caret = editor.cursorRect(end);
    QVERIFY2(editor.viewport()->rect().contains(caret),
             qPrintable(u"the last line at %1..%2, the viewport %3 high"_s.arg(caret.top()).arg(caret.bottom()).arg(
                 editor.viewport()->height())));
}

void tst_LongLayout::widthChangesKeepTheTopParagraphAndTheCaret_data()
{
    QTest::addColumn<bool>("caretNearTheTop");
    // Near the top, both the top line and the caret can stay; near the
    // bottom, the narrower view cannot hold all that was above the caret.
    QTest::newRow("caret near the top: the top line stays, and so does the caret") << true;
    QTest::newRow("caret near the bottom: the caret stays shown") << false;
}

void tst_LongLayout::widthChangesKeepTheTopParagraphAndTheCaret()
{
    // A maximized window made smaller and maximized again: every paragraph
    // wraps anew each time.
    QFETCH(bool, caretNearTheTop);
    pelmora::RichEdit editor;
    // Large to begin with, so that the sizes in the loop first make every paragraph wrap into more
    // lines.
    QVERIFY(showLong(editor, numberedParagraphs(4000), QSize(900, 700)));
    QScrollBar *const bar = editor.verticalScrollBar();
    // In the middle there are paragraphs above the view whose heights are still estimated. A new
    // width changes them all, so keeping the same scroll value would show some other part of the
    // text.
    bar->setValue(bar->maximum() / 2);
    settle();
    const int height = editor.viewport()->height();
    // The click sets the caret 40 pixels from the upper or the lower edge, which decides whether
    // it can stay in view when the window gets lower.
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, QPoint(100, caretNearTheTop ? 40 : height - 40));
    settle();
    QVERIFY(caretShown(editor));
    // Remembered as a character and not only as a paragraph: a long paragraph may begin far above
    // the view, and its number alone would not tell which of its lines was on top.
    const int top = topPosition(editor);
    const int topParagraph = editor.document()->findBlock(top).blockNumber();
    const int caret = editor.textCursor().position();
    // Narrower and lower, back, narrower only, and back again. Returning to the first size twice
    // shows whether small shifts add up instead of cancelling out.
    for (const QSize size : {QSize(520, 450), QSize(900, 700), QSize(700, 700), QSize(900, 700)}) {
        editor.resize(size);
        settle();
        const QString where = u"at %1x%2"_s.arg(size.width()).arg(size.height());
        // A new size may scroll the view but must never move the caret in the text to keep it
        // visible.
        QCOMPARE(editor.textCursor().position(), caret);
        QVERIFY2(caretShown(editor), qPrintable(u"%1: the caret at %2"_s.arg(where).arg(editor.cursorRect().y())));
        QVERIFY(showsWhatAFreshPaintShows(editor, qPrintable(where)));
        // The remaining checks concern the top line, which has to give way when the caret would
        // otherwise fall below the smaller view.
        if (!caretNearTheTop)
            continue;
        const int shownParagraph = editor.document()->findBlock(topPosition(editor)).blockNumber();
        QVERIFY2(shownParagraph == topParagraph,
                 qPrintable(u"%1: paragraph %2 at the top, not %3"_s.arg(where).arg(shownParagraph).arg(topParagraph)));
        // The line that held the top's character is still the top one.
        QTextCursor topCharacter(editor.document());
        // After new wrapping the character may stand in the middle of a line, so its line is
        // looked up instead of expecting it to start one.
        topCharacter.setPosition(top);
        const QRect line = editor.cursorRect(topCharacter);
        // The line has to reach across the upper edge of the viewport, with one pixel allowed
        // below it for rounding.
        QVERIFY2(line.top() <= 1 && line.bottom() >= 0,
                 qPrintable(u"%1: the top line at %2..%3"_s.arg(where).arg(line.top()).arg(line.bottom())));
    }
}

void tst_LongLayout::heightTreeSumsAndFinds_data()
{
    QTest::addColumn<Heights>("heights");
    QTest::newRow("empty") << Heights{};
    QTest::newRow("one item") << Heights{12.5};
    // Sizes at and just past a power of two are where an index that is halved and doubled is most
    // easily off by one.
    QTest::newRow("a power of two") << Heights{1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("one past a power of two") << Heights{10, 20, 30, 40, 50, 60, 70, 80, 90};
    // A hidden paragraph has no height, so several items share one top. The search must pass over
    // them to the item that covers the point, and still answer for a list that begins and ends
    // with hidden ones.
    QTest::newRow("hidden paragraphs at both ends and between") << Heights{0, 0, 14, 0, 0, 14, 0};
    // The total is 0, so every point from 0 down lies past the end and finds the last item, while
    // a point above finds the first.
    QTest::newRow("only hidden paragraphs") << Heights{0, 0, 0};
    Heights many;
    // Heights from 0 to 21 in steps of 3.5, every seventh of them 0. They add up to 10489.5, exact
    // in a double, so the comparison needs no allowance for a thousand additions.
    for (int i = 0; i < 1000; ++i)
        many.push_back(double(i % 7) * 3.5);
    QTest::newRow("a thousand uneven") << many;
}

void tst_LongLayout::heightTreeSumsAndFinds()
{
    QFETCH(Heights, heights);
    compareWithWalk(treeOf(heights), heights);
}

void tst_LongLayout::heightTreeFollowsChanges_data()
{
    QTest::addColumn<Heights>("heights");
    QTest::addColumn<Changes>("changes");
    const Heights nine{10, 20, 30, 40, 50, 60, 70, 80, 90};
    QTest::newRow("the first grows") << nine << Changes{{0, 35}};
    QTest::newRow("the last shrinks") << nine << Changes{{8, 1}};
    // The first height goes from 10 to 0 and the last from 90 to 200, so the total goes from 450
    // to 550. Nothing between them changes height, yet all of it moves up by 10.
    QTest::newRow("both ends at once") << nine << Changes{{0, 0}, {8, 200}};
    QTest::newRow("a range in the middle")
        << nine << Changes{{3, 41}, {4, 42}, {5, 43}, {6, 44}};
    QTest::newRow("every one hidden")
        << Heights{5, 5, 5, 5} << Changes{{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    // The same item twice, from 7 to 19 and then to 3. The second difference must be taken from
    // 19, which holds only if the list is brought up to date after each change.
    QTest::newRow("the only one") << Heights{7} << Changes{{0, 19}, {0, 3}};
    QTest::newRow("past either end: nothing changes")
        << nine << Changes{{-1, 100}, {9, 100}};
}

void tst_LongLayout::heightTreeFollowsChanges()
{
    QFETCH(Heights, heights);
    QFETCH(Changes, changes);
    HeightTree tree = treeOf(heights);
    for (const auto &[index, height] : changes) {
        if (index < 0 || size_t(index) >= heights.size()) {
            // An index outside the list is handed to the tree all the same, while the list is left
            // alone, so the comparison afterwards shows whether the tree ignored it.
            tree.add(index, height);
            continue;
        }
        // add() takes the difference and not the new height: 10 becoming 35 is passed as 25. It
        // has to be worked out before the next line overwrites the old height.
        tree.add(index, height - heights[size_t(index)]);
        heights[size_t(index)] = height;
    }
    compareWithWalk(tree, heights);
}

void tst_LongLayout::heightTreeRebuildForgetsWhatWas()
{
    HeightTree tree = treeOf({10, 20, 30});
    // The heights are now 10, 25 and 30. Item 1 reaches from 10 to 35, so 34.5 is still in it and
    // 35 already belongs to item 2.
    tree.add(1, 5);
    QCOMPARE(tree.sumBefore(2), 35.0);
    QCOMPARE(tree.indexAt(34.5), 1);
    QCOMPARE(tree.indexAt(35), 2);

    const Heights fewer{4, 4};
    // Fewer items than before and other heights: neither the third item nor the 5 added above may
    // be left in the sums.
    tree.rebuild(fewer.size(), [&](size_t i) { return fewer[i]; });
    compareWithWalk(tree, fewer);
    QCOMPARE(tree.indexAt(1000), 1);

    // A rebuild to nothing has to behave like a tree that never held anything, with -1 for every
    // search.
    tree.rebuild(0, [](size_t) { return 1.0; });
    compareWithWalk(tree, {});
    QCOMPARE(tree.indexAt(0), -1);
}


namespace {

// Four columns, cells merged as Word's tables have them: a header across
// all, two cells of a middle row as one (under a cell whose lower border
// is wider than the one beside it, over one whose red upper border is
// wider than theirs), a cell merged down over two rows
// shorter than its rows and one over three taller than its rows, with
// borders of several widths and shading.
QByteArray mergedTableRtf()
{
    // Borders in the order top, left, bottom, right. Their widths are in twentieths of a point, so
    // 10 is half a point; these strings stand before the \cellx of the cell that they describe.
    const QByteArray box = "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
    // Four different widths on one cell, the left one being 5 points. Where it meets a plain cell
    // the two widths compete for the same edge.
    const QByteArray wide = "\\clbrdrt\\brdrs\\brdrw40\\clbrdrl\\brdrs\\brdrw100\\clbrdrb\\brdrs\\brdrw40\\clbrdrr\\brdrs\\brdrw30";
    const QByteArray redTop = "\\clbrdrt\\brdrs\\brdrw60\\brdrcf1\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
    const QByteArray heavyBottom = "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw60\\clbrdrr\\brdrs\\brdrw10";
    // The right edge of each column, counted from the left margin and not from the column before.
    // All rows use the same four, so the table stays a regular grid and its merges fall on whole
    // columns.
    const QByteArray edges[4] = {"\\cellx2000", "\\cellx4500", "\\cellx6500", "\\cellx9000 "};
    // `marks` before each cell's edge, `texts` each cell's paragraphs.
    const auto row = [&](const std::array<QByteArray, 4> &marks, const std::array<QByteArray, 4> &texts) {
        // A row is first described, cell by cell, and then filled. The cells that a merge covers
        // are written too, with an empty text, since the number of \cell marks has to match the
        // number of edges.
        QByteArray rtf = "\\trowd\\trgaph108\\trleft-108";
        for (int i = 0; i < 4; ++i)
            rtf += marks[size_t(i)] + edges[i];
        for (const QByteArray &text : texts)
            rtf += "\\pard\\intbl " + text + "\\cell";
        return rtf + "\\row ";
    };
    const QByteArray longText = "um texto longo o bastante para quebrar a linha da coluna estreita";
    // The colour table starts with an empty entry, which is number 0. The red is therefore 1, used
    // by the upper border in redTop, and the pale green is 2, used for shading.
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}}{\\colortbl;\\red200\\green0\\blue0;"
                     "\\red220\\green230\\blue200;}\\f0\\fs20 before\\par ";
    // Row 0. The tests that edit this table address cells by number, so a row added or moved here
    // has to be followed there: the tall cell is at row 5, column 3, and the short one merged down
    // at row 3, column 0.
    rtf += row({"\\clmgf\\clcbpat2" + box, "\\clmrg" + box, "\\clmrg" + box, "\\clmrg" + box},
               {"\\qc Cabe\\'e7alho do quadro inteiro", "", "", ""});
    rtf += row({box, heavyBottom, box, box}, {"a", "b", longText, "d"});
    // Row 2, with columns 1 and 2 as one cell. The lower border above it is 60 wide over column 1
    // and 10 over column 2, and the upper border under it is 60 wide and red in column 2 only, so
    // one cell meets different neighbours along the same edge.
    rtf += row({box, "\\clmgf" + wide, "\\clmrg" + wide, box}, {"e", "duas colunas, " + longText, "", "f"});
    // Rows 3 and 4 share the cell in column 0. Its one word is shorter than the two rows, so their
    // heights come from the other columns.
    rtf += row({"\\clvmgf\\clcbpat2" + box, box, redTop, box}, {"curta", longText, "g", "h"});
    rtf += row({"\\clvmrg" + box, box, box, box}, {"", "i", longText, "j"});
    // Rows 5 to 7 share the last cell. Its three long paragraphs need more room than the short
    // texts beside them, so the rows have to grow for it, and it is centred in what they then
    // have.
    rtf += row({box, wide, box, "\\clvmgf\\clvertalc" + box},
               {"k", "l", "m", longText + "\\par " + longText + "\\par " + longText});
    rtf += row({box, box, box, "\\clvmrg" + box}, {"n", "o", "p", ""});
    rtf += row({box, box, box, "\\clvmrg" + box}, {"q", "r", "s", ""});
    rtf += row({"\\clcbpat2" + box, box, box, box}, {"t", "u", "v", "w"});
    return rtf + "\\pard after\\par}";
}

// A table of `rows` rows of three cells as files give them: `cell` holds
// the words before each \\cellx, `text` the cells' paragraphs.
QByteArray tableRtf(int rows, const QByteArray &row, const QByteArray &cells)
{
    // Every row gets the same description and texts. `cells` may itself contain \row and a second
    // description, and then each turn of the loop makes two rows; the case of cells merged down
    // uses that. A paragraph stands before the table and one after it.
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}}\\f0\\fs20 before\\par ";
    for (int i = 0; i < rows; ++i)
        rtf += row + cells + "\\row ";
    return rtf + "\\pard after\\par}";
}

// Reads RTF into a document set up like the others and gives nullptr when the reader refuses it,
// so callers check the result before using it.
std::unique_ptr<QTextDocument> readTable(const QByteArray &rtf, qreal width = 800)
{
    auto document = std::make_unique<QTextDocument>();
    prepare(*document);
    if (!pelmora::rtf::read(rtf, *document))
        return nullptr;
    // As the editor breaks lines.
    QTextOption option = document->defaultTextOption();
    // With this mode a word too long for its column is broken inside. Columns are narrow, so the
    // mode changes the number of lines and with it the height of a row.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
    document->setTextWidth(width);
    return document;
}

QTextTable *onlyTable(QTextDocument &document)
{
    // Gives nullptr if the document has no frame, several of them, or one that is not a table.
    // Tables within a cell are not children of the root frame and do not count here.
    const QList<QTextFrame *> frames = document.rootFrame()->childFrames();
    return frames.size() == 1 ? qobject_cast<QTextTable *>(frames.first()) : nullptr;
}

} // namespace

void tst_LongLayout::tableGeometryPlacesCellsAsQtDoes_data()
{
    QTest::addColumn<QByteArray>("rtf");

    const QByteArray box = "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
    // Three cells of unequal height: a single word, a text that wraps and two paragraphs. The
    // tallest one sets the row's height, and the others show how the room left over is used.
    const QByteArray text = "\\pard\\intbl um\\cell\\pard\\intbl dois, com texto bastante para quebrar a linha na "
                            "largura da coluna\\cell\\pard\\intbl tr\\\'eas\\par quatro\\cell";
    // Padding of 55 is 2.75 points and the first edge of 2409 is 120.45 points, so neither falls
    // on a whole number. Rounding that differs from Qt's by a fraction shows up further along the
    // row.
    QTest::newRow("LibreOffice's rows: padding, thin borders, fractional edges")
        << tableRtf(4, "\\trowd\\trpaddft3\\trpaddt55\\trpaddfl3\\trpaddl55\\trpaddfb3\\trpaddb55\\trpaddfr3\\trpaddr55"
                       "\\clbrdrt\\brdrs\\brdrw2\\clbrdrl\\brdrs\\brdrw2\\clbrdrb\\brdrs\\brdrw2\\cellx2409"
                       "\\clbrdrt\\brdrs\\brdrw2\\clbrdrl\\brdrs\\brdrw2\\clbrdrb\\brdrs\\brdrw2\\cellx4818"
                       "\\clbrdrt\\brdrs\\brdrw2\\clbrdrl\\brdrs\\brdrw2\\clbrdrb\\brdrs\\brdrw2\\clbrdrr\\brdrs\\brdrw2\\cellx9637 ",
                    text);
    QTest::newRow("Word's rows: the gap as padding, boxed cells")
        << tableRtf(3, "\\trowd\\trgaph108\\trleft-108" + box + "\\cellx3000" + box + "\\cellx6000" + box + "\\cellx9000 ", text);
    // Neighbouring cells ask for different widths on one edge: between the first two columns 30
    // stands against 5, and between two rows of the first column there is a lower border of 60 and
    // no upper one.
    QTest::newRow("borders of different widths collapse to the wider")
        << tableRtf(3, "\\trowd\\clbrdrb\\brdrs\\brdrw60\\clbrdrr\\brdrs\\brdrw30\\cellx2000"
                       "\\clbrdrt\\brdrs\\brdrw15\\clbrdrl\\brdrs\\brdrw5\\cellx5000\\clbrdrb\\brdrth\\brdrw45\\cellx7000 ",
                    text);
    QTest::newRow("no borders, cell padding of its own, shading")
        << tableRtf(3, "\\trowd\\clpadl200\\clpadfl3\\clpadt100\\clpadft3\\clcbpat0\\cellx2500\\clpadr300\\clpadfr3\\cellx5100"
                       "\\cellx8000 ",
                    text);
    QTest::newRow("vertical alignment")
        << tableRtf(2, "\\trowd\\clvertalc" + box + "\\cellx2000\\clvertalb" + box + "\\cellx4500" + box + "\\cellx7000 ",
                    text);
    QTest::newRow("cells merged across and down") << mergedTableRtf();
}

// Each cell's text starts where Qt's layout puts it, each row where Qt's
// row starts, and the table is as large, given each cell's text height.
void tst_LongLayout::tableGeometryPlacesCellsAsQtDoes()
{
    QFETCH(QByteArray, rtf);
    const std::unique_ptr<QTextDocument> document = readTable(rtf);
    QVERIFY(document);
    QTextTable *const table = onlyTable(*document);
    QVERIFY(table);
    QVERIFY(pelmora::TableGeometry::suits(*table));
    // The geometry is made from the table's formats, without any laid-out text. The test supplies
    // the heights of the texts from Qt's layout, so a difference can only come from the arithmetic
    // of the table and not from how lines are broken.
    const pelmora::TableGeometry geometry(*table);
    QAbstractTextDocumentLayout *const layout = document->documentLayout();
    const QRectF frame = layout->frameBoundingRect(table);
    // (Qt's frame rectangle of a table starts at its first cell's text; the
    // paragraph above, with no margins, ends where the table starts.)
    const QRectF above = layout->blockBoundingRect(document->begin());
    // Origin for all positions that follow: the geometry counts from the table's own corner, while
    // Qt's rectangles count from the document's.
    const QPointF tableTop(above.left(), above.bottom());

    qreal rowTop = geometry.firstRowTop();
    const int columns = table->columns();
    // The loop moves on by groups of rows and not by single rows, which is why it has no step of
    // its own.
    for (int row = 0; row < table->rows();) {
        // Rows a cell merged down joins are placed together.
        const auto [first, last] = geometry.rowsWith(row);
        // The group has to begin at the row asked for, because the one before it ended just above.
        // A cell reaching across that limit would mean that the groups were cut wrongly.
        QVERIFY(first == row && last >= row);
        // One slot for each place in the group, row after row. In the group of rows 5 to 7 with
        // four columns there are 12 slots, and the cell at row 6, column 2 is in slot (6 - 5) * 4
        // + 2 = 6. Places covered by a merged cell stay 0.
        std::vector<qreal> heights(size_t((last - first + 1) * columns), 0);
        // Asking for any place that a merged cell covers gives that same cell, whose row and
        // column are those of its first place. Comparing them keeps each cell from being handled
        // more than once.
        const auto startsAt = [&](int r, int c) {
            const QTextTableCell cell = table->cellAt(r, c);
            return cell.row() == r && cell.column() == c;
        };
        for (int r = first; r <= last; ++r)
            for (int column = 0; column < columns; ++column) {
                if (!startsAt(r, column))
                    continue;
                const QTextTableCell cell = table->cellAt(r, column);
                const QRectF top = layout->blockBoundingRect(document->findBlock(cell.firstPosition()));
                const QRectF bottom = layout->blockBoundingRect(document->findBlock(cell.lastPosition()));
                // From the top of the cell's first paragraph to the bottom of its last, so the
                // margins between its paragraphs are included but not the cell's padding.
                heights[size_t((r - first) * columns + column)] = bottom.bottom() - top.top();
            }
        const std::vector<qreal> rowHeights = geometry.rowHeights(first, last, heights);
        QCOMPARE(rowHeights.size(), size_t(last - first + 1));
        // Ends up with one entry more than there are rows, the last being where the next group
        // starts, so the height of any run of rows is the difference of two entries.
        std::vector<qreal> rowTops = {rowTop};
        for (const qreal height : rowHeights)
            rowTops.push_back(rowTops.back() + height);
        for (int r = first; r <= last; ++r)
            for (int column = 0; column < columns; ++column) {
                if (!startsAt(r, column))
                    continue;
                const QTextTableCell cell = table->cellAt(r, column);
                const QPointF qt = layout->blockBoundingRect(document->findBlock(cell.firstPosition())).topLeft()
                                   - tableTop;
                const QMarginsF padding = geometry.padding(r, column);
                const size_t top = size_t(r - first);
                // Index of the row edge under the cell. A cell that starts the group and spans
                // three rows has top 0 and bottom 3, so its height is rowTops[3] - rowTops[0].
                const size_t bottom = std::min(rowHeights.size(), top + size_t(cell.rowSpan()));
                // The text starts at the column's left edge plus the padding. Downwards it is the
                // row's top, then the shift for cells aligned to the middle or the bottom, which
                // depends on the room that the text leaves, and then the upper padding.
                const QPointF ours(geometry.columnLeft(column) + padding.left(),
                                   rowTops[top]
                                       + geometry.verticalOffset(r, column, rowTops[bottom] - rowTops[top],
                                                                 heights[top * size_t(columns) + size_t(column)])
                                       + padding.top());
                if (qt != ours)
                    QFAIL(qPrintable(u"cell %1,%2: Qt's at %3,%4, ours at %5,%6"_s.arg(r).arg(column).arg(qt.x()).arg(
                        qt.y()).arg(ours.x()).arg(ours.y())));
            }
        rowTop = rowTops.back();
        row = last + 1;
    }
    // What remains under the last row is the table's own lower edge. All the row heights are
    // summed up here, so an error in any group would also show in this line.
    QCOMPARE(rowTop + geometry.bottomInset(), frame.height());
    QCOMPARE(geometry.width(), frame.width());
}

void tst_LongLayout::tableGeometryKnowsWhatItCannotPlace_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<bool>("suits");

    // Two short cells, as only the formats matter here: whether the geometry can place a table is
    // decided without looking at how its text wraps.
    const QByteArray text = "\\pard\\intbl um\\cell\\pard\\intbl dois\\cell";
    QTest::newRow("a plain grid") << tableRtf(2, "\\trowd\\cellx2000\\cellx4000 ", text) << true;
    QTest::newRow("cells merged across") << tableRtf(2, "\\trowd\\clmgf\\cellx2000\\clmrg\\cellx4000 ", text) << true;
    // One turn of tableRtf() makes both rows here, the second with its own description, since the
    // first begins the merged cell and the second continues it.
    QTest::newRow("cells merged down")
        << tableRtf(1, "\\trowd\\clvmgf\\cellx2000\\cellx4000 ", text + "\\row\\trowd\\clvmrg\\cellx2000\\cellx4000 " + text)
        << true;
    QTest::newRow("double, dotted and dashed lines")
        << tableRtf(2, "\\trowd\\clbrdrt\\brdrdb\\clbrdrl\\brdrdot\\cellx2000\\clbrdrb\\brdrdash\\clbrdrr\\brdrdashd\\cellx4000 ", text)
        << true;
    QTest::newRow("embossed lines, which Qt's layout shades")
        << tableRtf(2, "\\trowd\\clbrdrt\\brdremboss\\brdrw30\\cellx2000\\cellx4000 ", text) << false;
    QTest::newRow("a table inside a cell")
        << tableRtf(1, "\\trowd\\cellx2000\\cellx4000 ",
                    "\\pard\\intbl\\itap2 dentro\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000\\nestrow}"
                    "\\pard\\intbl fora\\cell\\pard\\intbl dois\\cell")
        << false;
}

void tst_LongLayout::tableGeometryKnowsWhatItCannotPlace()
{
    QFETCH(QByteArray, rtf);
    QFETCH(bool, suits);
    const std::unique_ptr<QTextDocument> document = readTable(rtf);
    QVERIFY(document);
    const QList<QTextFrame *> frames = document->rootFrame()->childFrames();
    QVERIFY(!frames.isEmpty());
    // The outer table is a child of the root frame; one inside a cell belongs to the outer table,
    // so the first frame is the right one in that case too.
    auto *const table = qobject_cast<QTextTable *>(frames.first());
    QVERIFY(table);
    QCOMPARE(pelmora::TableGeometry::suits(*table), suits);
}

namespace {

// The fixtures of the table geometry's test, and more around them.
QList<QPair<const char *, QByteArray>> tableFixtures()
{
    const QByteArray box = "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
    // Like the text of the geometry test, with a cell aligned right, a bold word, a centred cell
    // and space above its second paragraph, because here the drawing is compared as well.
    const QByteArray text = "\\pard\\intbl um\\cell\\pard\\intbl\\qr dois, com {\\b texto} bastante para quebrar a linha "
                            "na largura da coluna\\cell\\pard\\intbl\\qc tr\\\'eas\\par\\sb120 quatro\\cell";
    const QByteArray libreOffice =
        "\\trowd\\trpaddft3\\trpaddt55\\trpaddfl3\\trpaddl55\\trpaddfb3\\trpaddb55\\trpaddfr3\\trpaddr55"
        "\\clbrdrt\\brdrs\\brdrw2\\brdrcf1\\clbrdrl\\brdrs\\brdrw2\\brdrcf1\\clbrdrb\\brdrs\\brdrw2\\brdrcf1\\cellx2409"
        "\\clcbpat2\\clbrdrt\\brdrs\\brdrw2\\clbrdrl\\brdrs\\brdrw2\\clbrdrb\\brdrs\\brdrw2\\cellx4818"
        "\\clbrdrt\\brdrs\\brdrw2\\clbrdrl\\brdrs\\brdrw2\\clbrdrb\\brdrs\\brdrw2\\clbrdrr\\brdrs\\brdrw2\\cellx9637 ";
    const QByteArray colours = "{\\colortbl;\\red200\\green0\\blue0;\\red220\\green230\\blue200;}";
    // Puts the colour table right after the font table, whose end is the first "}}", hence the 2.
    // It has to stand before the table, whose borders and shading refer to its entries by number.
    const auto withColours = [&colours](QByteArray rtf) { return rtf.insert(rtf.indexOf("}}") + 2, colours); };
    // The first entry is used by several tests beyond this list. They count on its six rows of
    // three cells, with two paragraphs in the last cell of each row, and cut a row out of its text
    // to make longer tables, so add new fixtures after it.
    return {
        {"LibreOffice's rows: padding, thin coloured borders, shading", withColours(tableRtf(6, libreOffice, text))},
        {"Word's rows: the gap as padding, boxed cells",
         tableRtf(5, "\\trowd\\trgaph108\\trleft-108" + box + "\\cellx3000" + box + "\\cellx6000" + box + "\\cellx9000 ", text)},
        {"borders of different widths collapse to the wider",
         tableRtf(4, "\\trowd\\clbrdrb\\brdrs\\brdrw60\\clbrdrr\\brdrs\\brdrw30\\cellx2000\\clbrdrt\\brdrs\\brdrw15"
                     "\\clbrdrl\\brdrs\\brdrw5\\cellx5000\\clbrdrb\\brdrth\\brdrw45\\cellx7000 ",
                  text)},
        {"no borders, padding of their own",
         tableRtf(4, "\\trowd\\clpadl200\\clpadfl3\\clpadt100\\clpadft3\\cellx2500\\clpadr300\\clpadfr3\\cellx5100\\cellx8000 ",
                  text)},
        {"vertical alignment",
         tableRtf(3, "\\trowd\\clvertalc" + box + "\\cellx2000\\clvertalb" + box + "\\cellx4500" + box + "\\cellx7000 ", text)},
        {"a table first, an empty paragraph after it",
         "{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}}\\f0\\fs20\\trowd" + box + "\\cellx3000" + box + "\\cellx6000 "
             "\\pard\\intbl a\\cell\\pard\\intbl b\\cell\\row\\trowd" + box + "\\cellx3000" + box + "\\cellx6000 "
             "\\pard\\intbl c\\cell\\pard\\intbl d\\cell\\row\\pard\\par}"},
        {"cells merged across and down: a header, two middle cells, cells over two and three rows",
         mergedTableRtf()},
        {"double, dotted and dashed lines of several widths",
         tableRtf(4, "\\trowd\\trgaph108\\clbrdrt\\brdrdb\\brdrw30\\brdrcf1\\clbrdrl\\brdrdot\\brdrw10"
                     "\\clbrdrb\\brdrdash\\brdrw20\\clbrdrr\\brdrdb\\brdrw10\\cellx3000"
                     "\\clbrdrt\\brdrdashd\\brdrw15\\clbrdrb\\brdrdashdd\\brdrw40\\clbrdrr\\brdrdot\\brdrw30\\cellx6000"
                     "\\clbrdrt\\brdrdash\\brdrw5\\clbrdrl\\brdrdashsm\\brdrw60\\clbrdrb\\brdrdb\\brdrw60"
                     "\\clbrdrr\\brdrdot\\brdrw5\\cellx9000 ",
                  text)},
        {"two tables between paragraphs with margins",
         "{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Sans;}}\\f0\\fs20\\sa200 antes\\par\\trowd" + box + "\\cellx3000 "
             "\\pard\\intbl a\\cell\\row\\pard\\sb300\\sa100 entre\\par\\trowd" + box + "\\cellx4000 "
             "\\pard\\intbl b\\cell\\row\\pard\\sb200 depois\\par}"},
    };
}

struct TablePair {
    std::unique_ptr<QTextDocument> qt;
    std::unique_ptr<QTextDocument> ours;
};

TablePair tablePair(const QByteArray &rtf, qreal width = 800)
{
    // The bytes are read twice instead of copying the document, so both sides come from the reader
    // in the same way. Either may be null, and callers check that before they go on.
    TablePair pair{readTable(rtf, width), readTable(rtf, width)};
    if (pair.ours)
        pair.ours->setDocumentLayout(new LongDocumentLayout(pair.ours.get()));
    return pair;
}

// Only `band` of the document drawn, as a view scrolled there draws it.
QImage renderBand(QTextDocument &document, const QRectF &band)
{
    // The image has the size of the whole document, so a band that is drawn at the wrong height
    // shows as a difference and not merely as a shifted picture.
    const QSizeF size = document.documentLayout()->documentSize();
    QImage image(size.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The painter is clipped as well as the context. A layout may draw a whole row that only
    // touches the band, and without this such pixels outside it would count as differences.
    painter.setClipRect(band);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = band;
    document.documentLayout()->draw(&painter, context);
    return image;
}

QImage renderTable(QTextDocument &document, int cursor, int anchor, int position)
{
    QTextCursor selection(&document);
    // The anchor is set first and the position after it. When both are the same the selection is
    // empty, which is how a caret alone is drawn.
    selection.setPosition(anchor);
    selection.setPosition(position, QTextCursor::KeepAnchor);
    return render(document, cursor, selection);
}

} // namespace

void tst_LongLayout::tablesLookAsUnderQtLayout_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<qreal>("width");
    for (const auto &[name, rtf] : tableFixtures())
        QTest::newRow(name) << rtf << qreal(800);
    // The last edge of that fixture is at 9637, which is 481.85 points, so it cannot fit into a
    // page 420 wide. Positions and hits to the right of the page have to agree as well.
    QTest::newRow("a table wider than the page")
        << tableFixtures().first().second << qreal(420);
}

// Tables are placed, drawn, selected and hit as under Qt's layout, to the
// pixel: cells, rows, borders, shading, the caret and selections in cells
// and across them.
void tst_LongLayout::tablesLookAsUnderQtLayout()
{
    QFETCH(QByteArray, rtf);
    QFETCH(qreal, width);
    TablePair pair = tablePair(rtf, width);
    QVERIFY(pair.qt && pair.ours);
    // The table has to be one that the layout says it can place, since the comparison with Qt
    // makes no sense for one that it would refuse.
    QVERIFY(LongDocumentLayout::canPlace(*pair.ours));
    compareGeometry(*pair.qt, *pair.ours);
    const QList<QTextFrame *> frames = pair.qt->rootFrame()->childFrames();
    const QList<QTextFrame *> ourFrames = pair.ours->rootFrame()->childFrames();
    QCOMPARE(ourFrames.size(), frames.size());
    for (qsizetype i = 0; i < frames.size(); ++i)
        QCOMPARE(pair.ours->documentLayout()->frameBoundingRect(ourFrames[i]),
                 pair.qt->documentLayout()->frameBoundingRect(frames[i]));

    // (Left of a table, in the page's margin, Qt's layout answers by the
    // order in which it asks the table and the paragraphs around it.)
    const QSizeF size = pair.qt->documentLayout()->documentSize();
    // Steps of 3 are finer than in the paragraph test, so that points also fall in the padding and
    // on the borders between rows, where the choice of cell is least obvious.
    for (qreal y = -5; y < size.height() + 10; y += 3) {
        for (qreal x = 4.5; x < size.width() + 10; x += 11) {
            for (const Qt::HitTestAccuracy accuracy : {Qt::FuzzyHit, Qt::ExactHit}) {
                const int expected = pair.qt->documentLayout()->hitTest(QPointF(x, y), accuracy);
                const int actual = pair.ours->documentLayout()->hitTest(QPointF(x, y), accuracy);
                QVERIFY2(actual == expected, qPrintable(u"at %1,%2 (%3): %4, not %5"_s.arg(x).arg(y).arg(
                                                 int(accuracy)).arg(actual).arg(expected)));
            }
        }
    }

    const int count = pair.qt->characterCount();
    auto *const table = qobject_cast<QTextTable *>(frames.first());
    QVERIFY(table);
    const QTextTableCell last = table->cellAt(table->rows() - 1, table->columns() - 1);
    // Caret, anchor and end of the selection. The second entry begins one character into the first
    // cell and ends in the last, and Qt then marks whole cells instead of text; the last one
    // selects the text of a single cell with the caret at the end of the document.
    const QList<std::array<int, 3>> looks = {
        {count / 4, count / 3, 2 * count / 3},                                      // caret, text selected
        {table->cellAt(0, 0).firstPosition(), table->cellAt(0, 0).firstPosition() + 1,
         last.lastPosition()},                                                         // cells selected
        {0, 0, 0},                                                                    // caret at the start
        {count - 1, table->cellAt(0, table->columns() - 1).firstPosition(), table->cellAt(0, table->columns() - 1).lastPosition()},
    };
    for (const auto &[cursor, anchor, position] : looks) {
        const QImage expected = renderTable(*pair.qt, cursor, anchor, position);
        const QImage actual = renderTable(*pair.ours, cursor, anchor, position);
        if (expected != actual) {
            expected.save(u"/tmp/longlayout-qt.png"_s);
            actual.save(u"/tmp/longlayout-ours.png"_s);
        }
        QVERIFY2(expected == actual, qPrintable(u"rendering with the caret at %1, %2..%3 selected differs "
                                                u"(see /tmp/longlayout-*.png)"_s.arg(cursor).arg(anchor).arg(position)));
    }
    // A third of the way down, the middle shifted by half a pixel, and 30 above the end. The band
    // is 41 high, so the last one reaches 11 past the document. Each cuts through rows or lines,
    // which must look as they do in a full drawing.
    for (const qreal top : {size.height() / 3, size.height() / 2 + 0.5, size.height() - 30}) {
        const QRectF band(0, top, size.width(), 41);
        const QImage expected = renderBand(*pair.qt, band);
        const QImage actual = renderBand(*pair.ours, band);
        if (expected != actual) {
            expected.save(u"/tmp/longlayout-qt.png"_s);
            actual.save(u"/tmp/longlayout-ours.png"_s);
        }
        QVERIFY2(expected == actual, qPrintable(u"the band from %1 differs (see /tmp/longlayout-*.png)"_s.arg(top)));
    }
}

void tst_LongLayout::editsInTablesKeepEveryHeight_data()
{
    using Edit = std::function<void(QTextDocument &, QTextTable &)>;
    QTest::addColumn<Edit>("edit");
    // Whether the document should still be under our layout after the edit. It is true for every
    // row here; a row with false would check only that the document went back to Qt's layout.
    QTest::addColumn<bool>("staysOurs");

    // Offsets count from the start of the cell's first paragraph. The table is asked again at each
    // call, so the place is right also after an earlier edit in the same row.
    const auto in = [](QTextTable &table, int row, int column, int offset) {
        QTextCursor cursor = table.cellAt(row, column).firstCursorPosition();
        cursor.setPosition(cursor.position() + offset);
        return cursor;
    };
    QTest::newRow("typing in a cell wraps its line, the row grows") << Edit([in](QTextDocument &, QTextTable &t) {
        in(t, 2, 0, 1).insertText(u" com palavras a mais que quebram a linha da célula"_s);
    }) << true;
    QTest::newRow("a cell's paragraph split") << Edit([in](QTextDocument &, QTextTable &t) {
        in(t, 1, 1, 4).insertBlock();
    }) << true;
    // The selection stays within the cell, so the text goes but the cell keeps an empty paragraph.
    // The row then has the height of its tallest remaining cell.
    QTest::newRow("a cell's text deleted, the row shrinks") << Edit([](QTextDocument &, QTextTable &t) {
        QTextCursor cursor = t.cellAt(3, 1).firstCursorPosition();
        cursor.setPosition(t.cellAt(3, 1).lastCursorPosition().position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }) << true;
    // The third cell holds two paragraphs. The cursor stands at the start of the second, so the
    // paragraph end between them is removed while the cell itself stays.
    QTest::newRow("a cell's paragraphs joined") << Edit([](QTextDocument &d, QTextTable &t) {
        QTextCursor cursor(&d);
        cursor.setPosition(d.findBlock(t.cellAt(0, 2).firstPosition()).next().position());
        cursor.deletePreviousChar();
    }) << true;
    // After the insertion there are seven rows, and the old row 3 is number 4, so that is the one
    // removed. The table has six rows again, but the layout's record of them has to be shifted
    // twice.
    QTest::newRow("a row added, another removed") << Edit([](QTextDocument &, QTextTable &t) {
        t.insertRows(2, 1);
        t.cellAt(2, 0).firstCursorPosition().insertText(u"nova"_s);
        t.removeRows(4, 1);
    }) << true;
    // One edit makes the paragraph above the table wrap, so the whole table moves down without
    // changing. The other is at the first position past the table, in the paragraph after it.
    QTest::newRow("the paragraphs around the table edited") << Edit([](QTextDocument &d, QTextTable &t) {
        QTextCursor(&d).insertText(u"antes, com texto bastante para quebrar a linha na largura da página inteira "_s);
        QTextCursor after(&d);
        after.setPosition(t.lastPosition() + 1);
        after.insertText(u"depois "_s);
    }) << true;
    QTest::newRow("a hundred keys and undos in cells") << Edit([](QTextDocument &d, QTextTable &t) {
        quint32 seed = 2027;
        const auto next = [&seed](int below) {
            seed = seed * 1664525u + 1013904223u;
            return int((seed >> 8) % quint32(below));
        };
        for (int step = 0; step < 100; ++step) {
            // The row and column are drawn anew each time from the table's current size, and the
            // cursor goes to the end of the cell, so deletions have something to take until the
            // cell is empty.
            QTextCursor cursor = t.cellAt(next(t.rows()), next(t.columns())).lastCursorPosition();
            switch (next(4)) {
            case 0: cursor.insertText(u"x"_s); break;
            case 1: cursor.insertText(u" palavra"_s); break;
            case 2: cursor.deletePreviousChar(); break;
            default: d.undo(); break;
            }
        }
    }) << true;
    // The selection begins one position before the first cell and ends one after the last, so it
    // holds the marks that open and close the table, and the table goes as a whole instead of
    // merely losing its text. The table is not used again after the removal.
    QTest::newRow("the whole table deleted, then undone") << Edit([](QTextDocument &d, QTextTable &t) {
        QTextCursor cursor(&d);
        cursor.setPosition(t.firstPosition() - 1);
        cursor.setPosition(t.lastPosition() + 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        d.undo();
    }) << true;
    // The table is not named in the parameters because the edits may remove it entirely. They
    // address the document by position only, so they go on working when it is gone.
    QTest::newRow("two hundred random edits over cells, undos and redos") << Edit([](QTextDocument &d, QTextTable &) {
        quint32 seed = 2028;
        const auto next = [&seed](int below) {
            seed = seed * 1664525u + 1013904223u;
            // The document can shrink to a single paragraph end, and then the range asked for is
            // 0. It is raised to 1, which gives position 0 instead of a division by zero.
            return int((seed >> 8) % quint32(std::max(below, 1)));
        };
        for (int step = 0; step < 200; ++step) {
            QTextCursor cursor(&d);
            cursor.setPosition(next(d.characterCount() - 1));
            switch (next(6)) {
            case 0: cursor.insertText(u"palavras a mais"_s); break;
            case 1: cursor.insertBlock(); break;
            case 2:
                cursor.setPosition(std::min(d.characterCount() - 1, cursor.position() + next(120)),
                                   QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
                break;
            case 3: cursor.deletePreviousChar(); break;
            case 4: d.undo(); break;
            default: d.redo(); break;
            }
        }
    }) << true;
    QTest::newRow("cells merged across and down by an edit") << Edit([](QTextDocument &, QTextTable &t) {
        t.mergeCells(1, 0, 2, 2);
    }) << true;
    // Three rows of two columns become one cell, its text grows, and then it is split to single
    // cells again. The heights of the three rows must first be found together and afterwards each
    // by itself.
    QTest::newRow("cells merged, typed in, then split again") << Edit([](QTextDocument &, QTextTable &t) {
        t.mergeCells(2, 1, 3, 2);
        t.cellAt(2, 1).lastCursorPosition().insertText(u" e mais palavras que quebram a linha da célula unida"_s);
        t.splitCell(2, 1, 1, 1);
    }) << true;

    // In a table with merged cells (mergedTableRtf()).
    const QString words = u" com palavras a mais que quebram a linha da célula, e ainda outras mais"_s;
    // Enough words to wrap even across all four columns, so the row can only come out right if the
    // text is broken at the width of the whole merged cell and not of its first column.
    QTest::newRow("merged: typing in the header across the columns") << Edit([in, words](QTextDocument &, QTextTable &t) {
        in(t, 0, 0, 3).insertText(words + words + words + words);
    }) << true;
    // The cell over rows 3 and 4 begins with a single short word, and the rows beside it set the
    // height. After this edit it needs more than they give, so the question of which cell decides
    // is turned round.
    QTest::newRow("merged: a cell merged down grows taller than its rows")
        << Edit([in, words](QTextDocument &, QTextTable &t) { in(t, 3, 0, 2).insertText(words + words); }) << true;
    // Row 6 lies inside the cell that covers rows 5 to 7. When it grows, that cell has more room,
    // so the extra height given to the rows on its behalf has to shrink, and its centred text
    // moves.
    QTest::newRow("merged: a row a merged cell covers grows") << Edit([in, words](QTextDocument &, QTextTable &t) {
        in(t, 6, 1, 1).insertText(words + words + words + words);
    }) << true;
    // The three rows were stretched to hold this cell's text. Without it they fall back to the
    // height that their own cells need.
    QTest::newRow("merged: a tall merged cell's text deleted, its rows shrink") << Edit([](QTextDocument &, QTextTable &t) {
        QTextCursor cursor = t.cellAt(5, 3).firstCursorPosition();
        cursor.setPosition(t.cellAt(5, 3).lastCursorPosition().position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }) << true;
    QTest::newRow("merged: a hundred keys and undos in cells") << Edit([](QTextDocument &d, QTextTable &t) {
        quint32 seed = 2029;
        const auto next = [&seed](int below) {
            seed = seed * 1664525u + 1013904223u;
            return int((seed >> 8) % quint32(below));
        };
        for (int step = 0; step < 100; ++step) {
            QTextCursor cursor = t.cellAt(next(t.rows()), next(t.columns())).lastCursorPosition();
            switch (next(4)) {
            case 0: cursor.insertText(u"x"_s); break;
            case 1: cursor.insertText(u" palavra"_s); break;
            case 2: cursor.deletePreviousChar(); break;
            default: d.undo(); break;
            }
        }
    }) << true;
}

// Edits in and around a table, and in one with merged cells, leave every
// paragraph where Qt's layout puts it.
void tst_LongLayout::editsInTablesKeepEveryHeight()
{
    using Edit = std::function<void(QTextDocument &, QTextTable &)>;
    QFETCH(Edit, edit);
    QFETCH(bool, staysOurs);
    // The name of the row chooses the table, so the prefix is more than a label: a new case for
    // merged cells has to begin with it, or it will run on the plain table.
    const bool merged = QByteArray(QTest::currentDataTag()).startsWith("merged:");
    TablePair pair = tablePair(merged ? mergedTableRtf() : tableFixtures().first().second);
    QVERIFY(pair.ours);
    QTextDocument &document = *pair.ours;
    // Shapes everything before the edit, so that the layout starts from real heights and whatever
    // the edit should have renewed but did not is found.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        document.documentLayout()->blockBoundingRect(block);
    auto *const table = qobject_cast<QTextTable *>(document.rootFrame()->childFrames().first());
    QVERIFY(table);

    edit(document, *table);
    // A change back to Qt's layout is made from the event loop, so it has to get its chance before
    // the next line asks which layout is in place.
    QCoreApplication::processEvents();

    QCOMPARE(bool(qobject_cast<LongDocumentLayout *>(document.documentLayout())), staysOurs);
    if (!staysOurs)
        return;
    const Placement ours = placement(document);
    // The same document is measured again under Qt's layout, as in editsKeepEveryHeight(). The
    // second document of the pair is not needed here, since it never received the edit.
    document.setDocumentLayout(nullptr);
    comparePlacement(ours, placement(document));
}

// Up and down through the rows, Tab through the cells, pages: the caret
// goes where it goes under Qt's layout.
void tst_LongLayout::keysMoveThroughTablesAsUnderQtLayout()
{
    QByteArray rtf = tableFixtures().first().second;
    // Cuts one whole row, description and cells, out of the fixture. The 5 is the length of "\\row
    // " with its space, so that copies can follow one another without running into the next
    // control word.
    const QByteArray row = rtf.mid(rtf.indexOf("\\trowd"), rtf.indexOf("\\row ") + 5 - rtf.indexOf("\\trowd"));
    // The copies go before the first row, so the table now has 66 rows, several times the height
    // of the window, and the page keys move within it.
    rtf.insert(rtf.indexOf("\\trowd"), row.repeated(60));
    pelmora::RichEdit qtEditor;
    pelmora::RichEdit ourEditor;
    for (pelmora::RichEdit *editor : {&qtEditor, &ourEditor}) {
        std::unique_ptr<QTextDocument> document = readTable(rtf);
        QVERIFY(document);
        if (editor == &ourEditor)
            document->setDocumentLayout(new LongDocumentLayout(document.get()));
        editor->setDocument(document.release());
        editor->resize(700, 400);
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        editor->setFocus();
    }
    QVERIFY(qobject_cast<LongDocumentLayout *>(ourEditor.document()->documentLayout()));
    // Tab and Shift+Tab go from cell to cell, the arrows through the lines of a cell and on to the
    // next row. The jumps to both ends are mixed in, so the caret also enters the table from the
    // paragraph after it.
    const QList<QPair<int, Qt::KeyboardModifiers>> keys = {
        {Qt::Key_Down, {}}, {Qt::Key_Down, {}}, {Qt::Key_Right, {}}, {Qt::Key_Tab, {}}, {Qt::Key_Down, {}},
        {Qt::Key_Down, {}}, {Qt::Key_Down, {}}, {Qt::Key_Tab, {}}, {Qt::Key_Tab, {}}, {Qt::Key_Up, {}},
        {Qt::Key_Up, {}}, {Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_PageDown, {}}, {Qt::Key_PageDown, {}},
        {Qt::Key_Down, {}}, {Qt::Key_PageUp, {}}, {Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Up, {}},
        {Qt::Key_Up, {}}, {Qt::Key_PageUp, {}}, {Qt::Key_Home, Qt::ControlModifier},
    };
    for (int i = 0; i < keys.size(); ++i) {
        for (pelmora::RichEdit *editor : {&qtEditor, &ourEditor}) {
            QTest::keyClick(editor, Qt::Key(keys[i].first), keys[i].second);
            QCoreApplication::processEvents();
            editor->viewport()->repaint();
        }
        QVERIFY2(ourEditor.textCursor().position() == qtEditor.textCursor().position(),
                 qPrintable(u"after key %1: %2, not %3"_s.arg(i).arg(ourEditor.textCursor().position()).arg(
                     qtEditor.textCursor().position())));
        QCOMPARE(ourEditor.cursorRect(), qtEditor.cursorRect());
    }
    // Asked again at the end: had the document gone back to Qt's layout on the way, the later keys
    // would have compared Qt's layout with itself.
    QVERIFY(qobject_cast<LongDocumentLayout *>(ourEditor.document()->documentLayout()));
}

// Qt's layout lays a table out whole at once: a table of many cells comes
// to this layout however short its text, a small one stays with Qt's.
void tst_LongLayout::largeTablesUseIt()
{
    const QByteArray rtf = tableFixtures().first().second;
    const QByteArray row = rtf.mid(rtf.indexOf("\\trowd"), rtf.indexOf("\\row ") + 5 - rtf.indexOf("\\trowd"));
    pelmora::RichEdit editor;
    // Ten rows are 30 cells. The other count is the smallest number of rows of three whose cells
    // exceed the limit, and it follows the constant.
    for (const int rows : {10, LongDocumentLayout::LargeTableCells / 3 + 1}) {
        QByteArray many = rtf;
        // The fixture has six rows already, so 6 fewer are added.
        many.insert(many.indexOf("\\trowd"), row.repeated(rows - 6));
        auto document = std::make_unique<QTextDocument>();
        QVERIFY(pelmora::rtf::read(many, *document));
        // Rules out the other reason for choosing our layout, the length of the text, so that only
        // the number of cells can decide.
        QVERIFY(document->characterCount() < LongDocumentLayout::LongDocumentCharacters);
        editor.adoptDocument(std::move(document));
        QCOMPARE(bool(qobject_cast<LongDocumentLayout *>(editor.document()->documentLayout())), rows > 10);
    }
}

// Showing, typing in and jumping through a long table lays out the rows
// shown, not the table.
void tst_LongLayout::tablesShapeOnlyWhatIsShown()
{
    QByteArray rtf = tableFixtures().first().second;
    const QByteArray row = rtf.mid(rtf.indexOf("\\trowd"), rtf.indexOf("\\row ") + 5 - rtf.indexOf("\\trowd"));
    // 1006 rows in all, each with four paragraphs because its last cell holds two: a little over
    // 4000 paragraphs, of which the window shows only a few dozen.
    rtf.insert(rtf.indexOf("\\trowd"), row.repeated(1000));
    pelmora::RichEdit editor;
    auto document = std::make_unique<QTextDocument>();
    QVERIFY(pelmora::rtf::read(rtf, *document));
    // Counted now because the editor takes the document over in the next line. The limits below
    // are fractions of this number.
    const int blocks = document->blockCount();
    editor.adoptDocument(std::move(document));
    editor.resize(700, 400);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto *const layout = qobject_cast<LongDocumentLayout *>(editor.document()->documentLayout());
    QVERIFY(layout);
    editor.viewport()->repaint();
    // A twentieth, about 200 paragraphs. Laying the table out whole, or going through it to find
    // its height, would count all 4000.
    QVERIFY2(layout->shapedBlocks() < blocks / 20, qPrintable(QString::number(layout->shapedBlocks())));

    editor.setFocus();
    QTest::keyClick(&editor, Qt::Key_Down);
    QTest::keyClicks(&editor, u"abc"_s);
    editor.viewport()->repaint();
    QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
    editor.viewport()->repaint();
    // The middle is far from both places seen so far, so its rows have to be found from estimated
    // heights, without shaping those in between.
    editor.verticalScrollBar()->setValue(editor.verticalScrollBar()->maximum() / 2);
    editor.viewport()->repaint();
    // (The caret's jump to the end lays out a screenful above it.)
    QVERIFY2(layout->shapedBlocks() < blocks / 8, qPrintable(QString::number(layout->shapedBlocks())));
    QVERIFY(editor.document()->toPlainText().contains(u"abc"_s));
}

// The layout asks for the edited cell's row to be painted again, not only
// what lies below the paragraph that holds the row's height.
void tst_LongLayout::anEditInACellRepaintsItsRow()
{
    TablePair pair = tablePair(tableFixtures().first().second);
    QVERIFY(pair.ours);
    QTextDocument &document = *pair.ours;
    auto *const table = qobject_cast<QTextTable *>(document.rootFrame()->childFrames().first());
    QVERIFY(table);
    QAbstractTextDocumentLayout *const layout = document.documentLayout();
    const QTextTableCell cell = table->cellAt(2, 2);
    // Taken before the edit, as this is the area on the screen that holds the old text. Asking for
    // it also shapes the cell, so the edit changes a paragraph that is already laid out.
    const QRectF text = layout->blockBoundingRect(document.findBlock(cell.firstPosition()));
    QRegion updated;
    // The signal comes during the edit itself, in the same thread, so the areas are complete as
    // soon as insertText() returns and no events have to be processed. They are added up, since
    // one edit may report several.
    connect(layout, &QAbstractTextDocumentLayout::update, this,
            [&updated](const QRectF &rect) { updated += rect.toAlignedRect(); });
    // A single letter should not change the number of lines, so the row keeps its height. Nothing
    // moves, and the repaint has to be asked for because of the text alone.
    cell.firstCursorPosition().insertText(u"x"_s);
    QVERIFY2(updated.contains(text.toAlignedRect()), "the edited cell is not painted again");
}

QTEST_MAIN(tst_LongLayout)
#include "tst_longlayout.moc"
