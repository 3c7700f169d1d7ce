#pragma once

#include <QString>
#include <memory>

class QFont;
class QTextDocument;

namespace pelmora {

// Loading and saving of document files, shared by the editor and the
// pelmora-rtf tool. Both throw std::runtime_error carrying the message the
// user sees; a failed load builds nothing, a failed save leaves the old
// file as it was.

// The editor's designed font, Tahoma 8 points: loaded text that names no font
// is in it, in the editor and in the pelmora-rtf tool alike.
QFont editorFont();

// Reads RTF, or plain text (UTF-16 LE/BE or UTF-8 by byte-order mark;
// without one UTF-8 when valid, else Windows-1252) into a new document whose
// default font is `defaultFont`.
std::unique_ptr<QTextDocument> loadDocumentFile(const QString &path, const QFont &defaultFont);

// Writes the document as RTF, whatever the file name.
void saveDocumentFile(const QTextDocument &document, const QString &path);

} // namespace pelmora
