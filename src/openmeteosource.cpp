#include "openmeteosource.h"

#include <QCoreApplication>
#include <QDebug>

namespace {
// What a busy service's answer may ask for beyond the back-off: its Retry-After in seconds,
// or the limit its reason names. No longer than a day, whatever it says.
constexpr int minuteMs = 60 * 1000;
constexpr int hourMs = 60 * minuteMs;
constexpr qint64 longestWaitSeconds = 24 * 3600;

// A limit passed is "Minutely API request limit exceeded", "Hourly ..." or "Daily ...": the
// first is over within the minute, the others are tried again each hour.
int busyWaitMs(const QByteArray &retryAfter, const QString &reason)
{
    bool seconds = false;
    const qint64 asked = retryAfter.trimmed().toLongLong(&seconds);
    if (seconds && asked > 0)
        return int(qMin(asked, longestWaitSeconds) * 1000);
    if (reason.contains(QLatin1String("Minutely"), Qt::CaseInsensitive))
        return minuteMs;
    if (reason.contains(QLatin1String("Hourly"), Qt::CaseInsensitive)
        || reason.contains(QLatin1String("Daily"), Qt::CaseInsensitive))
        return hourMs;
    return 0;
}
}

OpenMeteoSource::OpenMeteoSource(QString forecastHost, QString airQualityHost)
{
    forecast.host = std::move(forecastHost);
    airQuality.host = std::move(airQualityHost);
}

// The data's licence (CC BY 4.0) asks for this credit wherever they are shown; the air
// quality comes from the Copernicus Atmosphere Monitoring Service's model.
QString OpenMeteoSource::credit() const
{
    return QCoreApplication::translate("OpenMeteoSource",
                                       "Weather data by Open-Meteo.com (https://open-meteo.com/)\n"
                                       "Air quality: Copernicus Atmosphere Monitoring Service (CAMS)");
}

QVector<WeatherRequest> OpenMeteoSource::requests(const WeatherPlace &place, const QDateTime &now, bool forced)
{
    QVector<WeatherRequest> due;
    if (const std::optional<WeatherRequest> asked = request(forecast, Forecast, place, now, forced))
        due.append(*asked);
    if (const std::optional<WeatherRequest> asked = request(airQuality, AirQuality, place, now, forced))
        due.append(*asked);
    return due;
}

std::optional<WeatherRequest> OpenMeteoSource::request(Service &service, Kind kind, const WeatherPlace &place,
                                                       const QDateTime &now, bool forced)
{
    if (service.host.isEmpty())
        return std::nullopt;
    const QUrl url = kind == Forecast ? forecastUrl(service.host, place.latitude, place.longitude)
                                      : airQualityUrl(service.host, place.latitude, place.longitude);
    if (!url.isValid())
        return std::nullopt;
    // Another place: what is known is a former place's.
    if (url != service.asked) {
        service.asked = url;
        service.due = QDateTime();
        if (kind == Forecast)
            weather.reset();
        else
            air.reset();
    }
    if (!forced && service.due.isValid() && now < service.due)
        return std::nullopt;
    WeatherRequest asked;
    asked.url = url;
    asked.kind = kind;
    asked.city = place.name;
    asked.waitWhenBusy = true;
    placeShown = place.shownName.isEmpty() ? place.name : place.shownName;
    return asked;
}

WeatherSource::Taken OpenMeteoSource::take(const WeatherReply &reply, const QDateTime &now)
{
    const bool isForecast = reply.request.kind == Forecast;
    if (reply.request.url != (isForecast ? forecast : airQuality).asked)
        return {};
    // Read once, whatever the status: the reason of a busy or failed answer is in its body too.
    if (isForecast)
        return take(reply, readForecast(reply.body, now), forecast, weather, "the weather service's forecast is no weather:");
    return take(reply, readAirQuality(reply.body, now), airQuality, air,
                "the weather service's air quality is no air quality:");
}

template <typename Current>
WeatherSource::Taken OpenMeteoSource::take(const WeatherReply &reply, const Reading<Current> &reading,
                                           Service &service, std::optional<Current> &known, const char *noneSaid)
{
    if (isBusyStatus(reply.status))
        return {std::nullopt, true, busyWaitMs(reply.retryAfter, reading.reason)};
    if (reply.status >= 400) {
        qDebug() << "the weather service answered HTTP" << reply.status << "with no weather:" << reading.reason;
        return {};
    }
    if (!reading.current) {
        qDebug() << noneSaid << reading.reason;
        return {};
    }
    known = reading.current;
    service.due = reading.due;
    // The air alone makes no texts: the weather and the temperature come first.
    if (!weather)
        return {};
    return {openMeteoTexts(*weather, air, placeShown)};
}
