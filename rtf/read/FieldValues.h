#pragma once

// What a field's instruction says: its arguments, and the value a field
// whose result the file left empty shows (a date, the document's title, a
// check box), as LibreOffice shows them.

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <vector>

class QLocale;

namespace pelmora::rtf {

class CodePages;

namespace reader {

// A field instruction's arguments: words apart by white space, or text in
// quotes, inside which \\ and \" stand for \ and ".
struct FieldArgument {
    QString text;
    bool quoted = false;
};
std::vector<FieldArgument> fieldArguments(const QString &instruction);
// The first argument, unless quoted: the field's name.
QStringView firstWord(QStringView instruction);

// The document's \info texts that fields show.
struct DocumentInfo {
    QString title;
    QString subject;
    QString author;
};
// From the \info group as the file had it, its text in `codePage`.
DocumentInfo documentInfo(QByteArrayView info, CodePages &pages, int codePage);

// What a field shows when its result is empty. A value the file's readers
// would show alike (a date, the title) is written back as the result; one
// LibreOffice shows only from the result itself (the author), or a check
// box's mark, is not.
struct EmptyResult {
    QString text; // empty: nothing to show
    bool writtenBack = false;
};
// Whether the instruction names a field whose empty result shows a value.
bool showsValueWhenEmpty(const QString &instruction);
// `instruction` is the instruction's text, `group` its RTF (for a form
// field's data).
EmptyResult emptyResultOf(const QString &instruction, QByteArrayView group, const DocumentInfo &info,
                          const QDateTime &now, const QLocale &locale);

// A date and time in a Word date picture (dd/MM/yyyy, d 'de' MMMM 'de'
// yyyy, HH:mm, h:mm am/pm).
QString formatDateTime(const QDateTime &when, const QString &picture, const QLocale &locale);

} // namespace reader

} // namespace pelmora::rtf
