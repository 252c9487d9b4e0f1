#pragma once

#include "config.h"
#include "kernelfile.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class Ticker;

namespace Dtk {
namespace Widget {
class DCircleProgress;
}
}

// The CPU temperature as a ring: green below 75 degrees, red from 75 on, "--" with an empty
// ring where the machine has no sensor (sensor.h says which file is read). Its text and the
// ring follow the desktop's font (fontsizes.h); a screen reader hears "CPU 温度 45℃".
class Temperature : public QWidget
{
    Q_OBJECT

public:
    // Refreshes on `ticker` beside the rest of the row, or on a ticker of its own.
    explicit Temperature(QWidget *parent = nullptr,
                         const QString &sysfsRoot = QString::fromLatin1(Config::sysfsRoot),
                         Ticker *ticker = nullptr);

    // Whole degrees Celsius from a file in millidegrees; 0 when it cannot be read as a number.
    static int getCpuTemperature(const QString &path = QString::fromLatin1(Config::sysfsRoot)
                                     + QLatin1String(Config::thermalZone0));

    static constexpr int refreshMs = 2000;
    static constexpr int hotDegrees = 75;

    // With no sensor, the wait before the next search after one that found nothing: the
    // first wait, then twice the one before, at most the longest.
    static int nextSearchDelay(int currentMs);
    static constexpr int firstSearchDelayMs = refreshMs;
    static constexpr int longestSearchDelayMs = 60000;

public slots:
    // Reads the sensor and shows it: at start, and every 2 s.
    void reflashTemperature();

protected:
    void changeEvent(QEvent *event) override;

private:
    void Init(Ticker *ticker);
    void InitUi();
    void fitRing();
    QString searchSensor();
    void showReading(int degrees);
    void showNoReading();
    void showText(const QString &text, int value);

    Dtk::Widget::DCircleProgress *circleProgress = nullptr;
    const QString sysfsRoot;
    std::unique_ptr<KernelFile> sensor; // chosen at the first refresh, again only after it failed to read
    // With no sensor, the refresh that brings this to 0 searches; the wait after the last
    // search, 0 once one found a sensor.
    int refreshesUntilSearch = 1;
    int searchDelayMs = 0;
    std::optional<int> shownDegrees; // what the ring shows, so that an unchanged reading costs no repaint
};
