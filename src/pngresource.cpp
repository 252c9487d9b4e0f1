/*
 * Decodes through QImageReader; a failed read gives a null image, hence a null pixmap.
 */
#include "pngresource.h"

#include <QImageReader>

namespace PngResource {

QPixmap read(const QString &path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

} // namespace PngResource
