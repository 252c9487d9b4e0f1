// An HTTPS weather service stand-in for driving the real panel from a shell script.
//
//   weatherstub --cert-dir DIR [--port N] [--port-file FILE] [--body FILE] [--log FILE]
//
// Makes DIR/cert.pem and DIR/key.pem when they are missing, listens on 127.0.0.1, prints
// "127.0.0.1:PORT" on stdout (and into --port-file), answers every GET with the body file,
// read anew per request so that a script can change the answer while the stub runs, and
// appends each request target to the log file as soon as it arrives. While the body file
// is missing (or none is given) it answers 503 with an empty body: a service not ready yet.

#include "httpsstub.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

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
    parser.addOptions({certDir, port, portFile, body, log});
    parser.process(app);

    if (!parser.isSet(certDir)) {
        std::fprintf(stderr, "weatherstub: --cert-dir is required\n");
        return 2;
    }
    const QString dir = parser.value(certDir);
    if (!QFileInfo::exists(dir + QStringLiteral("/cert.pem")) || !QFileInfo::exists(dir + QStringLiteral("/key.pem"))) {
        if (!HttpsStub::makeCertificate(dir)) {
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

    QFile logFile(parser.value(log));
    if (parser.isSet(log) && !logFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
        std::fprintf(stderr, "weatherstub: cannot open %s\n", qPrintable(logFile.fileName()));
        return 1;
    }
    QObject::connect(&stub, &HttpsStub::requestReceived, &stub, [&logFile](const QByteArray &target) {
        if (!logFile.isOpen())
            return;
        logFile.write(target + '\n');
        logFile.flush();
    });

    const QString bodyPath = parser.value(body);
    stub.setAnswerFor([bodyPath](const QByteArray &) {
        HttpsStub::Answer answer;
        QFile file(bodyPath);
        if (!bodyPath.isEmpty() && file.open(QIODevice::ReadOnly)) {
            answer.body = file.readAll();
        } else {
            answer.status = 503;
            answer.body.clear();
        }
        return answer;
    });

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
