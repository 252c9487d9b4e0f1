#include "httpsstub.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

bool HttpsStub::makeCertificate(const QString &dir)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), dir + QStringLiteral("/key.pem"),
                   QStringLiteral("-out"), dir + QStringLiteral("/cert.pem")});
    return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit
        && openssl.exitCode() == 0;
}

void HttpsStub::trustCertificate(const QString &dir)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(QSslCertificate::fromPath(dir + QStringLiteral("/cert.pem")));
    QSslConfiguration::setDefaultConfiguration(configuration);
}

HttpsStub::HttpsStub(const QString &certificateDir, QObject *parent)
    : QTcpServer(parent)
{
    QFile certFile(certificateDir + QStringLiteral("/cert.pem"));
    QFile keyFile(certificateDir + QStringLiteral("/key.pem"));
    if (certFile.open(QIODevice::ReadOnly))
        certificate = QSslCertificate(certFile.readAll());
    if (keyFile.open(QIODevice::ReadOnly))
        key = QSslKey(keyFile.readAll(), QSsl::Rsa);
    fixed.body = "{}";
}

bool HttpsStub::start(quint16 port)
{
    return listen(QHostAddress::LocalHost, port);
}

QString HttpsStub::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(serverPort());
}

void HttpsStub::incomingConnection(qintptr socketDescriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        delete socket;
        return;
    }
    // Without it a small answer can wait on the client's delayed acknowledgement.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setLocalCertificate(certificate);
    socket->setPrivateKey(key);
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // A client that refuses the certificate just goes away.
    connect(socket, &QAbstractSocket::errorOccurred,
            socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { serve(socket); });
    socket->startServerEncryption();
}

void HttpsStub::serve(QSslSocket *socket)
{
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
        return;
    socket->setProperty("answered", true);

    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    const QByteArray target = requestLine.value(1);
    targets.append(target);
    emit requestReceived(target);

    const Answer answer = chooser ? chooser(target) : fixed;
    if (answer.neverAnswer)
        return;
    const bool keepAlive = answer.keepAlive;
    if (keepAlive) { // the next request on this connection starts afresh
        socket->setProperty("request", request.mid(request.indexOf("\r\n\r\n") + 4));
        socket->setProperty("answered", false);
    }
    const QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Stub\r\n"
        + "Content-Type: application/json; charset=utf-8\r\n"
        + "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n"
        + answer.extraHeaders + (keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n")
        + (answer.cutAfter >= 0 ? answer.body.left(answer.cutAfter) : answer.body);
    QPointer<QSslSocket> guarded(socket);
    QTimer::singleShot(answer.delayMs, this, [guarded, response, keepAlive] {
        if (!guarded)
            return;
        guarded->write(response);
        if (!keepAlive)
            guarded->disconnectFromHost();
    });
}
