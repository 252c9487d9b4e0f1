#pragma once

#include "httpsstub.h"
#include "servicesettings.h"
#include "weather.h"
#include "weatherclient.h"
#include "weathertransfers.h"

#include <QTemporaryDir>

// The real transport, trusting only the certificate in the folder (a stub's cert.pem).
inline TransportFactory trusting(const QString &certificateDir)
{
    const QString caFile = certificateDir + QStringLiteral("/cert.pem");
    return [caFile] { return new WeatherTransfers(caFile); };
}

// From its next request on, the block asks the v6 service at host (a test's own server) in place
// of what the settings chose, with the query items they give.
inline Weather &askV6(Weather &block, const QString &host)
{
    ServiceSettings::Choice choice;
    choice.source = ServiceSettings::Source::V6;
    choice.host = host;
    choice.query = block.service().query;
    block.useService(choice);
    return block;
}

// The same for the keyless source, its two services at these hosts (empty for none).
inline Weather &askKeyless(Weather &block, const QString &forecastHost, const QString &airQualityHost)
{
    ServiceSettings::Choice choice;
    choice.source = ServiceSettings::Source::OpenMeteo;
    choice.forecastHost = forecastHost;
    choice.airQualityHost = airQualityHost;
    block.useService(choice);
    return block;
}

// The weather block inside a panel.
inline Weather &weatherOf(QWidget &panel)
{
    auto *block = panel.findChild<Weather *>();
    if (!block)
        qFatal("the panel has no weather block");
    return *block;
}

// A trusted HTTPS stub on 127.0.0.1 for the weather blocks of a test, which each ask it through
// serve(): the blocks made while this lives trust its certificate alone. A second certificate,
// trusted nowhere, is there for servers a block must refuse.
class WeatherService
{
public:
    WeatherService()
    {
        ready = HttpsStub::makeCertificate(certificates.path())
            && HttpsStub::makeCertificate(untrustedCertificates.path());
        if (!ready)
            return;
        WeatherClient::setDefaultTransport(trusting(certificates.path()));
        stub.reset(new HttpsStub(certificates.path()));
        ready = stub->start();
    }
    ~WeatherService() { WeatherClient::setDefaultTransport({}); }

    // Whether the certificates were made and the stub listens.
    bool isReady() const { return ready; }
    HttpsStub &server() { return *stub; }
    QString certificateDir() const { return certificates.path(); }
    QString untrustedCertificateDir() const { return untrustedCertificates.path(); }

    // The block (or the panel's) asks the stub as its v6 service.
    Weather &serve(Weather &block) { return askV6(block, stub->host()); }
    Weather &serve(QWidget &panel) { return serve(weatherOf(panel)); }

private:
    QTemporaryDir certificates;
    QTemporaryDir untrustedCertificates;
    QScopedPointer<HttpsStub> stub;
    bool ready = false;
};
