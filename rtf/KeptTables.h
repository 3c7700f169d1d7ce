#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMetaType>
#include <QRgb>
#include <QString>

#include <functional>
#include <optional>

namespace pelmora::rtf {

// RTF kept as the file had it (notes, headers) names fonts and colours by
// the numbers of the file's tables, and the writer numbers its own tables.
// What the kept RTF uses of the file's tables goes with it, each font and
// colour under its number in the file.
enum class TableKind { Font, Color };

struct KeptFont {
    int number = 0;
    int charset = 0;
    int pitch = 0;
    QString name;
    friend bool operator==(const KeptFont &, const KeptFont &) = default;
};

struct KeptColor {
    int number = 0;
    QRgb rgb = 0;
    friend bool operator==(const KeptColor &, const KeptColor &) = default;
};

struct KeptTables {
    QList<KeptFont> fonts;   // in the order the kept RTF first names them
    QList<KeptColor> colors; // likewise
    std::optional<int> defaultFont; // the file's \deff, which \plain gives
    bool isEmpty() const { return fonts.isEmpty() && colors.isEmpty() && !defaultFont; }
    friend bool operator==(const KeptTables &, const KeptTables &) = default;
};

// `rtf` with the number of each word naming a font (\f, \af) or a colour
// (\cf, \cb, \highlight, shading and border colours) replaced by what
// `renumber` returns for it; everything else stays byte for byte.
QByteArray renumberTables(QByteArrayView rtf, const std::function<int(TableKind, int)> &renumber);
// Each number of a font or colour `rtf` names, in order.
void forEachTableNumber(QByteArrayView rtf, const std::function<void(TableKind, int)> &found);

} // namespace pelmora::rtf

Q_DECLARE_METATYPE(pelmora::rtf::KeptTables)
