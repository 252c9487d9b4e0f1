#pragma once

// How the panel meets the desktop it runs on: the platform plugin, GL integration, network
// bearer and way of sending pictures to the X server it asks Qt for, high-DPI scaling, when
// the font configuration is read, whether a compositing manager can blend its translucent
// background, and what it asks of the window manager.

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QProcessEnvironment>

class QWindow;

// The variables to set before the application object exists, for an environment that has
// these. A variable the user set, even to an empty value, is never among them.
QList<QPair<QByteArray, QByteArray>> platformDefaults(const QProcessEnvironment &environment);

// Sets those variables and Qt's high-DPI attributes; call before building the application.
void preparePlatform();

// Fontconfig reads the desktop's font configuration, some 5 ms of its XML files, when a font
// is first asked for. This has it read on another core while the panel claims its name and
// builds its row. Call once the application object exists: while Qt's platform connects it
// may change the environment, which fontconfig reads.
void readFontConfigurationAhead();

// Waits until that is done (at once if it was never started), so that the first font asked
// for does not read the configuration a second time beside it.
void awaitFontConfiguration();

// True when the panel runs on Wayland itself (not through XWayland), where a window cannot
// move itself and has to ask the compositor to drag it.
bool onWayland();

// Asks the window manager to treat the window as a widget on the desktop: shown on every
// workspace (sticky, on all desktops), above other windows, and left out of task bars and
// pagers. For a window that exists and has not been shown yet, and again once it is managed,
// when the requests go to the manager as messages; X11 only, nothing elsewhere.
void markAsDesktopWidget(QWindow *window);

// An action asked for from a key binding or a terminal is the user's own: the window it opens
// may take the keyboard from the active one, which a window manager allows only for input
// newer than that window's. This makes the panel's last user input now. X11 only.
void takeUserTimeNow();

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
