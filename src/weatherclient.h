#pragma once

#include "weatherrequest.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVector>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Sends the weather block's requests and bounds what comes back: the size of the body and of
// the headers, an encoding that was not asked for, silence and an overall deadline. A request
// that the network fails (no network yet, refused, a name that does not resolve, a TLS or
// time-out failure) is tried again after a growing wait; one the panel gave up itself waits for
// the next refresh. Every request ends in one finished() signal.
class WeatherClient : public QObject
{
    Q_OBJECT

public:
    explicit WeatherClient(QObject *parent = nullptr);

    // Sends each request. One of the same kind still in flight for the same city is given up
    // first, so that a server that drips or stays silent holds one connection at most; one
    // for a former city goes its way.
    void fetch(const QVector<WeatherRequest> &requests);

    // A busy service (429, 503) asked the panel to wait: the back-off's wait, or hintMs
    // when that is longer. Until it is over, isHeld() is true and retryDue() follows it.
    void holdAfterBusy(int status, int hintMs);
    bool isHeld() const;

    // The wait before the next try after the attempt-th failure in a row: the first wait,
    // then three times the one before, at most the cap.
    static int retryDelay(int attempt, int firstMs = retryFirstDefaultMs, int capMs = retryCapDefaultMs);
    static constexpr int retryFirstDefaultMs = 5000;
    static constexpr int retryCapDefaultMs = 180000;

    // A request with no data moving for this long is given up.
    static constexpr int requestTimeoutMs = 30000;
    // A request is given up this long after it started, however its data trickles in.
    static constexpr int requestDeadlineMs = 60000;
    // A weather answer is well under a kilobyte. A body larger than this is no answer, and
    // taking it in whole would let a server fill the panel's memory.
    static constexpr qint64 maxAnswerBytes = 1024 * 1024;
    // Response headers are a few hundred bytes; more than this is given up.
    static constexpr qint64 maxHeaderBytes = 64 * 1024;

    // Whether a request has gone out yet: until then no network manager (nor TLS) is loaded.
    bool hasNetwork() const { return networkManager != nullptr; }
    // The requests sent that have not finished yet.
    int requestsInFlight() const { return repliesInFlight; }

    // For tests: the limits of the requests sent from now on, and the waits between tries.
    void setRequestTimeouts(int silenceMs, int deadlineMs);
    void setRetryDelays(int firstMs, int capMs);

signals:
    void finished(const WeatherReply &reply);
    // The wait after a failure, or after a busy service, is over: time to ask again.
    void retryDue();

private slots:
    void replyFinished(QNetworkReply *reply);

private:
    void send(const WeatherRequest &request);
    void guard(QNetworkReply *reply);
    void readReply(QNetworkReply *reply, bool newest, WeatherReply &result);
    void waitToRetry(int delayMs);
    void renewConnections();

    QNetworkAccessManager *networkManager = nullptr; // made for the first request that goes out
    QHash<int, QPointer<QNetworkReply>> inFlight;    // the newest request of each kind
    QHash<QNetworkReply *, WeatherRequest> requestOf;
    int repliesInFlight = 0;
    int answersOnConnections = 0;
    int silenceMs = requestTimeoutMs;
    int deadlineMs = requestDeadlineMs;
    QTimer *retryTimer;
    bool held = false;
    int retryAttempt = 0;
    int retryFirstMs = retryFirstDefaultMs;
    int retryCapMs = retryCapDefaultMs;
};
