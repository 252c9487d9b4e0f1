#include "weathertransfers.h"

#include "backoff.h"
#include "config.h"
#include "curllibrary.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>

namespace {
// What the panel's requests said of themselves before libcurl sent them: a service sees the
// same request as it did.
constexpr char userAgent[] = "Mozilla/5.0";

// Whether the header line gives the named header (the name in any case).
bool isHeader(const QByteArray &line, const char *name)
{
    const int length = int(qstrlen(name));
    return line.size() > length && line.at(length) == ':' && qstrnicmp(line.constData(), name, uint(length)) == 0;
}

QByteArray headerValue(const QByteArray &line)
{
    return line.mid(line.indexOf(':') + 1).trimmed();
}

// What libcurl's failures are in the terms of the weather reply, and so of the back-off.
QNetworkReply::NetworkError networkError(CURLcode result)
{
    switch (result) {
    case CURLE_COULDNT_CONNECT:
        return QNetworkReply::ConnectionRefusedError;
    case CURLE_COULDNT_RESOLVE_HOST:
        return QNetworkReply::HostNotFoundError;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QNetworkReply::ProxyNotFoundError;
    case CURLE_OPERATION_TIMEDOUT:
        return QNetworkReply::TimeoutError;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return QNetworkReply::SslHandshakeFailedError;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return QNetworkReply::RemoteHostClosedError;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return QNetworkReply::ProtocolUnknownError;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
        return QNetworkReply::ProtocolFailure;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

QString bodyOver(qint64 bytes)
{
    return QStringLiteral("its body is over %1 bytes").arg(bytes);
}
}

struct WeatherTransfers::Transfer {
    quint64 id = 0;
    TransferLimits limits;
    CURL *easy = nullptr;
    QTimer *silence = nullptr;
    QTimer *deadline = nullptr;
    QByteArray body;
    qint64 headerBytes = 0;
    bool headersEnded = false;
    QByteArray retryAfter;
    QString givenUpFor; // said by a callback as it stops the transfer
};

// The notifiers of one of libcurl's sockets, the pointer libcurl keeps with it.
struct WeatherTransfers::Watch : QObject {
    using QObject::QObject;
    QSocketNotifier *read = nullptr;
    QSocketNotifier *write = nullptr;
};

WeatherTransfers::WeatherTransfers(const QString &caFile)
    : caFile(QFile::encodeName(caFile))
{
}

WeatherTransfers::~WeatherTransfers()
{
    for (const std::unique_ptr<Transfer> &transfer : transfers) {
        curl->multi_remove_handle(multi, transfer->easy);
        curl->easy_cleanup(transfer->easy);
    }
    transfers.clear();
    if (multi)
        curl->multi_cleanup(multi);
}

// libcurl, its library loaded, on the first request: the start of the panel loads none of it.
bool WeatherTransfers::startMulti()
{
    if (multi)
        return true;
    curl = CurlLibrary::get();
    if (!curl || !(multi = curl->multi_init()))
        return false;
    curl->multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &WeatherTransfers::watchSocket);
    curl->multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl->multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &WeatherTransfers::setTimer);
    curl->multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    curlTimer = new QTimer(this);
    curlTimer->setSingleShot(true);
    connect(curlTimer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0, nullptr); });
    return true;
}

void WeatherTransfers::send(quint64 id, const WeatherRequest &request, const TransferLimits &limits)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->id = id;
    transfer->limits = limits;
    if (!startMulti() || !setUp(*transfer, request)) {
        if (transfer->easy)
            curl->easy_cleanup(transfer->easy);
        WeatherReply reply;
        reply.networkError = QNetworkReply::UnknownNetworkError;
        reply.givenUpFor = curl ? QStringLiteral("libcurl did not take it") : CurlLibrary::error();
        emit finished(id, reply);
        return;
    }
    const auto timer = [this, id](int ms, Stop why) {
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, id, why] { stop(id, why); });
        timer->start(ms);
        return timer;
    };
    transfer->silence = timer(limits.silenceMs, Stop::Silence);
    transfer->deadline = timer(limits.deadlineMs, Stop::Deadline);
    CURL *easy = transfer->easy;
    transfers.push_back(std::move(transfer));
    curl->multi_add_handle(multi, easy);
}

bool WeatherTransfers::setUp(Transfer &transfer, const WeatherRequest &request)
{
    transfer.easy = curl->easy_init();
    if (!transfer.easy)
        return false;
    CURL *easy = transfer.easy;
    bool taken = true;
    const auto set = [&](CURLoption option, auto value) {
        taken = taken && curl->easy_setopt(easy, option, value) == CURLE_OK;
    };
    set(CURLOPT_URL, request.url.toEncoded().constData()); // libcurl copies what it is given
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_NOSIGNAL, 1L);
    // HTTP/1.1, whose header lines the callbacks count.
    set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // Two requests every quarter of an hour make a kept connection worth nothing, and one that
    // is new every time tells silence after the server's handshake from a dead network.
    set(CURLOPT_FRESH_CONNECT, 1L);
    set(CURLOPT_FORBID_REUSE, 1L);
    set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_CAINFO, caFile.isEmpty() ? nullptr : caFile.constData());
    set(CURLOPT_CAPATH, caFile.isEmpty() ? Config::trustedCertificatesDir : nullptr);
    // No proxy from the environment either, as before with Qt.
    set(CURLOPT_PROXY, "");
    // Asked for as it is, and never inflated here: the cap counts the bytes as they are held.
    set(CURLOPT_ACCEPT_ENCODING, "identity");
    set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
    set(CURLOPT_MAXFILESIZE_LARGE, curl_off_t(transfer.limits.maxBodyBytes));
    set(CURLOPT_USERAGENT, userAgent);
    set(CURLOPT_HEADERFUNCTION, &WeatherTransfers::takeHeader);
    set(CURLOPT_HEADERDATA, static_cast<void *>(&transfer));
    set(CURLOPT_WRITEFUNCTION, &WeatherTransfers::takeBody);
    set(CURLOPT_WRITEDATA, static_cast<void *>(&transfer));
    return taken;
}

void WeatherTransfers::giveUp(quint64 id)
{
    stop(id, Stop::Replaced);
}

// Each header line as it ends: libcurl itself holds no line over 100 KiB, and no block over
// 300 KiB, so that a line that never ends is over by then.
size_t WeatherTransfers::takeHeader(char *data, size_t size, size_t count, void *to)
{
    Transfer &transfer = *static_cast<Transfer *>(to);
    const qint64 bytes = qint64(size * count);
    transfer.headerBytes += bytes;
    if (bytes > transfer.limits.maxHeaderLineBytes) {
        transfer.givenUpFor = QStringLiteral("a header line is over %1 bytes").arg(transfer.limits.maxHeaderLineBytes);
        return 0;
    }
    if (transfer.headerBytes > transfer.limits.maxHeaderBytes) {
        transfer.givenUpFor = QStringLiteral("its headers are over %1 bytes").arg(transfer.limits.maxHeaderBytes);
        return 0;
    }
    const QByteArray line = QByteArray::fromRawData(data, int(bytes));
    if (line.startsWith("HTTP/")) { // the first block, or the next after an interim answer
        transfer.headersEnded = false;
        transfer.retryAfter.clear();
    } else if (line.trimmed().isEmpty()) {
        transfer.headersEnded = true;
    } else if (isHeader(line, "Retry-After")) {
        transfer.retryAfter = headerValue(line);
    } else if (isHeader(line, "Content-Encoding")) {
        const QByteArray encoding = headerValue(line).toLower();
        if (!encoding.isEmpty() && encoding != "identity") {
            transfer.givenUpFor = QStringLiteral("it is encoded, though it was asked for as it is");
            return 0;
        }
    }
    return size_t(bytes);
}

size_t WeatherTransfers::takeBody(char *data, size_t size, size_t count, void *to)
{
    Transfer &transfer = *static_cast<Transfer *>(to);
    const qint64 bytes = qint64(size * count);
    if (transfer.body.size() + bytes > transfer.limits.maxBodyBytes) {
        transfer.givenUpFor = bodyOver(transfer.limits.maxBodyBytes);
        return 0;
    }
    transfer.body.append(data, int(bytes));
    return size_t(bytes);
}

int WeatherTransfers::watchSocket(CURL *easy, curl_socket_t socket, int what, void *to, void *watched)
{
    auto *self = static_cast<WeatherTransfers *>(to);
    auto *watch = static_cast<Watch *>(watched);
    if (what == CURL_POLL_REMOVE) {
        if (watch) { // libcurl forgets it with the socket
            watch->read->setEnabled(false);
            watch->write->setEnabled(false);
            watch->deleteLater();
        }
        return 0;
    }
    if (!watch) {
        watch = new Watch(self);
        const auto notifier = [&](QSocketNotifier::Type type, int events) {
            auto *notifier = new QSocketNotifier(socket, type, watch);
            connect(notifier, &QSocketNotifier::activated, watch,
                    [self, socket, events, easy] { self->act(socket, events, easy); });
            return notifier;
        };
        watch->read = notifier(QSocketNotifier::Read, CURL_CSELECT_IN);
        watch->write = notifier(QSocketNotifier::Write, CURL_CSELECT_OUT);
        self->curl->multi_assign(self->multi, socket, watch);
    }
    watch->read->setEnabled(what & CURL_POLL_IN);
    watch->write->setEnabled(what & CURL_POLL_OUT);
    return 0;
}

int WeatherTransfers::setTimer(CURLM *, long timeoutMs, void *to)
{
    QTimer *timer = static_cast<WeatherTransfers *>(to)->curlTimer;
    if (timeoutMs < 0)
        timer->stop();
    else
        timer->start(int(timeoutMs));
    return 0;
}

// Bytes to read, room to write, or libcurl's own time. Whatever the server sends counts
// against its silence, header bytes included.
void WeatherTransfers::act(curl_socket_t socket, int events, CURL *easy)
{
    if (events & CURL_CSELECT_IN)
        if (Transfer *transfer = find(easy))
            transfer->silence->start();
    int running = 0;
    curl->multi_socket_action(multi, socket, events, &running);
    collectEnded();
}

void WeatherTransfers::collectEnded()
{
    int left = 0;
    while (CURLMsg *message = curl->multi_info_read(multi, &left))
        if (message->msg == CURLMSG_DONE)
            if (Transfer *transfer = find(message->easy_handle))
                ended(*transfer, message->data.result);
}

void WeatherTransfers::ended(Transfer &transfer, CURLcode result)
{
    long status = 0;
    curl->easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    WeatherReply reply;
    if (result == CURLE_OK) {
        reply.outcome = WeatherReply::Outcome::Answered;
        reply.status = int(status);
        reply.body = std::move(transfer.body);
        reply.retryAfter = transfer.retryAfter;
        finish(transfer, reply);
        return;
    }
    QString why = transfer.givenUpFor;
    if (why.isEmpty() && result == CURLE_FILESIZE_EXCEEDED) // as its Content-Length says
        why = bodyOver(transfer.limits.maxBodyBytes);
    if (why.isEmpty() && result == CURLE_OUT_OF_MEMORY && !transfer.headersEnded) // libcurl's own limit
        why = QStringLiteral("a header line is over %1 bytes").arg(transfer.limits.maxHeaderLineBytes);
    reply.networkError = why.isEmpty() ? networkError(result) : QNetworkReply::OperationCanceledError;
    if (why.isEmpty() && !BackOff::isNetworkFailure(reply.networkError, false))
        why = QString::fromLatin1(curl->easy_strerror(result));
    reply.outcome = why.isEmpty() ? WeatherReply::Outcome::NetworkFailure : WeatherReply::Outcome::GivenUp;
    if (!why.isEmpty() && status > 0)
        why += QStringLiteral(" (HTTP %1)").arg(status);
    finish(transfer, reply, why);
}

void WeatherTransfers::stop(quint64 id, Stop why)
{
    const auto found = std::find_if(transfers.cbegin(), transfers.cend(),
                                    [id](const std::unique_ptr<Transfer> &transfer) { return transfer->id == id; });
    if (found == transfers.cend())
        return;
    Transfer &transfer = **found;
    WeatherReply reply;
    reply.networkError = QNetworkReply::OperationCanceledError;
    switch (why) {
    case Stop::Replaced:
        finish(transfer, reply, QStringLiteral("a newer request takes its place"));
        return;
    case Stop::Deadline:
        finish(transfer, reply, QStringLiteral("it was not whole %1 ms after it was sent").arg(transfer.limits.deadlineMs));
        return;
    case Stop::Silence: {
        // Silence before the server's handshake may be the network's; after it, the server's.
        curl_off_t handshakeUs = 0;
        curl->easy_getinfo(transfer.easy, CURLINFO_APPCONNECT_TIME_T, &handshakeUs);
        if (handshakeUs > 0) {
            const int silenceMs = transfer.limits.silenceMs;
            finish(transfer, reply, QStringLiteral("nothing came for %1 ms after the server's handshake").arg(silenceMs));
        } else {
            reply.outcome = WeatherReply::Outcome::NetworkFailure;
            finish(transfer, reply);
        }
        return;
    }
    }
}

// The transfer's end: forgotten, and told to the client with why it was given up, if it was.
void WeatherTransfers::finish(Transfer &transfer, WeatherReply reply, const QString &givenUpFor)
{
    reply.givenUpFor = givenUpFor;
    const quint64 id = transfer.id;
    curl->multi_remove_handle(multi, transfer.easy);
    curl->easy_cleanup(transfer.easy);
    for (QTimer *timer : {transfer.silence, transfer.deadline}) {
        timer->stop();
        timer->deleteLater(); // it may be the one whose time ends the transfer
    }
    transfers.erase(std::find_if(transfers.begin(), transfers.end(),
                                 [&transfer](const std::unique_ptr<Transfer> &held) { return held.get() == &transfer; }));
    emit finished(id, reply);
}

WeatherTransfers::Transfer *WeatherTransfers::find(CURL *easy) const
{
    for (const std::unique_ptr<Transfer> &transfer : transfers)
        if (transfer->easy == easy)
            return transfer.get();
    return nullptr;
}
