#pragma once

#include "commandline.h"

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// One panel per login. The first start claims the panel's application id on the session bus
// (ApplicationService answers there); where there is no session bus, a lock file in the
// user's runtime directory, with a local socket beside it for the requests. A later start
// finds that panel and hands its request over instead of showing anything.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    static const QString applicationId; // org.quorveldesk.QuorvelDesk

    // The runtime directory holds the lock and the socket where there is no session bus.
    explicit SingleInstance(const QString &runtimeDirectory = defaultRuntimeDirectory(), QObject *parent = nullptr);
    ~SingleInstance() override;

    static QString defaultRuntimeDirectory();

    // True when this process is now the panel of the login (or cannot tell, the lock being
    // impossible to make: then it runs as one, and says so); false when another panel is.
    bool claim();
    // Gives the panel that claimed first this action; true once it has taken it.
    bool handOver(PanelAction action);

    // How long a start waits for the running panel to take its request.
    static constexpr int handOverMs = 3000;

signals:
    // A request from a later start or from the bus, for this panel.
    void requested(PanelAction action);

private:
    bool claimOnBus();
    bool claimLock();
    bool handOverOnBus(PanelAction action);
    bool handOverLocally(PanelAction action);
    void takeLocalRequest(QLocalSocket *socket);

    const QString lockPath;
    const QString socketPath;
    bool onBus = false;
    std::unique_ptr<QLockFile> lock;
    QLocalServer *server = nullptr;
};
