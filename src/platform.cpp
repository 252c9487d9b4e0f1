#include "platform.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <QX11Info>

#include <fontconfig/fontconfig.h>
#include <netwm.h>
#include <xcb/xcb.h>

#include <cstring>
#include <future>

namespace {
const QByteArray glIntegration = QByteArrayLiteral("QT_XCB_GL_INTEGRATION");
const QByteArray platform = QByteArrayLiteral("QT_QPA_PLATFORM");
const QByteArray genericBearer = QByteArrayLiteral("QT_EXCLUDE_GENERIC_BEARER");
const QByteArray sharedMemory = QByteArrayLiteral("QT_XCB_NO_MITSHM");

bool waylandSession(const QProcessEnvironment &environment)
{
    return environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland")
        || !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
}

std::future<void> &fontConfiguration()
{
    static std::future<void> reading;
    return reading;
}
}

QList<QPair<QByteArray, QByteArray>> platformDefaults(const QProcessEnvironment &environment)
{
    QList<QPair<QByteArray, QByteArray>> defaults;
    // A frameless tool window on Wayland can neither place itself nor stay on top, so where
    // XWayland is at hand the panel runs through it, unless the user chose a platform.
    if (!environment.contains(QString::fromLatin1(platform)) && waylandSession(environment)
        && !environment.value(QStringLiteral("DISPLAY")).isEmpty())
        defaults.append({platform, QByteArrayLiteral("xcb")});
    // The panel paints nothing with OpenGL, yet Qt's xcb platform loads the whole GL stack
    // at start by default: some 50 MB resident and about half the start-up time, for the
    // same pixels.
    if (!environment.contains(QString::fromLatin1(glIntegration)))
        defaults.append({glIntegration, QByteArrayLiteral("none")});
    // Qt's generic network bearer polls every interface every 10 s for as long as a network
    // manager lives, only to tell whether the machine is online; the panel just sends its
    // requests and lets them fail. Without it no poll wakes the idle panel. (The weather
    // client's network thread keeps the other bearers from loading too, weathertransfers.cpp;
    // this holds for any manager made first.)
    if (!environment.contains(QString::fromLatin1(genericBearer)))
        defaults.append({genericBearer, QByteArrayLiteral("1")});
    // Through shared memory, Qt's xcb platform waits for the X server to be done with the last
    // picture before it paints the window again: a round trip, and a wake of its event thread,
    // at every tick. The row's repaints are a few small rectangles, cheaper sent over the
    // connection (a fifth less CPU time under traffic).
    if (!environment.contains(QString::fromLatin1(sharedMemory)))
        defaults.append({sharedMemory, QByteArrayLiteral("1")});
    return defaults;
}

void preparePlatform()
{
    for (const auto &variable : platformDefaults(QProcessEnvironment::systemEnvironment()))
        qputenv(variable.first.constData(), variable.second);
    // Qt 5 draws at one device pixel per pixel unless asked; the user's QT_SCALE_FACTOR,
    // QT_ENABLE_HIGHDPI_SCALING=0 or QT_AUTO_SCREEN_SCALE_FACTOR=0 still stand.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
}

void readFontConfigurationAhead()
{
    // Qt's font database starts with FcInit() too, which then finds the configuration read.
    fontConfiguration() = std::async(std::launch::async, [] { FcInit(); });
}

void awaitFontConfiguration()
{
    if (fontConfiguration().valid())
        fontConfiguration().wait();
}

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void markAsDesktopWidget(QWindow *window)
{
    if (!window || !QX11Info::isPlatformX11())
        return;
    // The window manager reads these (EWMH) when it first maps the window; Qt adds its own
    // states to the list, as it finds it, when it shows the window. KWindowSystem's own
    // facade would load its platform plugin for this, at start-up.
    const NET::States states = NET::Sticky | NET::KeepAbove | NET::SkipTaskbar | NET::SkipPager;
    NETWinInfo info(QX11Info::connection(), xcb_window_t(window->winId()), QX11Info::appRootWindow(),
                    NET::WMState | NET::WMDesktop, NET::Properties2());
    info.setDesktop(NETWinInfo::OnAllDesktops);
    info.setState(states, states);
}

void takeUserTimeNow()
{
    if (QX11Info::isPlatformX11())
        QX11Info::setAppUserTime(QX11Info::getTimestamp());
}

CompositorWatch::CompositorWatch(QObject *parent)
    : QObject(parent)
{
    if (!QX11Info::isPlatformX11())
        return;
    running = QX11Info::isCompositingManagerRunning();
    // Qt listens for a change of the selection's owner through XFixes and keeps the answer;
    // the panel only needs to hear when that happens.
    xcb_connection_t *connection = QX11Info::connection();
    const char name[] = "XFIXES";
    xcb_query_extension_reply_t *reply = xcb_query_extension_reply(
        connection, xcb_query_extension(connection, uint16_t(std::strlen(name)), name), nullptr);
    if (reply && reply->present)
        selectionNotify = reply->first_event; // XFixesSelectionNotify is its first event
    free(reply);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

CompositorWatch::~CompositorWatch()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool CompositorWatch::nativeEventFilter(const QByteArray &eventType, void *message, long *)
{
    if (selectionNotify < 0 || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // Qt handles the event after the filters, so its answer is read once it has.
    if ((event->response_type & 0x7f) == selectionNotify)
        QTimer::singleShot(0, this, &CompositorWatch::check);
    return false;
}

void CompositorWatch::check()
{
    const bool now = QX11Info::isCompositingManagerRunning();
    if (now == running)
        return;
    running = now;
    emit runningChanged(running);
}
