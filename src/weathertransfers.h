#pragma once

#include "weathertransport.h"

#include <QByteArray>

#include <curl/curl.h>

#include <memory>
#include <vector>

class CurlLibrary;
class QTimer;

// The weather's transport: libcurl's multi interface on the network thread's event loop. It
// bounds what it reads before it holds it: every header line is counted as it comes, and the
// transfer ends at once when one is over its limit, when the header block is, when the body
// grows past its cap, or when the answer is encoded though it was asked for as it is. Each
// request goes over a new connection, HTTPS only, with no proxy, checked against the trusted
// certificates and the host's name; a connection that is silent after the server's handshake
// is told from a network that never reached it. Each give-up says why, for the debug output,
// never with what the server sent.
class WeatherTransfers : public WeatherTransport
{
    Q_OBJECT

public:
    // Trusts the system's certificates, or only those of caFile where one is given.
    explicit WeatherTransfers(const QString &caFile = QString());
    ~WeatherTransfers() override;

    void send(quint64 id, const WeatherRequest &request, const TransferLimits &limits) override;
    void giveUp(quint64 id) override;

private:
    struct Transfer;
    struct Watch;
    enum class Stop { Replaced, Deadline, Silence };

    static size_t takeHeader(char *data, size_t size, size_t count, void *transfer);
    static size_t takeBody(char *data, size_t size, size_t count, void *transfer);
    static int watchSocket(CURL *easy, curl_socket_t socket, int what, void *transfers, void *watch);
    static int setTimer(CURLM *multi, long timeoutMs, void *transfers);

    bool startMulti();
    bool setUp(Transfer &transfer, const WeatherRequest &request);
    void act(curl_socket_t socket, int events, CURL *easy);
    void collectEnded();
    void ended(Transfer &transfer, CURLcode result);
    void stop(quint64 id, Stop why);
    void finish(Transfer &transfer, WeatherReply reply, const QString &givenUpFor = QString());
    Transfer *find(CURL *easy) const;

    const QByteArray caFile;
    const CurlLibrary *curl = nullptr;
    CURLM *multi = nullptr;
    QTimer *curlTimer = nullptr; // when libcurl wants to be called again
    std::vector<std::unique_ptr<Transfer>> transfers;
};
