#pragma once

#include <QString>

#include <optional>

// What the weather block shows for the sky: a short Chinese word and one of the nine picture
// codes (weatherpicture.h). Both are empty for a sky the panel cannot name, which then shows
// the error picture and no word.
struct Sky {
    QString word;
    QString picture;

    bool operator==(const Sky &other) const
    {
        return word == other.word && picture == other.picture;
    }
};

// The word and picture of a WMO weather code, as a forecast gives it; empty for a code the
// table does not hold, and for none.
Sky describeWeatherCode(std::optional<int> code);

// Dust in the air (μg/m³) from which a dry sky is shown as floating dust: dust alone then
// brings PM10's index to 150, the edge of 中度污染.
constexpr double floatingDustThreshold = 250.0;

// The code's word and picture, or 浮尘 and the sand-and-dust picture when the sky is dry
// (clear to overcast, or fog) and the air holds at least floatingDustThreshold of dust: no
// weather code names dust, so the air's dust is its only sign.
Sky describeWeather(std::optional<int> code, std::optional<double> dust);
