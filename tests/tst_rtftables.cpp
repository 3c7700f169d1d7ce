// Tables as Word and LibreOffice draw them: the columns come from the cell
// edges of all the rows, each cell spans the columns between its own edges,
// merged cells (across, down, both) are one cell, and a saved copy keeps each
// row's own edges, so that LibreOffice reads it as it reads the original.

#include "HtmlCells.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"

#include <QDir>
#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTextTableCellFormat>
#include <QUrl>

#include <cmath>
#include <functional>
#include <memory>

using namespace pelmora;
using namespace Qt::StringLiterals;

using Builder = std::function<void(QTextCursor &)>;
Q_DECLARE_METATYPE(Builder)

namespace {

const QString Fixtures = QStringLiteral(PELMORA_TEST_DATA "/tables/");

QByteArray fixture(const QString &name)
{
    QFile file(Fixtures + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(file.fileName()));
    return file.readAll();
}

std::unique_ptr<QTextDocument> readRtf(const QByteArray &rtf)
{
    auto document = std::make_unique<QTextDocument>();
    const rtf::ReadResult result = rtf::read(rtf, *document);
    if (!result)
        return nullptr;
    return document;
}

QString frameShape(QTextFrame::iterator it, QTextFrame::iterator end);

// A table as "{WIDTHS:ROW;ROW}": WIDTHS the columns' fixed widths in twips
// ('-' for none), a row its cells that start in it, joined by '|', each as
// its text with "[ROWSxCOLUMNS]" when it spans more than its place.
// A table at the start of the text or of a cell has the empty paragraph Qt
// keeps before it.
QString tableShape(const QTextTable &table)
{
    QStringList widths;
    for (const QTextLength &length : table.format().columnWidthConstraints())
        widths << (length.type() == QTextLength::FixedLength ? QString::number(std::lround(length.rawValue() * 15))
                                                             : u"-"_s);
    QStringList rows;
    for (int row = 0; row < table.rows(); ++row) {
        QStringList cells;
        for (int column = 0; column < table.columns(); ++column) {
            const QTextTableCell cell = table.cellAt(row, column);
            if (cell.row() != row || cell.column() != column)
                continue;
            QString shape = frameShape(cell.begin(), cell.end());
            if (cell.rowSpan() > 1 || cell.columnSpan() > 1)
                shape += u"[%1x%2]"_s.arg(cell.rowSpan()).arg(cell.columnSpan());
            cells << shape;
        }
        rows << cells.join(u'|');
    }
    return u'{' + widths.join(u',') + u':' + rows.join(u';') + u'}';
}

// A frame's paragraphs and tables joined by '/'.
QString frameShape(QTextFrame::iterator it, QTextFrame::iterator end)
{
    QStringList items;
    for (; it != end; ++it) {
        if (const auto *table = qobject_cast<QTextTable *>(it.currentFrame()))
            items << tableShape(*table);
        else if (it.currentBlock().isValid())
            items << it.currentBlock().text();
    }
    return items.join(u'/');
}

QString shapeOf(const QTextDocument &document)
{
    return frameShape(document.rootFrame()->begin(), document.rootFrame()->end());
}

// Each row definition of an RTF text in order, as its \trleft (when not 0)
// and its cells: the merge words before each \cellx (sorted) and the edge.
QStringList rowDefinitions(const QByteArray &rtf)
{
    static const QRegularExpression word(u"\\\\(trowd|trleft|clvmgf|clvmrg|clmgf|clmrg|cellx)(-?\\d+)?"_s);
    QStringList rows;
    QString row;
    QStringList merges;
    const auto finish = [&] {
        if (!row.isEmpty())
            rows << row.trimmed();
        row.clear();
        merges.clear();
    };
    for (auto it = word.globalMatch(QString::fromLatin1(rtf)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1);
        if (name == u"trowd"_s) {
            finish();
            row = u" "_s;
        } else if (name == u"trleft"_s) {
            if (match.captured(2).toInt() != 0)
                row += u"trleft"_s + match.captured(2) + u' ';
        } else if (name == u"cellx"_s) {
            merges.sort();
            row += merges.join(QString()) + match.captured(2) + u' ';
            merges.clear();
        } else {
            merges << name;
        }
    }
    finish();
    return rows;
}

// The tables of LibreOffice's HTML export: "{" and "}" around a table, "["
// and "]" around a row, each cell as "(TEXT)" with its rowspan and colspan
// when more than 1, its borders and its background.
QString htmlTables(const QString &html)
{
    static const QRegularExpression piece(
        u"<(/?)(table|tr|td|th)\\b([^>]*)>|<[^>]*>|([^<]+)"_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression span(u"\\b(rowspan|colspan)=\"?(\\d+)"_s, QRegularExpression::CaseInsensitiveOption);
    QString out;
    int depth = 0;
    const qsizetype body = html.indexOf(u"<body"_s);
    for (auto it = piece.globalMatch(html, body < 0 ? 0 : body); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString tag = match.captured(2).toLower();
        const bool closing = !match.captured(1).isEmpty();
        if (tag == u"table"_s) {
            out += closing ? u"}"_s : u"{"_s;
            depth += closing ? -1 : 1;
        } else if (tag == u"tr"_s) {
            out += closing ? u"]"_s : u"["_s;
        } else if (tag == u"td"_s || tag == u"th"_s) {
            if (closing) {
                out += u')';
                continue;
            }
            out += u'(';
            for (auto spans = span.globalMatch(match.captured(3)); spans.hasNext();) {
                const QRegularExpressionMatch s = spans.next();
                if (s.captured(2) != u"1"_s)
                    out += s.captured(1).toLower() + s.captured(2) + u' ';
            }
            // Its borders and background, after the spans.
            const QString look = cellLook(match.captured(3));
            out += look.mid(look.indexOf(u"border"_s)) + u' ';
        } else if (depth > 0 && match.capturedLength(4) > 0) {
            out += match.captured(4).simplified().remove(u' ');
        }
    }
    return out;
}


QString styleName(int style)
{
    static const char *const names[] = {"none",  "dotted", "dashed", "solid", "double", "dotdash",
                                        "dotdotdash", "groove", "ridge", "inset", "outset"};
    return style >= 0 && size_t(style) < std::size(names) ? QString::fromLatin1(names[style]) : u"?"_s;
}

// A cell's look as Qt draws it: "TOP, LEFT, BOTTOM, RIGHT; background COLOUR;
// padding TOP LEFT BOTTOM RIGHT[; VERTICAL]", a side as "-" when not drawn,
// else its style, width in pixels and colour ("auto" for none, which Qt
// draws black), the padding in twips (the table's where the cell has none
// of its own), the vertical alignment when given.
QString lookOf(const QTextTable &table, const QTextTableCell &cell)
{
    const QTextTableCellFormat format = cell.format().toTableCellFormat();
    struct Side {
        QTextFormat::Property style, width, brush, padding;
    };
    static constexpr Side Sides[] = {
        {QTextFormat::TableCellTopBorderStyle, QTextFormat::TableCellTopBorder, QTextFormat::TableCellTopBorderBrush,
         QTextFormat::TableCellTopPadding},
        {QTextFormat::TableCellLeftBorderStyle, QTextFormat::TableCellLeftBorder, QTextFormat::TableCellLeftBorderBrush,
         QTextFormat::TableCellLeftPadding},
        {QTextFormat::TableCellBottomBorderStyle, QTextFormat::TableCellBottomBorder,
         QTextFormat::TableCellBottomBorderBrush, QTextFormat::TableCellBottomPadding},
        {QTextFormat::TableCellRightBorderStyle, QTextFormat::TableCellRightBorder,
         QTextFormat::TableCellRightBorderBrush, QTextFormat::TableCellRightPadding}};
    QStringList sides, padding;
    for (const Side &side : Sides) {
        const int style = format.hasProperty(side.style) ? format.intProperty(side.style) : 0;
        const QBrush brush = format.brushProperty(side.brush);
        sides << (style == QTextFrameFormat::BorderStyle_None
                      ? u"-"_s
                      : u"%1 %2 %3"_s.arg(styleName(style), QString::number(format.doubleProperty(side.width), 'g', 3),
                                          brush.style() == Qt::NoBrush ? u"auto"_s : brush.color().name()));
        const qreal pixels = format.hasProperty(side.padding) ? format.doubleProperty(side.padding)
                                                              : table.format().cellPadding();
        padding << QString::number(std::lround(pixels * 15));
    }
    const QBrush background = format.background();
    QString look = sides.join(u", "_s) + u"; background "_s
        + (background.style() == Qt::NoBrush ? u"none"_s : background.color().name()) + u"; padding "_s
        + padding.join(u' ');
    switch (format.verticalAlignment()) {
    case QTextCharFormat::AlignTop: look += u"; top"_s; break;
    case QTextCharFormat::AlignMiddle: look += u"; middle"_s; break;
    case QTextCharFormat::AlignBottom: look += u"; bottom"_s; break;
    default: break;
    }
    return look;
}

// Every cell's look, row by row, each where it starts.
QStringList looksOf(const QTextTable &table)
{
    QStringList looks;
    for (int row = 0; row < table.rows(); ++row) {
        for (int column = 0; column < table.columns(); ++column) {
            const QTextTableCell cell = table.cellAt(row, column);
            if (cell.row() == row && cell.column() == column)
                looks << u"(%1,%2) %3"_s.arg(row).arg(column).arg(lookOf(table, cell));
        }
    }
    return looks;
}

// A table's own look: its border model, spacing and border, its alignment
// and its left margin in pixels.
QString tableLookOf(const QTextTable &table)
{
    const QTextTableFormat format = table.format();
    const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
    return u"%1, spacing %2, border %3, %4, margin %5"_s.arg(format.borderCollapse() ? u"collapsed"_s : u"separate"_s)
        .arg(format.cellSpacing())
        .arg(format.border())
        .arg(alignment & Qt::AlignHCenter ? u"centre"_s : alignment & Qt::AlignRight ? u"right"_s : u"left"_s)
        .arg(QString::number(format.leftMargin(), 'g', 3));
}

QTextTable *firstTable(const QTextDocument &document)
{
    for (auto it = document.rootFrame()->begin(); !it.atEnd(); ++it) {
        if (auto *table = qobject_cast<QTextTable *>(it.currentFrame()))
            return table;
    }
    return nullptr;
}

// The words of each row definition that are the row's own look: its gap,
// height, alignment and padding.
QStringList rowLookWords(const QByteArray &rtf)
{
    static const QRegularExpression word(u"\\\\(trowd|trgaph|trrh|trq[lcr]|trpaddf?[ltbr])(-?\\d+)?"_s);
    QStringList rows;
    for (auto it = word.globalMatch(QString::fromLatin1(rtf)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(1) == u"trowd"_s)
            rows << QString();
        else if (!rows.isEmpty())
            rows.last() += u'\\' + match.captured(1) + match.captured(2);
    }
    return rows;
}

// The lines drawn across and down an image of a document: runs of dark
// pixels at least `across` long in a row of pixels, or `down` long in a
// column, rows or columns side by side counting as one line.
std::pair<int, int> linesIn(const QImage &image, int across, int down)
{
    const auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 160; };
    const auto count = [](int size, const std::function<bool(int)> &isLine) {
        int lines = 0;
        bool previous = false;
        for (int i = 0; i < size; ++i) {
            const bool line = isLine(i);
            lines += line && !previous ? 1 : 0;
            previous = line;
        }
        return lines;
    };
    const auto longestRun = [](int size, const std::function<bool(int)> &isDark) {
        int longest = 0, run = 0;
        for (int i = 0; i < size; ++i) {
            run = isDark(i) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest;
    };
    const int horizontal = count(image.height(), [&](int y) {
        return longestRun(image.width(), [&](int x) { return dark(x, y); }) >= across;
    });
    const int vertical = count(image.width(), [&](int x) {
        return longestRun(image.height(), [&](int y) { return dark(x, y); }) >= down;
    });
    return {horizontal, vertical};
}

QByteArray withColours(const QByteArray &body)
{
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
        + body + "}";
}

} // namespace

class TestRtfTables : public QObject {
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void roundTrip_data();
    void roundTrip();
    void longTableSavedWithItsRows();
    void editorTablesWrittenAsBefore_data();
    void editorTablesWrittenAsBefore();
    void libreOfficeReadsSavedCopy_data();
    void libreOfficeReadsSavedCopy();
    void cellLooks_data();
    void cellLooks();
    void tableLooks_data();
    void tableLooks();
    void looksRoundTrip_data();
    void looksRoundTrip();
    void drawnBorders_data();
    void drawnBorders();
};

namespace {

// Small files: the faults users met, and variants of them.
void addFixtureRows()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("shape"); // see tableShape()
    // Where our copy's row definitions are not the file's (see
    // rowDefinitions()), and what it reads back as if not the same.
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QString>("shapeBack");

    const auto file = [](const char *row, const char *name, const char *shape) {
        QTest::newRow(row) << fixture(QString::fromLatin1(name)) << u'/' + QString::fromUtf8(shape) << QStringList()
                           << QString();
    };
    const auto text = [](const char *row, const QByteArray &body, const char *shape, const QStringList &written = {},
                         const char *shapeBack = "") {
        QTest::newRow(row) << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}" + body + "}"
                           << u'/' + QString::fromUtf8(shape) + u'/' << written
                           << (*shapeBack ? u'/' + QString::fromUtf8(shapeBack) + u'/' : QString());
    };
    file("merged down: the first column of two rows", "vmerge.rtf", "{2000,2000:A[2x1]|B;C}/");
    file("merged across: two cells of the first row", "hmerge.rtf", "{2000,2000,2000:A[1x2]|B;C|D|E}/");
    file("spanning by its width: one cell over the two of the next row", "span_by_width.rtf",
         "{2000,2000:Wide cell over two columns[1x2];A|B}/");
    file("rows whose edges differ: each cell at its own edges", "row_edges_differ.rtf",
         "{1000,2000,2000:A|B|C;Total (A+B)[1x2]|C2}/");
    file("a section break between two tables: two tables", "table_sect_table.rtf", "{4000:First table}//{2000,2000:A|B}/");
    file("merged across and down: one wide cell merged down", "merged_across_and_down.rtf",
         "{2000,2000,2000:A[2x2]|B;C;D|E|F}/");
    file("merged across and down: by the merge words of each cell", "merged_across_and_down_by_flags.rtf",
         "{2000,2000,2000:A[2x2]|B;C;D|E|F}/");
    file("nested: rows whose edges differ, definitions after their cells", "nested_rows_differ.rtf",
         "{6000:outer/{2000,2000:wide[1x2];a|b}/after}/");
    file("indented row: the columns before its left edge hold no cell of its own", "indented_row.rtf",
         "{2108,2000,2000:A|B|;|C|D}/");
    text("definitions after each row's cells, the edges differing",
         "\\pard\\intbl wide\\cell{\\trowd\\cellx4000\\row}\\pard\\intbl a\\cell b\\cell{\\trowd\\cellx2000\\cellx4000\\row}",
         "{2000,2000:wide[1x2];a|b}");
    text("merged down three rows, a fourth row ends it",
         "\\trowd\\clvmgf\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\cell\\row"
         "\\trowd\\clvmrg\\cellx1000\\cellx2000\\pard\\intbl\\cell c\\cell\\row"
         "\\trowd\\clvmrg\\cellx1000\\cellx2000\\pard\\intbl\\cell d\\cell\\row"
         "\\trowd\\cellx1000\\cellx2000\\pard\\intbl e\\cell f\\cell\\row",
         "{1000,1000:a[3x1]|b;c;d;e|f}");
    // Merge words that merge nothing are not written back.
    text("\\clvmrg with no cell above to merge with stays a cell",
         "\\trowd\\clvmrg\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\cell\\row", "{1000,1000:a|b}",
         {u"1000 2000"_s});
    text("merged down: a cell below of another width ends the merge",
         "\\trowd\\clvmgf\\cellx2000\\cellx4000\\pard\\intbl a\\cell b\\cell\\row"
         "\\trowd\\clvmrg\\cellx1000\\cellx4000\\pard\\intbl c\\cell d\\cell\\row",
         "{1000,1000,2000:a[1x2]|b;c|d[1x2]}", {u"2000 4000"_s, u"1000 4000"_s});
    text("text in a covered cell joins the merged cell",
         "\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\pard\\intbl a\\cell b\\cell\\row", "{1000,1000:a b[1x2]}");
    // Our copy gives every cell an edge, so that other readers keep it.
    text("more cells than edges: the others take columns of no width",
         "\\trowd\\cellx1000\\pard\\intbl a\\cell b\\cell\\row", "{1000,-:a|b}", {u"1000 9000"_s},
         "{1000,8000:a|b}");
    text("edges out of order and negative: every cell kept, in order",
         "\\trowd\\trleft-500\\cellx3000\\cellx1000\\cellx-200\\pard\\intbl a\\cell b\\cell c\\cell\\row",
         "{3500,-,-:a|b|c}");
}

} // namespace

void TestRtfTables::read_data()
{
    addFixtureRows();
}

// Each cell where its edges put it, with the spans and column widths Word
// and LibreOffice give it.
void TestRtfTables::read()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, shape);
    const auto document = readRtf(rtf);
    QVERIFY(document);
    QCOMPARE(shapeOf(*document), shape);
}

void TestRtfTables::roundTrip_data()
{
    addFixtureRows();
}

// Our copy reads back as the original did, and gives each row the
// definition the file gave it: the same edges and merges, no cell more,
// and no font or size that is negative.
void TestRtfTables::roundTrip()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, shape);
    QFETCH(QStringList, written);
    QFETCH(QString, shapeBack);
    const auto first = readRtf(rtf);
    QVERIFY(first);
    const QByteArray ours = rtf::toRtf(*first);
    const auto second = readRtf(ours);
    QVERIFY2(second, ours.constData());
    QCOMPARE(shapeOf(*second), shapeBack.isEmpty() ? shape : shapeBack);
    QVERIFY2(!ours.contains("\\f-") && !ours.contains("\\fs-"), ours.constData());
    QCOMPARE(rowDefinitions(ours), written.isEmpty() ? rowDefinitions(rtf) : written);
}

// A table so long that reading leaves some of its cells unmerged (each
// merge costs Qt as much as the table has cells) still gives each row back
// its own definition, with no cell more.
void TestRtfTables::longTableSavedWithItsRows()
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}";
    for (int row = 0; row < 3000; ++row)
        rtf += "\\trowd\\cellx2000\\cellx3000\\pard\\intbl wide\\cell x\\cell\\row"
               "\\trowd\\cellx1000\\cellx2000\\cellx3000\\pard\\intbl a\\cell b\\cell c\\cell\\row";
    rtf += "}";
    const auto document = readRtf(rtf);
    QVERIFY(document);
    const QByteArray written = rtf::toRtf(*document);
    QCOMPARE(rowDefinitions(written), rowDefinitions(rtf));
    static const QRegularExpression cellEnd(u"\\\\cell(?!x)"_s);
    QCOMPARE(QString::fromLatin1(written).count(cellEnd), QString::fromLatin1(rtf).count(cellEnd));
}

void TestRtfTables::editorTablesWrittenAsBefore_data()
{
    QTest::addColumn<Builder>("build");
    QTest::addColumn<QStringList>("definitions"); // see rowDefinitions()

    QTest::newRow("no widths: the page shared") << Builder([](QTextCursor &c) {
        c.insertTable(2, 3);
    }) << QStringList{u"3000 6000 9000"_s, u"3000 6000 9000"_s};
    QTest::newRow("merged across, down, and both") << Builder([](QTextCursor &c) {
        QTextTable *table = c.insertTable(3, 3);
        table->mergeCells(0, 0, 1, 2);
        table->mergeCells(0, 2, 2, 1);
        table->mergeCells(1, 0, 2, 2);
        table->cellAt(1, 0).firstCursorPosition().insertText(u"both"_s);
    }) << QStringList{u"clmgf3000 clmrg6000 clvmgf9000"_s, u"clmgfclvmgf3000 clmrgclvmgf6000 clvmrg9000"_s,
                      u"clmgfclvmrg3000 clmrgclvmrg6000 9000"_s};
}

// A table made in the editor is written as it always was: a cell for each
// column, the columns without widths sharing the page; a merged cell's
// covered places are cells of their own with a paragraph in the text's
// font and size.
void TestRtfTables::editorTablesWrittenAsBefore()
{
    QFETCH(Builder, build);
    QFETCH(QStringList, definitions);
    QTextDocument document;
    QTextCursor cursor(&document);
    build(cursor);
    const QByteArray written = rtf::toRtf(document);
    QCOMPARE(rowDefinitions(written), definitions);
    QVERIFY2(!written.contains("\\f-") && !written.contains("\\fs-"), written.constData());
    // The editor's columns without widths come back with the shares.
    static const QRegularExpression widths(u"\\{[-0-9,]*:"_s);
    const auto back = readRtf(written);
    QVERIFY(back);
    QCOMPARE(shapeOf(*back).replace(widths, u"{"_s), shapeOf(document).replace(widths, u"{"_s));
}

void TestRtfTables::libreOfficeReadsSavedCopy_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : QDir(Fixtures).entryList({u"*.rtf"_s}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(name)) << name;
    QTest::newRow("made in the editor") << QString();
}

// LibreOffice reads our copy with the same tables, rows, cells and spans as
// the original.
void TestRtfTables::libreOfficeReadsSavedCopy()
{
    QFETCH(QString, name);
    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    if (soffice.isEmpty())
        QSKIP("LibreOffice (soffice) is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir(dir.path()).mkpath(u"original"_s);
    QDir(dir.path()).mkpath(u"ours"_s);
    QByteArray original;
    if (!name.isEmpty()) {
        original = fixture(name);
    } else {
        // Covered cells of every kind in a table typed in the editor.
        QTextDocument typed;
        QTextCursor cursor(&typed);
        QTextTable *table = cursor.insertTable(3, 3);
        table->mergeCells(0, 0, 1, 2);
        table->mergeCells(0, 2, 2, 1);
        table->mergeCells(1, 0, 2, 2);
        for (const auto &[row, column, text] : {std::tuple{0, 0, "across"}, {0, 2, "down"}, {1, 0, "both"}, {2, 2, "x"}})
            table->cellAt(row, column).firstCursorPosition().insertText(QString::fromLatin1(text));
        original = rtf::toRtf(typed);
    }
    const auto document = readRtf(original);
    QVERIFY(document);
    const QString file = name.isEmpty() ? u"typed.rtf"_s : name;
    for (const auto &[side, bytes] : {std::pair{u"original"_s, original}, {u"ours"_s, rtf::toRtf(*document)}}) {
        QFile out(dir.filePath(side + u'/' + file));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    // A profile of this run's own, made once for all rows: another run of
    // LibreOffice at the same time must not share it.
    static const QTemporaryDir profileDir;
    const QString profile = QUrl::fromLocalFile(profileDir.filePath(u"profile"_s)).toString();
    QStringList html;
    for (const QString &side : {u"original"_s, u"ours"_s}) {
        QProcess process;
        process.start(soffice, {u"-env:UserInstallation="_s + profile, u"--headless"_s, u"--convert-to"_s,
                                u"html:HTML (StarWriter):EmbedImages"_s, u"--outdir"_s, dir.filePath(side),
                                dir.filePath(side + u'/' + file)});
        QVERIFY(process.waitForFinished(300'000) && process.exitCode() == 0);
        QFile converted(dir.filePath(side + u'/' + QString(file).replace(u".rtf"_s, u".html"_s)));
        QVERIFY2(converted.open(QIODevice::ReadOnly), qPrintable(converted.fileName()));
        html << htmlTables(QString::fromUtf8(converted.readAll()));
    }
    QVERIFY(html[0].contains(u'{'));
    QCOMPARE(html[1], html[0]);
}

namespace {

// Cells as the file draws them: which of its sides have borders and how,
// its background, padding and vertical alignment.
void addLookRows()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("look"); // see lookOf()

    const auto text = [](const char *name, const QByteArray &body, const char *look) {
        QTest::newRow(name) << withColours(body + "\\pard\\intbl a\\cell b\\cell\\row") << 0 << 0
                            << QString::fromLatin1(look);
    };
    const auto file = [](const char *name, const char *fixtureName, int row, int column, const char *look) {
        QTest::newRow(name) << fixture(QString::fromLatin1(fixtureName)) << row << column << QString::fromLatin1(look);
    };
    text("\\brdrnone on every side: no border",
         "\\trowd\\clbrdrt\\brdrnone\\clbrdrl\\brdrnone\\clbrdrb\\brdrnone\\clbrdrr\\brdrnone\\cellx2000\\cellx4000",
         "-, -, -, -; background none; padding 0 0 0 0");
    text("no border words: no border", "\\trowd\\trgaph108\\cellx2000\\cellx4000",
         "-, -, -, -; background none; padding 0 108 0 108");
    file("\\brdrtbl on every side: no border", "cell_borders.rtf", 2, 0, "-, -, -, -; background none; padding 0 108 0 108");
    file("only a bottom rule: the other sides have none", "cell_borders.rtf", 0, 1,
         "-, -, solid 1 auto, -; background none; padding 0 108 0 108");
    file("a bottom rule alone among the words", "cell_borders.rtf", 2, 1,
         "-, -, solid 1 auto, -; background none; padding 0 108 0 108");
    file("each side its own style, width and colour", "cell_looks.rtf", 0, 0,
         "solid 2 #ff0000, double 3 auto, dotted 1.33 #0000ff, dashed 1 auto; background none; padding 0 108 0 108");
    file("\\brdrth: a line twice the width; \\clcbpat the background; \\clvertalc", "cell_looks.rtf", 0, 1,
         "-, -, solid 1.33 auto, -; background #008000; padding 0 108 0 108; middle");
    file("\\clshdng mixes the pattern colour into the fill; \\clvertalb", "cell_looks.rtf", 0, 2,
         "-, -, -, -; background #4000bf; padding 0 108 0 108; bottom");
    file("padding: the row's \\trpadd, the cell's \\clpad, \\clpadl the top and \\clpadt the left as in Word",
         "cell_looks.rtf", 1, 0,
         "solid 1 auto, solid 1 auto, solid 1 auto, solid 1 auto; background none; padding 200 300 60 108");
    file("\\clshdng alone: a grey of its share; a triple line drawn as a double", "cell_looks.rtf", 1, 1,
         "-, double 5 auto, -, -; background #808080; padding 60 108 60 108");
    file("\\clcbpat0 and \\brdrcf0 are auto", "cell_looks.rtf", 1, 2,
         "-, -, -, solid 1 auto; background none; padding 60 108 60 108");
    file("merged across: the first cell's look with the right side of the last", "cell_looks.rtf", 2, 0,
         "solid 1 auto, -, solid 1 auto, solid 2.67 auto; background #ff0000; padding 0 108 0 108");
    file("merged down: the first cell's look with the bottom side of the last", "cell_looks.rtf", 2, 2,
         "-, solid 2 auto, solid 4 auto, -; background none; padding 0 108 0 108");
    file("row borders where the cell has none: the table's outer sides and the lines inside", "row_borders.rtf", 0,
         0, "solid 2 #ff0000, solid 1 auto, solid 1.33 #0000ff, solid 1 auto; background none; padding 0 108 0 108");
    file("the cell's own \\brdrnone wins over the row's", "row_borders.rtf", 0, 1,
         "solid 2 #ff0000, solid 1 auto, -, solid 1 auto; background none; padding 0 108 0 108");
    file("the cell's own border wins over the row's", "row_borders.rtf", 0, 2,
         "solid 2 #ff0000, solid 1 auto, solid 1.33 #0000ff, double 3 auto; background none; padding 0 108 0 108");
    file("the last row: the table's bottom; the last cell: its right", "row_borders.rtf", 1, 2,
         "solid 1 auto, solid 1 auto, solid 2.67 auto, solid 1 auto; background none; padding 0 108 0 108");
    text("paragraph border words in a cell are the paragraph's, not the cell's",
         "\\trowd\\cellx2000\\cellx4000\\pard\\intbl\\brdrb\\brdrs\\brdrw30\\box\\brdrdb", "-, -, -, -; background none; padding 0 0 0 0");
    text("a paragraph's border word ends the cell's", "\\trowd\\clbrdrb\\brdrs\\brdrt\\brdrw60\\cellx2000\\cellx4000",
         "-, -, solid 1 auto, -; background none; padding 0 0 0 0");
    text("a width without a style draws nothing", "\\trowd\\clbrdrt\\brdrw30\\brdrcf1\\cellx2000\\cellx4000",
         "-, -, -, -; background none; padding 0 0 0 0");
    text("\\clvertalt", "\\trowd\\clvertalt\\cellx2000\\cellx4000", "-, -, -, -; background none; padding 0 0 0 0; top");
    text("\\clpadfl0 leaves \\clpadl unused; \\clpadt without its unit counts",
         "\\trowd\\clpadl300\\clpadfl0\\clpadt200\\cellx2000\\cellx4000", "-, -, -, -; background none; padding 0 200 0 0");
    text("robustness: colours the table does not have are auto",
         "\\trowd\\clcbpat99\\clbrdrt\\brdrs\\brdrcf-3\\cellx2000\\cellx4000", "solid 1 auto, -, -, -; background none; padding 0 0 0 0");
}

} // namespace

void TestRtfTables::cellLooks_data()
{
    addLookRows();
    QTest::newRow("robustness: huge widths and padding are bounded")
        << withColours("\\trowd\\trpaddl99999999\\trpaddfl3\\clpadb-5\\clpadfb3\\clbrdrt\\brdrs\\brdrw99999999"
                       "\\cellx2000\\cellx4000\\pard\\intbl a\\cell b\\cell\\row")
        << 0 << 0 << u"solid 48 auto, -, -, -; background none; padding 0 31680 0 0"_s;
}

// Each side of a cell has the border the file gives it (or its row gives
// where it gives none), in the file's style, width and colour; the cell
// has the file's background, padding and vertical alignment.
void TestRtfTables::cellLooks()
{
    QFETCH(QByteArray, rtf);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, look);
    const auto document = readRtf(rtf);
    QVERIFY(document);
    const QTextTable *table = firstTable(*document);
    QVERIFY(table);
    QCOMPARE(lookOf(*table, table->cellAt(row, column)), look);
}

void TestRtfTables::tableLooks_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("look"); // see tableLookOf()

    const QByteArray cells = "\\cellx2000\\cellx4000\\pard\\intbl a\\cell b\\cell\\row";
    QTest::newRow("a file's table: borders collapsed, no spacing, no border of its own")
        << withColours("\\trowd\\clbrdrb\\brdrs" + cells) << "collapsed, spacing 0, border 0, left, margin 0";
    QTest::newRow("\\trleft: the left margin") << withColours("\\trowd\\trleft720" + cells)
                                               << "collapsed, spacing 0, border 0, left, margin 48";
    QTest::newRow("\\trleft less than 0: the table stays at the text's edge, its left border in view")
        << withColours("\\trowd\\trgaph108\\trleft-108" + cells) << "collapsed, spacing 0, border 0, left, margin 0";
    QTest::newRow("\\trqc: centred, \\trleft left to the row") << withColours("\\trowd\\trqc\\trleft720" + cells)
                                                              << "collapsed, spacing 0, border 0, centre, margin 0";
    QTest::newRow("\\trqr: right") << withColours("\\trowd\\trqr" + cells)
                                   << "collapsed, spacing 0, border 0, right, margin 0";
}

// A table read from a file draws its cells' borders collapsed, as Word and
// LibreOffice do, where its rows are aligned and indented.
void TestRtfTables::tableLooks()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, look);
    const auto document = readRtf(rtf);
    QVERIFY(document);
    const QTextTable *table = firstTable(*document);
    QVERIFY(table);
    QCOMPARE(tableLookOf(*table), look);
}

void TestRtfTables::looksRoundTrip_data()
{
    addLookRows();
    for (const char *name : {"cell_borders.rtf", "cell_looks.rtf", "row_borders.rtf"})
        QTest::newRow(qPrintable(u"fixture "_s + QString::fromLatin1(name)))
            << fixture(QString::fromLatin1(name)) << 0 << 0 << QString();
    QTest::newRow("no \\trgaph: none written") << withColours("\\trowd\\cellx2000\\pard\\intbl a\\cell\\row") << 0 << 0
                                              << QString();
    QTest::newRow("\\trgaph0, a height, a centred row, the row's padding")
        << withColours("\\trowd\\trgaph0\\trrh-400\\trqc\\trpaddl50\\trpaddfl3\\trpaddr70\\trpaddfr3\\cellx2000\\pard\\intbl a\\cell\\row"
                       "\\trowd\\trgaph0\\trrh300\\trql\\cellx2000\\pard\\intbl b\\cell\\row")
        << 0 << 0 << QString();
}

// Our copy reads back with every cell and table looking as in the
// original, and gives each row the gap, height, alignment and padding the
// file gave it, no more.
void TestRtfTables::looksRoundTrip()
{
    QFETCH(QByteArray, rtf);
    const auto first = readRtf(rtf);
    QVERIFY(first);
    const QByteArray ours = rtf::toRtf(*first);
    const auto second = readRtf(ours);
    QVERIFY2(second, ours.constData());
    const QTextTable *before = firstTable(*first);
    const QTextTable *after = firstTable(*second);
    QVERIFY(before && after);
    QCOMPARE(looksOf(*after), looksOf(*before));
    QCOMPARE(tableLookOf(*after), tableLookOf(*before));
    QCOMPARE(rowLookWords(ours), rowLookWords(rtf));
}

void TestRtfTables::drawnBorders_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<int>("across"); // lines drawn across the table
    QTest::addColumn<int>("down");

    const auto table = [](const QByteArray &first, const QByteArray &second) {
        return withColours("\\fs24\\trowd\\trgaph108" + first + "\\pard\\intbl a\\cell x\\cell\\row\\trowd\\trgaph108"
                           + second + "\\pard\\intbl x\\cell a\\cell\\row\\pard\\par");
    };
    const QByteArray bottomRule = "\\clbrdrt\\brdrnone\\clbrdrl\\brdrnone\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrnone";
    const QByteArray full = "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs";
    QTest::newRow("a rule under the first row, no other border")
        << table(bottomRule + "\\cellx2500" + bottomRule + "\\cellx5000", "\\cellx2500\\cellx5000") << 1 << 0;
    QTest::newRow("no border words: nothing drawn") << table("\\cellx2500\\cellx5000", "\\cellx2500\\cellx5000") << 0 << 0;
    QTest::newRow("every side single: the whole grid")
        << table(full + "\\cellx2500" + full + "\\cellx5000", full + "\\cellx2500" + full + "\\cellx5000") << 3 << 3;
    QTest::newRow("one cell's right side only")
        << table("\\cellx2500\\clbrdrr\\brdrs\\brdrw20\\brdrcf2\\cellx5000", "\\cellx2500\\cellx5000") << 0 << 1;
    const QByteArray rowBorders = "\\trbrdrt\\brdrs\\trbrdrl\\brdrs\\trbrdrb\\brdrs\\trbrdrr\\brdrs\\trbrdrh\\brdrs\\trbrdrv\\brdrs";
    QTest::newRow("row borders alone: the grid Word draws")
        << table(rowBorders + "\\cellx2500\\cellx5000", rowBorders + "\\cellx2500\\cellx5000") << 3 << 3;
}

// What is drawn: a side the file gives no border has none on screen, a
// side with one has its line.
void TestRtfTables::drawnBorders()
{
    QFETCH(QByteArray, rtf);
    QFETCH(int, across);
    QFETCH(int, down);
    const auto document = readRtf(rtf);
    QVERIFY(document);
    document->setTextWidth(600);
    QImage image(document->size().toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    document->drawContents(&painter);
    painter.end();
    // A line across is at least a cell wide; one down at least a row high,
    // taller than any letter of the text.
    const auto lines = linesIn(image, 100, 15);
    QCOMPARE(lines.first, across);
    QCOMPARE(lines.second, down);
}

QTEST_MAIN(TestRtfTables)
#include "tst_rtftables.moc"
