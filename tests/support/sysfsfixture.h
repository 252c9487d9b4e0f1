/*
 * Builds a throwaway tree of sensor files for tests, deleted together with the object. The zone
 * and hwmon helpers turn indexes into relative paths and pass each file through write(), which
 * places it under the temporary root.
 */
#pragma once

#include "fixturefile.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

// A sysfs tree in a temporary folder, laid out as the thermal and hwmon drivers lay out
// theirs: class/thermal/thermal_zoneN/{type,temp}, class/hwmon/hwmonN/{name,tempN_label,
// tempN_input}.
class SysfsFixture
{
public:
    QString root() const { return dir.path(); }
    QString path(const QString &relative) const { return dir.filePath(relative); }

    bool write(const QString &relative, const QByteArray &content)
    {
        const QString file = path(relative);
        // The folders must exist before the file can be written; mkpath also succeeds when they
        // already do, so a reading can be rewritten.
        return QDir().mkpath(QFileInfo(file).path()) && replaceFile(file, content);
    }
    bool remove(const QString &relative) { return QFile::remove(path(relative)); }

    static QString zoneTemp(int zone) { return QStringLiteral("class/thermal/thermal_zone%1/temp").arg(zone); }
    bool zone(int zone, const QByteArray &type, const QByteArray &temp)
    {
        // The type gets its line end here, but temp is written as given, so the caller supplies
        // any newline.
        return write(QStringLiteral("class/thermal/thermal_zone%1/type").arg(zone), type + '\n')
            && write(zoneTemp(zone), temp);
    }

    // Each sensor is (label, input); a sensor with an empty label has no label file.
    static QString hwmonInput(int hwmon, int sensor)
    {
        return QStringLiteral("class/hwmon/hwmon%1/temp%2_input").arg(hwmon).arg(sensor);
    }
    bool hwmon(int hwmon, const QByteArray &name, const QList<QPair<QByteArray, QByteArray>> &sensors)
    {
        const QString base = QStringLiteral("class/hwmon/hwmon%1/").arg(hwmon);
        if (!write(base + QStringLiteral("name"), name + '\n'))
            return false;
        // File numbers start at 1: the sensor at index 0 gets temp1_input. The first failed write
        // ends the call, leaving the earlier files in place.
        for (int i = 0; i < sensors.size(); ++i) {
            const QString number = QString::number(i + 1);
            if (!sensors.at(i).first.isEmpty()
                && !write(base + QStringLiteral("temp%1_label").arg(number), sensors.at(i).first + '\n'))
                return false;
            if (!write(hwmonInput(hwmon, i + 1), sensors.at(i).second))
                return false;
        }
        return true;
    }

private:
    QTemporaryDir dir;
};
