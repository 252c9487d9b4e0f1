// An HTTPS weather service stand-in for driving the real panel from a shell script.
//
//   weatherstub --cert-dir DIR [--port N] [--port-file FILE] [--body FILE] [--log FILE]
//               [--threads N] [--route PREFIX=FILE]... [--name HOST]...
//               [--header-bytes N] [--endless-header MS] [--reason-bytes N] [--chunk-bytes N]
//               [--drip MS] [--silent] [--keep-alive] [--silent-when-reused]
//
// Makes DIR/cert.pem and DIR/key.pem when they are missing, listens on 127.0.0.1, prints
// "127.0.0.1:PORT" on stdout (and into --port-file), answers every GET with the body file,
// read anew per request so that a script can change the answer while the stub runs, and
// appends each request target to the log file as soon as it arrives; a "{count}" in the body
// becomes the number of requests answered from a file so far, this one included. While the body file
// is missing (or none is given) it answers 503 with an empty body: a service not ready yet.
// With --threads N it accepts on N threads, each serving the connections it took, so that
// a client with several connections at once does not wait for one thread's handshakes.
// A --route answers the targets that begin with PREFIX from its own file (503 while it is
// missing), as two services on one stub. A --name goes into a certificate made here, so
// that the stub can stand for a server of that name.
// Hostile framings, for every answer: --header-bytes sends N bytes of short header lines
// (97 bytes each) before the usual ones; --endless-header ends the headers with a line that
// never ends, a slice of it every MS ms for as long as the client stays; --reason-bytes sends a
// status line whose reason is N bytes long; --chunk-bytes sends the body in chunks of N bytes;
// --drip sends the body a byte every MS ms; --silent takes each request and says nothing. Each
// answer is made as it goes out, never held whole. --keep-alive keeps each connection open for
// the next request, which --silent-when-reused then leaves unanswered.

#include "httpsstub.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {
struct Service {
    QString bodyPath;
    HttpsStub::Answer framing; // its body unused
    QList<QPair<QByteArray, QString>> routes; // target prefix, body file
    QFile log;
    QMutex logLock; // the serving threads share the log
    std::atomic<int> answered{0}; // requests taken, for the body's {count}
};

// Answers with the body file and logs each target, on whichever thread the stub lives in.
void serveFrom(HttpsStub &stub, Service &service)
{
    QObject::connect(&stub, &HttpsStub::requestReceived, &stub, [&service](const QByteArray &target) {
        const QMutexLocker lock(&service.logLock);
        if (!service.log.isOpen())
            return;
        service.log.write(target + '\n');
        service.log.flush();
    });
    stub.setAnswerFor([&service](const QByteArray &target) {
        QString bodyPath = service.bodyPath;
        for (const auto &route : service.routes)
            if (target.startsWith(route.first)) {
                bodyPath = route.second;
                break;
            }
        HttpsStub::Answer answer = service.framing;
        QFile file(bodyPath);
        if (!bodyPath.isEmpty() && file.open(QIODevice::ReadOnly)) {
            answer.body = file.readAll().replace("{count}", QByteArray::number(++service.answered));
        } else {
            answer.status = 503;
            answer.body.clear();
        }
        return answer;
    });
}

// A stub on a thread of its own that accepts on a copy of the listening socket: the kernel
// hands each new connection to one of the threads waiting on it.
struct ServingThread {
    QThread thread;
    HttpsStub *stub; // lives, and is deleted, on the thread
    bool accepting = false;

    ServingThread(const QString &dir, Service &service, qintptr listening)
        : stub(new HttpsStub(dir))
    {
        serveFrom(*stub, service);
        stub->moveToThread(&thread);
        thread.start();
        const int copy = ::dup(int(listening));
        QMetaObject::invokeMethod(stub, [this, copy] { accepting = stub->setSocketDescriptor(copy); },
                                  Qt::BlockingQueuedConnection);
    }
    ~ServingThread()
    {
        QMetaObject::invokeMethod(stub, [this] { delete stub; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("HTTPS stand-in for the weather service"));
    parser.addHelpOption();
    const QCommandLineOption certDir(QStringLiteral("cert-dir"),
        QStringLiteral("Folder of cert.pem and key.pem, made there when missing."), QStringLiteral("dir"));
    const QCommandLineOption port(QStringLiteral("port"),
        QStringLiteral("Port on 127.0.0.1; 0 lets the system choose."), QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption portFile(QStringLiteral("port-file"),
        QStringLiteral("Also write 127.0.0.1:PORT into this file, whole or not at all."), QStringLiteral("file"));
    const QCommandLineOption body(QStringLiteral("body"),
        QStringLiteral("File whose content answers each request; 503 while it is missing."), QStringLiteral("file"));
    const QCommandLineOption log(QStringLiteral("log"),
        QStringLiteral("Append each request target to this file, one a line."), QStringLiteral("file"));
    const QCommandLineOption threads(QStringLiteral("threads"),
        QStringLiteral("Serve connections on this many threads."), QStringLiteral("count"), QStringLiteral("1"));
    const QCommandLineOption route(QStringLiteral("route"),
        QStringLiteral("Answer targets that begin with PREFIX from FILE instead."), QStringLiteral("prefix=file"));
    const QCommandLineOption name(QStringLiteral("name"),
        QStringLiteral("A host name for the certificate made when there is none."), QStringLiteral("host"));
    const QCommandLineOption headerBytes(QStringLiteral("header-bytes"),
        QStringLiteral("Send this many bytes of short header lines first."), QStringLiteral("bytes"), QStringLiteral("0"));
    const QCommandLineOption endlessHeader(QStringLiteral("endless-header"),
        QStringLiteral("End the headers with a line that never ends, a slice every MS ms."), QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption chunkBytes(QStringLiteral("chunk-bytes"),
        QStringLiteral("Send the body in chunks of this many bytes."), QStringLiteral("bytes"), QStringLiteral("0"));
    const QCommandLineOption reasonBytes(QStringLiteral("reason-bytes"),
        QStringLiteral("Send a status line whose reason is this many bytes long."), QStringLiteral("bytes"), QStringLiteral("0"));
    const QCommandLineOption drip(QStringLiteral("drip"),
        QStringLiteral("Send the body a byte every MS ms."), QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption silent(QStringLiteral("silent"), QStringLiteral("Take each request and say nothing."));
    const QCommandLineOption keepAlive(QStringLiteral("keep-alive"),
        QStringLiteral("Keep each connection open for the next request."));
    const QCommandLineOption silentWhenReused(QStringLiteral("silent-when-reused"),
        QStringLiteral("Leave a request unanswered on a connection that answered one before."));
    parser.addOptions({certDir, port, portFile, body, log, threads, route, name, headerBytes, endlessHeader, reasonBytes,
                       chunkBytes, drip, silent, keepAlive, silentWhenReused});
    parser.process(app);

    if (!parser.isSet(certDir)) {
        std::fprintf(stderr, "weatherstub: --cert-dir is required\n");
        return 2;
    }
    const QString dir = parser.value(certDir);
    if (!QFileInfo::exists(dir + QStringLiteral("/cert.pem")) || !QFileInfo::exists(dir + QStringLiteral("/key.pem"))) {
        if (!HttpsStub::makeCertificate(dir, parser.values(name))) {
            std::fprintf(stderr, "weatherstub: openssl could not make a certificate in %s\n", qPrintable(dir));
            return 1;
        }
    }

    HttpsStub stub(dir);
    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    if (!portOk || portNumber > 65535 || !stub.start(quint16(portNumber))) {
        std::fprintf(stderr, "weatherstub: cannot listen on 127.0.0.1:%s: %s\n",
                     qPrintable(parser.value(port)), qPrintable(stub.errorString()));
        return 1;
    }

    bool threadsOk = false;
    const int threadCount = parser.value(threads).toInt(&threadsOk);
    if (!threadsOk || threadCount < 1 || threadCount > 64) {
        std::fprintf(stderr, "weatherstub: --threads takes a count from 1 to 64\n");
        return 2;
    }

    Service service;
    service.bodyPath = parser.value(body);
    // Each a count from 0; -1 for anything else.
    const auto count = [&parser](const QCommandLineOption &option) -> int {
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        return ok && value >= 0 ? value : -1;
    };
    service.framing.shortHeaderBytes = count(headerBytes);
    service.framing.endlessHeaderMs = count(endlessHeader);
    const int chunkSize = count(chunkBytes);
    service.framing.reasonBytes = count(reasonBytes);
    service.framing.dripMs = count(drip);
    if (service.framing.shortHeaderBytes < 0 || service.framing.endlessHeaderMs < 0 || chunkSize < 0
        || service.framing.reasonBytes < 0 || service.framing.dripMs < 0) {
        std::fprintf(stderr, "weatherstub: --header-bytes, --endless-header, --reason-bytes, --chunk-bytes and --drip "
                             "take a count from 0\n");
        return 2;
    }
    service.framing.neverAnswer = parser.isSet(silent);
    service.framing.keepAlive = parser.isSet(keepAlive);
    service.framing.silentWhenReused = parser.isSet(silentWhenReused);
    if (chunkSize > 0) {
        service.framing.chunked = true;
        service.framing.chunkBytes = chunkSize;
    }
    for (const QString &value : parser.values(route)) {
        const int equals = value.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            std::fprintf(stderr, "weatherstub: --route takes PREFIX=FILE, not %s\n", qPrintable(value));
            return 2;
        }
        service.routes.append({value.left(equals).toUtf8(), value.mid(equals + 1)});
    }
    service.log.setFileName(parser.value(log));
    if (parser.isSet(log) && !service.log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        std::fprintf(stderr, "weatherstub: cannot open %s\n", qPrintable(service.log.fileName()));
        return 1;
    }
    serveFrom(stub, service);
    std::vector<std::unique_ptr<ServingThread>> serving;
    for (int i = 1; i < threadCount; ++i) {
        serving.push_back(std::make_unique<ServingThread>(dir, service, stub.socketDescriptor()));
        if (!serving.back()->accepting) {
            std::fprintf(stderr, "weatherstub: a serving thread cannot accept on the socket\n");
            return 1;
        }
    }

    const QByteArray host = stub.host().toUtf8();
    if (parser.isSet(portFile)) {
        // A reader polling for the file never sees half a line.
        QSaveFile file(parser.value(portFile));
        if (!file.open(QIODevice::WriteOnly) || file.write(host + '\n') < 0 || !file.commit()) {
            std::fprintf(stderr, "weatherstub: cannot write %s\n", qPrintable(parser.value(portFile)));
            return 1;
        }
    }
    std::printf("%s\n", host.constData());
    std::fflush(stdout);
    return app.exec();
}
