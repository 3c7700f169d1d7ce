#include "platform/PlainTextMemo.h"

#include <QMimeData>

namespace pelmora {

QMimeData *PlainTextMemo::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    data->setText(text);
    return data;
}

} // namespace pelmora
