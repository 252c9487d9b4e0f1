#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QTcpServer>

#include <functional>

class QSslSocket;

// A small HTTPS server on 127.0.0.1 that answers every GET with a programmed answer and
// keeps the request targets it saw. Its certificate is made at run time with openssl.
class HttpsStub : public QTcpServer
{
    Q_OBJECT

public:
    struct Answer {
        int status = 200;
        QByteArray body;
        int delayMs = 0;          // wait before answering
        bool neverAnswer = false; // accept the request and stay silent
        QByteArray extraHeaders;  // whole header lines, each ending in \r\n
        int cutAfter = -1;        // send only this many bytes of the body, then close
                                  // (Content-Length still gives the whole body's size)
        bool keepAlive = false;   // keep the connection open for the next request
        bool noLength = false;    // no Content-Length: the body ends where the connection does
        bool chunked = false;     // in chunks of chunkBytes, with no Content-Length
        int dripMs = 0;           // the body one byte at a time, one every so many ms
        bool held = false;        // kept back until releaseHeld()
        int chunkBytes = 65536;   // the size of each chunk of a chunked body
        qint64 shortHeaderBytes = 0; // this many bytes of header lines of 97 bytes each
        // After the other headers, one header line that never ends: a slice of it every so
        // many ms, for as long as the client stays.
        int endlessHeaderMs = 0;
        int reasonBytes = 0;       // a reason phrase of this many bytes on the status line
        // Silent on a kept-alive connection after its first answer, as a server that took
        // the connection's next request and lost it.
        bool silentWhenReused = false;
    };

    // The length of each of the short header lines, its line end included; each has a name of
    // its own.
    static constexpr int shortHeaderLineBytes = 97;

    // Makes a self-signed certificate for 127.0.0.1, and for the host names given, in dir
    // (cert.pem, key.pem).
    static bool makeCertificate(const QString &dir, const QStringList &names = {});

    explicit HttpsStub(const QString &certificateDir, QObject *parent = nullptr);

    bool start(quint16 port = 0);
    QString host() const; // "127.0.0.1:<port>"

    // Off: TLS 1.2 without session tickets. On (as made): TLS 1.3, where the server hands
    // out session tickets after every handshake.
    void setSessionTickets(bool on) { tickets = on; }
    // Off: connections are taken and never spoken to, as by a network that swallows what it
    // is sent; no handshake, no request.
    void setHandshakes(bool on) { handshakes = on; }

    void setAnswer(const Answer &answer) { fixed = answer; chooser = nullptr; }
    void setAnswerFor(std::function<Answer(const QByteArray &target)> choose) { chooser = std::move(choose); }

    // Sends the answers held back so far.
    void releaseHeld();

    QList<QByteArray> targets; // request targets, such as /api/?version=v6&cityid=101010100
    QByteArray lastRequest;    // the request line and headers of the last request

signals:
    void requestReceived(const QByteArray &target);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void serve(QSslSocket *socket);

    QSslCertificate certificate;
    QSslKey key;

    Answer fixed;
    bool tickets = true;
    bool handshakes = true;
    QList<std::function<void()>> heldAnswers;
    std::function<Answer(const QByteArray &)> chooser;
};
