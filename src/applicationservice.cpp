#include "applicationservice.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QMetaObject>

const QString ApplicationService::interfaceName = QStringLiteral("org.freedesktop.Application");
const QString ApplicationService::objectPath = QStringLiteral("/org/quorveldesk/QuorvelDesk");

ApplicationService::ApplicationService(QObject *parent)
    : QObject(parent)
{
}

void ApplicationService::Activate(const QVariantMap &)
{
    request(PanelAction::Show);
}

void ApplicationService::ActivateAction(const QString &action, const QVariantList &, const QVariantMap &)
{
    const std::optional<PanelAction> named = actionNamed(action);
    if (!named) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such action: %1").arg(action.left(64)));
        return;
    }
    request(*named);
}

// The caller's reply goes out before the action runs: quitting, or a dialog's own event loop,
// would otherwise hold it back.
void ApplicationService::request(PanelAction action)
{
    QMetaObject::invokeMethod(this, [this, action] { emit requested(action); }, Qt::QueuedConnection);
}
