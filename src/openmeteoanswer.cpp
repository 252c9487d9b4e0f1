#include "openmeteoanswer.h"

#include "weathercode.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QTime>
#include <QUrlQuery>
#include <QtGlobal>

#include <cmath>
#include <limits>

namespace {
// What is asked and what the answers hold: the variables are the members of "current".
const QString forecastPath = QStringLiteral("/v1/forecast");
const QString airQualityPath = QStringLiteral("/v1/air-quality");
const QString temperatureMember = QStringLiteral("temperature_2m");
const QString weatherCodeMember = QStringLiteral("weather_code");
const QString pm2_5Member = QStringLiteral("pm2_5");
const QString pm10Member = QStringLiteral("pm10");
const QString ozoneMember = QStringLiteral("ozone");
const QString nitrogenDioxideMember = QStringLiteral("nitrogen_dioxide");
const QString sulphurDioxideMember = QStringLiteral("sulphur_dioxide");
const QString carbonMonoxideMember = QStringLiteral("carbon_monoxide");
const QString dustMember = QStringLiteral("dust");
const QStringList forecastVariables = {temperatureMember, weatherCodeMember};
const QStringList airQualityVariables = {pm2_5Member, pm10Member, ozoneMember, nitrogenDioxideMember,
                                         sulphurDioxideMember, carbonMonoxideMember, dustMember};
// Local times in the answers are China's, whatever the place (the city list is China's).
const QString answerTimeZone = QStringLiteral("Asia/Shanghai");
constexpr int answerUtcOffset = 8 * 3600;
// "1" keeps the answer to today; only the forecast takes it.
const QString forecastDays = QStringLiteral("1");

constexpr int coordinateDecimals = 4;
constexpr double maxLatitude = 90;
constexpr double maxLongitude = 180;
// A local time as the answers write it, "yyyy-MM-ddTHH:mm"; its offset is the root's.
const QString dateFormat = QStringLiteral("yyyy-MM-dd");
const QString timeFormat = QStringLiteral("HH:mm");
constexpr int dateLength = 10;
constexpr int localTimeLength = 16;
// The widest offset from UTC any place has, past which the answer's offset is no offset.
constexpr qint64 maxUtcOffset = 14 * 3600;
// Beyond this, a double no longer holds every whole number: it is not a count of seconds.
constexpr double maxWholeNumber = 9007199254740992.0; // 2^53
// Far past any air temperature measured on Earth (-89 to 57 °C): a value beyond it is no
// reading, and it keeps the rounding in range.
constexpr double maxTemperature = 100;

// The service's reason is outside text: kept short on the debug output.
constexpr int reasonLength = 120;

constexpr qint64 shortestInterval = 60;
constexpr qint64 longestInterval = 3600;
// What the forecast's values stand for where it does not say: its quarter of an hour.
constexpr qint64 usualInterval = 900;
constexpr qint64 airQualityPeriod = 3600;

std::optional<double> number(const QJsonObject &object, const QString &member)
{
    const QJsonValue value = object.value(member);
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

std::optional<qint64> wholeNumber(const QJsonObject &object, const QString &member)
{
    const std::optional<double> value = number(object, member);
    if (!value || std::trunc(*value) != *value || std::abs(*value) > maxWholeNumber)
        return std::nullopt;
    return qint64(*value);
}

// As a script would take it: false, 0, "" and null (or no member) are no error.
bool truthy(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() != 0;
    case QJsonValue::String:
        return !value.toString().isEmpty();
    case QJsonValue::Array:
    case QJsonValue::Object:
        return true;
    default:
        return false;
    }
}

// The root's offset of local time from UTC. Without a usable one, an answer for China's
// time zone is UTC+8 (no summer time there); any other zone's offset we cannot know.
std::optional<int> utcOffset(const QJsonObject &root)
{
    const std::optional<qint64> offset = wholeNumber(root, QStringLiteral("utc_offset_seconds"));
    if (offset && std::abs(*offset) <= maxUtcOffset)
        return int(*offset);
    if (root.value(QStringLiteral("timezone")).toString() == answerTimeZone)
        return answerUtcOffset;
    return std::nullopt;
}

// "time": a local time (iso8601, the default) or seconds since the epoch (unixtime).
QDateTime currentTime(const QJsonObject &root, const QJsonObject &current)
{
    const QString member = QStringLiteral("time");
    if (const std::optional<qint64> seconds = wholeNumber(current, member))
        return QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC);
    const QString text = current.value(member).toString();
    const std::optional<int> offset = utcOffset(root);
    if (text.size() != localTimeLength || text.at(dateLength) != QLatin1Char('T') || !offset)
        return QDateTime();
    // Date and time apart, so that the machine's own time zone never comes into it.
    const QDate date = QDate::fromString(text.left(dateLength), dateFormat);
    const QTime time = QTime::fromString(text.mid(dateLength + 1), timeFormat);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::OffsetFromUTC, *offset);
}

// The root and its "current" object, for an answer that is one.
struct Envelope {
    QJsonObject root;
    QJsonObject current;
};

// Sets reason to the root's "reason", whatever the rest holds.
std::optional<Envelope> envelope(const QByteArray &body, QString &reason)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    reason = root.value(QStringLiteral("reason")).toString().left(reasonLength);
    const QJsonValue current = root.value(QStringLiteral("current"));
    if (truthy(root.value(QStringLiteral("error"))) || !current.isObject())
        return std::nullopt;
    return Envelope{root, current.toObject()};
}

QString temperatureText(std::optional<double> celsius)
{
    if (!celsius || std::abs(*celsius) > maxTemperature)
        return QString();
    return QString::number(qRound(*celsius));
}

// A coordinate to four decimals, or nothing for a text that is not a number within bound.
std::optional<QString> coordinate(const QString &text, double bound)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::abs(value) > bound)
        return std::nullopt;
    return QString::number(value, 'f', coordinateDecimals);
}

QUrl openMeteoUrl(const QString &host, const QString &path, const QString &latitude, const QString &longitude,
                  const QStringList &variables, const QList<QPair<QString, QString>> &more)
{
    const std::optional<QString> lat = coordinate(latitude, maxLatitude);
    const std::optional<QString> lon = coordinate(longitude, maxLongitude);
    if (!lat || !lon)
        return QUrl();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("latitude"), *lat);
    query.addQueryItem(QStringLiteral("longitude"), *lon);
    query.addQueryItem(QStringLiteral("current"), variables.join(QLatin1Char(',')));
    query.addQueryItem(QStringLiteral("timezone"), answerTimeZone);
    for (const auto &item : more)
        query.addQueryItem(item.first, item.second);
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setAuthority(host);
    url.setPath(path);
    url.setQuery(query);
    return url;
}
}

Reading<CurrentWeather> readForecast(const QByteArray &body, const QDateTime &received)
{
    Reading<CurrentWeather> reading;
    const std::optional<Envelope> answer = envelope(body, reading.reason);
    if (!answer)
        return reading;
    CurrentWeather weather;
    weather.time = currentTime(answer->root, answer->current);
    weather.interval = wholeNumber(answer->current, QStringLiteral("interval"));
    weather.temperature = number(answer->current, temperatureMember);
    const std::optional<qint64> code = wholeNumber(answer->current, weatherCodeMember);
    if (code && *code >= std::numeric_limits<int>::min() && *code <= std::numeric_limits<int>::max())
        weather.weatherCode = int(*code);
    reading.current = weather;
    reading.due = nextForecastAt(weather, received);
    return reading;
}

Reading<CurrentAir> readAirQuality(const QByteArray &body, const QDateTime &received)
{
    Reading<CurrentAir> reading;
    const std::optional<Envelope> answer = envelope(body, reading.reason);
    if (!answer)
        return reading;
    const QJsonObject &current = answer->current;
    CurrentAir air;
    air.time = currentTime(answer->root, current);
    air.interval = wholeNumber(current, QStringLiteral("interval"));
    air.pollutants.pm2_5 = number(current, pm2_5Member);
    air.pollutants.pm10 = number(current, pm10Member);
    air.pollutants.ozone = number(current, ozoneMember);
    air.pollutants.nitrogenDioxide = number(current, nitrogenDioxideMember);
    air.pollutants.sulphurDioxide = number(current, sulphurDioxideMember);
    air.pollutants.carbonMonoxide = number(current, carbonMonoxideMember);
    air.pollutants.dust = number(current, dustMember);
    reading.current = air;
    reading.due = nextAirQualityAt(received);
    return reading;
}

QDateTime nextForecastAt(const CurrentWeather &answer, const QDateTime &received)
{
    const qint64 interval = answer.interval && *answer.interval > 0
        ? qBound(shortestInterval, *answer.interval, longestInterval)
        : usualInterval;
    const QDateTime afterReceipt = received.addSecs(interval);
    if (!answer.time.isValid())
        return afterReceipt;
    return qMin(answer.time.addSecs(interval), afterReceipt);
}

QDateTime nextAirQualityAt(const QDateTime &received)
{
    return received.addSecs(airQualityPeriod);
}

WeatherAnswer openMeteoTexts(const CurrentWeather &weather, const std::optional<CurrentAir> &air,
                             const QString &placeName)
{
    const Sky sky = describeWeather(weather.weatherCode, air ? air->pollutants.dust : std::nullopt);
    const std::optional<int> aqi = air ? airQualityIndex(air->pollutants) : std::nullopt;
    WeatherAnswer answer;
    answer.weather = sky.word;
    answer.pictureCode = sky.picture;
    answer.temperature = temperatureText(weather.temperature);
    answer.city = placeName;
    answer.airLevel = aqi ? airQualityCategory(*aqi) : QString();
    answer.hasAirLevel = aqi.has_value();
    return answer;
}

QUrl forecastUrl(const QString &host, const QString &latitude, const QString &longitude)
{
    return openMeteoUrl(host, forecastPath, latitude, longitude, forecastVariables,
                        {{QStringLiteral("forecast_days"), forecastDays}});
}

QUrl airQualityUrl(const QString &host, const QString &latitude, const QString &longitude)
{
    return openMeteoUrl(host, airQualityPath, latitude, longitude, airQualityVariables, {});
}
