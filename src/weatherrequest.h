#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QNetworkReply>
#include <QString>
#include <QUrl>

// What the weather block asks of a weather service, and what comes back: plain values that
// pass between the block, its source and the client that sends the requests.

struct WeatherRequest {
    QUrl url;
    // Which of its source's requests this is (the source's own numbering): one of each kind
    // is in flight at a time.
    int kind = 0;
    // The city it is asked for; an answer for a city that is no longer current is dropped.
    QString city;
    // A 429 or 503 answer holds back the requests of the refresh timer: as the back-off
    // does, or for as long as the answer asks when that is longer.
    bool waitWhenBusy = false;
};

struct WeatherReply {
    enum class Outcome {
        Answered,       // it came whole, with any status: its body says whether it is weather
        NetworkFailure, // the network failed it on the way: tried again after a wait
        GivenUp,        // given up by the panel's own limits or replaced by a newer request
    };

    WeatherRequest request;
    Outcome outcome = Outcome::GivenUp;
    int status = 0;   // the HTTP status; 0 where none came
    QByteArray body;  // whole, and within the cap, where it was answered
    QByteArray retryAfter; // the answer's Retry-After header, as sent
    // What failed it on the way; NoError where it came whole (given up or not).
    QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
    // Why the panel gave it up, in words for the debug output: never what the server sent.
    QString givenUpFor;
};

// A service that answers it is too busy for now: too many requests, or unavailable.
inline bool isBusyStatus(int status)
{
    return status == 429 || status == 503;
}

Q_DECLARE_METATYPE(WeatherReply)
