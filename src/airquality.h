#pragma once

#include <QString>

#include <optional>

// China's air quality index (HJ 633), worked out from a model's concentrations of the hour.
// It is an estimate: the stations' published index is made from their own measurements.

enum class Pollutant { Pm2_5, Pm10, Ozone, NitrogenDioxide, SulphurDioxide, CarbonMonoxide };

// Concentrations in μg/m³, carbon monoxide included, as the air-quality service gives them;
// absent where it has none. Dust is part of PM10 and has no index of its own.
struct Pollutants {
    std::optional<double> pm2_5;
    std::optional<double> pm10;
    std::optional<double> ozone;
    std::optional<double> nitrogenDioxide;
    std::optional<double> sulphurDioxide;
    std::optional<double> carbonMonoxide;
    std::optional<double> dust;
};

// The individual index (IAQI) of one concentration (μg/m³) of the hour: the particles on
// their 24 h steps, the gases on their 1 h steps (sulphur dioxide past its 1 h steps on its
// 24 h ones). Past the last step it stays at 500; a negative or non-finite value has none.
std::optional<int> individualIndex(Pollutant pollutant, double concentration);

// The largest individual index of the pollutants present; nothing when none is.
std::optional<int> airQualityIndex(const Pollutants &pollutants);

// The category of an index (优 to 严重污染); empty for a negative one.
QString airQualityCategory(int aqi);
