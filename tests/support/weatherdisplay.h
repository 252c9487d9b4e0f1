#pragma once

#include "weather.h"
#include "weatherclient.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QTest>

// What the weather block shows: the picture, then the two lines.
struct Display {
    QLabel *icon;
    QLabel *weather;
    QLabel *temperatureAndCity;
};

// The block's label of that name; a block without it ends the test.
inline QLabel *blockLabel(Weather &block, const char *name)
{
    auto *label = block.findChild<QLabel *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    if (!label)
        qFatal("the weather block has no label %s", name);
    return label;
}

inline Display display(Weather &block)
{
    return {blockLabel(block, "iconLabel"), blockLabel(block, "weatherLabel"), blockLabel(block, "temCityLabel")};
}

// The client that sends the block's requests: each request ends in one finished() signal.
inline WeatherClient *client(Weather &block)
{
    return block.client();
}

// The same, once the block's first request has gone out. That request waits for the event
// loop; it is sent here, before any network event, so that a spy on the client made right
// after the block sees every request.
inline WeatherClient *asking(Weather &block)
{
    QCoreApplication::sendPostedEvents(&block, QEvent::MetaCall);
    return client(block);
}

// The reply a spy on WeatherClient::finished caught.
inline WeatherReply replyAt(const QSignalSpy &finished, int i)
{
    return finished.at(i).at(0).value<WeatherReply>();
}

// Waits until the block's client has finished n requests (counted by a spy on its finished
// signal) and has none left in flight. The spy's own event loop, rather than a polling wait,
// lets a large body stream in at full speed.
inline bool handled(Weather &block, QSignalSpy &finished, int n, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (finished.size() < n)
        if (deadline.hasExpired() || !finished.wait(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
    return QTest::qWaitFor([&] { return client(block)->requestsInFlight() == 0; }, 5000);
}

// Lets the posted layout requests run, which is where a window takes its new size after an
// answer.
inline void settle(QWidget &panel)
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    panel.layout()->activate();
}
