#pragma once

#include "weather.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

// What the weather block shows, found by its children: the picture, then the two lines.
struct Display {
    QLabel *icon;
    QLabel *weather;
    QLabel *temperatureAndCity;
};

inline Display display(Weather &block)
{
    const QList<QLabel *> labels = block.findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    Q_ASSERT(labels.size() == 3);
    return {labels.at(0), labels.at(1), labels.at(2)};
}

// The block's network manager, made with its first request. That request waits for the
// event loop; it is delivered here, before any network event, so that a spy on the manager
// made right after the block sees every reply. Null when the block sent nothing.
inline QNetworkAccessManager *manager(Weather &block)
{
    QCoreApplication::sendPostedEvents(&block, QEvent::MetaCall);
    return block.findChild<QNetworkAccessManager *>();
}

// Waits until the block has handled n replies (counted by a spy on the manager's finished
// signal) and disposed of them. The spy's own event loop, rather than a polling wait, lets a
// large body stream in at full speed.
inline bool handled(Weather &block, QSignalSpy &finished, int n, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (finished.size() < n)
        if (deadline.hasExpired() || !finished.wait(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
    return QTest::qWaitFor([&] { return manager(block)->findChildren<QNetworkReply *>().isEmpty(); }, 5000);
}
