#pragma once

#include "openmeteoanswer.h"
#include "weathersource.h"

// The keyless weather source: a forecast service for the weather and the temperature, and
// an air-quality service for the air, each asked only once its last answer may have
// changed (the forecast at the end of the interval its values stand for, the air once an
// hour), however often the refresh timer asks. The five texts come from both answers.
class OpenMeteoSource : public WeatherSource
{
public:
    // The kinds of its requests.
    enum Kind { Forecast = 1, AirQuality = 2 };

    // Each service's host, with an optional port; empty for none.
    OpenMeteoSource(QString forecastHost, QString airQualityHost);

    bool makes(int kind) const override { return kind == Forecast || kind == AirQuality; }
    bool asksByCoordinates() const override { return true; }
    QString credit() const override;
    QVector<WeatherRequest> requests(const WeatherPlace &place, const QDateTime &now, bool forced) override;
    Taken take(const WeatherReply &reply, const QDateTime &now) override;

private:
    // What the source knows of one of its services for the place asked for last.
    struct Service {
        QString host;
        QUrl asked;         // the place's request; an answer to any other is a former place's
        QDateTime due;      // when its answer may have changed; invalid: at once
    };

    std::optional<WeatherRequest> request(Service &service, Kind kind, const WeatherPlace &place,
                                          const QDateTime &now, bool forced);
    // An answer of the service for the place asked for last, as read, taken into what is known
    // of it; noneSaid opens the line said where it gives nothing.
    template <typename Current>
    Taken take(const WeatherReply &reply, const Reading<Current> &reading, Service &service,
               std::optional<Current> &known, const char *noneSaid);

    Service forecast;
    Service airQuality;
    std::optional<CurrentWeather> weather;
    std::optional<CurrentAir> air;
    QString placeShown; // the shown name of the place asked for last
};
