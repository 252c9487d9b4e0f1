#pragma once

#include "httpsstub.h"

#include <QTemporaryDir>

// A trusted HTTPS stub on 127.0.0.1 that every weather block asks while this lives.
class WeatherService
{
public:
    WeatherService()
    {
        ready = HttpsStub::makeCertificate(certificates.path());
        if (!ready)
            return;
        HttpsStub::trustCertificate(certificates.path());
        stub.reset(new HttpsStub(certificates.path()));
        ready = stub->start();
        qputenv("QUORVELDESK_WEATHER_HOST", stub->host().toLatin1());
    }
    ~WeatherService() { qputenv("QUORVELDESK_WEATHER_HOST", ""); }

    // Whether the certificate was made and the stub listens.
    bool isReady() const { return ready; }
    HttpsStub &server() { return *stub; }
    QString certificateDir() const { return certificates.path(); }

private:
    QTemporaryDir certificates;
    QScopedPointer<HttpsStub> stub;
    bool ready = false;
};
