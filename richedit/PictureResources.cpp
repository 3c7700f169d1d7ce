/*
 * Walks the text already in `to`, so the fragment must be inserted first, and looks up each image
 * name it meets in `from`.
 */
#include "richedit/PictureResources.h"

#include "rtf/Picture.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

namespace pelmora {

void copyPictureResources(const QTextDocument &from, QTextDocument &to)
{
    for (QTextBlock block = to.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            // A placeholder needs both entries: the image shown and the data kept under its source
            // name.
            for (const QString &resourceName : {name, rtf::pictureSourceName(name)}) {
                const QUrl url(resourceName);
                const QVariant resource = from.resource(QTextDocument::ImageResource, url);
                // A name `from` cannot resolve is skipped, leaving `to` without an invalid entry.
                if (resource.isValid())
                    to.addResource(QTextDocument::ImageResource, url, resource);
            }
        }
    }
}

} // namespace pelmora
