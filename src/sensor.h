#pragma once

// Which file holds the CPU's temperature, below a sysfs root ("/sys" on a running system).
//
// The first thermal zone whenever it reads. Where there is none (many AMD desktops,
// virtual machines, some laptops), the CPU sensor of the hwmon class, in this order:
// coretemp's "Package id 0", k10temp's "Tctl" then "Tdie", zenpower's "Tdie"; then a
// thermal zone whose type names the CPU (x86_pkg_temp, cpu-thermal, ...). A candidate
// counts only if it holds a reading now.

#include <QString>

// The tempN_input or thermal zone temp file, or an empty text when there is no sensor.
QString chooseCpuSensor(const QString &sysfsRoot);
