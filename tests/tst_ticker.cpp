#include "temperature.h"
#include "ticker.h"
#include "widget.h"

#include "fixturefile.h"
#include "netdevfixture.h"
#include "sysfsfixture.h"
#include "testhome.h"

#include <dcircleprogress.h>

#include <QLabel>
#include <QtTest>

namespace {
// Counts the events of one type that each watched object receives.
class EventCount : public QObject
{
public:
    explicit EventCount(QEvent::Type type)
        : type(type)
    {
    }
    void watch(QObject *object) { object->installEventFilter(this); }
    int of(QObject *object) const { return counts.value(object); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == type)
            ++counts[watched];
        return false;
    }

private:
    QEvent::Type type;
    QHash<QObject *, int> counts;
};
}

class TestTicker : public QObject
{
    Q_OBJECT

private:
    TestHome home; // the panel's weather block reads and makes its settings here

private slots:
    // Which jobs run when the ticker wakes at each moment (ms from its start), each job
    // numbered in the order it was added ("0 1": both at once), and when it wakes next.
    void schedule_data()
    {
        QTest::addColumn<QList<int>>("intervals");
        QTest::addColumn<QList<qint64>>("wakes");
        QTest::addColumn<QStringList>("ran");
        QTest::addColumn<qint64>("nextDue");

        QTest::newRow("the speeds and the ring meet every 6 s")
            << QList<int>{1500, 2000} << QList<qint64>{1500, 2000, 3000, 4000, 4500, 6000}
            << QStringList{"0", "1", "0", "1", "0", "0 1"} << qint64(7500);
        QTest::newRow("due within a few ms of each other: together")
            << QList<int>{1000, 1004} << QList<qint64>{1000, 2000, 2008} << QStringList{"0 1", "0", "1"}
            << qint64(3000);
        QTest::newRow("held up past their times: each once, then together on time")
            << QList<int>{1500, 2000} << QList<qint64>{4500, 6003} << QStringList{"0 1", "0 1"} << qint64(7500);
        QTest::newRow("held up for several intervals: once, then on its own times")
            << QList<int>{1500} << QList<qint64>{1500, 7000} << QStringList{"0", "0"} << qint64(7500);
        QTest::newRow("woken before anything is due: nothing")
            << QList<int>{1500} << QList<qint64>{1000} << QStringList{""} << qint64(1500);
    }
    void schedule()
    {
        QFETCH(QList<int>, intervals);
        QFETCH(QList<qint64>, wakes);
        QFETCH(QStringList, ran);
        QFETCH(qint64, nextDue);

        TickSchedule schedule;
        for (int interval : intervals)
            schedule.add(interval, 0);
        for (int i = 0; i < wakes.size(); ++i) {
            QStringList jobs;
            for (int job : schedule.take(wakes.at(i)))
                jobs << QString::number(job);
            QCOMPARE(jobs.join(QLatin1Char(' ')), ran.at(i));
        }
        QCOMPARE(schedule.nextDueMs(), nextDue);
    }

    // The gauge refreshes on the panel's own ticker, so that the ring and the speeds are
    // painted together where their times meet.
    void panelOnOneTicker()
    {
        Widget panel;
        auto *ticker = panel.findChild<Ticker *>(QStringLiteral("ticker"), Qt::FindDirectChildrenOnly);
        auto *gauge = panel.findChild<Temperature *>();
        QVERIFY(ticker && gauge);
        QVERIFY(ticker->isActive());
        QCOMPARE(ticker->interval(&panel), Widget::tickMs);
        QCOMPARE(ticker->interval(gauge), Temperature::refreshMs);
        QCOMPARE(gauge->findChildren<Ticker *>().size(), 0);
    }

    // What a tick and a refresh change is painted, and nothing else: a speed whose text stays,
    // a ring whose reading stays, paint nothing; both changing at once are one paint of the row
    // (one sync of the window's backing store).
    void paintsWhatChanged_data()
    {
        QTest::addColumn<bool>("speedsChange");
        QTest::addColumn<bool>("readingChanges");
        QTest::addColumn<int>("rowPaints");

        QTest::newRow("nothing changed") << false << false << 0;
        QTest::newRow("the speeds") << true << false << 1;
        QTest::newRow("the reading") << false << true << 1;
        QTest::newRow("both at once") << true << true << 1;
    }
    void paintsWhatChanged()
    {
        QFETCH(bool, speedsChange);
        QFETCH(bool, readingChanges);
        QFETCH(int, rowPaints);

        QTemporaryDir dir;
        const QString netDev = dir.filePath(QStringLiteral("dev"));
        QVERIFY(replaceFile(netDev, netDevHeader + interfaceLine("eth0", 1000, 1000)));
        SysfsFixture sysfs;
        QVERIFY(sysfs.zone(0, "x86_pkg_temp", "45000\n"));
        Widget panel(nullptr, netDev, sysfs.root());
        auto *ticker = panel.findChild<Ticker *>(QStringLiteral("ticker"), Qt::FindDirectChildrenOnly);
        auto *gauge = panel.findChild<Temperature *>();
        auto *ring = panel.findChild<Dtk::Widget::DCircleProgress *>();
        auto *up = panel.findChild<QLabel *>(QStringLiteral("label_up"));
        auto *down = panel.findChild<QLabel *>(QStringLiteral("label_down"));
        QVERIFY(ticker && gauge && ring && up && down);
        // Only this test's own ticks and refreshes, however slowly it runs.
        constexpr int anHour = 3600 * 1000;
        ticker->setInterval(&panel, anHour);
        ticker->setInterval(gauge, anHour);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.tick(); // from the form's "0 KB/s" to the first speeds
        QCoreApplication::processEvents();

        EventCount syncs(QEvent::UpdateRequest), paints(QEvent::Paint);
        syncs.watch(&panel);
        for (QObject *part : {static_cast<QObject *>(ring), static_cast<QObject *>(up), static_cast<QObject *>(down)})
            paints.watch(part);
        // 2 KiB a second sent, over the tick's interval.
        if (speedsChange)
            QVERIFY(replaceFile(netDev, netDevHeader + interfaceLine("eth0", 1000, 1000 + 2048ULL * anHour / 1000)));
        if (readingChanges)
            QVERIFY(sysfs.write(SysfsFixture::zoneTemp(0), "46000\n"));
        panel.tick();
        gauge->reflashTemperature();
        QCoreApplication::processEvents();

        QCOMPARE(syncs.of(&panel), rowPaints);
        QCOMPARE(paints.of(up), int(speedsChange));
        QCOMPARE(paints.of(down), 0); // nothing was received
        QCOMPARE(paints.of(ring), int(readingChanges));
    }

    // A job whose receiver is gone never runs again, and a ticker with no job left sleeps.
    void receiverGone()
    {
        Ticker ticker;
        int runs = 0;
        auto *receiver = new QObject;
        ticker.every(1, receiver, [&runs] { ++runs; });
        QVERIFY(ticker.isActive());
        delete receiver;
        QVERIFY(!ticker.isActive());
        QTest::qWait(20);
        QCOMPARE(runs, 0);
    }
};

QTEST_MAIN(TestTicker)
#include "tst_ticker.moc"
