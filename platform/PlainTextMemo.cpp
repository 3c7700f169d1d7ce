#include "platform/PlainTextMemo.h"

#include <QMimeData>

namespace pelmora {

QMimeData *PlainTextMemo::createMimeDataFromSelection() const
{
    auto *mime = new QMimeData;
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    mime->setText(text);
    return mime;
}

} // namespace pelmora
