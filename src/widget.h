#pragma once

// The panel: one frameless, translucent, always-on-top row that the user drags around.
//
//   Widget       this window; its form holds the arrows and the two speed texts, and it
//                is the throughput meter (tick(), every 1.5 s, over the kernel's byte
//                counters, kept open in kernelfile.h, parsed and turned into rates in
//                netdev.h).
//   Temperature  the ring gauge, first in the row; it reads the CPU's sensor every 2 s
//                (sensor.h chooses the file, thermal.h reads it).
//   Ticker       the one timer of both (ticker.h), so that a tick and a refresh that fall
//                together are painted in one pass of the row.
//   Weather      the weather block, last in the row; it owns the change-city dialog
//                (ChangCity), the city directory (citylist.h) and the refresh timer.
//
// platform.h says how the panel meets the desktop: Wayland, high DPI, the compositor that
// decides between a translucent and an opaque background, and the hints that keep it on
// every workspace and out of task bars; placement.h where it and its menus go on the
// monitors. Where the user drags it is stored in the settings file (settingsfile.h) for the
// next start. What keeps it readable by everyone: drawnfont.h (a family for the characters the
// desktop's font leaves blank), texthalo.h (a light halo under every text), fontsizes.h (the
// ring and the dialog following the font) and accessible.h (what a screen reader finds).
//
// main.cpp makes it the one panel of the login (SingleInstance: the session bus, where
// ApplicationService answers, or a lock), after the command line (commandline.h) and the
// user's language (language.h); a later start's request arrives as one of its public slots.
// Its menu also holds the login entry (autostart.h).
//
// A weather refresh (the block's 3-minute timer, either menu, a change of city) flows thus:
//
//   Weather         the current place, to the source that ServiceSettings chose at start
//                   and makeSource() made;
//   WeatherSource   the requests due for it (V6Source, or OpenMeteoSource's two services);
//   WeatherClient   sends them, and waits after a failure or a busy answer;
//   network thread  a WeatherTransport (WeatherTransfers: libcurl, loaded with the first
//                   request), the one thread beside the GUI thread, does the HTTPS and bounds
//                   what comes back, so that no answer holds up the panel;
//   WeatherReply    the status and the body, back on the GUI thread through the client;
//   WeatherAnswer   the five texts the source makes of it, which the block shows.
//
// The panel calls only Weather::reflashWeather() and Weather::showChangeCity(), from its menu
// or a later start's request. ChangCity announces a new city through its setCurrentCity signal
// and hears through Weather::currentCityStored whether the settings file stored it.

#include "config.h"
#include "kernelfile.h"
#include "netdev.h"

#include <QPoint>
#include <QString>
#include <QWidget>

class QAction;
class QMenu;
class Temperature;
class Ticker;
class Ui_Widget;
class Weather;

class Widget : public QWidget
{
    Q_OBJECT

public:
    explicit Widget(QWidget *parent = nullptr,
                    const QString &netDevPath = QString::fromLatin1(Config::netDevPath),
                    const QString &sysfsRoot = QString::fromLatin1(Config::sysfsRoot));
    ~Widget() override;

    // One sample of the byte totals of every interface but the loopback; 0 and 0 when
    // the counter file cannot be read.
    static void getNetworkBandWidth(unsigned long long &receiveBytes,
                                    unsigned long long &transmitBytes,
                                    const QString &path = QString::fromLatin1(Config::netDevPath));
    static QString getFormatSpeed(unsigned long long bytesPerSecond);

    static constexpr int tickMs = 1500;

    // Paints its own background in the palette's window colour where nothing would blend
    // a translucent one (no compositing manager); follows the compositor from Init on.
    void setCompositing(bool running);
    bool isOpaque() const { return opaque; }

public slots:
    // What its menus do, also for a request from a later start or the session bus.
    void refreshWeather();
    void changeCity();
    void quit();
    // One tick of the throughput meter: the speeds since the last tick, over the tick's
    // interval.
    void tick();

protected:
    bool event(QEvent *event) override;
    // A button on any part of the row drags the whole panel: the ring, the arrows, the texts
    // and the weather block hand their mouse buttons to the panel. The window's first exposure
    // is heard here too.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void Init();
    void drawEveryGlyph();
    void keepSpeedColumnSteady(int iconSide);
    void nameSpeeds();
    void placeAtStart(const QSize &designed);
    void setStartAtLogin(bool wanted);
    void settleWithTheWindowManager();
    // The drag, in the panel's coordinates wherever the button went down.
    void pressAt(const QPoint &local);
    void dragTo(const QPoint &global);
    void release();

    Ui_Widget *ui;
    bool mousePressed;
    bool dragMoved = false; // the panel moved since the button went down
    QPoint pressPos;
    QMenu *menu = nullptr; // made at the first right click
    QAction *startAtLogin = nullptr; // its check entry, as the autostart folder says
    Ticker *ticker; // the speeds' tick and the ring's refresh, painted together where they meet
    Weather *weather;
    Temperature *temperature;
    bool opaque = false;
    QPoint placed; // where the start rule, a drag or the window manager put the top-left corner
    QPoint shiftedTo; // where the panel last shifted itself to stay on its screen
    NetDevTable lastCounters; // each interface's counters at the previous tick
    KernelFile netDev; // the counters, kept open from tick to tick
    const QString sysfsRoot; // where the gauge looks for the CPU's sensor
};
