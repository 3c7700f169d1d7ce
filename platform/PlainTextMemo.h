#pragma once

#include <QPlainTextEdit>

namespace pelmora {

// A multi-line plain-text box whose copies carry plain text only, so that
// what it puts on the clipboard takes the formatting of wherever it is pasted.
class PlainTextMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    QMimeData *createMimeDataFromSelection() const override;
};

} // namespace pelmora
