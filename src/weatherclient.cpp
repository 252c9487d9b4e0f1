#include "weatherclient.h"

#include "backoff.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {
// Set on a reply given up by the panel itself (too large, an unasked encoding, replaced by
// a new request): it failed for no network reason and is not tried again.
constexpr char noRetryProperty[] = "quorveldeskNoRetry";
// The manager keeps every TLS session the server hands out for as long as it keeps its
// connections, and a server that sends tickets hands out new ones for every connection:
// its connections are dropped after this many answers, which lets the sessions go.
constexpr int answersPerConnections = 32;

// Qt loads its bearer plugins (NetworkManager, ConnMan) with the first network manager of the
// process, to track whether the machine is online: their code, a thread and calls on the
// system bus that the panel has no use for, as a request that finds no network fails and is
// tried again in any case. They are looked for that once: with no plugin path at that moment
// none is found, and every other kind of plugin is found as before once the paths are back.
QNetworkAccessManager *makeNetworkManager(QObject *parent)
{
    const QStringList paths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    auto *manager = new QNetworkAccessManager(parent);
    QCoreApplication::setLibraryPaths(paths);
    return manager;
}

void giveUp(QNetworkReply *reply)
{
    reply->setProperty(noRetryProperty, true);
    reply->abort();
}

// Qt reports an HTTP error status as one of these. Such an answer came whole: its body
// decides like any other. Every other error means the transfer did not complete.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ProtocolInvalidOperationError: // 400
    case QNetworkReply::AuthenticationRequiredError:   // 401
    case QNetworkReply::ContentAccessDenied:           // 403
    case QNetworkReply::ContentNotFoundError:          // 404
    case QNetworkReply::ContentOperationNotPermittedError: // 405
    case QNetworkReply::ContentConflictError:          // 409
    case QNetworkReply::ContentGoneError:              // 410
    case QNetworkReply::UnknownContentError:           // other 4xx
    case QNetworkReply::InternalServerError:           // 500
    case QNetworkReply::OperationNotImplementedError:  // 501
    case QNetworkReply::ServiceUnavailableError:       // 503
    case QNetworkReply::UnknownServerError:            // other 5xx
        return true;
    default:
        return false;
    }
}

bool cameWhole(const QNetworkReply *reply)
{
    return reply->error() == QNetworkReply::NoError || isHttpStatusError(reply->error());
}

// The panel asks for the body as it is; a server that compresses it anyway would make the
// size cap count what it sent, not what it would take to hold.
bool encodedUnasked(const QNetworkReply *reply)
{
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    return !encoding.isEmpty() && encoding != "identity";
}

qint64 headerBytes(const QNetworkReply *reply)
{
    qint64 bytes = 0;
    for (const QNetworkReply::RawHeaderPair &header : reply->rawHeaderPairs())
        bytes += header.first.size() + header.second.size() + 4; // ": " and the line end
    return bytes;
}

const char *errorName(QNetworkReply::NetworkError error)
{
    return QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
}

bool isBusy(int status)
{
    return status == 429 || status == 503;
}
}

WeatherClient::WeatherClient(QObject *parent)
    : QObject(parent)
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

int WeatherClient::retryDelay(int attempt, int firstMs, int capMs)
{
    qint64 delay = firstMs;
    for (int i = 0; i < attempt && delay < capMs; ++i)
        delay *= 3;
    return int(qMin<qint64>(delay, capMs));
}

void WeatherClient::setRetryDelays(int firstMs, int capMs)
{
    retryFirstMs = firstMs;
    retryCapMs = capMs;
}

void WeatherClient::setRequestTimeouts(int silence, int deadline)
{
    silenceMs = silence;
    deadlineMs = deadline;
}

bool WeatherClient::isHeld() const
{
    return held && retryTimer->isActive();
}

void WeatherClient::fetch(const QVector<WeatherRequest> &requests)
{
    if (requests.isEmpty())
        return;
    if (!networkManager) {
        networkManager = makeNetworkManager(this);
        connect(networkManager, SIGNAL(finished(QNetworkReply*)), this, SLOT(replyFinished(QNetworkReply*)));
    }
    // What is asked for now is what a retry would have asked for.
    retryTimer->stop();
    held = false;
    for (const WeatherRequest &request : requests)
        send(request);
}

void WeatherClient::send(const WeatherRequest &request)
{
    // Given up, it finishes at once, and leaves inFlight as it does.
    QNetworkReply *previous = inFlight.value(request.kind);
    if (previous && requestOf.value(previous).city == request.city)
        giveUp(previous);
    QNetworkRequest networkRequest(request.url);
    // A server that takes requests and never answers would otherwise hold the manager's few
    // connections to it for good, and once it holds them all no later request goes out.
    networkRequest.setTransferTimeout(silenceMs);
    // Asked for by the panel itself, so that Qt does not inflate what it gets: the cap then
    // counts the bytes as they will be held.
    networkRequest.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply *reply = networkManager->get(networkRequest);
    requestOf.insert(reply, request);
    inFlight.insert(request.kind, reply);
    ++repliesInFlight;
    guard(reply);
}

// Gives the reply up as soon as it shows itself to be no answer: headers over their limit,
// an encoding it was not asked for, more bytes than the cap, or past its deadline. Qt holds
// no more of the body than twice the cap, however fast it comes: it stops reading from the
// connection there (below that, at a chunk's end, so the limit leaves room past the cap).
void WeatherClient::guard(QNetworkReply *reply)
{
    reply->setReadBufferSize(2 * maxAnswerBytes);
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        if (headerBytes(reply) > maxHeaderBytes || encodedUnasked(reply)
            || reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxAnswerBytes)
            giveUp(reply);
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        if (reply->bytesAvailable() > maxAnswerBytes)
            giveUp(reply);
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > maxAnswerBytes || total > maxAnswerBytes)
            giveUp(reply);
    });
    // The reply's child, so that it goes with the reply rather than waiting out its time.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(deadlineMs);
}

void WeatherClient::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    --repliesInFlight;
    // Only the newest request of its kind is tried again: an older one for the same city
    // (asked before a change of city and back) may fail after the newest has been answered.
    WeatherReply result;
    result.request = requestOf.take(reply);
    const bool newest = inFlight.value(result.request.kind) == reply;
    if (newest)
        inFlight.remove(result.request.kind);
    readReply(reply, newest, result);
    if (result.outcome == WeatherReply::Outcome::Answered && reply->error() == QNetworkReply::NoError
        && repliesInFlight == 0)
        renewConnections();
    emit finished(result);
}

void WeatherClient::readReply(QNetworkReply *reply, bool newest, WeatherReply &result)
{
    // Only a whole answer counts: what a transfer that broke off left behind may still parse.
    // One that failed on the way (no network yet, refused, timed out) is tried again soon.
    if (!cameWhole(reply)) {
        const bool network = BackOff::isNetworkFailure(reply->error(), !reply->property(noRetryProperty).toBool());
        result.outcome = network ? WeatherReply::Outcome::NetworkFailure : WeatherReply::Outcome::GivenUp;
        result.networkError = reply->error();
        if (network && newest) {
            // One wait for whatever failed together: each failure is said, with that wait.
            if (!retryTimer->isActive())
                waitToRetry(retryDelay(retryAttempt++, retryFirstMs, retryCapMs));
            // The error's name alone: the reply's own text holds the whole request, key and all.
            qDebug() << "the weather request failed:" << errorName(result.networkError) << "- asked again in"
                     << retryTimer->interval() << "ms";
        }
        return;
    }
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.retryAfter = reply->rawHeader("Retry-After");
    if (!(result.request.waitWhenBusy && isBusy(result.status)))
        retryAttempt = 0;
    // Counted again here: the whole body may have come in one batch, after which giving up
    // the transfer does nothing.
    if (encodedUnasked(reply) || headerBytes(reply) > maxHeaderBytes || reply->bytesAvailable() > maxAnswerBytes) {
        result.outcome = WeatherReply::Outcome::GivenUp;
        return;
    }
    result.body = reply->read(maxAnswerBytes + 1);
    if (result.body.size() > maxAnswerBytes) {
        result.body.clear();
        result.outcome = WeatherReply::Outcome::GivenUp;
        return;
    }
    result.outcome = WeatherReply::Outcome::Answered;
}

void WeatherClient::holdAfterBusy(int status, int hintMs)
{
    const int delay = qMax(retryDelay(retryAttempt++, retryFirstMs, retryCapMs), hintMs);
    waitToRetry(delay);
    held = true;
    qDebug() << "the weather service is busy: HTTP" << status << "- asked again in" << delay << "ms";
}

void WeatherClient::waitToRetry(int delayMs)
{
    retryTimer->start(delayMs);
}

void WeatherClient::renewConnections()
{
    if (++answersOnConnections < answersPerConnections)
        return;
    answersOnConnections = 0;
    // With nothing in flight: it ends the manager's network thread, and what ran on it.
    networkManager->clearConnectionCache();
}
