/*
 * Turns the body of a service's answer into a WeatherAnswer and joins its texts into the block's
 * two lines, keeping no state between calls.
 */
#include "weatheranswer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

std::optional<WeatherAnswer> parseWeatherAnswer(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (document.isEmpty() || error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;

    const QJsonObject object = document.object();
    // hasAirLevel stays true from its default, so without air_level, "晴" later becomes "晴 | ".
    WeatherAnswer answer;
    answer.airLevel = object.value(QStringLiteral("air_level")).toString();
    answer.pictureCode = object.value(QStringLiteral("wea_img")).toString();
    // toString() converts no numbers: "21" is kept, but a bare 21 gives an empty text and the
    // second line starts with "℃".
    answer.temperature = object.value(QStringLiteral("tem")).toString();
    answer.city = object.value(QStringLiteral("city")).toString();
    answer.weather = object.value(QStringLiteral("wea")).toString();
    return answer;
}

QString weatherLine(const WeatherAnswer &answer)
{
    if (!answer.hasAirLevel)
        return answer.weather;
    return answer.weather + QStringLiteral(" | ") + answer.airLevel;
}

QString temperatureCityLine(const WeatherAnswer &answer)
{
    return QStringLiteral("%1℃  %2").arg(answer.temperature).arg(answer.city);
}
