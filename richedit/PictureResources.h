#pragma once

class QTextDocument;

namespace pelmora {

// A fragment carries the pictures' formats but not their images: copies
// into `to` the images (and a placeholder's original data) that its text
// names, from `from`.
void copyPictureResources(const QTextDocument &from, QTextDocument &to);

} // namespace pelmora
