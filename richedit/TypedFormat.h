#pragma once

#include <QTextCharFormat>

#include <optional>

class QTextCursor;

namespace pelmora {

// The format text typed at the cursor (which selects nothing) takes, when
// it is not the format of the character before, as Qt would have it: a
// note's mark stays the mark alone (a number is written back as \chftn),
// as a bookmark's start or end does, and the fields and the link that end
// at the cursor end there, while typing inside a field's result edits the
// result.
std::optional<QTextCharFormat> typedFormat(const QTextCursor &cursor);

} // namespace pelmora
