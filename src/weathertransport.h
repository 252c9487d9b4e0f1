#pragma once

#include "weatherrequest.h"

#include <QObject>

#include <functional>

// What one transfer may take before it is given up: no byte for silenceMs, or deadlineMs
// from its start however its bytes come; a body, a header block or one header line larger
// than these.
struct TransferLimits {
    int silenceMs = 0;
    int deadlineMs = 0;
    qint64 maxBodyBytes = 0;
    qint64 maxHeaderBytes = 0;
    qint64 maxHeaderLineBytes = 0;
};

// The network side of the weather client. Made on the client's thread and moved to a network
// thread of its own, where the client calls it with queued calls only and hears of each
// transfer's end through finished(), once for each transfer sent.
class WeatherTransport : public QObject
{
    Q_OBJECT

public:
    virtual void send(quint64 id, const WeatherRequest &request, const TransferLimits &limits) = 0;
    // Gives the transfer up at once; it ends as given up, not to be tried again.
    virtual void giveUp(quint64 id) = 0;

signals:
    // The reply's request is left for the client to fill in.
    void finished(quint64 id, const WeatherReply &reply);
};

// Makes the transport of a new network thread: the real one, or one that a test chose (its
// own trusted certificate, a transport that never ends a transfer).
using TransportFactory = std::function<WeatherTransport *()>;
