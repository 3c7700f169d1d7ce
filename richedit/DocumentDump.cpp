#include "richedit/DocumentDump.h"

#include "rtf/FormatProperties.h"
#include "rtf/ListTable.h"
#include "rtf/Picture.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cmath>

#include <cstdio>

namespace pelmora {

namespace {

// A run as the dump shows it; runs that show the same are merged.
struct RunView {
    QString font;
    double size = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    QRgb color = 0xff000000u;
    QString href; // a link's target; empty for other text
    int note = 0; // rtf::NoteKind of a note's mark; 0 for other text
    QStringList fields; // the names of the fields it is the result of, outermost first
    QString bookmark;   // a bookmark's mark: "start NAME" or "end NAME"

    friend bool operator==(const RunView &, const RunView &) = default;
};

RunView viewOf(const QTextCharFormat &format, const QFont &defaultFont)
{
    RunView view;
    view.font = rtf::faceOf(format, defaultFont);
    view.size = rtf::pointSizeOf(format, defaultFont);

    view.bold = format.fontWeight() > QFont::Normal;
    view.italic = format.fontItalic();
    view.underline = format.fontUnderline();
    view.strike = format.fontStrikeOut();
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
        view.color = format.foreground().color().rgb() | 0xff000000u;
    if (format.isAnchor())
        view.href = format.anchorHref();
    if (format.hasProperty(rtf::NoteProperty))
        view.note = format.intProperty(rtf::NoteKindProperty);
    for (const rtf::FieldNode *field = rtf::fieldChain(format).innermost.get(); field; field = field->outer.get())
        view.fields.prepend(rtf::fieldName(*field));
    if (format.hasProperty(rtf::BookmarkProperty))
        view.bookmark = (format.boolProperty(rtf::BookmarkEndProperty) ? QStringLiteral("end ") : QStringLiteral("start "))
            + format.stringProperty(rtf::BookmarkProperty);
    return view;
}

// JSON string with the escapes JSON requires, plus U+2028 and U+2029 (which
// JavaScript rejects raw); everything else as UTF-8.
QByteArray jsonString(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() + 2);
    out.append('"');
    qsizetype plainStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit >= 0x20 && unit != '"' && unit != '\\' && unit != 0x2028 && unit != 0x2029)
            continue;
        out.append(QStringView(text).mid(plainStart, i - plainStart).toUtf8());
        plainStart = i + 1;
        switch (unit) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\t': out.append("\\t"); break;
        case '\r': out.append("\\r"); break;
        default: {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(unit));
            out.append(escape, 6);
        }
        }
    }
    out.append(QStringView(text).mid(plainStart).toUtf8());
    out.append('"');
    return out;
}

QByteArray sizeText(double points)
{
    // Points in half-point steps print as 8 or 10.5; other sizes keep what
    // six significant digits show.
    return QByteArray::number(points, 'g', 6);
}

void appendRun(QByteArray &out, const RunView &view, const QString &text, bool first)
{
    if (!first)
        out.append(',');
    out.append("{\"text\":");
    out.append(jsonString(text));
    out.append(",\"font\":");
    out.append(jsonString(view.font));
    out.append(",\"size\":");
    out.append(sizeText(view.size));
    out.append(",\"bold\":").append(view.bold ? "true" : "false");
    out.append(",\"italic\":").append(view.italic ? "true" : "false");
    out.append(",\"underline\":").append(view.underline ? "true" : "false");
    out.append(",\"strike\":").append(view.strike ? "true" : "false");
    out.append(",\"color\":\"").append(QColor(view.color).name().toLatin1()).append('"');
    if (!view.href.isEmpty())
        out.append(",\"href\":").append(jsonString(view.href));
    if (!view.bookmark.isEmpty())
        out.append(",\"bookmark\":").append(jsonString(view.bookmark));
    if (view.note != 0)
        out.append(",\"note\":").append(view.note == int(rtf::NoteKind::Endnote) ? "\"endnote\"" : "\"footnote\"");
    if (!view.fields.isEmpty()) {
        out.append(",\"fields\":[");
        for (qsizetype i = 0; i < view.fields.size(); ++i)
            out.append(i > 0 ? "," : "").append(jsonString(view.fields[i]));
        out.append(']');
    }
    out.append('}');
}

// A picture as the dump shows it: its shown size in pixels and what it
// holds (what the reader said, else what the resource is).
void appendPicture(QByteArray &out, const QTextDocument &document, const QTextImageFormat &format, bool first)
{
    const rtf::ResourcePicture resource = rtf::resourcePicture(document, format.name());
    const char *kind = "png";
    QSize pixels;
    if (format.hasProperty(rtf::PictureKindProperty)) {
        switch (rtf::PictureKind(format.intProperty(rtf::PictureKindProperty))) {
        case rtf::PictureKind::Jpeg: kind = "jpeg"; break;
        case rtf::PictureKind::Placeholder: kind = "placeholder"; break;
        default: break;
        }
    }
    if (resource.isEncoded()) {
        const QByteArray &data = resource.data;
        if (!format.hasProperty(rtf::PictureKindProperty) && data.startsWith("\xFF\xD8"))
            kind = "jpeg";
        QBuffer buffer;
        buffer.setData(data);
        pixels = QImageReader(&buffer).size();
    } else if (resource.held == rtf::ResourcePicture::Held::Image) {
        pixels = resource.image.size();
    }
    const qreal width = format.width() > 0 ? format.width() : pixels.width();
    const qreal height = format.height() > 0 ? format.height() : pixels.height();
    if (!first)
        out.append(',');
    out.append("{\"image\":{\"width\":").append(QByteArray::number(std::lround(width)));
    out.append(",\"height\":").append(QByteArray::number(std::lround(height)));
    out.append(",\"format\":\"").append(kind).append("\"}}");
}

const char *alignmentName(Qt::Alignment alignment)
{
    alignment &= Qt::AlignHorizontal_Mask;
    if (alignment & Qt::AlignHCenter)
        return "center";
    if (alignment & Qt::AlignJustify)
        return "justify";
    if (alignment & (Qt::AlignRight | Qt::AlignTrailing))
        return "right";
    return "left";
}

// After "align", a paragraph in a table has "table":[row,column], its cell
// in the innermost table (0-based), and when that table is nested in
// another "depth":N, the tables it is in (2 for a table in a table's cell).
void appendTablePlace(QByteArray &out, const QTextBlock &block)
{
    QTextTable *table = QTextCursor(block).currentTable();
    if (!table)
        return;
    const QTextTableCell cell = table->cellAt(block.position());
    out.append(",\"table\":[").append(QByteArray::number(cell.row())).append(',');
    out.append(QByteArray::number(cell.column())).append(']');
    int depth = 0;
    for (QTextFrame *frame = table; frame; frame = frame->parentFrame())
        depth += qobject_cast<QTextTable *>(frame) ? 1 : 0;
    if (depth > 1)
        out.append(",\"depth\":").append(QByteArray::number(depth));
}

const char *listStyleName(QTextListFormat::Style style)
{
    switch (style) {
    case QTextListFormat::ListDisc:
    case QTextListFormat::ListCircle:
    case QTextListFormat::ListSquare: return "bullet";
    case QTextListFormat::ListLowerAlpha: return "lower-alpha";
    case QTextListFormat::ListUpperAlpha: return "upper-alpha";
    case QTextListFormat::ListLowerRoman: return "lower-roman";
    case QTextListFormat::ListUpperRoman: return "upper-roman";
    default: return "decimal";
    }
}

} // namespace

QByteArray documentText(const QTextDocument &document)
{
    // Line breaks inside a paragraph (U+2028) become newlines as well;
    // pictures (U+FFFC) and the invisible marks that hold hidden text,
    // bookmarks and empty field results are not text and are left out. A
    // table's paragraphs come cell by cell, row by row, each on its line,
    // as LibreOffice's text export has them. A list item starts with its number or bullet
    // and a tab, as a text export shows it.
    QByteArray out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (const QString label = rtf::itemLabel(block); !label.isEmpty())
            out.append(label.toUtf8()).append('\t');
        QString text = block.text();
        text.replace(QChar::LineSeparator, QLatin1Char('\n'));
        text.remove(QChar::ObjectReplacementCharacter);
        text.remove(QChar(rtf::InvisibleMark));
        out.append(text.toUtf8());
        out.append('\n');
    }
    return out;
}

QByteArray documentDump(const QTextDocument &document)
{
    const QFont defaultFont = document.defaultFont();
    QByteArray out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        out.append("{\"align\":\"");
        out.append(alignmentName(block.blockFormat().alignment()));
        out.append('"');
        appendTablePlace(out, block);
        if (const QTextList *list = block.textList()) {
            out.append(",\"list\":{\"style\":\"").append(listStyleName(list->format().style()));
            out.append("\",\"level\":").append(QByteArray::number(std::max(0, list->format().indent() - 1)));
            out.append('}');
        }
        out.append(",\"runs\":[");
        bool first = true;
        bool pending = false;
        RunView pendingView;
        QString pendingText;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.length() == 0)
                continue;
            if (fragment.charFormat().isImageFormat()) {
                if (pending) {
                    appendRun(out, pendingView, pendingText, first);
                    first = false;
                    pending = false;
                }
                // Equal pictures side by side share one fragment.
                for (int n = 0; n < fragment.length(); ++n) {
                    appendPicture(out, document, fragment.charFormat().toImageFormat(), first);
                    first = false;
                }
                continue;
            }
            const RunView view = viewOf(fragment.charFormat(), defaultFont);
            if (pending && view == pendingView) {
                pendingText += fragment.text();
                continue;
            }
            if (pending) {
                appendRun(out, pendingView, pendingText, first);
                first = false;
            }
            pending = true;
            pendingView = view;
            pendingText = fragment.text();
        }
        if (pending)
            appendRun(out, pendingView, pendingText, first);
        out.append("]}\n");
    }
    return out;
}

} // namespace pelmora
