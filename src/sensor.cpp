/*
 * Searches a sysfs tree for a readable CPU temperature file and returns its path. The first
 * thermal zone is tried before anything else, then the hwmon class by driver and label, then the
 * other thermal zones by type. Candidates are confirmed by an actual read through readThermalFile,
 * so a file that exists but yields no value is passed over. Nothing is remembered between calls.
 */
#include "sensor.h"

#include "config.h"
#include "thermal.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>

namespace {
struct HwmonChoice
{
    const char *driver;
    const char *label;
};

// coretemp labels the whole package; k10temp has Tctl on every Zen and Tdie only where it
// differs; zenpower (which replaces k10temp) names the die first.
constexpr HwmonChoice hwmonChoices[] = {
    {"coretemp", "Package id 0"},
    {"k10temp", "Tctl"},
    {"k10temp", "Tdie"},
    {"zenpower", "Tdie"},
};

// Names and labels are one short line; more is not one.
constexpr qint64 largestName = 256;

// A file that can't be opened gives an empty text, which matches no driver, label or zone type, so
// the callers need no error path.
QString readName(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.read(largestName)).trimmed();
}

// The entries of a class directory that start with `prefix` and go on with a number, by
// that number (hwmon10 after hwmon9).
QStringList numberedEntries(const QString &dir, const QString &prefix)
{
    QList<QPair<int, QString>> numbered;
    const QStringList names = QDir(dir).entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool ok = false;
        // An entry whose rest is no number, such as a bare prefix, fails the conversion and is
        // dropped.
        const int number = name.midRef(prefix.size()).toInt(&ok);
        if (ok)
            numbered.append({number, dir + QLatin1Char('/') + name});
    }
    // Pairs compare by number first; sorting the names as text would put hwmon10 before hwmon9.
    std::sort(numbered.begin(), numbered.end());
    QStringList paths;
    for (const auto &entry : qAsConst(numbered))
        paths.append(entry.second);
    return paths;
}

bool reads(const QString &path)
{
    return readThermalFile(path).has_value();
}

// The tempN_input beside the tempN_label that says `label`.
QString labelledInput(const QString &hwmon, const QString &label)
{
    const QStringList labels = QDir(hwmon).entryList({QStringLiteral("temp*_label")}, QDir::Files | QDir::System, QDir::Name);
    for (const QString &labelFile : labels) {
        if (readName(hwmon + QLatin1Char('/') + labelFile) != label)
            continue;
        // Chopping five characters turns temp1_label into temp1_, and the ending makes it
        // temp1_input.
        const QString input = hwmon + QLatin1Char('/') + labelFile.chopped(int(qstrlen("label"))) + QStringLiteral("input");
        if (reads(input))
            return input;
    }
    return QString();
}

QString hwmonSensor(const QString &sysfsRoot)
{
    const QStringList hwmons = numberedEntries(sysfsRoot + QLatin1String(Config::hwmonClass), QStringLiteral("hwmon"));
    QStringList drivers;
    // Kept index for index with hwmons, unreadable names included, so the loop below can use one i
    // for both.
    for (const QString &hwmon : hwmons)
        drivers.append(readName(hwmon + QStringLiteral("/name")));
    // The choices form the outer loop so that their order outranks the device numbers: coretemp at
    // hwmon3 wins over k10temp at hwmon0.
    for (const HwmonChoice &choice : hwmonChoices) {
        for (int i = 0; i < hwmons.size(); ++i) {
            if (drivers.at(i) != QLatin1String(choice.driver))
                continue;
            const QString input = labelledInput(hwmons.at(i), QLatin1String(choice.label));
            if (!input.isEmpty())
                return input;
        }
    }
    return QString();
}

bool namesTheCpu(const QString &zoneType)
{
    return zoneType == QLatin1String("x86_pkg_temp") || zoneType.contains(QLatin1String("cpu"), Qt::CaseInsensitive);
}

QString cpuThermalZone(const QString &sysfsRoot)
{
    const QStringList zones = numberedEntries(sysfsRoot + QLatin1String(Config::thermalClass), QStringLiteral("thermal_zone"));
    for (const QString &zone : zones) {
        const QString temp = zone + QStringLiteral("/temp");
        // The type is checked first, so the temperature of a zone that isn't the CPU's is never
        // read here.
        if (namesTheCpu(readName(zone + QStringLiteral("/type"))) && reads(temp))
            return temp;
    }
    return QString();
}
}

QString chooseCpuSensor(const QString &sysfsRoot)
{
    const QString zone0 = sysfsRoot + QLatin1String(Config::thermalZone0);
    if (reads(zone0))
        return zone0;
    QString sensor = hwmonSensor(sysfsRoot);
    if (sensor.isEmpty())
        sensor = cpuThermalZone(sysfsRoot);
    return sensor;
}
