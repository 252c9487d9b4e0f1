#include "thermal.h"

#include <QFile>
#include <QString>

namespace {
// A sysfs attribute is at most one page; anything longer is not a reading.
constexpr qint64 largestReading = 4096;
constexpr int millidegreesPerDegree = 1000;
}

std::optional<int> parseThermal(const QByteArray &text)
{
    const int nul = text.indexOf('\0');
    bool ok = false;
    // toInt skips white space around the number and takes a leading sign.
    const int millidegrees = QString::fromUtf8(nul >= 0 ? text.left(nul) : text).toInt(&ok);
    if (!ok)
        return std::nullopt;
    return millidegrees / millidegreesPerDegree;
}

std::optional<int> readThermalFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.read(largestReading + 1);
    if (text.size() > largestReading)
        return std::nullopt;
    return parseThermal(text);
}
