// Bookmarks: each start and end an invisible mark in the text, whose
// format carries the bookmark's name for the writer to write back.

#include "rtf/read/Reader.h"

namespace pelmora::rtf::reader {

void Reader::beginBookmark(bool end)
{
    state().destination = Destination::Bookmark;
    m_bookmarkEnds = end;
    m_bookmarkName.clear();
    m_bookmarkNameUnits = 0;
}

void Reader::appendBookmarkBytes(QByteArrayView bytes)
{
    bytes = bytes.first(qMin(bytes.size(), MaxBookmarkNameUnits - m_bookmarkNameUnits));
    m_bookmarkNameUnits += bytes.size();
    m_bookmarkName.appendBytes(bytes, codePageFor(current().chars, current().fontSlot));
}

void Reader::appendBookmarkCodePoint(char32_t codePoint)
{
    if (m_bookmarkNameUnits >= MaxBookmarkNameUnits)
        return;
    ++m_bookmarkNameUnits;
    m_bookmarkName.appendCodePoint(codePoint);
}

// The bookmark's group has closed: its mark goes into the text, in the
// format of the text around it, in the fields and link it is in.
void Reader::finishBookmark()
{
    const QString name = m_bookmarkName.finish().toString();
    m_bookmarkName.clear();
    const State &s = current();
    if (name.isEmpty() || s.destination != Destination::Body || s.inListText)
        return;
    if (m_bookmarks >= MaxBookmarks) {
        qCDebug(lcRtfRead) << "more than" << MaxBookmarks << "bookmark starts and ends, at byte" << m_tokens.offset()
                           << ": the rest are dropped";
        return;
    }
    ++m_bookmarks;
    beginAppend();
    flushRun();
    QTextCharFormat format = formatOf(s.chars.western(), s.link, s.field);
    format.setProperty(BookmarkProperty, name);
    format.setProperty(BookmarkEndProperty, m_bookmarkEnds);
    format.setProperty(BookmarkSerialProperty, m_bookmarks);
    const char16_t mark = InvisibleMark;
    m_sink.insertText(QStringView(&mark, 1), format);
    markFieldShown(s.field);
}

} // namespace pelmora::rtf::reader
