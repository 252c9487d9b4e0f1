// The panel's row over a fixed number of its 1.5 s ticks, on $DISPLAY, with fixtures that
// change as on a busy machine (or stay put), and how often the row was painted:
//
//   ticks [--ticks N] [--idle]
//
// Busy, the counters grow by a different amount every 0.5 s, so that both speed texts change
// at every tick, and the temperature walks from 40 to 79 degrees a degree a second, so that
// the ring changes at every refresh, green and red. The amounts come from a fixed sequence, so
// that two runs paint the same texts. Under callgrind, --toggle-collect='runTicks*' counts the
// instructions of the ticks alone, not of the start-up; the figures printed are the same.
//
// Prints key=value lines: the ticks, the window's backing-store syncs (one per paint of the
// row) and the paint events of each part of the row.

#include "platform.h"
#include "widget.h"

#include "fixturefile.h"

#include <dcircleprogress.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

QByteArray netDev(unsigned long long received, unsigned long long transmitted)
{
    char line[512];
    std::snprintf(line, sizeof line,
                  "Inter-|   Receive                                                |  Transmit\n"
                  " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n"
                  "    lo: 2564544   10433    0    0    0     0          0         0  2564544   10433    0    0    0     0       0          0\n"
                  "  eth0: %llu    2911    0    0    0     0          0         0 %llu    1567    0    0    0     0       0          0\n",
                  received, transmitted);
    return line;
}

// Written over in place, as the kernel's files change under the panel, which keeps them open;
// the panel reads them on this same thread, never in the middle of a write.
void rewrite(const QString &path, const QByteArray &content)
{
    if (!rewriteFile(path, content)) {
        std::fprintf(stderr, "ticks: cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// Counts the events of one type that each watched object receives.
class Counter : public QObject
{
public:
    Counter(QEvent::Type type)
        : type(type)
    {
    }
    void watch(QObject *object, const char *name)
    {
        if (!object) {
            std::fprintf(stderr, "ticks: the panel has no %s\n", name);
            std::exit(1);
        }
        names[object] = name;
        counts[name] = 0;
        object->installEventFilter(this);
    }
    QMap<QByteArray, int> counts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == type)
            ++counts[names.value(watched)];
        return false;
    }

private:
    QEvent::Type type;
    QMap<QObject *, QByteArray> names;
};

// The measured part: the event loop from the first paint until the last tick is painted.
int __attribute__((noinline)) runTicks()
{
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    int ticks = 60;
    bool busy = true;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--ticks") && i + 1 < argc)
            ticks = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--idle"))
            busy = false;
        else {
            std::fprintf(stderr, "usage: ticks [--ticks N] [--idle]\n");
            return 2;
        }
    }
    qputenv("QUORVELDESK_WEATHER_SOURCE", "none");
    // As the program starts: its platform defaults (no GL, high DPI) before the application.
    preparePlatform();
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const QString netDevPath = dir.filePath(QStringLiteral("dev"));
    const QString zone = dir.filePath(QStringLiteral("sys/class/thermal/thermal_zone0"));
    if (!dir.isValid() || !QDir().mkpath(zone)) {
        std::fprintf(stderr, "ticks: no temporary folder\n");
        return 1;
    }
    rewrite(zone + QStringLiteral("/type"), "x86_pkg_temp\n");
    unsigned long long received = 131917306, transmitted = 12787413;
    int degrees = 47;
    rewrite(netDevPath, netDev(received, transmitted));
    rewrite(zone + QStringLiteral("/temp"), QByteArray::number(degrees * 1000) + '\n');

    Widget panel(nullptr, netDevPath, dir.filePath(QStringLiteral("sys")));
    Counter syncs(QEvent::UpdateRequest), paints(QEvent::Paint);
    syncs.watch(&panel, "row");
    auto *ring = panel.findChild<Dtk::Widget::DCircleProgress *>();
    paints.watch(panel.findChild<QLabel *>(QStringLiteral("label_up")), "label_up");
    paints.watch(panel.findChild<QLabel *>(QStringLiteral("label_down")), "label_down");
    paints.watch(ring, "ring");
    paints.watch(ring ? ring->topLabel() : nullptr, "ring text");

    // A fixed sequence of amounts, 1 to 400 datagrams of 1400 bytes each way every 0.5 s.
    unsigned seed = 12345;
    const auto amount = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return 1400ULL * (1 + (seed >> 16) % 400);
    };
    QTimer traffic, warmth;
    QObject::connect(&traffic, &QTimer::timeout, [&] {
        received += amount();
        transmitted += amount();
        rewrite(netDevPath, netDev(received, transmitted));
    });
    QObject::connect(&warmth, &QTimer::timeout, [&] {
        degrees = degrees < 79 ? degrees + 1 : 40;
        rewrite(zone + QStringLiteral("/temp"), QByteArray::number(degrees * 1000) + '\n');
    });

    panel.show();
    // Start-up, up to the first paint, is not measured.
    QElapsedTimer shown;
    shown.start();
    while (syncs.counts.value("row") == 0 && shown.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
    for (auto *counter : {&syncs, &paints})
        for (int &count : counter->counts)
            count = 0;
    if (busy) {
        traffic.start(500);
        warmth.start(1000);
    }
    // Half a tick after the last one, so that its paint is counted.
    QTimer::singleShot(ticks * Widget::tickMs + Widget::tickMs / 2, &app, &QCoreApplication::quit);
    const int status = runTicks();

    std::printf("ticks=%d\nseconds=%.1f\nrow_syncs=%d\n", ticks, (ticks + 0.5) * Widget::tickMs / 1000.0,
                syncs.counts.value("row"));
    for (auto it = paints.counts.cbegin(); it != paints.counts.cend(); ++it)
        std::printf("paints_%s=%d\n", QByteArray(it.key()).replace(' ', '_').constData(), it.value());
    return status;
}
