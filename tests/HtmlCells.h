#pragma once

// Table cells as LibreOffice's HTML export writes them, for the suites that
// compare its reading of our saved copy with its reading of the original.

#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The attributes of an HTML start tag, by lower-case name.
inline QHash<QString, QString> attributesOf(const QString &tag)
{
    static const QRegularExpression attribute(
        QStringLiteral("([\\w-]+)(?:\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+)))?"));
    QHash<QString, QString> attributes;
    for (auto it = attribute.globalMatch(tag); it.hasNext();) {
        const auto match = it.next();
        attributes.insert(match.captured(1).toLower(), match.captured(2) + match.captured(3) + match.captured(4));
    }
    return attributes;
}

// A cell as it looks: its spans, its four borders and its background, as
// LibreOffice's HTML export writes them (borders in its own units: 1px for a
// hairline, else points with two decimals), the shorthand "border" spread
// over the four sides so that both spellings of one look compare equal.
inline QString cellLook(const QString &tagAttributes)
{
    const QHash<QString, QString> attributes = attributesOf(tagAttributes);
    const QStringList sides = {QStringLiteral("top"), QStringLiteral("bottom"), QStringLiteral("left"),
                               QStringLiteral("right")};
    QHash<QString, QString> border;
    QString background = attributes.value(QStringLiteral("bgcolor")).toLower();
    for (const QString &declaration : attributes.value(QStringLiteral("style")).split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0)
            continue;
        const QString property = declaration.left(colon).trimmed().toLower();
        const QString value = declaration.mid(colon + 1).simplified().toLower();
        if (property == QStringLiteral("border")) {
            for (const QString &side : sides)
                border.insert(side, value);
        } else if (property.startsWith(QStringLiteral("border-")) && sides.contains(property.mid(7))) {
            border.insert(property.mid(7), value);
        } else if (property == QStringLiteral("background") || property == QStringLiteral("background-color")) {
            background = value;
        }
    }
    QStringList edges;
    for (const QString &side : sides) {
        const QString value = border.value(side, QStringLiteral("none"));
        edges << (value.isEmpty() || value.startsWith(QStringLiteral("none")) ? QStringLiteral("none") : value);
    }
    const bool allAlike = edges.count(edges.first()) == edges.size();
    const QString borders = allAlike ? edges.first()
                                     : QStringLiteral("top %1, bottom %2, left %3, right %4")
                                           .arg(edges[0], edges[1], edges[2], edges[3]);
    if (background.isEmpty() || background == QStringLiteral("transparent"))
        background = QStringLiteral("none");
    return QStringLiteral("colspan %1, rowspan %2, border %3, background %4")
        .arg(attributes.value(QStringLiteral("colspan"), QStringLiteral("1")),
             attributes.value(QStringLiteral("rowspan"), QStringLiteral("1")), borders, background);
}
