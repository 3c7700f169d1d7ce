#pragma once

#include <QtGlobal>

namespace pelmora::rtf {

// The tables at the head hold far fewer entries in real files; the cap
// keeps a hostile table's memory near the size of the file.
inline constexpr qsizetype MaxTableEntries = 1 << 16;

} // namespace pelmora::rtf
