#include "weatherpicture.h"

#include <QStringList>

namespace {
const QString imagePrefix = QStringLiteral(":/weather/image/");
// The weather codes that have a picture of their own, named <code>.png.
const QStringList pictureCodes = {
    QStringLiteral("xue"), QStringLiteral("lei"), QStringLiteral("shachen"),
    QStringLiteral("wu"), QStringLiteral("bingbao"), QStringLiteral("yun"),
    QStringLiteral("yu"), QStringLiteral("yin"), QStringLiteral("qing"),
};
}

QString weatherPicturePath(const QString &code)
{
    const QString name = pictureCodes.contains(code) ? code : QStringLiteral("error");
    return imagePrefix + name + QStringLiteral(".png");
}
