#include "airquality.h"

#include <QCoreApplication>

#include <cmath>
#include <iterator>
#include <utility>

namespace {
enum Column { Pm2_5Day, Pm10Day, SulphurDioxideDay, SulphurDioxideHour, NitrogenDioxideHour,
              CarbonMonoxideHour, OzoneHour, columnCount };

// Where a column has no more steps.
constexpr double noStep = -1;

struct Step {
    int index;
    double concentration[columnCount];
};

// HJ 633-2026 (with GB 3095-2026, in force from 2026-03-01): the concentration at which each
// individual index is reached, in μg/m³ (carbon monoxide in mg/m³), in the columns a
// real-time index uses.
constexpr Step steps[] = {
    //      PM2.5 24h  PM10 24h  SO2 24h  SO2 1h  NO2 1h  CO 1h  O3 1h
    {0,   {0,        0,        0,       0,      0,      0,     0}},
    {50,  {35,       50,       50,      150,    100,    5,     160}},
    {100, {60,       120,      150,     500,    200,    10,    200}},
    {150, {115,      250,      475,     650,    700,    35,    300}},
    {200, {150,      350,      800,     800,    1200,   60,    400}},
    {300, {250,      420,      1600,    noStep, 2340,   90,    800}},
    {400, {350,      500,      2100,    noStep, 3090,   120,   1000}},
    {500, {500,      600,      2620,    noStep, 3840,   150,   1200}},
};
constexpr int topIndex = 500;
constexpr double microgramsPerMilligram = 1000;

// Lets a concentration whose index is whole in decimals keep it through binary rounding:
// 1100 μg/m³ of carbon monoxide is index 11, not 12.
constexpr double roundingSlack = 1e-9;

// The index of c on a column, or nothing past the column's last step.
// IAQI = (I_high - I_low) / (C_high - C_low) * (c - C_low) + I_low, rounded up.
std::optional<int> indexOn(Column column, double c)
{
    for (auto high = std::begin(steps) + 1; high != std::end(steps); ++high) {
        const double top = high->concentration[column];
        if (top == noStep)
            break;
        if (c <= top) {
            const Step &low = *(high - 1);
            const double bottom = low.concentration[column];
            const double index = (c - bottom) * (high->index - low.index) / (top - bottom) + low.index;
            return int(std::ceil(index - roundingSlack));
        }
    }
    return std::nullopt;
}
}

std::optional<int> individualIndex(Pollutant pollutant, double concentration)
{
    if (!std::isfinite(concentration) || concentration < 0)
        return std::nullopt;
    std::optional<int> index;
    switch (pollutant) {
    case Pollutant::Pm2_5:
        index = indexOn(Pm2_5Day, concentration);
        break;
    case Pollutant::Pm10:
        index = indexOn(Pm10Day, concentration);
        break;
    case Pollutant::Ozone:
        index = indexOn(OzoneHour, concentration);
        break;
    case Pollutant::NitrogenDioxide:
        index = indexOn(NitrogenDioxideHour, concentration);
        break;
    case Pollutant::SulphurDioxide:
        // The 1 h steps end at 800; above, the standard indexes the 24 h ones.
        index = indexOn(SulphurDioxideHour, concentration);
        if (!index)
            index = indexOn(SulphurDioxideDay, concentration);
        break;
    case Pollutant::CarbonMonoxide:
        index = indexOn(CarbonMonoxideHour, concentration / microgramsPerMilligram);
        break;
    }
    // Past the table (ozone above 1200 on its 1 h steps among them) the index stays at its top.
    return index.value_or(topIndex);
}

std::optional<int> airQualityIndex(const Pollutants &pollutants)
{
    const std::pair<Pollutant, std::optional<double>> present[] = {
        {Pollutant::Pm2_5, pollutants.pm2_5},
        {Pollutant::Pm10, pollutants.pm10},
        {Pollutant::Ozone, pollutants.ozone},
        {Pollutant::NitrogenDioxide, pollutants.nitrogenDioxide},
        {Pollutant::SulphurDioxide, pollutants.sulphurDioxide},
        {Pollutant::CarbonMonoxide, pollutants.carbonMonoxide},
    };
    std::optional<int> largest;
    for (const auto &[pollutant, concentration] : present) {
        if (!concentration)
            continue;
        const std::optional<int> index = individualIndex(pollutant, *concentration);
        if (index && (!largest || *index > *largest))
            largest = index;
    }
    return largest;
}

QString airQualityCategory(int aqi)
{
    if (aqi < 0)
        return QString();
    if (aqi <= 50)
        return QCoreApplication::translate("AirQuality", "优");
    if (aqi <= 100)
        return QCoreApplication::translate("AirQuality", "良");
    if (aqi <= 150)
        return QCoreApplication::translate("AirQuality", "轻度污染");
    if (aqi <= 200)
        return QCoreApplication::translate("AirQuality", "中度污染");
    if (aqi <= 300)
        return QCoreApplication::translate("AirQuality", "重度污染");
    return QCoreApplication::translate("AirQuality", "严重污染");
}
