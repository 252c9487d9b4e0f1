#include "httpsstub.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

bool HttpsStub::makeCertificate(const QString &dir, const QStringList &names)
{
    QString alternatives = QStringLiteral("subjectAltName=IP:127.0.0.1");
    for (const QString &name : names)
        alternatives += QStringLiteral(",DNS:") + name;
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   // An elliptic-curve key: its handshakes cost a fraction of an RSA key's,
                   // which counts in the tests that make thousands of connections.
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), alternatives,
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
    const QByteArray body = answer.cutAfter >= 0 ? answer.body.left(answer.cutAfter) : answer.body;
    const bool chunked = answer.chunked;
    const int dripMs = answer.dripMs;
    QPointer<QSslSocket> guarded(socket);
    const auto answerNow = [this, guarded, head, body, chunked, keepAlive, dripMs] {
        if (!guarded)
            return;
        guarded->write(head);
        if (dripMs > 0)
            drip(guarded, chunked ? framed(body, 0, body.size()) + "0\r\n\r\n" : body, dripMs);
        else
            send(guarded, body, 0, chunked, keepAlive);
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

// The part of body from at, size bytes long, in chunks of 64 KiB.
QByteArray HttpsStub::framed(const QByteArray &body, int at, int size)
{
    QByteArray chunks;
    for (const int end = qMin(at + size, int(body.size())); at < end; at += 65536) {
        const QByteArray chunk = body.mid(at, qMin(65536, end - at));
        chunks += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    return chunks;
}

// The body from at on, a slice in each turn of the event loop, never copied whole: the test's
// event loop is also the panel's, and encrypting or copying 20 MB at once would hold it up.
void HttpsStub::send(QSslSocket *socket, const QByteArray &body, int at, bool chunked, bool keepAlive)
{
    constexpr int slice = 1024 * 1024;
    if (at < body.size())
        socket->write(chunked ? framed(body, at, slice) : body.mid(at, slice));
    if (at + slice < body.size()) {
        QPointer<QSslSocket> guarded(socket);
        QTimer::singleShot(0, this, [this, guarded, body, at, chunked, keepAlive] {
            if (guarded)
                send(guarded, body, at + slice, chunked, keepAlive);
        });
        return;
    }
    if (chunked)
        socket->write("0\r\n\r\n");
    if (!keepAlive)
        socket->disconnectFromHost();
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
