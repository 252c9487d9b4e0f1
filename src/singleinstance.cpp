#include "singleinstance.h"

#include "applicationservice.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace {
// A start with no action, on the local socket; the others go by their names.
const QString showRequest = QStringLiteral("activate");
const QByteArray takenReply = QByteArrayLiteral("ok\n");
// No request is longer; a client that sends more, or nothing, is let go.
constexpr qint64 maxRequestBytes = 64;
// How often a later start looks for the socket of a panel that holds the lock but is not
// listening yet: it may be starting this very moment.
constexpr int connectRetryMs = 50;

QString requestName(PanelAction action)
{
    return action == PanelAction::Show ? showRequest : actionName(action);
}

std::optional<PanelAction> requestNamed(const QString &name)
{
    return name == showRequest ? PanelAction::Show : actionNamed(name);
}
}

const QString SingleInstance::applicationId = QStringLiteral("org.quorveldesk.QuorvelDesk");

SingleInstance::SingleInstance(const QString &runtimeDirectory, QObject *parent)
    : QObject(parent)
    , lockPath(runtimeDirectory + QLatin1Char('/') + applicationId + QStringLiteral(".lock"))
    , socketPath(runtimeDirectory + QLatin1Char('/') + applicationId + QStringLiteral(".socket"))
{
}

SingleInstance::~SingleInstance()
{
    if (server) {
        server->close();
        QLocalServer::removeServer(socketPath);
    }
}

QString SingleInstance::defaultRuntimeDirectory()
{
    // $XDG_RUNTIME_DIR, or a folder of the user's own that Qt makes where it is not set.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

bool SingleInstance::claim()
{
    onBus = QDBusConnection::sessionBus().isConnected();
    return onBus ? claimOnBus() : claimLock();
}

bool SingleInstance::claimOnBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is there before the name, so that whoever finds the name finds it too.
    auto *service = new ApplicationService(this);
    connect(service, &ApplicationService::requested, this, &SingleInstance::requested);
    if (!bus.registerObject(ApplicationService::objectPath, service, QDBusConnection::ExportScriptableSlots)) {
        qWarning() << "the panel's object could not be put on the session bus:" << bus.lastError().message();
        delete service;
        return claimLock();
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        applicationId, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return true;
    bus.unregisterObject(ApplicationService::objectPath);
    delete service;
    if (!reply.isValid()) {
        // A bus that refuses the name for another reason than an owner: one panel still.
        qWarning() << "the session bus gave no answer for the name" << applicationId << reply.error().message();
        onBus = false;
        return claimLock();
    }
    return false;
}

bool SingleInstance::claimLock()
{
    QDir().mkpath(QFileInfo(lockPath).absolutePath());
    lock = std::make_unique<QLockFile>(lockPath);
    // Stale only when the panel that wrote it has gone, however long it ran.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError)
            return false;
        qWarning() << "the lock that keeps the panel to one could not be made; it runs anyway:" << lockPath;
        return true;
    }
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Whatever is left there is a former panel's: the lock is this one's now.
    QLocalServer::removeServer(socketPath);
    if (!server->listen(socketPath)) {
        qWarning() << "the panel takes no requests from later starts:" << socketPath << server->errorString();
        return true;
    }
    connect(server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = server->nextPendingConnection())
            takeLocalRequest(socket);
    });
    return true;
}

void SingleInstance::takeLocalRequest(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // One that says nothing is let go.
    QTimer::singleShot(handOverMs, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > maxRequestBytes)
                socket->abort();
            return;
        }
        const std::optional<PanelAction> action =
            requestNamed(QString::fromLatin1(socket->readLine(maxRequestBytes)).trimmed());
        // Written out before the request is carried out: a quit would end the event loop
        // that was to write it, and the later start would take the request as refused.
        if (action) {
            socket->write(takenReply);
            socket->flush();
        }
        socket->disconnectFromServer();
        if (action)
            emit requested(*action);
    });
}

bool SingleInstance::handOver(PanelAction action)
{
    return onBus ? handOverOnBus(action) : handOverLocally(action);
}

bool SingleInstance::handOverOnBus(PanelAction action)
{
    QDBusMessage call = QDBusMessage::createMethodCall(applicationId, ApplicationService::objectPath,
                                                       ApplicationService::interfaceName,
                                                       action == PanelAction::Show ? QStringLiteral("Activate")
                                                                                   : QStringLiteral("ActivateAction"));
    if (action == PanelAction::Show)
        call << QVariantMap();
    else
        call << actionName(action) << QVariantList() << QVariantMap();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, handOverMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    qWarning() << "the running panel did not take the request:" << reply.errorMessage();
    return false;
}

bool SingleInstance::handOverLocally(PanelAction action)
{
    const QDeadlineTimer deadline(handOverMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        if (deadline.hasExpired()) {
            qWarning() << "the running panel takes no requests:" << socketPath << socket.errorString();
            return false;
        }
        QThread::msleep(connectRetryMs);
    }
    socket.write(requestName(action).toLatin1() + '\n');
    QByteArray reply;
    while (!reply.endsWith('\n') && socket.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1))))
        reply += socket.readAll();
    if (reply == takenReply)
        return true;
    qWarning() << "the running panel did not take the request";
    return false;
}
