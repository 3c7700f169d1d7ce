/*
 * Works out the format for typed text by starting from that of the character before the cursor and
 * taking off what must not spread. Marks (notes, hidden text, bookmarks) are stripped by looking
 * at that character alone; fields and links are also compared with the character after the cursor.
 * An empty result means nothing had to be removed.
 */
#include "richedit/TypedFormat.h"

#include "rtf/FormatProperties.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace pelmora {

namespace {

// The character after the cursor: at a paragraph's end the next
// paragraph's first, as a field's result may go on there.
QTextCharFormat formatAfter(const QTextCursor &cursor)
{
    const QTextBlock block = cursor.block();
    int position = cursor.position();
    // A block's length counts its separator: one at position 10 with 5 characters has length 6, so
    // its end is 15.
    if (position >= block.position() + block.length() - 1) {
        const QTextBlock next = block.next();
        // An empty next paragraph, or none, gives a plain format, which ends a link at the cursor.
        if (!next.isValid() || next.length() <= 1)
            return {};
        position = next.position();
    }
    QTextCursor after(cursor.document());
    after.setPosition(position + 1); // a cursor reports the character before it
    return after.charFormat();
}

} // namespace

std::optional<QTextCharFormat> typedFormat(const QTextCursor &cursor)
{
    QTextCharFormat typed = cursor.charFormat();
    bool changed = false;
    if (typed.hasProperty(rtf::NoteProperty)) {
        // Read before the loop below clears the property; only an automatic mark has its vertical
        // alignment reset.
        if (typed.boolProperty(rtf::NoteAutomaticProperty))
            typed.setVerticalAlignment(QTextCharFormat::AlignNormal);
        for (const int property : {int(rtf::NoteProperty), int(rtf::NoteKindProperty), int(rtf::NoteAutomaticProperty),
                                   int(rtf::NoteTablesProperty), int(rtf::NoteHashProperty), int(rtf::NoteSerialProperty),
                                   int(QTextFormat::TextToolTip)})
            typed.clearProperty(property);
        changed = true;
    }
    if (typed.hasProperty(rtf::HiddenTextProperty)) {
        for (const int property : {int(rtf::HiddenTextProperty), int(rtf::HiddenTextSerialProperty),
                                   int(QTextFormat::TextToolTip)})
            typed.clearProperty(property);
        changed = true;
    }
    // A bookmark's start or end is its mark alone.
    if (typed.hasProperty(rtf::BookmarkProperty)) {
        for (const int property :
             {int(rtf::BookmarkProperty), int(rtf::BookmarkEndProperty), int(rtf::BookmarkSerialProperty)})
            typed.clearProperty(property);
        changed = true;
    }
    const rtf::FieldChain before = rtf::fieldChain(typed);
    // Without fields or a link, the character after the cursor has no say, so it isn't looked up.
    if (before.isEmpty() && !typed.isAnchor())
        return changed ? std::optional(typed) : std::nullopt;
    const QTextCharFormat after = formatAfter(cursor);
    const rtf::FieldChain shared = rtf::commonFields(before, rtf::fieldChain(after));
    if (!(shared == before)) {
        rtf::setFieldChain(typed, shared);
        changed = true;
    }
    // A link goes on only if the next character has the same address; two different links side by
    // side both stop here.
    if (typed.isAnchor() && (!after.isAnchor() || after.anchorHref() != typed.anchorHref())) {
        typed.setAnchor(false);
        typed.clearProperty(QTextFormat::AnchorHref);
        typed.clearProperty(QTextFormat::AnchorName);
        changed = true;
    }
    return changed ? std::optional(typed) : std::nullopt;
}

} // namespace pelmora
