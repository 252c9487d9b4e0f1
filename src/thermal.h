#pragma once

// The text of a kernel temperature file (a thermal zone's temp, a hwmon tempN_input):
// millidegrees Celsius in decimal, ended by a newline.

#include <QByteArray>
#include <QString>

class KernelFile;

#include <optional>

// Whole degrees, the fraction dropped toward zero; nothing for a text that is not one
// signed 32-bit number (white space around it allowed, a NUL ends the text).
std::optional<int> parseThermal(const QByteArray &text);

// A sysfs attribute is at most one page; anything longer is not a reading.
constexpr qint64 largestThermalReading = 4096;

// One read of such a file, bounded to what the kernel ever writes there; nothing when it
// cannot be opened or does not hold a reading.
std::optional<int> readThermalFile(const QString &path);
// The same, of one kept open from read to read.
std::optional<int> readThermalFile(KernelFile &file);
