// libFuzzer entry for the RTF reader: every input is read into a fresh
// document, written and read back, and pasted into one that already has
// text.

#include "rtf/RtfReader.h"
#include "rtf/RtfWriter.h"

#include <QTextCursor>
#include <QTextDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView rtf(reinterpret_cast<const char *>(data), qsizetype(size));
    QTextDocument loaded;
    pelmora::rtf::read(rtf, loaded);
    // What the reader kept of the file goes back as it came: it must not
    // break the rest of what we write.
    QTextDocument again;
    pelmora::rtf::read(pelmora::rtf::toRtf(loaded), again);

    QTextDocument pasted;
    QTextCursor cursor(&pasted);
    cursor.insertText(QStringLiteral("before after"));
    cursor.setPosition(7);
    pelmora::rtf::insert(rtf, cursor);
    return 0;
}
