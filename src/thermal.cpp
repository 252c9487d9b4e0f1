/*
 * Turns a kernel temperature file's text into whole degrees: both readers end in parseThermal(),
 * and a failed read or parse comes back as an empty optional, never as 0.
 */
#include "thermal.h"

#include "kernelfile.h"

#include <QString>

namespace {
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
    // Integer division: 47900 gives 47, and -500 gives 0.
    return millidegrees / millidegreesPerDegree;
}

std::optional<int> readThermalFile(const QString &path)
{
    KernelFile file(path, largestThermalReading);
    return readThermalFile(file);
}

std::optional<int> readThermalFile(KernelFile &file)
{
    const std::optional<QByteArray> text = file.read();
    return text ? parseThermal(*text) : std::nullopt;
}
