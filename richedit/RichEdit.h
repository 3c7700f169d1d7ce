#pragma once

#include "platform/ContextMenuOwner.h"
#include "platform/Font.h"
#include "richedit/DocumentFile.h"

#include <QMenu>
#include <QPointer>
#include <QTextEdit>
#include <functional>
#include <memory>
#include <vector>

class QPrinter;
class QTextCharFormat;

namespace pelmora {

class DocumentLoad;
class DocumentSave;
class LongScrolling;
class RichEdit;

// Character attributes of the selection, or of the insertion point when
// nothing is selected. Reading gives the first selected character's value;
// writing applies to the selection, or with none to the text typed next.
class TextAttributes {
public:
    explicit TextAttributes(RichEdit &editor) : m_editor(editor) {}

    int Size() const; // whole points
    void setSize(int points); // below 1 point gives 1 point
    FontStyles Style() const;
    void setStyle(FontStyles style);
    QColor Color() const;
    void setColor(const QColor &color);
    QString Name() const;
    void setName(const QString &name); // kept to 31 characters
    int Charset() const;
    void setCharset(int charset);
    FontPitch Pitch() const;
    void setPitch(FontPitch pitch);

    Font toFont() const;            // copy into a font
    void assign(const Font &font);  // set from a font

private:
    void merge(const QTextCharFormat &modifier);

    RichEdit &m_editor;
};

enum class Alignment { Left, Right, Center };

// Alignment of the paragraphs the selection touches.
class ParagraphAttributes {
public:
    explicit ParagraphAttributes(RichEdit &editor) : m_editor(editor) {}
    Alignment alignment() const; // justified paragraphs read as left
    void setAlignment(Alignment alignment);

private:
    RichEdit &m_editor;
};

// The document as lines: appending, and whole-file loading and saving.
class TextLines {
public:
    explicit TextLines(RichEdit &editor) : m_editor(editor) {}
    void Add(const QString &line);
    // Reads the whole file before it returns; a load running in the
    // background is stopped first.
    void LoadFromFile(const FilePath &path);     // throws std::runtime_error
    void SaveToFile(const FilePath &path) const; // throws std::runtime_error

private:
    RichEdit &m_editor;
};

// The rich-text editor of a document window.
class RichEdit : public QTextEdit, public ContextMenuOwner {
    Q_OBJECT
public:
    explicit RichEdit(QWidget *parent = nullptr);
    ~RichEdit() override;

    // The editor's own font: Tahoma 8 points, ANSI character set. The face
    // name is kept even where Tahoma is not installed, so saved files say so.
    static QFont designedFont();
    static QTextCharFormat designedCharFormat();

    // The menu a right click shows; its items' keys run while the editor
    // has the focus, before the main menu's.
    void setPopupMenu(QMenu *menu);
    QMenu *contextMenu() const override { return m_popupMenu; }

    void Clear();
    void CutToClipboard();
    void CopyToClipboard();
    void PasteFromClipboard();

    TextAttributes SelAttributes() { return TextAttributes(*this); }
    ParagraphAttributes Paragraph() { return ParagraphAttributes(*this); }
    TextLines Lines() { return TextLines(*this); }

    // Prints the whole document as one job titled `title` on `printer`, inside
    // the printer's printable area and the margins set on it, with its copies
    // and page order; throws std::runtime_error when it fails. A job printed
    // to a file replaces that file only once it is complete.
    void Print(const QString &title, QPrinter &printer);

    // Replaces the whole content by `document` (which the editor takes over
    // and which must belong to the editor's thread); a load running in the
    // background is stopped first.
    void adoptDocument(std::unique_ptr<QTextDocument> document);
    // The same for a document prepareDocument() has seen already, such as
    // one a DocumentLoad read: large documents are not walked twice.
    void adoptPreparedDocument(std::unique_ptr<QTextDocument> document);
    // What a document read from a file needs before it is shown (its JPEG
    // pictures decoded by our own decoder). It touches nothing but
    // `document`, so it may run on the thread that loaded it.
    static void prepareDocument(QTextDocument &document);

    // Opens a file as LoadFromFile does, but reads it in a worker thread
    // and puts it in place once it is complete; meanwhile the window
    // repaints, the editor shows the old text and takes no changes (typing,
    // pasting, dropping, formatting, clearing and adding lines do nothing,
    // as the file's text replaces whatever is there), while commands that
    // only read it (copying, saving, printing) act on the old text. A
    // failure shows the error box and leaves the text as it was. A load
    // started while one runs stops that one: the later wins.
    void loadInBackground(const QString &path);
    bool isLoading() const { return m_load != nullptr; }
    // Stops a load running in the background, waiting for its thread; the
    // text stays as it was.
    void stopLoading();

    // Saves as Lines().SaveToFile does, without holding up the window
    // (DocumentSave): until the document has been read the editor takes no
    // changes, as while loading. What is refused before a byte is written (a folder, a
    // read-only file) throws at once, as SaveToFile does; a later failure
    // shows the error box and leaves the old file as it was. A save asked
    // for while one runs follows it. Replacing the document (a load put in
    // place, adoptDocument) first completes the saves asked for, and so
    // does destroying the editor, which shows nothing.
    void saveInBackground(const FilePath &path);
    bool isSaving() const { return m_save != nullptr; }
    // Completes the saves asked for now, waiting for their files.
    void finishSaving();
    // False while a load or a save keeps the text as it is.
    bool takesChanges() const;

    // Format of the first selected character, or with no selection the
    // format the next typed text gets.
    QTextCharFormat selectionCharFormat() const;
    // Runs `change`, a change of format over the selection. When that is
    // most of a long document, the layout starts again from the top as
    // after opening a file: the screen shown at once, the rest in the
    // background, instead of all of it before the change returns.
    void changeSelectionFormat(const std::function<void()> &change);

signals:
    // Every tenth of a second while a load that has run half a second goes
    // on: the file's name as given and the share read, 0 to 100.
    void loadProgress(const QString &path, int percent);
    // When a load ends, whether it succeeded, failed or was stopped.
    void loadEnded();
    // As loadProgress, for a save that has run half a second.
    void saveProgress(const QString &path, int percent);
    // When a save ends, whether it succeeded or failed.
    void saveEnded();

protected:
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    // Right-to-left text typed into a left-to-right paragraph with no
    // letters yet makes the paragraph right to left.
    void keyPressEvent(QKeyEvent *event) override;
    // A file dropped from a file manager is opened as Open does; text and
    // links dropped are inserted.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // A link shows its address as its tool tip; Ctrl+click opens web and
    // mail addresses with the desktop's opener, and no other kind.
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // The markers of the lists a file made are ours to draw, and so are tab
    // leaders, bar tabs and paragraph borders.
    void paintEvent(QPaintEvent *event) override;
    // A long document's view stays on what it shows while the layout learns
    // the heights it had estimated, and on its top line when the width
    // changes (LongScrolling.cpp).
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    LongScrolling &longScrolling();
    void applyDesignedSettings();
    void install(std::unique_ptr<QTextDocument> document);
    void loadFinished();
    void endLoading();
    void startSave(const FilePath &path);
    void restartSave();
    void saveFinished();
    // Read-only while the editor takes no changes, as it was before then;
    // `tookChanges`: whether it took them before the change of state.
    void settleReadOnly(bool tookChanges);
    // The local file a drop would open here; empty for text and links, and
    // while the editor takes no changes.
    QString fileToOpen(const QDropEvent *event) const;
    // Tab's move to the next cell (`forward`) or Shift+Tab's to the one
    // before, in the innermost table the caret is in; false outside tables.
    bool moveBetweenCells(bool forward);

    QPointer<QMenu> m_popupMenu;
    std::unique_ptr<DocumentLoad> m_load;
    std::unique_ptr<DocumentSave> m_save;
    std::vector<FilePath> m_queuedSaves;
    bool m_readOnlyBefore = false; // before the editor stopped taking changes
    QString m_pressedLink; // under a Ctrl+click's press
    LongScrolling *m_longScrolling = nullptr; // a child, made when first needed
};

} // namespace pelmora
