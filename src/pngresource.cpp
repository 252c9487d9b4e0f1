#include "pngresource.h"

#include <QImageReader>

namespace PngResource {

QPixmap read(const QString &path)
{
    return QPixmap::fromImage(readImage(path));
}

QImage readImage(const QString &path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace PngResource
