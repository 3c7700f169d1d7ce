#include "richedit/RichEdit.h"

#include "platform/Guard.h"
#include "platform/JpegImage.h"
#include "platform/ShortcutRouter.h"
#include "richedit/DocumentFile.h"
#include "richedit/DocumentLoad.h"
#include "richedit/DocumentSave.h"
#include "richedit/ListMarkers.h"
#include "richedit/LongDocumentLayout.h"
#include "richedit/ParagraphDrawing.h"
#include "richedit/PictureResources.h"
#include "richedit/TypedFormat.h"
#include "rtf/FormatProperties.h"
#include "rtf/Picture.h"
#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QMimeData>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>
#include <QToolTip>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace pelmora {

namespace {

constexpr qsizetype MaxFaceNameLength = 31;

// Formats offered by other programs for RTF on the clipboard, best first.
const char *const RtfMimeTypes[] = {"text/rtf", "application/rtf", "text/richtext"};

void setStyleProperties(QTextCharFormat &format, FontStyles style)
{
    format.setFontWeight(style.testFlag(FontStyle::Bold) ? QFont::Bold : QFont::Normal);
    format.setFontItalic(style.testFlag(FontStyle::Italic));
    format.setFontUnderline(style.testFlag(FontStyle::Underline));
    format.setFontStrikeOut(style.testFlag(FontStyle::StrikeOut));
}

void setPitchProperties(QTextCharFormat &format, FontPitch pitch)
{
    format.setProperty(rtf::PitchProperty, static_cast<int>(pitch));
    format.setFontFixedPitch(pitch == FontPitch::Fixed);
}

// QFont rejects sizes of 0 points and below.
int usableSize(int points)
{
    return std::max(points, 1);
}

} // namespace

// --- character attributes --------------------------------------------------

void TextAttributes::merge(const QTextCharFormat &modifier)
{
    // The text being loaded replaces what would be formatted, and the text
    // being saved must stay as it is.
    if (!m_editor.takesChanges())
        return;
    m_editor.changeSelectionFormat([&] { m_editor.mergeCurrentCharFormat(modifier); });
}

int TextAttributes::Size() const
{
    // The size is held in whole twentieths of a point and read as whole
    // points by truncating: 8.95 points reads as 8. The small allowance keeps
    // binary fractions just below a twentieth (9 - 1e-12) from losing it.
    const double points = rtf::pointSizeOf(m_editor.selectionCharFormat(), m_editor.document()->defaultFont());
    const double twentieths = std::floor(points * 20 + 1e-6);
    return static_cast<int>(twentieths / 20);
}

void TextAttributes::setSize(int points)
{
    QTextCharFormat modifier;
    modifier.setFontPointSize(usableSize(points));
    merge(modifier);
}

FontStyles TextAttributes::Style() const
{
    const QTextCharFormat format = m_editor.selectionCharFormat();
    const QFont font = format.font().resolve(m_editor.document()->defaultFont());
    FontStyles style;
    style.setFlag(FontStyle::Bold, font.weight() > QFont::Normal);
    style.setFlag(FontStyle::Italic, font.italic());
    style.setFlag(FontStyle::Underline, format.fontUnderline() || font.underline());
    style.setFlag(FontStyle::StrikeOut, font.strikeOut());
    return style;
}

void TextAttributes::setStyle(FontStyles style)
{
    QTextCharFormat modifier;
    setStyleProperties(modifier, style);
    merge(modifier);
}

QColor TextAttributes::Color() const
{
    const QTextCharFormat format = m_editor.selectionCharFormat();
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
        return format.foreground().color();
    return QColor(Qt::black);
}

void TextAttributes::setColor(const QColor &color)
{
    QTextCharFormat modifier;
    modifier.setForeground(color);
    merge(modifier);
}

QString TextAttributes::Name() const
{
    return rtf::faceOf(m_editor.selectionCharFormat(), m_editor.document()->defaultFont()).left(MaxFaceNameLength);
}

void TextAttributes::setName(const QString &name)
{
    QTextCharFormat modifier;
    modifier.setFontFamilies(QStringList{name.left(MaxFaceNameLength)});
    merge(modifier);
}

int TextAttributes::Charset() const
{
    const QTextCharFormat format = m_editor.selectionCharFormat();
    // Text without a character set is in the editor's own font, which is ANSI.
    return format.hasProperty(rtf::CharsetProperty) ? format.intProperty(rtf::CharsetProperty) : AnsiCharset;
}

void TextAttributes::setCharset(int charset)
{
    QTextCharFormat modifier;
    modifier.setProperty(rtf::CharsetProperty, charset);
    merge(modifier);
}

FontPitch TextAttributes::Pitch() const
{
    const QTextCharFormat format = m_editor.selectionCharFormat();
    if (format.hasProperty(rtf::PitchProperty)) {
        switch (format.intProperty(rtf::PitchProperty)) {
        case 1: return FontPitch::Fixed;
        case 2: return FontPitch::Variable;
        default: return FontPitch::Default;
        }
    }
    return format.fontFixedPitch() ? FontPitch::Fixed : FontPitch::Default;
}

void TextAttributes::setPitch(FontPitch pitch)
{
    QTextCharFormat modifier;
    setPitchProperties(modifier, pitch);
    merge(modifier);
}

Font TextAttributes::toFont() const
{
    Font font;
    font.color = Color();
    font.name = Name();
    font.charset = Charset();
    font.style = Style();
    font.size = Size();
    font.pitch = Pitch();
    return font;
}

void TextAttributes::assign(const Font &font)
{
    QTextCharFormat modifier;
    modifier.setForeground(font.color);
    modifier.setFontFamilies(QStringList{font.name.left(MaxFaceNameLength)});
    modifier.setProperty(rtf::CharsetProperty, font.charset);
    setStyleProperties(modifier, font.style);
    modifier.setFontPointSize(usableSize(font.size));
    setPitchProperties(modifier, font.pitch);
    merge(modifier);
}

// --- paragraph attributes --------------------------------------------------

Alignment ParagraphAttributes::alignment() const
{
    const QTextBlock block = m_editor.document()->findBlock(m_editor.textCursor().selectionStart());
    const Qt::Alignment horizontal = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    if (horizontal & Qt::AlignHCenter)
        return Alignment::Center;
    if (horizontal & Qt::AlignRight)
        return Alignment::Right;
    return Alignment::Left; // left, leading and justified
}

void ParagraphAttributes::setAlignment(Alignment alignment)
{
    if (!m_editor.takesChanges())
        return;
    QTextBlockFormat modifier;
    switch (alignment) {
    case Alignment::Left: modifier.setAlignment(Qt::AlignLeft); break;
    case Alignment::Right: modifier.setAlignment(Qt::AlignRight); break;
    case Alignment::Center: modifier.setAlignment(Qt::AlignHCenter); break;
    }
    m_editor.changeSelectionFormat([&] {
        QTextCursor cursor = m_editor.textCursor();
        cursor.mergeBlockFormat(modifier);
    });
}

// --- lines -----------------------------------------------------------------

void TextLines::Add(const QString &line)
{
    // A line goes after the last line whatever the caret's place; the empty
    // document already holds one empty line, so Add gives it a second.
    if (!m_editor.takesChanges())
        return;
    QTextCursor cursor(m_editor.document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    cursor.insertBlock();
    if (!line.isEmpty())
        cursor.insertText(line);
    cursor.endEditBlock();
    m_editor.setTextCursor(cursor);
    m_editor.ensureCursorVisible();
}

void TextLines::LoadFromFile(const FilePath &path)
{
    m_editor.stopLoading();
    m_editor.adoptDocument(loadDocumentFile(path, RichEdit::designedFont()));
}

void TextLines::SaveToFile(const FilePath &path) const
{
    saveDocumentFile(*m_editor.document(), path);
}

// --- the editor ------------------------------------------------------------

RichEdit::RichEdit(QWidget *parent)
    : QTextEdit(parent)
{
    setAcceptRichText(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFont(designedFont());
    applyDesignedSettings();
    // What is typed next to a note's mark or at a field's or link's end
    // would join them as Qt has it.
    const auto settleTypedFormat = [this] {
        if (textCursor().hasSelection())
            return;
        if (const std::optional<QTextCharFormat> typed = typedFormat(textCursor()))
            setCurrentCharFormat(*typed);
    };
    connect(this, &QTextEdit::currentCharFormatChanged, this, settleTypedFormat);
    connect(this, &QTextEdit::cursorPositionChanged, this, settleTypedFormat);
}

QFont RichEdit::designedFont()
{
    return editorFont();
}

QTextCharFormat RichEdit::designedCharFormat()
{
    const QFont font = designedFont();
    QTextCharFormat format;
    format.setFontFamilies(QStringList{font.family()});
    format.setFontPointSize(font.pointSizeF());
    format.setProperty(rtf::CharsetProperty, AnsiCharset);
    return format;
}

void RichEdit::applyDesignedSettings()
{
    QTextDocument *doc = document();
    doc->setUndoRedoEnabled(false);
    if (doc->isEmpty()) {
        doc->setDefaultFont(designedFont());
        QTextCursor start(doc);
        start.setBlockFormat(QTextBlockFormat());
        start.setBlockCharFormat(designedCharFormat());
        setCurrentCharFormat(designedCharFormat());
    }
}

void RichEdit::changeSelectionFormat(const std::function<void()> &change)
{
    // Below this, laying the selection out again at once is quick enough.
    constexpr int LazyLayoutCharacters = 1 << 16;
    QTextDocument *const doc = document();
    const QTextCursor cursor = textCursor();
    const int length = cursor.selectionEnd() - cursor.selectionStart();
    if (length < LazyLayoutCharacters || 2 * length < doc->characterCount()
        || qobject_cast<LongDocumentLayout *>(doc->documentLayout())) {
        // (The layout of long documents shapes only what is shown anyway.)
        change();
        return;
    }
    // With no page size the layout only forgets the lines of what changes;
    // a page size given again lays the document out from the top, a piece
    // at a time in the background (the height it reports meanwhile is the
    // whole document's, so the view stays), and what is on screen when it
    // is painted.
    const QSizeF page = doc->pageSize();
    doc->setPageSize(QSizeF());
    change();
    doc->setPageSize(page);
}

QTextCharFormat RichEdit::selectionCharFormat() const
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return cursor.charFormat();
    // A cursor reports the character before it: stand after the first one.
    QTextCursor first(document());
    first.setPosition(cursor.selectionStart() + 1);
    return first.charFormat();
}

void RichEdit::Clear()
{
    if (!takesChanges())
        return;
    // QTextEdit::clear() keeps the caret's format; all formatting goes too.
    clear();
    applyDesignedSettings();
}

void RichEdit::CutToClipboard()
{
    cut();
}

void RichEdit::CopyToClipboard()
{
    copy();
}

void RichEdit::PasteFromClipboard()
{
    paste();
}

namespace {

// A picture as a data: address, for programs that cannot ask us for our
// own names: a PNG or JPEG file's own bytes where the document has them,
// anything else as a PNG of what is shown.
QString pictureDataAddress(const QTextDocument &document, const QTextImageFormat &format)
{
    const QString name = format.name();
    const auto kind = rtf::PictureKind(format.intProperty(rtf::PictureKindProperty));
    const rtf::ResourcePicture shown = rtf::resourcePicture(document, name);
    QByteArray bytes;
    QByteArray type = "image/png";
    // A decoded JPEG, or a picture shown by a preview, has its bytes beside.
    if (kind == rtf::PictureKind::Jpeg || kind == rtf::PictureKind::Png) {
        const rtf::ResourcePicture source = rtf::resourcePicture(document, rtf::pictureSourceName(name));
        bytes = source.isEncoded() ? source.data : shown.data;
        if (kind == rtf::PictureKind::Jpeg && rtf::jpegSize(bytes).isValid())
            type = "image/jpeg";
        else if (kind == rtf::PictureKind::Jpeg || !rtf::pngSize(bytes).isValid())
            bytes.clear();
    }
    if (bytes.isEmpty()) {
        QImage image = shown.toImage();
        if (image.isNull())
            image = rtf::placeholderImage(QSizeF(format.width(), format.height()));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    return QStringLiteral("data:%1;base64,%2").arg(QLatin1String(type), QLatin1String(bytes.toBase64()));
}

// Our pictures in `selection` renamed to data: addresses (its images are
// looked up by name no more: only for the HTML written from it next).
void nameSelectionPicturesByData(QTextDocument &selection)
{
    struct Picture {
        int position;
        int length;
        QTextImageFormat format;
    };
    QList<Picture> pictures;
    for (QTextBlock block = selection.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat() && format.toImageFormat().name().startsWith(rtf::PictureNamePrefix))
                pictures.append({fragment.position(), fragment.length(), format.toImageFormat()});
        }
    }
    QHash<QString, QString> addresses; // one encoding for a picture copied twice
    for (Picture &picture : pictures) {
        const QString name = picture.format.name();
        auto address = addresses.find(name);
        if (address == addresses.end())
            address = addresses.insert(name, pictureDataAddress(selection, picture.format));
        picture.format.setName(*address);
        QTextCursor cursor(&selection);
        cursor.setPosition(picture.position);
        cursor.setPosition(picture.position + picture.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(picture.format);
    }
}

// The codec keeps a JPEG's bytes; our decoder makes the image the editor
// shows, and the bytes move beside it for the writer.
void showJpegPictures(QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat() || format.intProperty(rtf::PictureKindProperty) != int(rtf::PictureKind::Jpeg))
                continue;
            const QUrl url(format.toImageFormat().name());
            const QVariant resource = document.resource(QTextDocument::ImageResource, url);
            if (resource.typeId() != QMetaType::QByteArray)
                continue; // decoded already
            const QByteArray bytes = resource.toByteArray();
            const JpegResult decoded = decodeJpeg(bytes);
            if (!decoded)
                continue; // left to Qt, which shows what it can
            document.addResource(QTextDocument::ImageResource, QUrl(rtf::pictureSourceName(url.toString())), bytes);
            document.addResource(QTextDocument::ImageResource, url, decoded.image);
        }
    }
}

} // namespace

void RichEdit::prepareDocument(QTextDocument &document)
{
    showJpegPictures(document);
    placeListText(document);
}

void RichEdit::adoptDocument(std::unique_ptr<QTextDocument> replacement)
{
    if (!replacement)
        return;
    prepareDocument(*replacement);
    adoptPreparedDocument(std::move(replacement));
}

void RichEdit::adoptPreparedDocument(std::unique_ptr<QTextDocument> replacement)
{
    if (!replacement)
        return;
    stopLoading();
    install(std::move(replacement));
}

void RichEdit::install(std::unique_ptr<QTextDocument> replacement)
{
    // The control deletes the document it made itself; one adopted earlier
    // is ours to delete.
    finishSaving();
    const QPointer<QTextDocument> previous = document();
    replacement->setParent(this);
    if (LongDocumentLayout::suits(*replacement))
        replacement->setDocumentLayout(new LongDocumentLayout(replacement.get()));
    // A tall document gets the scroll bar before its first layout: Qt's
    // layout lays a table out whole, and would again for the narrower view.
    const bool barFirst = verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded
                          && qint64(replacement->blockCount()) * fontMetrics().height() > viewport()->height();
    if (barFirst)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setDocument(replacement.release());
    if (barFirst)
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (previous && previous->parent() == this)
        delete previous.data();
    applyDesignedSettings();
    moveCursor(QTextCursor::Start);
}

void RichEdit::loadInBackground(const QString &path)
{
    stopLoading();
    const bool tookChanges = takesChanges();
    m_load = std::make_unique<DocumentLoad>(FilePath(path), designedFont());
    settleReadOnly(tookChanges);
    connect(m_load.get(), &DocumentLoad::progressed, this, [this, path](int percent) { emit loadProgress(path, percent); });
    connect(m_load.get(), &DocumentLoad::finished, this, &RichEdit::loadFinished);
}

void RichEdit::stopLoading()
{
    if (!m_load)
        return;
    m_load->stop();
    m_load.reset();
    endLoading();
}

void RichEdit::endLoading()
{
    settleReadOnly(false);
    emit loadEnded();
}

void RichEdit::loadFinished()
{
    // Called from the load's own signal: it goes once control is back in
    // the event loop, and may not be in use then.
    DocumentLoad *load = m_load.release();
    std::unique_ptr<QTextDocument> loaded = load->takeDocument();
    const QString error = load->error();
    load->deleteLater();
    endLoading();
    if (loaded)
        install(std::move(loaded)); // prepared on the worker
    else
        showErrorBox(error);
}

QMimeData *RichEdit::createMimeDataFromSelection() const
{
    // Written from a document with our default font, so text that names no
    // font of its own still says which one it is in.
    QTextDocument selection;
    selection.setDefaultFont(document()->defaultFont());
    QTextCursor(&selection).insertFragment(textCursor().selection());
    copyPictureResources(*document(), selection);

    auto *mime = new QMimeData;
    mime->setText(selection.toPlainText());
    mime->setData(QStringLiteral("text/rtf"), rtf::selectionToRtf(selection));
    nameSelectionPicturesByData(selection);
    mime->setHtml(selection.toHtml());
    return mime;
}

bool RichEdit::canInsertFromMimeData(const QMimeData *source) const
{
    if (!source)
        return false;
    for (const char *type : RtfMimeTypes) {
        if (source->hasFormat(QLatin1String(type)))
            return true;
    }
    return source->hasHtml() || source->hasText() || QTextEdit::canInsertFromMimeData(source);
}

void RichEdit::insertFromMimeData(const QMimeData *source)
{
    if (!source || isReadOnly())
        return;

    QTextCursor cursor = textCursor();
    for (const char *type : RtfMimeTypes) {
        const QString mimeType = QLatin1String(type);
        if (!source->hasFormat(mimeType))
            continue;
        bool changed = false;
        const auto watch = connect(document(), &QTextDocument::contentsChanged, this, [&changed] { changed = true; });
        const int start = cursor.position();
        const rtf::ReadResult result = rtf::insert(source->data(mimeType), cursor);
        disconnect(watch);
        // A reading that failed before it inserted anything leaves the way
        // open to the clipboard's other formats.
        if (result || changed) {
            showJpegPictures(*document());
            placeListText(*document(), start, cursor.position());
            setTextCursor(cursor);
            ensureCursorVisible();
            return;
        }
    }

    if (source->hasHtml()) {
        cursor.insertFragment(QTextDocumentFragment::fromHtml(source->html(), document()));
    } else if (source->hasText()) {
        const QString text = source->text();
        if (text.isEmpty())
            return;
        cursor.insertText(text); // in the caret's format
    } else {
        // Qt's own reading takes the first format without asking whether
        // there is one: an unowned X11 clipboard has none.
        if (!source->formats().isEmpty())
            QTextEdit::insertFromMimeData(source);
        return;
    }
    setTextCursor(cursor);
    ensureCursorVisible();
}

namespace {

// The first local file a drop carries; empty for text and for links.
QString droppedFile(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return {};
}

} // namespace

QString RichEdit::fileToOpen(const QDropEvent *event) const
{
    return isReadOnly() ? QString() : droppedFile(event->mimeData());
}

void RichEdit::dragEnterEvent(QDragEnterEvent *event)
{
    if (!fileToOpen(event).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    QTextEdit::dragEnterEvent(event);
}

void RichEdit::dragMoveEvent(QDragMoveEvent *event)
{
    if (!fileToOpen(event).isEmpty()) {
        event->acceptProposedAction();
        return;
    }
    QTextEdit::dragMoveEvent(event);
}

void RichEdit::dropEvent(QDropEvent *event)
{
    const QString path = fileToOpen(event);
    if (path.isEmpty()) {
        QTextEdit::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    // Read in the background: the drop is answered at once, and a failure
    // comes in the error box once the read has ended.
    loadInBackground(path);
}

void RichEdit::setPopupMenu(QMenu *menu)
{
    m_popupMenu = menu;
    ShortcutRouter::routeContextMenu(menu);
}

bool RichEdit::moveBetweenCells(bool forward)
{
    QTextCursor cursor = textCursor();
    QTextTable *table = cursor.currentTable(); // the innermost
    if (!table)
        return false;
    const QTextTableCell current = table->cellAt(cursor);
    if (!current.isValid())
        return false;
    // Cells in reading order; a merged cell counts once, at its first place.
    const int columns = table->columns();
    const int places = table->rows() * columns;
    const int step = forward ? 1 : -1;
    QTextTableCell target;
    for (int place = current.row() * columns + current.column() + step; place >= 0 && place < places; place += step) {
        const int row = place / columns;
        const int column = place % columns;
        const QTextTableCell cell = table->cellAt(row, column);
        if (cell.row() == row && cell.column() == column && cell != current) {
            target = cell;
            break;
        }
    }
    if (target.isValid()) {
        // As other word processors do: the cell's text selected.
        cursor = target.lastCursorPosition();
        cursor.setPosition(target.firstCursorPosition().position(), QTextCursor::KeepAnchor);
    } else if (forward && !isReadOnly()) {
        // Past the last cell, a row with the table's columns.
        table->appendRows(1);
        cursor = table->cellAt(table->rows() - 1, 0).firstCursorPosition();
    } else {
        return true; // before the first cell, or no row while a file loads
    }
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

void RichEdit::keyPressEvent(QKeyEvent *event)
{
    // Tab and Shift+Tab move between a table's cells; with Ctrl they are
    // the document area's, which switches windows.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Tab && modifiers == Qt::NoModifier)
        || (event->key() == Qt::Key_Backtab && (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier)) {
        if (moveBetweenCells(event->key() == Qt::Key_Tab)) {
            event->accept();
            return;
        }
    }
    // Qt's Return in an empty paragraph with a format of its own only resets
    // the paragraph's and the caret's formats, opening no paragraph: every
    // paragraph read from a file has such a format. A Return always opens
    // one here, in the formats before it; in an empty list item it ends
    // the list as in Qt, but the text goes on in its font.
    if (event->matches(QKeySequence::InsertParagraphSeparator) && !isReadOnly()) {
        QTextCursor cursor = textCursor();
        if (!cursor.hasSelection() && cursor.block().text().isEmpty() && cursor.currentList()) {
            const QTextCharFormat format = cursor.charFormat();
            QTextEdit::keyPressEvent(event);
            QTextCursor ended = textCursor();
            ended.setBlockCharFormat(format);
            setCurrentCharFormat(format);
            return;
        }
        if (!cursor.hasSelection() && cursor.block().text().isEmpty()) {
            QTextBlockFormat blockFormat = cursor.blockFormat();
            blockFormat.clearProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
            cursor.insertBlock(blockFormat, cursor.charFormat());
            setTextCursor(cursor);
            ensureCursorVisible();
            event->accept();
            return;
        }
    }
    // Paragraphs opened from a file are left to right outright (the layout
    // is quicker so), and so is each one Enter splits from them; one that
    // has no letters of its own yet takes the direction of the first one
    // typed, in the same edit as the letter (one layout).
    const QString typed = event->text();
    const QTextBlock block = textCursor().block();
    const auto hasLetters = [](const QString &text) {
        return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
            const QChar::Direction direction = c.direction();
            return direction == QChar::DirL || direction == QChar::DirR || direction == QChar::DirAL;
        });
    };
    if (typed.isEmpty() || isReadOnly() || !hasRightToLeftText(typed)
        || block.blockFormat().layoutDirection() != Qt::LeftToRight || hasLetters(block.text())) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    QTextCursor paragraph(block);
    paragraph.beginEditBlock();
    QTextBlockFormat format = block.blockFormat();
    format.clearProperty(QTextFormat::LayoutDirection);
    paragraph.setBlockFormat(format);
    QTextEdit::keyPressEvent(event);
    paragraph.endEditBlock();
}

namespace {

// The address a link opens with Ctrl+click: web and mail addresses only.
// A file, a script or anything else a document may name is never opened.
QUrl openableAddress(const QString &href)
{
    QUrl url(href, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme(); // lower case
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return url;
    if (scheme == QLatin1String("mailto") && !url.path().isEmpty())
        return url;
    return {};
}

} // namespace

bool RichEdit::viewportEvent(QEvent *event)
{
    // A link tells where it goes; other tool tips (a note's text on its
    // mark) are Qt's, from the text's format.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QString href = anchorAt(help->pos());
        if (!href.isEmpty()) {
            QToolTip::showText(help->globalPos(), href, viewport());
            return true;
        }
    }
    return QTextEdit::viewportEvent(event);
}

void RichEdit::mousePressEvent(QMouseEvent *event)
{
    // Ctrl+click on a link opens it when the button comes up over it; the
    // caret stays where it was.
    m_pressedLink.clear();
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::ControlModifier) {
        m_pressedLink = anchorAt(event->position().toPoint());
        if (!m_pressedLink.isEmpty()) {
            event->accept();
            return;
        }
    }
    QTextEdit::mousePressEvent(event);
}

void RichEdit::mouseReleaseEvent(QMouseEvent *event)
{
    const QString pressed = std::exchange(m_pressedLink, QString());
    if (pressed.isEmpty() || event->button() != Qt::LeftButton) {
        QTextEdit::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    if (anchorAt(event->position().toPoint()) != pressed)
        return;
    const QUrl url = openableAddress(pressed);
    if (!url.isEmpty())
        QDesktopServices::openUrl(url);
}

void RichEdit::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    // Over what the layout drew, in the document's coordinates: where the
    // text edit puts the document in the viewport.
    const QScrollBar *across = horizontalScrollBar();
    const QPointF offset(isRightToLeft() ? across->maximum() - across->value() : across->value(),
                         verticalScrollBar()->value());
    QPainter painter(viewport());
    painter.translate(-offset);
    const QRectF clip = QRectF(event->rect()).translated(offset);
    drawListMarkers(painter, *document(), clip, palette());
    drawParagraphLook(painter, *document(), clip, palette().color(QPalette::Text));
}

void RichEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // Our own menu or none: never Qt's built-in one.
    if (m_popupMenu)
        m_popupMenu->popup(event->globalPos());
    event->accept();
}

} // namespace pelmora
