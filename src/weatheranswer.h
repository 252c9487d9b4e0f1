#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The five texts the weather block shows, as the service sent them.
struct WeatherAnswer {
    QString airLevel;
    QString pictureCode;
    QString temperature;
    QString city;
    QString weather;
    // False when the source has no air quality to give at all: the first line then shows the
    // weather alone. The service's own answers keep the separator, with or without air_level.
    bool hasAirLevel = true;

    bool operator==(const WeatherAnswer &other) const
    {
        return airLevel == other.airLevel && pictureCode == other.pictureCode
            && temperature == other.temperature && city == other.city && weather == other.weather
            && hasAirLevel == other.hasAirLevel;
    }
};

// Reads the body of the service's answer: a JSON object gives its five members (a missing
// member, or one that is not a string, gives an empty text); anything else gives nothing.
std::optional<WeatherAnswer> parseWeatherAnswer(const QByteArray &body);

// The first line (weather and air quality, or the weather alone when there is no air level)
// and the second (temperature and city).
QString weatherLine(const WeatherAnswer &answer);
QString temperatureCityLine(const WeatherAnswer &answer);
