#include "rtf/ParagraphProperties.h"

#include "rtf/FormatProperties.h"

namespace pelmora::rtf {

using paragraph_rows::Rows;

std::span<const ParaProperty> paragraphProperties()
{
    return Rows;
}

QTextBlockFormat blockFormatOf(const ParaProps &para)
{
    QTextBlockFormat format;
    for (const ParaProperty &property : Rows) {
        if (property.show)
            property.show(para, format);
    }
    return format;
}

ParaProps paragraphPropertiesOf(const QTextBlockFormat &format)
{
    ParaProps para;
    for (const ParaProperty &property : Rows) {
        if (property.take)
            property.take(format, para);
    }
    return para;
}

} // namespace pelmora::rtf
