#include "v6source.h"

V6Source::V6Source(QString host, QString query)
    : host(std::move(host))
    , query(std::move(query))
{
}

QString V6Source::url(const QString &host, const QString &cityId, const QString &query)
{
    const QString item = QStringLiteral("cityid=%1").arg(cityId);
    QString url = (QStringLiteral("https://") + host + QStringLiteral("/api/?version=v6&%1")).arg(item);
    // After the panel's own items, encoded already: the URL's tolerant parse leaves them be
    // (left to it, a "#" would end the query and drop the items after it).
    if (!query.isEmpty())
        url += QLatin1Char('&') + query;
    return url;
}

QVector<WeatherRequest> V6Source::requests(const WeatherPlace &place, const QDateTime &, bool)
{
    WeatherRequest request;
    request.url = QUrl(url(host, place.id, query), QUrl::TolerantMode);
    request.kind = answerKind;
    request.city = place.name;
    return {request};
}

WeatherSource::Taken V6Source::take(const WeatherReply &reply, const QDateTime &)
{
    return {parseWeatherAnswer(reply.body)};
}
