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
                   // An elliptic-curve key: its handshakes cost a fraction of an RSA key's,
                   // which counts in the tests that make thousands of connections.
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"),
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
        key = QSslKey(keyFile.readAll(), QSsl::Ec);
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
    if (!tickets) {
        QSslConfiguration configuration = socket->sslConfiguration();
        configuration.setProtocol(QSsl::TlsV1_2);
        configuration.setSslOption(QSsl::SslOptionDisableSessionTickets, true);
        socket->setSslConfiguration(configuration);
    }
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
    lastRequest = request.left(request.indexOf("\r\n\r\n"));
    emit requestReceived(target);

    const Answer answer = chooser ? chooser(target) : fixed;
    if (answer.neverAnswer)
        return;
    const bool keepAlive = answer.keepAlive;
    if (keepAlive) { // the next request on this connection starts afresh
        socket->setProperty("request", request.mid(request.indexOf("\r\n\r\n") + 4));
        socket->setProperty("answered", false);
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Stub\r\n"
        + "Content-Type: application/json; charset=utf-8\r\n";
    if (answer.chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (!answer.noLength)
        head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    head += answer.extraHeaders + (keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n");
    QByteArray body = answer.cutAfter >= 0 ? answer.body.left(answer.cutAfter) : answer.body;
    if (answer.chunked) {
        QByteArray chunks;
        for (int at = 0; at < body.size(); at += 65536) {
            const QByteArray chunk = body.mid(at, 65536);
            chunks += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        }
        body = chunks + "0\r\n\r\n";
    }
    const int dripMs = answer.dripMs;
    QPointer<QSslSocket> guarded(socket);
    const auto answerNow = [this, guarded, head, body, keepAlive, dripMs] {
        if (!guarded)
            return;
        if (dripMs > 0) {
            guarded->write(head);
            drip(guarded, body, dripMs);
            return;
        }
        send(guarded, head + body, keepAlive);
    };
    if (answer.held)
        heldAnswers.append(answerNow);
    else
        QTimer::singleShot(answer.delayMs, this, answerNow);
}

void HttpsStub::releaseHeld()
{
    const QList<std::function<void()>> answers = std::move(heldAnswers);
    heldAnswers.clear();
    for (const auto &answer : answers)
        answer();
}

// In slices, each in a turn of the event loop of its own: encrypting 20 MB at once would
// hold up the process's event loop, which in a test is also the panel's.
void HttpsStub::send(QSslSocket *socket, const QByteArray &data, bool keepAlive)
{
    constexpr int slice = 1024 * 1024;
    socket->write(data.left(slice));
    if (data.size() <= slice) {
        if (!keepAlive)
            socket->disconnectFromHost();
        return;
    }
    QPointer<QSslSocket> guarded(socket);
    QTimer::singleShot(0, this, [this, guarded, data, keepAlive] {
        if (guarded)
            send(guarded, data.mid(slice), keepAlive);
    });
}

void HttpsStub::drip(QSslSocket *socket, const QByteArray &rest, int everyMs)
{
    if (rest.isEmpty()) {
        socket->disconnectFromHost();
        return;
    }
    socket->write(rest.left(1));
    QPointer<QSslSocket> guarded(socket);
    QTimer::singleShot(everyMs, this, [this, guarded, rest, everyMs] {
        if (guarded)
            drip(guarded, rest.mid(1), everyMs);
    });
}
