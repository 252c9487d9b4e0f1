#pragma once

#include "airquality.h"
#include "weatheranswer.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

// The keyless weather source: what to ask it, what its answers hold, and the five texts the
// weather block shows for them. No network here: the caller asks and hands in the bodies.

// The "current" part of a forecast answer. A member the answer lacks, or gives as anything
// but a finite number (null, a text, a boolean), is absent.
struct CurrentWeather {
    QDateTime time;                    // the moment the values are for; invalid when absent
    std::optional<qint64> interval;    // seconds the values stand for
    std::optional<double> temperature; // °C, 2 m above the ground
    std::optional<int> weatherCode;    // WMO, a whole number
};

// The "current" part of an air-quality answer, read as the forecast's is.
struct CurrentAir {
    QDateTime time;
    std::optional<qint64> interval;
    Pollutants pollutants;
};

// An answer of either service, read in one pass over its body: its current values, and when
// they may next have changed, where it gives them; else the service's reason for giving none
// (its "reason" member, cut short; empty where it names none). It gives none where the body is
// not a JSON object, says it is an error (an "error" member other than false, 0, "" or null),
// or has no "current" object.
template <typename Current>
struct Reading {
    std::optional<Current> current;
    QDateTime due;
    QString reason;
};

Reading<CurrentWeather> readForecast(const QByteArray &body, const QDateTime &received);
Reading<CurrentAir> readAirQuality(const QByteArray &body, const QDateTime &received);

// When the forecast may next have changed, for an answer received at that moment: the end
// of the interval its values stand for, but no later than one interval after receipt (a
// clock that is off, here or at the server, must not silence the panel). The interval is
// taken as 60 s to an hour, and as a quarter of an hour where the answer gives none; an answer
// with no usable time is due one interval after receipt. One whose moment has passed already
// is due at once.
QDateTime nextForecastAt(const CurrentWeather &answer, const QDateTime &received);
// The air quality changes by the hour: due an hour after the answer was received.
QDateTime nextAirQualityAt(const QDateTime &received);

// The block's five texts: the word and picture of the weather code (or floating dust, from
// the air's dust), the temperature in whole degrees (half up: 26.5 gives "27", -2.5 "-2"),
// the place's name as given, and the category of the index worked out from the air's
// concentrations. Without an air answer, or one with no pollutant, there is no air level
// and the first line shows the weather alone.
WeatherAnswer openMeteoTexts(const CurrentWeather &weather, const std::optional<CurrentAir> &air,
                             const QString &placeName);

// The requests for a place, given as the city list writes its coordinates ("27.706626") and
// sent to four decimals; host is "name[:port]". An invalid URL when a coordinate is not a
// number within range.
QUrl forecastUrl(const QString &host, const QString &latitude, const QString &longitude);
QUrl airQualityUrl(const QString &host, const QString &latitude, const QString &longitude);
