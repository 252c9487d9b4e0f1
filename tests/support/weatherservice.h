#pragma once

#include "httpsstub.h"
#include "weatherclient.h"
#include "weathertransfers.h"

#include <QTemporaryDir>

// The real transport, trusting only the certificate in the folder (a stub's cert.pem).
inline TransportFactory trusting(const QString &certificateDir)
{
    const QString caFile = certificateDir + QStringLiteral("/cert.pem");
    return [caFile] { return new WeatherTransfers(caFile); };
}

// A trusted HTTPS stub on 127.0.0.1 for the weather blocks of a test: the blocks made while
// this lives trust its certificate alone. Made with Host::Set, every block asks it while this
// lives; with Host::Unset the test chooses the host itself. A second certificate, trusted
// nowhere, is there for servers a block must refuse.
class WeatherService
{
public:
    enum class Host { Set, Unset };

    explicit WeatherService(Host host = Host::Set)
    {
        ready = HttpsStub::makeCertificate(certificates.path())
            && HttpsStub::makeCertificate(untrustedCertificates.path());
        if (!ready)
            return;
        WeatherClient::setDefaultTransport(trusting(certificates.path()));
        stub.reset(new HttpsStub(certificates.path()));
        ready = stub->start();
        if (host == Host::Set)
            qputenv("QUORVELDESK_WEATHER_HOST", stub->host().toLatin1());
    }
    ~WeatherService()
    {
        qputenv("QUORVELDESK_WEATHER_HOST", "");
        WeatherClient::setDefaultTransport({});
    }

    // Whether the certificates were made and the stub listens.
    bool isReady() const { return ready; }
    HttpsStub &server() { return *stub; }
    QString certificateDir() const { return certificates.path(); }
    QString untrustedCertificateDir() const { return untrustedCertificates.path(); }

private:
    QTemporaryDir certificates;
    QTemporaryDir untrustedCertificates;
    QScopedPointer<HttpsStub> stub;
    bool ready = false;
};
