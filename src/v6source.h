#pragma once

#include "weathersource.h"

// The weather service that answers /api/?version=v6&cityid=ID with the five texts as JSON
// strings. Every refresh asks it; its answer's body alone decides, whatever the status.
class V6Source : public WeatherSource
{
public:
    // The service's host, with an optional port, and the extra query items it wants, encoded
    // already.
    V6Source(QString host, QString query);

    // The request URL, as text, for a city id.
    static QString url(const QString &host, const QString &cityId, const QString &query);

    // The kind of its one request.
    static constexpr int answerKind = 0;

    bool makes(int kind) const override { return kind == answerKind; }
    QVector<WeatherRequest> requests(const WeatherPlace &place, const QDateTime &now, bool forced) override;
    Taken take(const WeatherReply &reply, const QDateTime &now) override;

private:
    QString host;
    QString query;
};
