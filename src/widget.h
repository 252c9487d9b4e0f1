#pragma once

// The panel: one frameless, translucent, always-on-top row that the user drags around.
//
//   Widget       this window; its form holds the arrows and the two speed texts, and it
//                is the throughput meter (a 1.5 s tick over the kernel's byte counters,
//                parsed and turned into rates in netdev.h).
//   Temperature  the ring gauge, first in the row; it reads the thermal zone by itself.
//   Weather      the weather block, last in the row; it owns the change-city dialog
//                (ChangCity), the city directory and the requests to the weather service.
//
// platform.h says how the panel meets the desktop: Wayland, high DPI, the compositor that
// decides between a translucent and an opaque background, and the hints that keep it on
// every workspace and out of task bars; placement.h where it and its menus go on the
// monitors. Where the user drags it is kept in the settings file for the next start.
//
// Everything runs on the GUI thread; the panel only calls Weather::reflashWeather() from
// its menu, and ChangCity talks to Weather through one signal.

#include "config.h"
#include "netdev.h"

#include <QPoint>
#include <QString>
#include <QWidget>

class QMenu;
class QTimer;
class Temperature;
class Ui_Widget;
class Weather;

class Widget : public QWidget
{
    Q_OBJECT

public:
    explicit Widget(QWidget *parent = nullptr,
                    const QString &netDevPath = QString::fromLatin1(Config::netDevPath));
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

protected:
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
    void tick();
    void keepSpeedColumnSteady(int rowHeight);
    void placeAtStart(const QSize &designed);
    void settleWithTheWindowManager();
    // The drag, in the panel's coordinates wherever the button went down.
    void pressAt(const QPoint &local);
    void dragTo(const QPoint &global);
    void release();
    void quit();

    Ui_Widget *ui;
    bool mousePressed;
    bool dragMoved = false; // the panel moved since the button went down
    QPoint pressPos;
    QMenu *menu = nullptr; // made at the first right click
    QTimer *speedTimer;
    Weather *weather;
    Temperature *temperature;
    bool opaque = false;
    QPoint placed; // where the start rule, a drag or the window manager put the top-left corner
    QPoint keptAt; // where the panel last moved itself to stay on its screen
    NetDevTable lastCounters; // each interface's counters at the previous tick
    const QString netDevPath;
};
