#pragma once

#include "platform/ContextMenuOwner.h"
#include "platform/Font.h"

#include <QMenu>
#include <QPointer>
#include <QTextEdit>
#include <memory>

class QPrinter;
class QTextCharFormat;

namespace pelmora {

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
    void LoadFromFile(const QString &path);       // throws std::runtime_error
    void SaveToFile(const QString &path) const;   // throws std::runtime_error

private:
    RichEdit &m_editor;
};

// The rich-text editor of a document window.
class RichEdit : public QTextEdit, public ContextMenuOwner {
    Q_OBJECT
public:
    explicit RichEdit(QWidget *parent = nullptr);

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

    // Replaces the whole content by `document` (which the editor takes over).
    void adoptDocument(std::unique_ptr<QTextDocument> document);

    // Format of the first selected character, or with no selection the
    // format the next typed text gets.
    QTextCharFormat selectionCharFormat() const;

protected:
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    // A file dropped from a file manager is opened as Open does; text and
    // links dropped are inserted.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void applyDesignedSettings();

    QPointer<QMenu> m_popupMenu;
};

} // namespace pelmora
