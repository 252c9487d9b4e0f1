#pragma once

// How the panel meets the desktop it runs on: the platform plugin, GL integration and
// network bearer it asks Qt for, high-DPI scaling, and whether a compositing manager can blend its
// translucent background.

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QProcessEnvironment>

// The variables to set before the application object exists, for an environment that has
// these. A variable the user set, even to an empty value, is never among them.
QList<QPair<QByteArray, QByteArray>> platformDefaults(const QProcessEnvironment &environment);

// Sets those variables and Qt's high-DPI attributes; call before building the application.
void preparePlatform();

// True when the panel runs on Wayland itself (not through XWayland), where a window cannot
// move itself and has to ask the compositor to drag it.
bool onWayland();

// Whether a compositing manager runs for the panel's X screen (the owner of the
// _NET_WM_CM_S<n> selection), followed as one starts or stops. Outside X11 the desktop
// always composites (Wayland) or nothing is shown (offscreen), so it says true there.
class CompositorWatch : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit CompositorWatch(QObject *parent = nullptr);
    ~CompositorWatch() override;

    bool isRunning() const { return running; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, long *result) override;

signals:
    void runningChanged(bool running);

private:
    void check();

    bool running = true;
    int selectionNotify = -1; // the XFixes event by which Qt learns of a new owner
};
