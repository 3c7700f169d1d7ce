// libFuzzer entry for the RTF reader: every input is read into a fresh
// document and pasted into one that already has text.

#include "rtf/RtfReader.h"

#include <QTextCursor>
#include <QTextDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView rtf(reinterpret_cast<const char *>(data), qsizetype(size));
    QTextDocument loaded;
    pelmora::rtf::read(rtf, loaded);

    QTextDocument pasted;
    QTextCursor cursor(&pasted);
    cursor.insertText(QStringLiteral("before after"));
    cursor.setPosition(7);
    pelmora::rtf::insert(rtf, cursor);
    return 0;
}
