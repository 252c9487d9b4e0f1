#include "weatherclient.h"

#include "weathertransfers.h"

#include <QDebug>
#include <QMetaEnum>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {
// How long the panel's end waits for a network thread to end its transfers.
constexpr unsigned long endWaitMs = 2000;
// Network threads left busy with an answer at most at once. With one left and the next stuck
// too, the panel waits for that next one: a server that sends such answers at every refresh
// holds two threads, and the memory its answers take there, and no more.
constexpr int maxThreadsLeft = 1;

const char *errorName(QNetworkReply::NetworkError error)
{
    return QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
}

TransportFactory &defaultTransport()
{
    static TransportFactory makeTransport;
    return makeTransport;
}
}

WeatherClient::WeatherClient(QObject *parent, TransportFactory makeTransport)
    : QObject(parent)
    , makeTransport(makeTransport ? std::move(makeTransport) : defaultTransport())
{
    qRegisterMetaType<WeatherReply>();
    retryTimer = new QTimer(this);
    retryTimer->setObjectName(QStringLiteral("retryTimer"));
    retryTimer->setSingleShot(true);
    connect(retryTimer, &QTimer::timeout, this, [this] {
        held = false;
        emit retryDue();
    });
}

WeatherClient::~WeatherClient()
{
    if (networkThread)
        leave(networkThread, transfers);
    for (const QPointer<QThread> &thread : qAsConst(leftThreads)) {
        if (!thread)
            continue;
        if (thread->wait(endWaitMs))
            delete thread;
        else // it deletes itself should it ever end
            qWarning() << "a network thread is still busy with an answer as the weather block ends";
    }
}

void WeatherClient::setTransportFactory(TransportFactory factory)
{
    makeTransport = std::move(factory);
}

void WeatherClient::setDefaultTransport(TransportFactory factory)
{
    defaultTransport() = std::move(factory);
}

void WeatherClient::setRetryDelays(int firstMs, int capMs)
{
    backOff.setDelays(firstMs, capMs);
}

void WeatherClient::setRequestTimeouts(int silence, int deadline, int stuck)
{
    silenceMs = silence;
    deadlineMs = deadline;
    stuckMs = stuck;
}

bool WeatherClient::isHeld() const
{
    return held && retryTimer->isActive();
}

void WeatherClient::fetch(const QVector<WeatherRequest> &requests)
{
    if (requests.isEmpty())
        return;
    // What is asked for now is what a retry would have asked for.
    retryTimer->stop();
    held = false;
    for (const WeatherRequest &request : requests)
        send(request);
}

void WeatherClient::startNetwork()
{
    // Without a parent: a stuck thread may have to outlive the client.
    networkThread = new QThread;
    networkThread->setObjectName(QStringLiteral("weather network"));
    transfers = makeTransport ? makeTransport() : new WeatherTransfers;
    transfers->moveToThread(networkThread);
    connect(transfers, &WeatherTransport::finished, this, &WeatherClient::transferFinished);
    networkThread->start();
}

void WeatherClient::send(const WeatherRequest &request)
{
    if (!transfers)
        startNetwork();
    const auto previous = newest.constFind(request.kind);
    if (previous != newest.cend() && sent.value(*previous).request.city == request.city)
        giveUp(*previous);
    const quint64 id = ++lastId;
    auto *watch = new QTimer(this);
    watch->setSingleShot(true);
    connect(watch, &QTimer::timeout, this, &WeatherClient::networkStuck);
    watch->start(deadlineMs + stuckMs);
    sent.insert(id, {request, watch, false});
    newest.insert(request.kind, id);
    const TransferLimits limits{silenceMs, deadlineMs, maxAnswerBytes, maxHeaderBytes, maxHeaderLineBytes};
    WeatherTransport *to = transfers;
    QMetaObject::invokeMethod(to, [to, id, request, limits] { to->send(id, request, limits); }, Qt::QueuedConnection);
}

void WeatherClient::giveUp(quint64 id)
{
    Sent &given = sent[id];
    given.givenUp = true;
    if (given.watch->remainingTime() > stuckMs)
        given.watch->start(stuckMs);
    WeatherTransport *to = transfers;
    QMetaObject::invokeMethod(to, [to, id] { to->giveUp(id); }, Qt::QueuedConnection);
}

void WeatherClient::transferFinished(quint64 id, WeatherReply reply)
{
    const auto found = sent.find(id);
    if (found == sent.end())
        return;
    const Sent ended = found.value();
    sent.erase(found);
    ended.watch->deleteLater();
    const bool isNewest = forgetNewest(ended.request.kind, id);
    reply.request = ended.request;
    if (reply.outcome == WeatherReply::Outcome::GivenUp && !reply.givenUpFor.isEmpty())
        qDebug().noquote() << "the weather request was given up:" << reply.givenUpFor;
    end(isNewest, reply);
    emit finished(reply);
}

// Whether the request was the newest of its kind in flight; from now on it is not.
bool WeatherClient::forgetNewest(int kind, quint64 id)
{
    const auto found = newest.find(kind);
    if (found == newest.end() || *found != id)
        return false;
    newest.erase(found);
    return true;
}

void WeatherClient::end(bool isNewest, const WeatherReply &reply)
{
    // Only the newest request of its kind is tried again: an older one for the same city
    // (asked before a change of city and back) may fail after the newest has been answered.
    if (reply.outcome == WeatherReply::Outcome::NetworkFailure && isNewest) {
        // One wait for whatever failed together: each failure is said, with that wait.
        if (!retryTimer->isActive())
            waitToRetry(backOff.next());
        // The error's name alone: the reply's own text holds the whole request, key and all.
        qDebug() << "the weather request failed:" << errorName(reply.networkError) << "- asked again in"
                 << retryTimer->interval() << "ms";
        return;
    }
    // It came whole: the network works.
    if (reply.status > 0 && !(reply.request.waitWhenBusy && isBusyStatus(reply.status)))
        backOff.reset();
}

// A transfer's time is over and the network thread has not ended it: the transport is busy
// with it there and cannot be interrupted. The thread is left to finish alone, and a new one
// takes the requests still worth sending.
void WeatherClient::networkStuck()
{
    if (networkThreadsLeft() >= maxThreadsLeft) {
        qDebug() << "the weather network thread did not end a transfer in time; as one left before is"
                 << "still busy, its requests wait for it";
        return;
    }
    qDebug() << "the weather network thread did not end a transfer in time; a new one takes over";
    disconnect(transfers, nullptr, this, nullptr);
    leave(networkThread, transfers);
    networkThread = nullptr;
    transfers = nullptr;
    QList<quint64> ids = sent.keys();
    std::sort(ids.begin(), ids.end());
    QVector<WeatherRequest> again;
    for (const quint64 id : qAsConst(ids)) {
        const Sent left = sent.take(id);
        left.watch->deleteLater();
        const bool isNewest = forgetNewest(left.request.kind, id);
        // Past its time, replaced, or for a former city: it ends as the panel's own giving up,
        // not tried again.
        if (left.givenUp || !left.watch->isActive() || !isNewest) {
            WeatherReply reply;
            reply.request = left.request;
            reply.outcome = WeatherReply::Outcome::GivenUp;
            reply.networkError = QNetworkReply::OperationCanceledError;
            reply.givenUpFor = QStringLiteral("the network thread did not end it in time"); // said above
            emit finished(reply);
        } else {
            again.append(left.request);
        }
    }
    for (const WeatherRequest &request : qAsConst(again))
        send(request);
}

// The thread ends once its transport is done with what it is busy with, its transfers with it.
void WeatherClient::leave(QThread *thread, WeatherTransport *left)
{
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    left->deleteLater();
    thread->quit();
    leftThreads.removeAll(QPointer<QThread>()); // those that ended and went
    leftThreads.append(thread);
}

int WeatherClient::networkThreadsLeft() const
{
    return int(std::count_if(leftThreads.cbegin(), leftThreads.cend(),
                             [](const QPointer<QThread> &thread) { return thread && !thread->isFinished(); }));
}

void WeatherClient::holdAfterBusy(int status, int hintMs)
{
    // One wait for whatever was busy, or failed, together; a longer one where the answer asks.
    if (!retryTimer->isActive())
        waitToRetry(qMax(backOff.next(), hintMs));
    else if (hintMs > retryTimer->remainingTime())
        waitToRetry(hintMs);
    held = true;
    qDebug() << "the weather service is busy: HTTP" << status << "- asked again in" << retryTimer->interval() << "ms";
}

void WeatherClient::waitToRetry(int delayMs)
{
    retryTimer->start(delayMs);
}
