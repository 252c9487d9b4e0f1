#include "httpsstub.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

namespace {
// A piece of an answer as it is handed to the connection, and what may wait in the
// connection's buffers before the next piece is made: enough to keep loopback busy, little
// enough that a stub never holds a large answer whole (whose memory would count where the
// stub shares the client's process), nor encrypts much of it at once on an event loop that
// the client under test may share.
constexpr int pieceBytes = 64 * 1024;
constexpr qint64 bufferedBytes = 4 * pieceBytes;
// What each turn of a header line that never ends adds to it.
constexpr int endlessSliceBytes = 4096;

// The bytes of one answer, made a piece at a time as they go out: the status line and the
// headers, then an endless header line or the body, framed as the answer asks.
class AnswerStream
{
public:
    explicit AnswerStream(const HttpsStub::Answer &answer)
        : shortHeaderBytes(answer.shortHeaderBytes)
        , endless(answer.endlessHeaderMs > 0)
        , body(answer.cutAfter >= 0 ? answer.body.left(answer.cutAfter) : answer.body)
        , chunked(answer.chunked)
        , chunkBytes(qMax(1, answer.chunkBytes))
        , bodyPieceBytes(answer.dripMs > 0 ? 1 : pieceBytes)
    {
        head = "HTTP/1.1 " + QByteArray::number(answer.status) + " "
            + (answer.reasonBytes > 0 ? QByteArray(answer.reasonBytes, 'r') : QByteArray("Stub")) + "\r\n"
            + "Content-Type: application/json; charset=utf-8\r\n";
        if (answer.chunked)
            head += "Transfer-Encoding: chunked\r\n";
        else if (!answer.noLength)
            head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
        headEnd = answer.extraHeaders;
        if (endless)
            headEnd += "X-Endless: ";
        else
            headEnd += answer.keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    }

    // The next piece: of the headers up to pieceBytes, of the body a piece at a time (a byte
    // when it drips), of an endless line a slice. Empty once the answer is all out.
    QByteArray next()
    {
        QByteArray piece;
        piece.reserve(pieceBytes + HttpsStub::shortHeaderLineBytes);
        while (stage < Stage::Endless && piece.size() < pieceBytes) {
            switch (stage) {
            case Stage::Head:
                piece += head;
                stage = Stage::ShortLines;
                break;
            case Stage::ShortLines:
                if (shortLine * HttpsStub::shortHeaderLineBytes >= shortHeaderBytes)
                    stage = Stage::HeadEnd;
                else
                    appendShortLine(piece);
                break;
            default:
                piece += headEnd;
                stage = endless ? Stage::Endless : Stage::Body;
            }
        }
        if (!piece.isEmpty())
            return piece;
        if (stage == Stage::Endless)
            return QByteArray(endlessSliceBytes, 'h');
        piece = std::move(rest);
        rest.clear();
        while (piece.size() < bodyPieceBytes && stage != Stage::Done) {
            if (stage == Stage::Last) {
                if (chunked)
                    piece += "0\r\n\r\n";
                stage = Stage::Done;
            } else if (at >= body.size()) {
                stage = Stage::Last;
            } else {
                const int size = qMin(chunked ? chunkBytes : bodyPieceBytes - int(piece.size()), int(body.size()) - at);
                if (chunked)
                    piece += QByteArray::number(size, 16) + "\r\n";
                piece.append(body.constData() + at, size);
                if (chunked)
                    piece += "\r\n";
                at += size;
            }
        }
        if (piece.size() > bodyPieceBytes) { // the rest of a chunk goes with the next piece
            rest = piece.mid(bodyPieceBytes);
            piece.truncate(bodyPieceBytes);
        }
        return piece;
    }

private:
    // The next short line, named by its number, the lowest digit first: any two names differ
    // in their first few letters, as those of a real answer's headers do. Written in place,
    // since a slow allocator (the sanitizers') would otherwise hold up the sending.
    void appendShortLine(QByteArray &piece)
    {
        static const QByteArray pattern = "00000000-Pad: "
            + QByteArray(HttpsStub::shortHeaderLineBytes - 16, 'h') + "\r\n";
        const int at = piece.size();
        piece += pattern;
        char *digits = piece.data() + at;
        for (qint64 number = shortLine++, i = 0; i < 8; ++i, number /= 10)
            digits[i] = char('0' + number % 10);
    }

    enum class Stage { Head, ShortLines, HeadEnd, Endless, Body, Last, Done };
    Stage stage = Stage::Head;
    QByteArray head;
    qint64 shortHeaderBytes;
    qint64 shortLine = 0;
    QByteArray headEnd;
    bool endless;
    QByteArray body;
    int at = 0;
    bool chunked;
    int chunkBytes;
    int bodyPieceBytes;
    QByteArray rest;
};

// Sends an answer on a connection as fast as the connection takes it, or a piece every so
// many ms, and closes the connection after it unless it is kept alive. Goes with the
// connection, should the client leave first.
class Outgoing : public QObject
{
public:
    Outgoing(QSslSocket *socket, const AnswerStream &stream, int everyMs, bool keepAlive)
        : QObject(socket)
        , socket(socket)
        , stream(stream)
        , paced(everyMs > 0)
        , keepAlive(keepAlive)
    {
        if (paced) {
            auto *timer = new QTimer(this);
            connect(timer, &QTimer::timeout, this, &Outgoing::pump);
            timer->start(everyMs);
        } else {
            connect(socket, &QSslSocket::encryptedBytesWritten, this, &Outgoing::pump);
            connect(socket, &QSslSocket::bytesWritten, this, &Outgoing::pump);
        }
        pump();
    }

private:
    void pump()
    {
        if (ended || socket->state() != QAbstractSocket::ConnectedState)
            return;
        while (socket->bytesToWrite() + socket->encryptedBytesToWrite() < bufferedBytes) {
            const QByteArray piece = stream.next();
            if (piece.isEmpty()) {
                ended = true;
                if (!keepAlive)
                    socket->disconnectFromHost();
                deleteLater();
                return;
            }
            socket->write(piece);
            if (paced)
                return;
        }
    }

    QSslSocket *socket;
    AnswerStream stream;
    bool paced;
    bool keepAlive;
    bool ended = false;
};
} // namespace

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
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    if (!handshakes)
        return;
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
    const int served = socket->property("served").toInt();
    socket->setProperty("served", served + 1);
    if (answer.neverAnswer || (answer.silentWhenReused && served > 0))
        return;
    const bool keepAlive = answer.keepAlive;
    if (keepAlive) { // the next request on this connection starts afresh
        socket->setProperty("request", request.mid(request.indexOf("\r\n\r\n") + 4));
        socket->setProperty("answered", false);
    }
    QPointer<QSslSocket> guarded(socket);
    const AnswerStream stream(answer);
    const int everyMs = answer.dripMs > 0 ? answer.dripMs : answer.endlessHeaderMs;
    const auto answerNow = [guarded, stream, everyMs, keepAlive] {
        if (guarded)
            new Outgoing(guarded, stream, everyMs, keepAlive);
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
