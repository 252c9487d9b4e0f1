#pragma once

#include "backoff.h"
#include "weatherrequest.h"
#include "weathertransport.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class QThread;
class QTimer;

// Sends the weather block's requests and bounds what comes back: the size of the body and of
// the headers, an encoding that was not asked for, silence and an overall deadline. A request
// that the network fails (no network yet, refused, a name that does not resolve, a TLS failure,
// silence before the server's handshake) is tried again after a growing wait; one the panel
// gave up itself, or that a server left silent after shaking hands, waits for the next refresh.
// Every request ends in one finished() signal.
//
// The transfers run on a network thread of their own, through the transport its factory makes
// (WeatherTransfers, unless a test hands another); this side, on the block's thread, keeps the
// count of what is in flight and the waits. Should the network thread fail to end a transfer
// in time, it is left to finish alone and a new one takes the requests from then on; while one
// so left is still busy, a second stuck one is waited for instead.
class WeatherClient : public QObject
{
    Q_OBJECT

public:
    // Without a factory, the one set by setDefaultTransport(), else the real transport.
    explicit WeatherClient(QObject *parent = nullptr, TransportFactory makeTransport = {});
    ~WeatherClient() override;

    // For tests: the transport of the next network thread, of this client or of every client
    // made from now on that is handed none (empty: the real one, which trusts the system's
    // certificates).
    void setTransportFactory(TransportFactory makeTransport);
    static void setDefaultTransport(TransportFactory makeTransport);

    // Sends each request. One of the same kind still in flight for the same city is given up
    // first, so that a server that drips or stays silent holds one connection at most; one
    // for a former city goes its way.
    void fetch(const QVector<WeatherRequest> &requests);

    // A busy service (429, 503) asked the panel to wait: the back-off's wait, or hintMs
    // when that is longer. Until it is over, isHeld() is true and retryDue() follows it.
    void holdAfterBusy(int status, int hintMs);
    bool isHeld() const;

    // A request with no data moving for this long is given up.
    static constexpr int requestTimeoutMs = 30000;
    // A request is given up this long after it started, however its data trickles in.
    static constexpr int requestDeadlineMs = 60000;
    // How long the network thread has to end a transfer after its deadline, or after it was
    // given up, before it is taken to be stuck.
    static constexpr int stuckAfterMs = 3000;
    // A weather answer is well under a kilobyte. A body larger than this is no answer, and
    // taking it in whole would let a server fill the panel's memory.
    static constexpr qint64 maxAnswerBytes = 1024 * 1024;
    // Response headers are a few hundred bytes, each line well under a hundred; more than
    // these is given up.
    static constexpr qint64 maxHeaderBytes = 64 * 1024;
    static constexpr qint64 maxHeaderLineBytes = 8 * 1024;

    // Whether a request has gone out yet: until then no transport (nor TLS) is loaded.
    bool hasNetwork() const { return networkThread != nullptr; }
    // The requests sent that have not finished yet.
    int requestsInFlight() const { return int(sent.size()); }
    // The network threads left to finish alone that have not ended yet.
    int networkThreadsLeft() const;

    // For tests: the limits of the requests sent from now on, and the back-off's waits.
    void setRequestTimeouts(int silenceMs, int deadlineMs, int stuckMs = stuckAfterMs);
    void setRetryDelays(int firstMs, int capMs);

signals:
    void finished(const WeatherReply &reply);
    // The wait after a failure, or after a busy service, is over: time to ask again.
    void retryDue();

private:
    struct Sent {
        WeatherRequest request;
        QTimer *watch = nullptr; // the network thread's time to end it
        bool givenUp = false;
    };

    void startNetwork();
    void send(const WeatherRequest &request);
    void giveUp(quint64 id);
    void transferFinished(quint64 id, WeatherReply reply);
    bool forgetNewest(int kind, quint64 id);
    void end(bool isNewest, const WeatherReply &reply);
    void networkStuck();
    void leave(QThread *thread, WeatherTransport *transfers);
    void waitToRetry(int delayMs);

    TransportFactory makeTransport;
    QThread *networkThread = nullptr; // made with the first request that goes out
    WeatherTransport *transfers = nullptr;
    QList<QPointer<QThread>> leftThreads; // stuck network threads, left to end by themselves
    quint64 lastId = 0;
    QHash<quint64, Sent> sent;   // in flight
    QHash<int, quint64> newest;  // the newest request of each kind in flight
    int silenceMs = requestTimeoutMs;
    int deadlineMs = requestDeadlineMs;
    int stuckMs = stuckAfterMs;
    QTimer *retryTimer;
    bool held = false;
    BackOff backOff;
};
