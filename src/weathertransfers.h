#pragma once

#include "weatherrequest.h"

#include <QHash>
#include <QObject>

class QNetworkAccessManager;
class QNetworkReply;

// The network side of the weather client: its network manager and the replies, with the
// bounds on what a reply may hold. It lives on a thread of its own, so that however long Qt
// takes over an answer (it merges header lines in time that grows with the square of their
// number) the panel goes on painting, ticking and opening its menus. The client calls it
// with queued calls only, and hears of each transfer's end through finished().
class WeatherTransfers : public QObject
{
    Q_OBJECT

public:
    // Made on the client's thread, before it is moved to its own.
    explicit WeatherTransfers(qint64 maxAnswerBytes, qint64 maxHeaderBytes);

    void send(quint64 id, const WeatherRequest &request, int silenceMs, int deadlineMs);
    // Gives the transfer up; it then ends as given up, not tried again.
    void giveUp(quint64 id);
    // Drops the manager's connections, and the TLS sessions it keeps with them.
    void renewConnections();

signals:
    // The reply's request is left for the client to fill in.
    void finished(quint64 id, const WeatherReply &reply);

private slots:
    void replyFinished(QNetworkReply *reply);

private:
    struct Transfer {
        quint64 id = 0;
        QByteArray body; // what has come so far, read as it arrives
    };

    void guard(QNetworkReply *reply, int deadlineMs);
    void takeBody(QNetworkReply *reply);
    void readReply(QNetworkReply *reply, const Transfer &transfer, WeatherReply &result) const;

    const qint64 maxAnswerBytes;
    const qint64 maxHeaderBytes;
    QNetworkAccessManager *networkManager;
    QHash<QNetworkReply *, Transfer> transfers;
};
