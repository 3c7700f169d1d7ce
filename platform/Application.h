#pragma once

#include <QString>

namespace pelmora {

// Caption of every message box of the program, the leading blank included.
inline const QString ApplicationTitle = QStringLiteral(" Torvane Office Pelmora 2010");

} // namespace pelmora
