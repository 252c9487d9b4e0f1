#include "weathertransfers.h"

#include "backoff.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {
// Set on a reply given up by the panel itself (too large, its headers too long, an unasked
// encoding, past its deadline, replaced by a new request): it failed for no network reason
// and waits for the next refresh.
constexpr char noRetryProperty[] = "quorveldeskNoRetry";
// Set once the server has shaken hands for the reply. Qt counts only the body as data for its
// silence time-out, so a header line that never ends looks to it like silence; silence after
// the server has shown itself is the server's doing (it took the request and says nothing, or
// never ends its headers) and waits for the next refresh too. Silence before the handshake,
// where the network may be what is missing, is tried again.
constexpr char handshakeProperty[] = "quorveldeskHandshake";
// What Qt may hold of a body before the panel has read it. Qt keeps each piece as it came, and
// hands each over from its own thread as an event of a few hundred bytes, so this bounds the
// pieces too: a body sent a byte at a time costs under a megabyte more than a plain one (at
// 16 KiB it was some 4 MB more).
constexpr qint64 readBufferBytes = 4 * 1024;

// Qt loads its bearer plugins (NetworkManager, ConnMan) with the first network manager of the
// process, to track whether the machine is online: their code, a thread and calls on the
// system bus that the panel has no use for, as a request that finds no network fails and is
// tried again in any case. They are looked for that once: with no plugin path at that moment
// none is found, and every other kind of plugin is found as before once the paths are back.
// Made on the client's thread, so that no other thread looks for a plugin meanwhile.
QNetworkAccessManager *makeNetworkManager(QObject *parent)
{
    const QStringList paths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    auto *manager = new QNetworkAccessManager(parent);
    QCoreApplication::setLibraryPaths(paths);
    return manager;
}

void giveUpReply(QNetworkReply *reply)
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
}

WeatherTransfers::WeatherTransfers(qint64 maxAnswerBytes, qint64 maxHeaderBytes)
    : maxAnswerBytes(maxAnswerBytes)
    , maxHeaderBytes(maxHeaderBytes)
    , networkManager(makeNetworkManager(this))
{
    connect(networkManager, SIGNAL(finished(QNetworkReply*)), this, SLOT(replyFinished(QNetworkReply*)));
}

void WeatherTransfers::send(quint64 id, const WeatherRequest &request, int silenceMs, int deadlineMs)
{
    QNetworkRequest networkRequest(request.url);
    // A server that takes requests and never answers would otherwise hold the manager's few
    // connections to it for good, and once it holds them all no later request goes out.
    networkRequest.setTransferTimeout(silenceMs);
    // Asked for by the panel itself, so that Qt does not inflate what it gets: the cap then
    // counts the bytes as they will be held.
    networkRequest.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply *reply = networkManager->get(networkRequest);
    transfers.insert(reply, {id, {}});
    guard(reply, deadlineMs);
}

void WeatherTransfers::giveUp(quint64 id)
{
    for (auto it = transfers.cbegin(); it != transfers.cend(); ++it)
        if (it->id == id) {
            giveUpReply(it.key()); // finishes it at once
            return;
        }
}

void WeatherTransfers::renewConnections()
{
    // Only with nothing in flight: it ends the manager's own network thread, and what ran on it.
    if (transfers.isEmpty())
        networkManager->clearConnectionCache();
}

// Gives the reply up as soon as it shows itself to be no answer: headers over their limit,
// an encoding it was not asked for, more bytes than the cap, or past its deadline. The body
// is taken as it arrives, so that Qt holds no more than its read buffer of it.
void WeatherTransfers::guard(QNetworkReply *reply, int deadlineMs)
{
    reply->setReadBufferSize(readBufferBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (headerBytes(reply) > maxHeaderBytes || encodedUnasked(reply)
            || reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxAnswerBytes)
            giveUpReply(reply);
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { takeBody(reply); });
    connect(reply, &QNetworkReply::encrypted, reply, [reply] { reply->setProperty(handshakeProperty, true); });
    // The reply's child, so that it goes with the reply rather than waiting out its time.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply] { giveUpReply(reply); });
    deadline->start(deadlineMs);
}

void WeatherTransfers::takeBody(QNetworkReply *reply)
{
    auto transfer = transfers.find(reply);
    if (transfer == transfers.end() || !reply->isOpen())
        return;
    transfer->body += reply->read(maxAnswerBytes + 1 - transfer->body.size());
    if (transfer->body.size() > maxAnswerBytes)
        giveUpReply(reply);
}

void WeatherTransfers::replyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (cameWhole(reply))
        takeBody(reply); // what came with the end
    const Transfer transfer = transfers.take(reply);
    WeatherReply result;
    readReply(reply, transfer, result);
    emit finished(transfer.id, result);
}

void WeatherTransfers::readReply(QNetworkReply *reply, const Transfer &transfer, WeatherReply &result) const
{
    // Only a whole answer counts: what a transfer that broke off left behind may still parse.
    if (!cameWhole(reply)) {
        // Cancelled without the panel's mark: by Qt's silence time-out, which before the
        // handshake may be the network's.
        const bool networkSilence = !reply->property(noRetryProperty).toBool()
            && !reply->property(handshakeProperty).toBool();
        const bool network = BackOff::isNetworkFailure(reply->error(), networkSilence);
        result.outcome = network ? WeatherReply::Outcome::NetworkFailure : WeatherReply::Outcome::GivenUp;
        result.networkError = reply->error();
        return;
    }
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.retryAfter = reply->rawHeader("Retry-After");
    // Checked again here: the whole answer may have come in one batch, after which giving up
    // the transfer does nothing.
    if (encodedUnasked(reply) || headerBytes(reply) > maxHeaderBytes || transfer.body.size() > maxAnswerBytes) {
        result.outcome = WeatherReply::Outcome::GivenUp;
        return;
    }
    result.outcome = WeatherReply::Outcome::Answered;
    result.body = transfer.body;
}
