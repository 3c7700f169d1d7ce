#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <functional>

namespace pelmora::rtf {

// RTF kept as the file had it (notes, headers) names fonts and colours by
// the numbers of the file's tables, and the writer numbers its own tables.
// What the kept RTF uses of the file's tables goes with it, one entry a
// font or colour: "f NUMBER CHARSET PITCH NAME" and "c NUMBER #rrggbb";
// "d NUMBER" names the file's default font (\deff), which \plain gives.
enum class TableKind { Font, Color };

// `rtf` with the number of each word naming a font (\f, \af) or a colour
// (\cf, \cb, \highlight, shading and border colours) replaced by what
// `renumber` returns for it; everything else stays byte for byte.
QByteArray renumberTables(QByteArrayView rtf, const std::function<int(TableKind, int)> &renumber);

} // namespace pelmora::rtf
