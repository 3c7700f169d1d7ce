#include "rtf/FormatProperties.h"

#include "rtf/Tokenizer.h"

#include <QFont>
#include <QStringList>
#include <QTextDocument>
#include <QUrl>

namespace pelmora::rtf {

QString faceOf(const QTextCharFormat &format, const QFont &defaultFont)
{
    const QStringList families = format.property(QTextFormat::FontFamilies).toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        return families.first();
    const QString family = format.property(QTextFormat::FontFamily).toString();
    return family.isEmpty() ? defaultFont.family() : family;
}

double pointSizeOf(const QTextCharFormat &format, const QFont &defaultFont)
{
    if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0)
        return format.fontPointSize();
    if (format.hasProperty(QTextFormat::FontPixelSize) && format.intProperty(QTextFormat::FontPixelSize) > 0)
        return format.intProperty(QTextFormat::FontPixelSize) * 0.75; // 96 dpi
    if (defaultFont.pointSizeF() > 0)
        return defaultFont.pointSizeF();
    return defaultFont.pixelSize() > 0 ? defaultFont.pixelSize() * 0.75 : 12.0;
}

namespace {

const QUrl KeptDocumentName(QStringLiteral("pelmora:kept-document"));
const QUrl KeptSectionName(QStringLiteral("pelmora:kept-section"));
const QUrl KeptTablesName(QStringLiteral("pelmora:kept-tables"));

} // namespace

void setKeptRtf(QTextDocument &document, const KeptRtf &kept)
{
    document.addResource(QTextDocument::UserResource, KeptDocumentName, kept.document);
    document.addResource(QTextDocument::UserResource, KeptSectionName, kept.section);
    document.addResource(QTextDocument::UserResource, KeptTablesName, QVariant::fromValue(kept.tables));
}

KeptRtf keptRtf(const QTextDocument &document)
{
    const auto bytes = [&document](const QUrl &name) {
        const QVariant value = document.resource(QTextDocument::UserResource, name);
        return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
    };
    return {bytes(KeptDocumentName), bytes(KeptSectionName),
            document.resource(QTextDocument::UserResource, KeptTablesName).value<KeptTables>()};
}

FieldChain fieldChain(const QTextFormat &format)
{
    const QVariant value = format.property(FieldProperty);
    return value.canConvert<FieldChain>() ? value.value<FieldChain>() : FieldChain();
}

void setFieldChain(QTextFormat &format, const FieldChain &chain)
{
    if (chain.isEmpty()) {
        format.clearProperty(FieldProperty);
        format.clearProperty(FieldHashProperty);
        return;
    }
    format.setProperty(FieldProperty, QVariant::fromValue(chain));
    format.setProperty(FieldHashProperty, chain.innermost->serial);
}

FieldChain commonFields(const FieldChain &a, const FieldChain &b)
{
    std::shared_ptr<const FieldNode> x = a.innermost, y = b.innermost;
    while (x && y && x->depth > y->depth)
        x = x->outer;
    while (x && y && y->depth > x->depth)
        y = y->outer;
    while (x && y && x != y) {
        x = x->outer;
        y = y->outer;
    }
    return x && y ? FieldChain{x} : FieldChain{};
}

// The instruction's first word of text: the words and groups before it
// (\*, \fldinst, formatting) are no part of it.
QString fieldName(const FieldNode &field)
{
    Tokenizer tokens(field.instruction);
    for (Token token = tokens.next(); token.kind != Token::Kind::End; token = tokens.next()) {
        if (token.kind != Token::Kind::Text)
            continue;
        const QByteArray text = token.data.toByteArray().simplified();
        if (!text.isEmpty())
            return QString::fromLatin1(text.split(' ').constFirst());
    }
    return {};
}

} // namespace pelmora::rtf
