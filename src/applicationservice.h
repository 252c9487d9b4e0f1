#pragma once

#include "commandline.h"

#include <QDBusContext>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

// The panel on the session bus, as desktops start and steer applications: the interface
// org.freedesktop.Application at /org/quorveldesk/QuorvelDesk. Activate is a start with no
// action; ActivateAction takes the actions by their names ("refresh", "change-city",
// "quit"). Each call is answered at once, and the action follows from the event loop.
class ApplicationService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    static const QString interfaceName;
    static const QString objectPath;

    explicit ApplicationService(QObject *parent = nullptr);

public slots:
    Q_SCRIPTABLE void Activate(const QVariantMap &platformData);
    Q_SCRIPTABLE void ActivateAction(const QString &action, const QVariantList &parameter,
                                     const QVariantMap &platformData);

signals:
    void requested(PanelAction action);

private:
    void request(PanelAction action);
};
